// Sending, editing, forwarding, deleting, reactions, pins, notification settings and
// chat membership actions.
#include <sys/stat.h>

#include <ctime>

#include "service.h"
#include "session.h"
#include "tl_objects.h"

namespace zsim {

namespace {

// The delay is added on top of the request's own delay_ms, so with a request delay of 0 the final
// id replaces the pending message 40 ms after sending.
constexpr int64_t kSendDelayMs = 40;    // from the pending message to the server's answer
// This delay counts from finish_send, not from the request, and is not added to the request's
// delay_ms.
constexpr int64_t kReadDelayMs = 1500;  // the peer of a private chat reads what we sent

// Unix seconds narrowed to 32 bits; used for both the send date and edit_date.
int32_t now_date() { return static_cast<int32_t>(std::time(nullptr)); }

// Only '/' counts as a separator. "/tmp/a/report.pdf" gives "report.pdf", a name with no slash
// comes back unchanged, and a path ending in '/' gives an empty name.
std::string base_name(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Any file content that sets a caption gets one: a missing or non-object caption yields empty
// formatted text. When the caption's entity list is empty, URL entities are derived from its text
// instead.
Json caption_of(const Json& input) {
    if (input.contains("caption") && input["caption"].is_object()) {
        std::string text = json_str(input["caption"], "text");
        Json entities = input["caption"].value("entities", Json::array());
        return formatted_text(text, entities.empty() ? url_entities(text) : entities);
    }
    return formatted_text("");
}

// Suffixes are matched case-sensitively and the first match wins, so "scan.PDF" falls through to
// application/octet-stream.
std::string mime_for(const std::string& name) {
    // The size test runs first, so compare is never asked to start before the beginning of a name
    // shorter than the suffix.
    auto ends = [&](const char* ext) {
        size_t n = std::char_traits<char>::length(ext);
        return name.size() >= n && name.compare(name.size() - n, n, ext) == 0;
    };
    if (ends(".pdf")) return "application/pdf";
    if (ends(".txt")) return "text/plain";
    if (ends(".png")) return "image/png";
    if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
    if (ends(".mp4")) return "video/mp4";
    if (ends(".ogg") || ends(".oga") || ends(".opus")) return "audio/ogg";
    if (ends(".zip")) return "application/zip";
    return "application/octet-stream";
}

}  // namespace

// Messages are keyed by id, so storing an existing id overwrites it. With persist false the
// message lives only in memory; with true a put_message op is also passed to record.
void ClientSession::store_message(ChatRecord& chat, const Json& message, bool persist) {
    chat.messages[json_i64(message, "id")] = message;
    if (persist) record(Json{{"op", "put_message"}, {"chat_id", chat.id}, {"message", message}});
}

// Turns an inputMessageContent into the message content the service would store.
// Local files become file records that are already "downloaded".
Json ClientSession::build_sent_content(Request& req, const Json& input, std::string& error) {
    (void)req;
    // On failure the function returns a null Json and sets error. Callers test is_null and report
    // error, so every failing branch must set it.
    std::string type = json_str(input, "@type");
    if (type == "inputMessageText") {
        const Json text = input.value("text", Json::object());
        std::string body = json_str(text, "text");
        // An empty body is rejected before the length check.
        if (body.empty()) {
            error = "Message text is empty";
            return nullptr;
        }
        // The limit is 16384 bytes of the UTF-8 string, not characters, so multi-byte text reaches
        // it with fewer symbols.
        if (body.size() > 4096 * 4) {
            error = "Message is too long";
            return nullptr;
        }
        // When the client sends no entities, URL entities are derived from the body.
        Json entities = text.value("entities", Json::array());
        return content_text(body, entities.empty() ? url_entities(body) : entities);
    }
    // Each input type maps to a pair. The first element names the field of the input that holds
    // the inputFile, and the second is the kind stored in the FileRecord. The map is static and
    // built once.
    static const std::map<std::string, std::pair<const char*, const char*>> kFileInputs = {
        {"inputMessageDocument", {"document", "document"}},
        {"inputMessageVoiceNote", {"voice_note", "voice"}},
        {"inputMessageVideoNote", {"video_note", "video_note"}},
        {"inputMessagePhoto", {"photo", "photo"}},
        {"inputMessageVideo", {"video", "video"}},
        {"inputMessageAudio", {"audio", "audio"}}};
    auto kind = kFileInputs.find(type);
    if (kind == kFileInputs.end()) {
        error = "Unsupported message content " + type;
        return nullptr;
    }
    // For example, inputMessageVoiceNote reads input["voice_note"] and later stores the record
    // with kind "voice".
    const Json file = input.value(kind->second.first, Json::object());
    if (json_str(file, "@type") != "inputFileLocal") {
        error = "Only local files can be sent";
        return nullptr;
    }
    std::string path = json_str(file, "path");
    struct stat st {};
    // The path must name a regular file; a failed stat or a directory both give FILE_NOT_FOUND.
    // Nothing has been allocated yet, so a rejected file consumes no file id.
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "FILE_NOT_FOUND";
        return nullptr;
    }
    // The record is built as fully downloaded (completed, downloaded_size equal to size), pointing
    // at the sender's own path.
    FileRecord record;
    // Post-increment: the record takes the current counter value and the next file gets one more.
    record.id = world_.next_file_id++;
    record.kind = kind->second.second;
    record.name = base_name(path);
    record.size = static_cast<int64_t>(st.st_size);
    record.local_path = path;
    record.completed = true;
    record.downloaded_size = record.size;
    record.seed = static_cast<uint32_t>(record.id);
    world_.files[record.id] = record;
    // The file record is persisted before the content is built, so it exists even though the
    // message referencing it is only pending.
    persist_file(record);
    // Duration defaults to 0 and is shared by the voice, video note, video and audio branches.
    int32_t duration = static_cast<int32_t>(json_i64(input, "duration", 0));
    Json caption = caption_of(input);
    if (type == "inputMessageDocument") {
        Json c = content_document(world_, record.id, mime_for(record.name), "");
        c["caption"] = caption;
        return c;
    }
    if (type == "inputMessageVoiceNote") {
        Json c = content_voice(record.id, duration, "");
        // The waveform string is copied from the input as given.
        c["voice_note"]["waveform"] = json_str(input, "waveform");
        c["caption"] = caption;
        return c;
    }
    if (type == "inputMessageVideoNote") {
        // Video notes carry no caption; length defaults to 240 when absent.
        return content_video_note(record.id, 0, duration, static_cast<int32_t>(json_i64(input, "length", 240)));
    }
    if (type == "inputMessagePhoto") {
        Json c = content_photo(world_, 0, record.id, "");
        c["caption"] = caption;
        return c;
    }
    if (type == "inputMessageVideo") {
        Json c = content_video(world_, record.id, 0, duration, "");
        c["caption"] = caption;
        return c;
    }
    // Of the six map entries, five are handled above, so only inputMessageAudio reaches this
    // point. It is built from title and performer without a caption field.
    return content_audio(world_, record.id, duration, json_str(input, "title"), json_str(input, "performer"));
}

// Creates a pending outgoing message stored only in memory, emits it, and then schedules
// finish_send to give it a final id or mark it failed. Forwarding passes pending_out to collect
// each pending message for its own answer instead of answering per message.
void ClientSession::send_one(Request& req, ChatRecord& chat, Json content, Json reply_to, Json topic, Json forward_info,
                             bool answer_with_message, Json* pending_out) {
    const GroupRecord* g = world_.group_of(chat);
    // The temporary id is one above the chat's last id; with last id 57 the pending message is 58.
    // finish_send later replaces it with an id from next_message_id.
    int64_t temp_id = world_.last_message_id(chat) + 1;
    MessageSpec m;
    m.id = temp_id;
    m.chat_id = chat.id;
    // Channel posts are sent in the name of the channel chat; everywhere else the sender is the
    // session's own user.
    m.sender_id = chat.kind == "channel" ? sender_chat(chat.id) : sender_user(world_.me);
    Json pending = simple_object("messageSendingStatePending");
    // sending_id is copied from the request options (0 if absent) so the client can match the
    // pending message to its request.
    pending["sending_id"] = static_cast<int32_t>(json_i64(req.body.value("options", Json::object()), "sending_id", 0));
    m.sending_state = pending;
    m.is_outgoing = true;
    m.is_channel_post = chat.kind == "channel";
    m.date = now_date();
    m.forward_info = std::move(forward_info);
    m.reply_to = std::move(reply_to);
    m.topic_id = std::move(topic);
    m.content = std::move(content);
    // Only channel posts start with interaction info; other pending messages get none.
    if (chat.kind == "channel") m.interaction_info = interaction_info(1, 0, nullptr, nullptr);
    (void)g;
    Json message = message_object(m);
    // Not persisted: only the final or failed form is written, in finish_send.
    store_message(chat, message, false);

    Json u = simple_object("updateNewMessage");
    u["message"] = message_for_output(world_, message);
    // updateNewMessage is emitted before the answer, so the client learns of the message before
    // getting its reply.
    emit(req, u);
    if (answer_with_message) answer(req, message_for_output(world_, message));
    if (pending_out) *pending_out = message_for_output(world_, message);
    emit_last_message(&req, chat);

    // The task captures the chat id and temporary id by value and looks the chat up again when it
    // runs, instead of holding the ChatRecord reference across the delay.
    int64_t chat_id = chat.id;
    // Whether this send fails is decided now, from the request's fault settings, and carried into
    // the task.
    Json send_fail = req.fault.send_fail;
    service_.post_task(req.delay_ms + kSendDelayMs,
                       [this, chat_id, temp_id, send_fail] { finish_send(chat_id, temp_id, send_fail); });
}

// Returns silently if the chat is gone, the pending message was removed in the meantime (for
// example deleted), or the session is no longer Ready.
void ClientSession::finish_send(int64_t chat_id, int64_t temp_id, Json send_fail) {
    ChatRecord* chat = world_.chat(chat_id);
    if (!chat || !chat->messages.count(temp_id) || state_ != AuthState::Ready) return;
    // The message is copied and erased under its temporary id, because on success it is re-stored
    // under the final id.
    Json message = chat->messages[temp_id];
    chat->messages.erase(temp_id);
    // On a configured failure the message keeps its temporary id, is marked failed with retry
    // allowed, and is now persisted.
    if (!send_fail.is_null()) {
        Json failed = simple_object("messageSendingStateFailed");
        failed["error"] = send_fail;
        failed["can_retry"] = true;
        failed["need_another_sender"] = false;
        failed["need_another_reply_quote"] = false;
        failed["need_drop_reply"] = false;
        failed["required_paid_message_star_count"] = 0;
        failed["retry_after"] = 0.0;
        message["sending_state"] = failed;
        store_message(*chat, message, true);
        Json u = simple_object("updateMessageSendFailed");
        u["message"] = message_for_output(world_, message);
        u["old_message_id"] = temp_id;
        u["error"] = send_fail;
        emit_now(u);
        emit_last_message(nullptr, *chat);
        return;
    }
    // The final id comes from the world's counter, not from the temporary id.
    int64_t final_id = world_.next_message_id(*chat);
    message["id"] = final_id;
    message["sending_state"] = nullptr;
    store_message(*chat, message, true);
    // The acknowledgement comes before the success update, and both refer to the temporary id so
    // the client can swap the pending message for the final one.
    Json ack = simple_object("updateMessageSendAcknowledged");
    ack["chat_id"] = chat_id;
    ack["message_id"] = temp_id;
    emit_now(ack);
    Json u = simple_object("updateMessageSendSucceeded");
    u["message"] = message_for_output(world_, message);
    u["old_message_id"] = temp_id;
    emit_now(u);
    emit_last_message(nullptr, *chat);
    // Only private chats simulate the peer reading the message.
    if (chat->kind == "private") {
        service_.post_task(kReadDelayMs, [this, chat_id, final_id] {
            ChatRecord* c = world_.chat(chat_id);
            // The outbox read marker only moves forward: if it already reached this id or beyond
            // (say 61 while this task carries 60), nothing is written or emitted.
            if (!c || c->last_read_outbox >= final_id || state_ != AuthState::Ready) return;
            c->last_read_outbox = final_id;
            persist_chat(*c);
            Json read = simple_object("updateChatReadOutbox");
            read["chat_id"] = chat_id;
            read["last_read_outbox_message_id"] = final_id;
            emit_now(read);
        });
    }
}

namespace {
// Only inputMessageReplyToMessage gives a reply; a missing, non-object or other reply type means
// no reply. The reply always points into the same chat as the send.
Json reply_from_input(const Json& body, int64_t chat_id) {
    if (!body.contains("reply_to") || !body["reply_to"].is_object()) return nullptr;
    const Json& in = body["reply_to"];
    if (json_str(in, "@type") != "inputMessageReplyToMessage") return nullptr;
    Json reply = simple_object("messageReplyToMessage");
    reply["chat_id"] = chat_id;
    reply["message_id"] = json_i64(in, "message_id");
    reply["quote"] = nullptr;
    reply["checklist_task_id"] = 0;
    reply["origin"] = nullptr;
    reply["origin_send_date"] = 0;
    reply["content"] = nullptr;
    return reply;
}
}  // namespace

// A left or banned status blocks sending, and in channels only the creator or an administrator may
// post.
void ClientSession::on_send_message(Request& req) {
    ChatRecord* chat = need_chat(req);
    if (!chat) return;
    std::string status = group_status(*chat);
    if (status == "left" || status == "banned" ||
        (chat->kind == "channel" && status != "creator" && status != "administrator")) {
        fail(req, 400, "Have no rights to send a message");
        return;
    }
    const Json input = req.body.value("input_message_content", Json::object());
    std::string error;
    Json content = build_sent_content(req, input, error);
    if (content.is_null()) {
        fail(req, 400, error);
        return;
    }
    // A reply to a message id that isn't stored in this chat is dropped silently rather than
    // failing the request.
    Json reply = reply_from_input(req.body, chat->id);
    if (!reply.is_null() && !chat->messages.count(json_i64(reply, "message_id"))) reply = nullptr;
    Json topic = nullptr;
    // An explicit topic_id wins; otherwise the topic is inherited from the reply target.
    if (req.body.contains("topic_id") && req.body["topic_id"].is_object()) {
        topic = req.body["topic_id"];
    } else if (!reply.is_null()) {
        // A reply inside a comment thread stays in that thread.
        const Json& target = chat->messages.at(json_i64(reply, "message_id"));
        if (target.contains("topic_id") && target["topic_id"].is_object()) {
            topic = target["topic_id"];
        } else if (target.contains("interaction_info") && target["interaction_info"].is_object() &&
                   target["interaction_info"]["reply_info"].is_object()) {
            topic = simple_object("messageTopicThread");
            topic["message_thread_id"] = json_i64(target, "id");
        }
    }
    // The pending message is the answer to the request; the final id arrives later through
    // updateMessageSendSucceeded.
    send_one(req, *chat, std::move(content), std::move(reply), std::move(topic), nullptr, true, nullptr);
}

// Editing is allowed for our own outgoing messages, or for any message in a channel where we are
// creator or administrator. Only text messages qualify, and only after sending finished: pending
// and failed messages have a non-null sending_state.
void ClientSession::on_edit_message_text(Request& req) {
    ChatRecord* chat = need_chat(req);
    if (!chat) return;
    Json* msg = need_message(req, *chat, json_i64(req.body, "message_id"));
    if (!msg) return;
    std::string status = group_status(*chat);
    bool may_edit = json_bool(*msg, "is_outgoing") ||
                    (chat->kind == "channel" && (status == "creator" || status == "administrator"));
    if (!may_edit || json_member_type(*msg, "content") != "messageText" || !(*msg)["sending_state"].is_null()) {
        fail(req, 400, "Message can't be edited");
        return;
    }
    const Json input = req.body.value("input_message_content", Json::object());
    std::string error;
    // Reusing build_sent_content applies the same empty and length checks and the URL entity
    // derivation. A non-text input type gives null content with an empty error, reported as
    // "Invalid message content type".
    Json content = json_str(input, "@type") == "inputMessageText" ? build_sent_content(req, input, error) : Json();
    if (content.is_null()) {
        fail(req, 400, error.empty() ? "Invalid message content type" : error);
        return;
    }
    (*msg)["content"] = content;
    (*msg)["edit_date"] = now_date();
    // The edited message keeps its id and is persisted in place.
    store_message(*chat, *msg, true);
    Json u = simple_object("updateMessageContent");
    u["chat_id"] = chat->id;
    u["message_id"] = json_i64(*msg, "id");
    u["new_content"] = content;
    // The content update comes first, then the edit date update, then the answer with the edited
    // message.
    emit(req, u);
    Json edited = simple_object("updateMessageEdited");
    edited["chat_id"] = chat->id;
    edited["message_id"] = json_i64(*msg, "id");
    edited["edit_date"] = (*msg)["edit_date"];
    edited["reply_markup"] = nullptr;
    emit(req, edited);
    answer(req, message_for_output(world_, *msg));
}

void ClientSession::on_forward_messages(Request& req) {
    ChatRecord* to = need_chat(req);
    if (!to) return;
    // The source chat is looked up directly rather than through need_chat, so a missing source
    // gets its own error text. Rights are checked only on the destination.
    ChatRecord* from = world_.chat(json_i64(req.body, "from_chat_id"));
    if (!from) {
        fail(req, 400, "Chat to forward messages from not found");
        return;
    }
    std::string status = group_status(*to);
    if (status == "left" || status == "banned" ||
        (to->kind == "channel" && status != "creator" && status != "administrator")) {
        fail(req, 400, "Have no rights to send a message");
        return;
    }
    std::vector<Json> originals;
    for (const auto& id : req.body.value("message_ids", Json::array())) {
        // Non-integer ids become 0 and are skipped unless a message with id 0 exists.
        auto it = from->messages.find(id.is_number_integer() ? id.get<int64_t>() : 0);
        // Missing, pending and failed messages are skipped without error.
        if (it == from->messages.end() || !it->second["sending_state"].is_null()) continue;
        std::string type = json_member_type(it->second, "content");
        // rfind with position 0 is a prefix test: service messages whose type starts with
        // "messageChat", and pin notices, are not forwarded.
        if (type.rfind("messageChat", 0) == 0 || type == "messagePinMessage") continue;
        originals.push_back(it->second);
    }
    // The request fails only when nothing is left to forward; otherwise skipped ids are ignored.
    if (originals.empty()) {
        fail(req, 400, "There are no messages to forward");
        return;
    }
    // With send_copy no forward info is attached, so the copy looks like a fresh message.
    bool send_copy = json_bool(req.body, "send_copy");
    Json page = simple_object("messages");
    page["total_count"] = static_cast<int32_t>(originals.size());
    Json list = Json::array();
    for (const Json& original : originals) {
        Json forward = nullptr;
        if (!send_copy) {
            // An already forwarded message keeps its existing forward info, so the origin still
            // names the first source.
            if (original.contains("forward_info") && original["forward_info"].is_object()) {
                forward = original["forward_info"];
            } else {
                Json origin;
                // Channel posts are credited to the channel and message id; in other chats the
                // origin is the sending user.
                if (from->kind == "channel") {
                    origin = simple_object("messageOriginChannel");
                    origin["chat_id"] = from->id;
                    origin["message_id"] = json_i64(original, "id");
                    origin["author_signature"] = "";
                } else {
                    origin = simple_object("messageOriginUser");
                    origin["sender_user_id"] = json_i64(original["sender_id"], "user_id");
                }
                forward = simple_object("messageForwardInfo");
                forward["origin"] = origin;
                forward["date"] = original["date"];
                forward["source"] = nullptr;
                forward["public_service_announcement_type"] = "";
            }
        }
        Json pending;
        // Each forward goes through send_one with no reply or topic. Every pending message raises
        // the chat's last id, so consecutive forwards get consecutive temporary ids, and all are
        // returned together in one messages object.
        send_one(req, *to, original["content"], nullptr, nullptr, forward, false, &pending);
        list.push_back(pending);
    }
    page["messages"] = std::move(list);
    answer(req, page);
}

// Deletion runs in two passes: every requested id is checked first, and any rule violation fails
// the whole request before anything is erased. Unknown ids are skipped.
void ClientSession::on_delete_messages(Request& req) {
    ChatRecord* chat = need_chat(req);
    if (!chat) return;
    bool revoke = json_bool(req.body, "revoke");
    std::string status = group_status(*chat);
    bool admin = status == "creator" || status == "administrator";
    Json deleted = Json::array();
    for (const auto& id : req.body.value("message_ids", Json::array())) {
        int64_t mid = id.is_number_integer() ? id.get<int64_t>() : 0;
        auto it = chat->messages.find(mid);
        if (it == chat->messages.end()) continue;
        // In channels only the creator or an administrator can delete at all.
        if (chat->kind == "channel" && !admin) {
            fail(req, 400, "Message can't be deleted");
            return;
        }
        // Deleting for everyone in groups needs our own message or admin rights; in private chats
        // any message may be revoked.
        if (revoke && chat->kind != "private" && !json_bool(it->second, "is_outgoing") && !admin) {
            fail(req, 400, "Message can't be deleted for everyone");
            return;
        }
        deleted.push_back(mid);
    }
    // The last id is captured before erasing to tell whether the chat's last message changed. With
    // messages up to 90, deleting 90 moves the last id to 89 and triggers the update; deleting
    // only 40 does not.
    int64_t last_before = world_.last_message_id(*chat);
    for (const auto& id : deleted) chat->messages.erase(id.get<int64_t>());
    if (!deleted.empty()) {
        record(Json{{"op", "delete_messages"}, {"chat_id", chat->id}, {"message_ids", deleted}});
        Json u = simple_object("updateDeleteMessages");
        u["chat_id"] = chat->id;
        u["message_ids"] = deleted;
        u["is_permanent"] = true;
        u["from_cache"] = false;
        emit(req, u);
        if (world_.last_message_id(*chat) != last_before) emit_last_message(&req, *chat);
    }
    answer(req, tl_ok());
}

namespace {
// Adds or removes our reaction in a message's interaction info.
bool change_reaction(Json& msg, const std::string& emoji, bool add) {
    // Works on copies of the interaction info and reaction list and writes them back at the end.
    // Returns whether anything changed, so adding a chosen reaction again or removing one that
    // isn't ours leaves the message untouched.
    Json info = msg["interaction_info"];
    if (!info.is_object()) info = interaction_info(0, 0, nullptr, nullptr);
    Json reactions = info["reactions"].is_object() ? info["reactions"] : message_reactions(Json::array());
    Json list = reactions["reactions"];
    bool found = false;
    bool changed = false;
    Json kept = Json::array();
    for (auto& r : list) {
        // Entries are matched only by their emoji string.
        if (json_str(r["type"], "emoji") == emoji) {
            found = true;
            bool chosen = json_bool(r, "is_chosen");
            int32_t count = static_cast<int32_t>(json_i64(r, "total_count"));
            if (add && !chosen) {
                r["total_count"] = count + 1;
                r["is_chosen"] = true;
                changed = true;
            } else if (!add && chosen) {
                r["total_count"] = count - 1;
                r["is_chosen"] = false;
                changed = true;
                // A reaction whose count drops to 0 or below is dropped from the list: count 1,
                // chosen, removed, gives 0 and the entry disappears.
                if (count - 1 <= 0) continue;
            }
        }
        kept.push_back(r);
    }
    // A new emoji is appended with a count of 1 and marked as ours.
    if (!found && add) {
        kept.push_back(message_reaction(emoji, 1, true));
        changed = true;
    }
    reactions["reactions"] = kept;
    // An empty list becomes null reactions. If there are also no views and no reply info, the
    // whole interaction info becomes null, so removing the only reaction from a plain message
    // restores it to having none.
    info["reactions"] = kept.empty() ? Json(nullptr) : reactions;
    bool empty_info = json_i64(info, "view_count") == 0 && info["reply_info"].is_null() && info["reactions"].is_null();
    msg["interaction_info"] = empty_info ? Json(nullptr) : info;
    return changed;
}
}  // namespace

// Keeps a reaction change and tells the client the message's new interaction info.
void ClientSession::store_reaction_change(Request& req, ChatRecord& chat, Json& msg) {
    // The whole message is persisted, and only the interaction info is sent to the client.
    store_message(chat, msg, true);
    Json u = simple_object("updateMessageInteractionInfo");
    u["chat_id"] = chat.id;
    u["message_id"] = json_i64(msg, "id");
    u["interaction_info"] = msg["interaction_info"];
    emit(req, u);
}

void ClientSession::on_add_reaction(Request& req) {
    ChatRecord* chat = need_chat(req);
    if (!chat) return;
    Json* msg = need_message(req, *chat, json_i64(req.body, "message_id"));
    if (!msg) return;
    const Json type = req.body.value("reaction_type", Json::object());
    std::string emoji = json_str(type, "emoji");
    // Only emoji reactions are accepted, non-empty and at most 32 bytes.
    if (json_str(type, "@type") != "reactionTypeEmoji" || emoji.empty() || emoji.size() > 32) {
        fail(req, 400, "REACTION_INVALID");
        return;
    }
    // reactions_off rejects every reaction. A non-empty chat list allows only its emoji, and an
    // empty list allows any emoji.
    if (chat->reactions_off || (!chat->reactions.empty() && std::find(chat->reactions.begin(), chat->reactions.end(),
                                                                      emoji) == chat->reactions.end())) {
        fail(req, 400, "REACTION_INVALID");
        return;
    }
    // The request succeeds even when nothing changed; storing and the update happen only on
    // change.
    if (change_reaction(*msg, emoji, true)) {
        store_reaction_change(req, *chat, *msg);
    }
    answer(req, tl_ok());
}

void ClientSession::on_remove_reaction(Request& req) {
    ChatRecord* chat = need_chat(req);
    if (!chat) return;
    Json* msg = need_message(req, *chat, json_i64(req.body, "message_id"));
    if (!msg) return;
    // The reaction type isn't checked here; an emoji we haven't chosen leaves the message
    // unchanged, and the request still answers ok.
    std::string emoji = json_str(req.body.value("reaction_type", Json::object()), "emoji");
    if (change_reaction(*msg, emoji, false)) {
        store_reaction_change(req, *chat, *msg);
    }
    answer(req, tl_ok());
}

void ClientSession::on_pin_message(Request& req) {
    ChatRecord* chat = need_chat(req);
    if (!chat) return;
    Json* msg = need_message(req, *chat, json_i64(req.body, "message_id"));
    if (!msg) return;
    std::string status = group_status(*chat);
    // In channels and supergroups pinning needs creator or administrator status; in other chats
    // anyone may pin.
    if ((chat->kind == "channel" || chat->kind == "supergroup") && status != "creator" && status != "administrator") {
        fail(req, 400, "Not enough rights to manage pinned messages in the chat");
        return;
    }
    // Pinning is idempotent: an already pinned message is neither stored again nor announced.
    if (!json_bool(*msg, "is_pinned")) {
        (*msg)["is_pinned"] = true;
        store_message(*chat, *msg, true);
        Json u = simple_object("updateMessageIsPinned");
        u["chat_id"] = chat->id;
        u["message_id"] = json_i64(*msg, "id");
        u["is_pinned"] = true;
        emit(req, u);
    }
    answer(req, tl_ok());
}

void ClientSession::on_unpin_message(Request& req) {
    ChatRecord* chat = need_chat(req);
    if (!chat) return;
    Json* msg = need_message(req, *chat, json_i64(req.body, "message_id"));
    if (!msg) return;
    // Unpinning has no rights check and, like pinning, only stores and emits when the state
    // actually changes.
    if (json_bool(*msg, "is_pinned")) {
        (*msg)["is_pinned"] = false;
        store_message(*chat, *msg, true);
        Json u = simple_object("updateMessageIsPinned");
        u["chat_id"] = chat->id;
        u["message_id"] = json_i64(*msg, "id");
        u["is_pinned"] = false;
        emit(req, u);
    }
    answer(req, tl_ok());
}

void ClientSession::on_set_chat_notification_settings(Request& req) {
    ChatRecord* chat = need_chat(req);
    if (!chat) return;
    const Json settings = req.body.value("notification_settings", Json::object());
    // Only mute_for and use_default_mute_for are taken from the settings; other fields are
    // ignored.
    if (json_str(settings, "@type") != "chatNotificationSettings") {
        fail(req, 400, "Notification settings must be non-empty");
        return;
    }
    int64_t mute_for = json_i64(settings, "mute_for");
    chat->use_default_mute_for = json_bool(settings, "use_default_mute_for");
    // mute_for is clamped to the int32 range starting at 0: -5 becomes 0 and 5000000000 becomes
    // 2147483647.
    chat->mute_for = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(mute_for, 2147483647)));
    persist_chat(*chat);
    Json u = simple_object("updateChatNotificationSettings");
    u["chat_id"] = chat->id;
    u["notification_settings"] = chat_notification_settings(*chat);
    emit(req, u);
    answer(req, tl_ok());
}

namespace {
// Maps the scope type to its slot in world_.scope_mute: private 0, groups 1, channels 2. A missing
// or unknown scope gives -1, which callers reject.
int scope_index(const Json& body) {
    std::string scope = json_member_type(body, "scope");
    if (scope == "notificationSettingsScopePrivateChats") return 0;
    if (scope == "notificationSettingsScopeGroupChats") return 1;
    if (scope == "notificationSettingsScopeChannelChats") return 2;
    return -1;
}
}  // namespace

void ClientSession::on_get_scope_notification_settings(Request& req) {
    int index = scope_index(req.body);
    if (index < 0) {
        fail(req, 400, "Scope must be non-empty");
        return;
    }
    answer(req, scope_notification_settings(world_.scope_mute[index]));
}

void ClientSession::on_set_scope_notification_settings(Request& req) {
    int index = scope_index(req.body);
    if (index < 0) {
        fail(req, 400, "Scope must be non-empty");
        return;
    }
    const Json settings = req.body.value("notification_settings", Json::object());
    // A negative mute_for is raised to 0.
    world_.scope_mute[index] = static_cast<int32_t>(std::max<int64_t>(0, json_i64(settings, "mute_for")));
    // The change is recorded by slot index, with the stored value.
    record(Json{{"op", "scope"}, {"index", index}, {"mute_for", world_.scope_mute[index]}});
    Json u = simple_object("updateScopeNotificationSettings");
    // The scope object from the request is echoed back as given.
    u["scope"] = req.body["scope"];
    u["notification_settings"] = scope_notification_settings(world_.scope_mute[index]);
    emit(req, u);
    answer(req, tl_ok());
}

void ClientSession::on_delete_chat_history(Request& req) {
    ChatRecord* chat = need_chat(req);
    if (!chat) return;
    // Channel history can never be cleared; supergroup history only without revoke.
    if (chat->kind == "channel" || (chat->kind == "supergroup" && json_bool(req.body, "revoke"))) {
        fail(req, 400, "Chat history can't be deleted");
        return;
    }
    Json ids = Json::array();
    // Ids are collected before clearing so the update can list every removed message.
    for (int64_t id : chat->messages.ids()) ids.push_back(id);
    chat->messages.clear();
    chat->unread_count = 0;
    // History clearing is recorded as one clear_history op instead of per-message deletes.
    record(Json{{"op", "clear_history"}, {"chat_id", chat->id}});
    if (!ids.empty()) {
        Json u = simple_object("updateDeleteMessages");
        u["chat_id"] = chat->id;
        u["message_ids"] = ids;
        u["is_permanent"] = true;
        u["from_cache"] = false;
        emit(req, u);
    }
    // The chat leaves the main list, and its position is sent with order "0" and unpinned.
    if (json_bool(req.body, "remove_from_chat_list")) {
        chat->in_main_list = false;
        Json pos = simple_object("updateChatPosition");
        pos["chat_id"] = chat->id;
        Json p = chat_position(world_, *chat);
        p["order"] = "0";
        p["is_pinned"] = false;
        pos["position"] = p;
        emit(req, pos);
    }
    // Persisting after all edits saves the reset unread count and the main-list flag together.
    persist_chat(*chat);
    emit_last_message(&req, *chat);
    answer(req, tl_ok());
}

void ClientSession::on_join_chat(Request& req) {
    ChatRecord* chat = need_chat(req);
    if (!chat) return;
    // Only chats with a group record can be joined.
    GroupRecord* g = world_.group_of(*chat);
    if (!g) {
        fail(req, 400, "Chat can't be joined");
        return;
    }
    // A banned user can't rejoin and gets CHANNEL_PRIVATE.
    if (g->status == "banned") {
        fail(req, 400, "CHANNEL_PRIVATE");
        return;
    }
    // Only a left status changes anything; an existing member just gets ok.
    if (g->status == "left") {
        g->status = "member";
        g->member_count += 1;
        // We are added to the member list only if absent, so the list keeps one entry for us.
        if (std::find(g->members.begin(), g->members.end(), world_.me) == g->members.end())
            g->members.push_back(world_.me);
        chat->in_main_list = true;
        persist_chat(*chat);
        // The group update is emitted before the chat position, which restores the chat to the
        // main list.
        Json u = simple_object(g->is_super ? "updateSupergroup" : "updateBasicGroup");
        u[g->is_super ? "supergroup" : "basic_group"] = g->is_super ? supergroup_object(*g) : basic_group_object(*g);
        emit(req, u);
        Json pos = simple_object("updateChatPosition");
        pos["chat_id"] = chat->id;
        pos["position"] = chat_position(world_, *chat);
        emit(req, pos);
    }
    answer(req, tl_ok());
}

void ClientSession::on_leave_chat(Request& req) {
    ChatRecord* chat = need_chat(req);
    if (!chat) return;
    // Only chats with a group record can be left.
    GroupRecord* g = world_.group_of(*chat);
    if (!g) {
        fail(req, 400, "Chat can't be left");
        return;
    }
    // Leaving when already left or banned changes nothing and still answers ok.
    if (g->status != "left" && g->status != "banned") {
        g->status = "left";
        // The member count never goes below 0.
        g->member_count = std::max(0, g->member_count - 1);
        // Every entry for our user is removed from the member list.
        g->members.erase(std::remove(g->members.begin(), g->members.end(), world_.me), g->members.end());
        persist_chat(*chat);
        Json u = simple_object(g->is_super ? "updateSupergroup" : "updateBasicGroup");
        u[g->is_super ? "supergroup" : "basic_group"] = g->is_super ? supergroup_object(*g) : basic_group_object(*g);
        emit(req, u);
        // Only supergroups drop out of the main list on leaving; a basic group stays listed. The
        // second persist_chat saves the cleared main-list flag.
        if (g->is_super) {
            chat->in_main_list = false;
            persist_chat(*chat);
            Json pos = simple_object("updateChatPosition");
            pos["chat_id"] = chat->id;
            Json p = chat_position(world_, *chat);
            p["order"] = "0";
            pos["position"] = p;
            emit(req, pos);
        }
    }
    answer(req, tl_ok());
}

}  // namespace zsim
