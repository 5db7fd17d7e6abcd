// Users, groups, the chat list, history paging, threads and searches.
#include <algorithm>
#include <cctype>

#include "service.h"
#include "session.h"
#include "tl_objects.h"

namespace zsim {

namespace {

std::string lower(std::string s) {
    // Lowercases byte by byte through `unsigned char`, so bytes above 127 never reach
    // `std::tolower` as negative values; multibyte UTF-8 text is left as it is, which makes every
    // comparison in this file case-insensitive for ASCII only.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Pages of a history: `ascending` holds message ids oldest first; the page is newest
// first, starts at `from` (0: the newest message), moves `offset` messages towards
// newer ones and holds at most `limit` messages.
std::vector<int64_t> page_ids(const std::vector<int64_t>& ascending, int64_t from, int32_t offset, int32_t limit,
                              bool inclusive) {
    // Works on a reversed copy so that index 0 is always the newest id, and `offset` and `limit`
    // become plain index arithmetic.
    std::vector<int64_t> newest_first(ascending.rbegin(), ascending.rend());
    size_t start = 0;
    // With `from` set, the page starts at the first id, going from newest to oldest, that is at or
    // below `from` (or strictly below it when not inclusive). If every id is newer than `from`,
    // `start` stays at the end and only a negative offset can bring messages back.
    if (from != 0) {
        start = newest_first.size();
        for (size_t i = 0; i < newest_first.size(); ++i) {
            if (inclusive ? newest_first[i] <= from : newest_first[i] < from) {
                start = i;
                break;
            }
        }
    }
    // The window stays anchored at `from`: newer messages that do not exist shorten the
    // page instead of pulling in more older ones.
    int64_t begin = static_cast<int64_t>(start) + offset;
    // Example: ascending [1,2,3,4,5] gives newest_first [5,4,3,2,1]. With from=3 inclusive,
    // start=2; offset=-1 gives begin=1; limit=3 gives end=4, so the page is [4,3,2]. With from=4
    // and offset=-3, begin=-2 and end=1, so the page is just [5].
    int64_t end = std::min<int64_t>(begin + limit, static_cast<int64_t>(newest_first.size()));
    std::vector<int64_t> out;
    // Clamping `begin` at 0 drops the slots that would lie before the newest message, and `end`
    // stops at the oldest one, so the page never indexes out of range.
    for (int64_t i = std::max<int64_t>(begin, 0); i < end; ++i) out.push_back(newest_first[static_cast<size_t>(i)]);
    return out;
}

// Builds the searchable text of a message. Text messages give their text alone. Other messages
// give their caption, and documents add a space and the file name: caption "hi" with file "a.pdf"
// gives "hi a.pdf". A message with neither gives "".
std::string message_text(const Json& msg) {
    const Json& content = msg.contains("content") ? msg["content"] : Json();
    if (!content.is_object()) return "";
    if (content.contains("text") && content["text"].is_object()) return json_str(content["text"], "text");
    std::string text;
    if (content.contains("caption") && content["caption"].is_object()) text = json_str(content["caption"], "text");
    if (content.contains("document") && content["document"].is_object()) {
        text += " " + json_str(content["document"], "file_name");
    }
    return text;
}

// True when the text or the caption carries a plain URL entity or a text-URL entity. Raw URLs that
// have no entity do not count.
bool has_link(const Json& msg) {
    const Json& content = msg.contains("content") ? msg["content"] : Json();
    for (const char* key : {"text", "caption"}) {
        if (!content.is_object() || !content.contains(key) || !content[key].is_object()) continue;
        for (const auto& e : content[key].value("entities", Json::array())) {
            std::string t = json_member_type(e, "type");
            if (t == "textEntityTypeUrl" || t == "textEntityTypeTextUrl") return true;
        }
    }
    return false;
}

bool matches_filter(const Json& msg, const std::string& filter) {
    std::string content = json_member_type(msg, "content");
    // An absent filter and the empty filter both match every message. Each other filter compares
    // the content's type name; the URL, pinned and failed-to-send filters check the message's own
    // fields instead.
    if (filter.empty() || filter == "searchMessagesFilterEmpty") return true;
    if (filter == "searchMessagesFilterPhoto") return content == "messagePhoto";
    if (filter == "searchMessagesFilterVideo") return content == "messageVideo";
    if (filter == "searchMessagesFilterPhotoAndVideo") return content == "messagePhoto" || content == "messageVideo";
    if (filter == "searchMessagesFilterDocument") return content == "messageDocument";
    if (filter == "searchMessagesFilterAudio") return content == "messageAudio";
    if (filter == "searchMessagesFilterAnimation") return content == "messageAnimation";
    if (filter == "searchMessagesFilterVoiceNote") return content == "messageVoiceNote";
    if (filter == "searchMessagesFilterVideoNote") return content == "messageVideoNote";
    if (filter == "searchMessagesFilterVoiceAndVideoNote")
        return content == "messageVoiceNote" || content == "messageVideoNote";
    if (filter == "searchMessagesFilterUrl") return has_link(msg);
    if (filter == "searchMessagesFilterPinned") return json_bool(msg, "is_pinned");
    if (filter == "searchMessagesFilterFailedToSend")
        return json_member_type(msg, "sending_state") == "messageSendingStateFailed";
    return false;  // mentions, unread reactions, chat photos: none in the simulated account
}

bool is_service(const Json& msg) {
    std::string content = json_member_type(msg, "content");
    // `rfind(prefix, 0) == 0` is a prefix test, so every content type starting with "messageChat"
    // counts as a service message, as does a pin notice.
    return content.rfind("messageChat", 0) == 0 || content == "messagePinMessage";
}

// Gives the thread id from the message's `topic_id` object. It is 0 when that object is absent,
// and callers read 0 as "no thread".
int64_t topic_thread_id(const Json& msg) {
    if (!msg.contains("topic_id") || !msg["topic_id"].is_object()) return 0;
    return json_i64(msg["topic_id"], "message_thread_id");
}

}  // namespace

// On a miss this has already answered the request with an error, so callers must return at once on
// null and never answer a second time.
ChatRecord* ClientSession::need_chat(Request& req, const char* key) {
    ChatRecord* chat = world_.chat(json_i64(req.body, key));
    if (!chat) fail(req, 400, "Chat not found");
    return chat;
}

// Same contract as need_chat: a null return means the request already holds a 404 answer.
Json* ClientSession::need_message(Request& req, ChatRecord& chat, int64_t message_id) {
    auto it = chat.messages.find(message_id);
    if (it == chat.messages.end()) {
        fail(req, 404, "Not Found");
        return nullptr;
    }
    return &it->second;
}

// Chats with no group record, that is private chats, count as "member", so permission checks treat
// them as fully joined.
std::string ClientSession::group_status(const ChatRecord& chat) {
    const GroupRecord* g = world_.group_of(chat);
    return g ? g->status : "member";
}

void ClientSession::announce_chat(const Request* req, ChatRecord& chat, bool with_last_message) {
    // `announced_chats_` makes each chat announced at most once per session. Every handler that
    // hands a chat id to the client calls this first, so the client has seen updateNewChat before
    // any answer that names the chat.
    if (!announced_chats_.insert(chat.id).second) return;
    // The new chat comes first with no position or last message, which follow in their
    // own update, as the real library reports chats it loads.
    Json c = chat_object(world_, chat);
    c["last_message"] = nullptr;
    c["positions"] = Json::array();
    Json u = simple_object("updateNewChat");
    u["chat"] = std::move(c);
    // With a request, the update carries that request's delay and injected faults; without one it
    // goes out at once.
    if (req) {
        emit(*req, u);
    } else {
        emit_now(u);
    }
    // A chat with no messages that is outside the main list gets no last-message update, because
    // it would carry neither a message nor a position.
    if (with_last_message && (!chat.messages.empty() || chat.in_main_list)) emit_last_message(req, chat);
}

void ClientSession::emit_last_message(const Request* req, ChatRecord& chat, int64_t extra_delay) {
    Json u = simple_object("updateChatLastMessage");
    u["chat_id"] = chat.id;
    u["last_message"] = last_message_object(world_, chat);
    u["positions"] = chat_positions(world_, chat);
    if (req) {
        emit(*req, u, extra_delay);
    } else {
        emit_now(u, extra_delay);
    }
}

// Counts each incoming message whose id is above the read pointer. Outgoing messages never count,
// so a chat whose newest messages are all mine reads 0.
void ClientSession::recount_unread(ChatRecord& chat) {
    int32_t unread = 0;
    for (auto it = chat.messages.upper_bound(chat.last_read_inbox); it != chat.messages.end(); ++it) {
        if (!json_bool(it->second, "is_outgoing")) ++unread;
    }
    chat.unread_count = unread;
}

void ClientSession::on_get_me(Request& req) {
    const UserRecord* me = world_.user(world_.me);
    if (!me) {
        fail(req, 400, "User not found");
        return;
    }
    answer(req, message_for_output(world_, user_object(*me)));
}

void ClientSession::on_get_user(Request& req) {
    const UserRecord* u = world_.user(json_i64(req.body, "user_id"));
    if (!u) {
        fail(req, 400, "User not found");
        return;
    }
    answer(req, message_for_output(world_, user_object(*u)));
}

void ClientSession::on_get_user_full_info(Request& req) {
    const UserRecord* u = world_.user(json_i64(req.body, "user_id"));
    if (!u) {
        fail(req, 400, "User not found");
        return;
    }
    answer(req, user_full_info(*u));
}

void ClientSession::on_get_basic_group(Request& req) {
    auto it = world_.basic_groups.find(json_i64(req.body, "basic_group_id"));
    if (it == world_.basic_groups.end()) {
        fail(req, 400, "Basic group not found");
        return;
    }
    answer(req, basic_group_object(it->second));
}

void ClientSession::on_get_supergroup(Request& req) {
    auto it = world_.supergroups.find(json_i64(req.body, "supergroup_id"));
    if (it == world_.supergroups.end()) {
        fail(req, 400, "Supergroup not found");
        return;
    }
    answer(req, supergroup_object(it->second));
}

void ClientSession::on_get_basic_group_full_info(Request& req) {
    auto it = world_.basic_groups.find(json_i64(req.body, "basic_group_id"));
    if (it == world_.basic_groups.end()) {
        fail(req, 400, "Basic group not found");
        return;
    }
    const GroupRecord& g = it->second;
    // The creator reported is me when my status is "creator". Otherwise it is the first listed
    // member, and me again when the member list is empty.
    int64_t creator = g.status == "creator" ? world_.me : (g.members.empty() ? world_.me : g.members.front());
    answer(req, basic_group_full_info(g, creator));
}

void ClientSession::on_get_supergroup_full_info(Request& req) {
    auto it = world_.supergroups.find(json_i64(req.body, "supergroup_id"));
    if (it == world_.supergroups.end()) {
        fail(req, 400, "Supergroup not found");
        return;
    }
    answer(req, supergroup_full_info(it->second));
}

namespace {
// Ordered by chat_order, highest first, with ties broken by the higher id first, so that repeated
// calls list the chats in the same order.
std::vector<ChatRecord*> main_list(World& world) {
    std::vector<ChatRecord*> list;
    for (auto& [id, chat] : world.chats) {
        if (chat.in_main_list) list.push_back(&chat);
    }
    std::sort(list.begin(), list.end(), [&](const ChatRecord* a, const ChatRecord* b) {
        int64_t oa = chat_order(world, *a), ob = chat_order(world, *b);
        return oa != ob ? oa > ob : a->id > b->id;
    });
    return list;
}

// A request that names no list is read as the main list. Every other list comes out empty in the
// handlers below.
bool is_main_list(const Json& body) {
    std::string type = json_member_type(body, "chat_list");
    return type.empty() || type == "chatListMain";
}
}  // namespace

void ClientSession::on_get_chats(Request& req) {
    int64_t limit = json_i64(req.body, "limit");
    if (limit <= 0) {
        fail(req, 400, "Parameter limit must be positive");
        return;
    }
    Json ids = Json::array();
    size_t total = 0;
    if (is_main_list(req.body)) {
        std::vector<ChatRecord*> list = main_list(world_);
        // `total_count` is the size of the whole main list, not of the page: with 10 chats and
        // limit 3 the answer holds 3 ids and total 10.
        total = list.size();
        for (ChatRecord* chat : list) {
            if (static_cast<int64_t>(ids.size()) >= limit) break;
            // Each chat is announced before its id goes into the answer, so the client knows every
            // id it receives.
            announce_chat(&req, *chat);
            ids.push_back(chat->id);
        }
    }
    Json chats = simple_object("chats");
    chats["total_count"] = static_cast<int32_t>(total);
    chats["chat_ids"] = std::move(ids);
    answer(req, chats);
}

void ClientSession::on_load_chats(Request& req) {
    int64_t limit = json_i64(req.body, "limit");
    if (limit <= 0) {
        fail(req, 400, "Parameter limit must be positive");
        return;
    }
    int64_t loaded = 0;
    if (is_main_list(req.body)) {
        // Only chats not announced yet count towards `limit`, so successive calls walk down the
        // main list. A list other than the main one loads nothing and gets the 404 below.
        for (ChatRecord* chat : main_list(world_)) {
            if (loaded >= limit) break;
            if (announced_chats_.count(chat->id)) continue;
            announce_chat(&req, *chat);
            ++loaded;
        }
    }
    if (loaded == 0) {
        fail(req, 404, "Not Found");  // every chat of the list is already known
        return;
    }
    answer(req, tl_ok());
}

void ClientSession::on_get_chat(Request& req) {
    ChatRecord* chat = need_chat(req);
    if (!chat) return;
    announce_chat(&req, *chat);
    answer(req, chat_object(world_, *chat));
}

void ClientSession::on_get_chat_member(Request& req) {
    ChatRecord* chat = need_chat(req);
    if (!chat) return;
    // `member_id` is read as a user sender. A member given as a chat sender has no `user_id` and
    // yields 0, which never matches a member below and so reports "left".
    const Json member = req.body.value("member_id", Json::object());
    int64_t user_id = json_i64(member, "user_id");
    std::string status = "left";
    const GroupRecord* g = world_.group_of(*chat);
    // Status resolution: my own status is the group's status, or "member" for a non-group chat.
    // Other users are "member" when the group lists them, or when they are the partner of a
    // private chat. Everyone else stays "left".
    if (user_id == world_.me) {
        status = g ? g->status : "member";
    } else if (g) {
        if (std::find(g->members.begin(), g->members.end(), user_id) != g->members.end()) status = "member";
    } else if (chat->user_id == user_id) {
        status = "member";
    }
    Json m = simple_object("chatMember");
    m["member_id"] = sender_user(user_id);
    m["tag"] = "";
    m["inviter_user_id"] = 0;
    m["joined_chat_date"] = g ? g->date : 0;
    m["status"] = member_status(status);
    answer(req, m);
}

void ClientSession::on_open_chat(Request& req) {
    ChatRecord* chat = need_chat(req);
    if (!chat) return;
    // Only the flag changes; opening or closing a chat sends no update here.
    chat->opened = true;
    answer(req, tl_ok());
}

void ClientSession::on_close_chat(Request& req) {
    ChatRecord* chat = need_chat(req);
    if (!chat) return;
    chat->opened = false;
    answer(req, tl_ok());
}

Json ClientSession::messages_page(const ChatRecord& chat, const std::vector<int64_t>& ids, int64_t from, int32_t offset,
                                  int32_t limit, bool inclusive) {
    Json list = Json::array();
    for (int64_t id : page_ids(ids, from, offset, limit, inclusive)) {
        // `at` assumes every id belongs to this chat, which holds for ids taken from the same
        // chat's messages.
        list.push_back(message_for_output(world_, chat.messages.at(id)));
    }
    Json page = simple_object("messages");
    // The total here is the page size, not the size of the history.
    page["total_count"] = static_cast<int32_t>(list.size());
    page["messages"] = std::move(list);
    return page;
}

void ClientSession::on_get_chat_history(Request& req) {
    ChatRecord* chat = need_chat(req);
    if (!chat) return;
    int64_t from = json_i64(req.body, "from_message_id");
    int32_t offset = static_cast<int32_t>(json_i64(req.body, "offset"));
    int32_t limit = static_cast<int32_t>(json_i64(req.body, "limit"));
    if (limit <= 0) {
        fail(req, 400, "Parameter limit must be positive");
        return;
    }
    // Valid offsets lie in (-limit, 0]: with limit 10, offset -9 is accepted and -10 is rejected.
    // The checks run before the cap to 100, so they use the limit as the client sent it.
    if (offset > 0) {
        fail(req, 400, "Parameter offset must be non-positive");
        return;
    }
    if (offset <= -limit) {
        fail(req, 400, "Parameter offset must be greater than -limit");
        return;
    }
    limit = std::min(limit, 100);
    // The first page of a chat comes from the local database and may be short.
    if (from == 0 && first_page_limit_ > 0 && first_page_served_.insert(chat->id).second) {
        limit = std::min(limit, first_page_limit_);
    }
    // A `short_page` of 0 leaves a limit of 0, so the page comes back empty; a negative value
    // means no injected fault.
    if (req.fault.short_page >= 0) limit = std::min(limit, req.fault.short_page);
    const std::vector<int64_t> ids = chat->messages.ids();
    answer(req, messages_page(*chat, ids, from, offset, limit, true));
}

void ClientSession::on_get_message(Request& req) {
    ChatRecord* chat = need_chat(req);
    if (!chat) return;
    Json* msg = need_message(req, *chat, json_i64(req.body, "message_id"));
    if (!msg) return;
    answer(req, message_for_output(world_, *msg));
}

void ClientSession::on_get_chat_pinned_message(Request& req) {
    ChatRecord* chat = need_chat(req);
    if (!chat) return;
    // Walks from the newest message down, so the newest pinned message is the one returned.
    for (auto it = chat->messages.rbegin(); it != chat->messages.rend(); ++it) {
        if (json_bool(it->second, "is_pinned")) {
            answer(req, message_for_output(world_, it->second));
            return;
        }
    }
    fail(req, 404, "Not Found");
}

void ClientSession::on_view_messages(Request& req) {
    ChatRecord* chat = need_chat(req);
    if (!chat) return;
    int64_t newest = 0;
    for (const auto& id : req.body.value("message_ids", Json::array())) {
        // Entries that are not integers become 0. Ids missing from the chat are ignored, so only
        // the newest known id can move the read pointer.
        int64_t mid = id.is_number_integer() ? id.get<int64_t>() : 0;
        if (chat->messages.count(mid)) newest = std::max(newest, mid);
    }
    // The read pointer only moves forward. Viewing older messages answers ok but emits and
    // persists nothing.
    if (newest > chat->last_read_inbox) {
        chat->last_read_inbox = newest;
        recount_unread(*chat);
        Json u = simple_object("updateChatReadInbox");
        u["chat_id"] = chat->id;
        u["last_read_inbox_message_id"] = chat->last_read_inbox;
        u["unread_count"] = chat->unread_count;
        emit(req, u);
        persist_chat(*chat);
    }
    answer(req, tl_ok());
}

bool ClientSession::find_thread(int64_t chat_id, int64_t message_id, int64_t& thread_chat, int64_t& thread_id) {
    ChatRecord* chat = world_.chat(chat_id);
    if (!chat) return false;
    auto it = chat->messages.find(message_id);
    if (it == chat->messages.end()) return false;
    // A channel post's thread lives in the channel's linked discussion chat. It is found there as
    // the message forwarded from this exact post, and that copy's id is the thread id. With no
    // linked chat, or no such copy, there is no thread.
    if (chat->kind == "channel") {
        const GroupRecord* g = world_.group_of(*chat);
        ChatRecord* discussion = g ? world_.chat(g->linked_chat_id) : nullptr;
        if (!discussion) return false;
        for (const auto& [id, m] : discussion->messages) {
            if (!m.contains("forward_info") || !m["forward_info"].is_object()) continue;
            const Json& origin = m["forward_info"].value("origin", Json());
            if (json_i64(origin, "chat_id") == chat_id && json_i64(origin, "message_id") == message_id) {
                thread_chat = discussion->id;
                thread_id = id;
                return true;
            }
        }
        return false;
    }
    // Outside channels, a message in a topic belongs to the topic's thread. Otherwise a message
    // with reply info is the root of its own thread.
    int64_t topic = topic_thread_id(it->second);
    if (topic != 0) {
        thread_chat = chat_id;
        thread_id = topic;
        return true;
    }
    const Json& info = it->second.value("interaction_info", Json());
    if (info.is_object() && info.contains("reply_info") && info["reply_info"].is_object()) {
        thread_chat = chat_id;
        thread_id = message_id;
        return true;
    }
    return false;
}

std::vector<int64_t> ClientSession::thread_message_ids(const ChatRecord& chat, int64_t thread_id) const {
    std::vector<int64_t> ids;
    for (const auto& [id, m] : chat.messages) {
        // The root and every message whose topic thread id matches are taken in ascending id
        // order, so the root, as the lowest id, normally comes first.
        if (id == thread_id || topic_thread_id(m) == thread_id) ids.push_back(id);
    }
    return ids;
}

void ClientSession::on_get_message_thread(Request& req) {
    int64_t chat_id = json_i64(req.body, "chat_id");
    int64_t message_id = json_i64(req.body, "message_id");
    int64_t thread_chat = 0, thread_id = 0;
    // The chat is checked first so that an unknown chat gets "Chat not found" rather than the
    // thread error.
    if (!world_.chat(chat_id)) {
        fail(req, 400, "Chat not found");
        return;
    }
    if (!find_thread(chat_id, message_id, thread_chat, thread_id)) {
        fail(req, 400, "Message has no thread");
        return;
    }
    ChatRecord* chat = world_.chat(thread_chat);
    // For channel posts the thread chat is the discussion chat, which may not be announced yet.
    announce_chat(&req, *chat);
    const Json& root = chat->messages.at(thread_id);
    std::vector<int64_t> ids = thread_message_ids(*chat, thread_id);
    int32_t unread = 0;
    for (int64_t id : ids) {
        // Unread messages of the thread are counted against the thread chat's own read pointer,
        // not a separate one per thread.
        if (id > chat->last_read_inbox && !json_bool(chat->messages.at(id), "is_outgoing")) ++unread;
    }
    Json info = simple_object("messageThreadInfo");
    info["chat_id"] = thread_chat;
    info["message_thread_id"] = thread_id;
    // The reply count leaves out the root (ids.size() - 1), and the last id is the newest message
    // of the thread: a root with two replies 7 and 9 gives count 2 and last id 9.
    info["reply_info"] = reply_info(static_cast<int32_t>(ids.size()) - 1, ids.back());
    info["unread_message_count"] = unread;
    info["messages"] = Json::array({message_for_output(world_, root)});
    info["draft_message"] = nullptr;
    answer(req, info);
}

void ClientSession::on_get_message_thread_history(Request& req) {
    int64_t chat_id = json_i64(req.body, "chat_id");
    int64_t thread_chat = 0, thread_id = 0;
    if (!world_.chat(chat_id)) {
        fail(req, 400, "Chat not found");
        return;
    }
    if (!find_thread(chat_id, json_i64(req.body, "message_id"), thread_chat, thread_id)) {
        fail(req, 400, "Message has no thread");
        return;
    }
    int32_t offset = static_cast<int32_t>(json_i64(req.body, "offset"));
    int32_t limit = static_cast<int32_t>(json_i64(req.body, "limit"));
    // Same offset window as getChatHistory, but every violation gets this one error message.
    if (limit <= 0 || offset > 0 || offset <= -limit) {
        fail(req, 400, "Invalid offset or limit specified");
        return;
    }
    // The injected short page applies before the cap to 100; the first-page shortening of chat
    // history does not apply to threads.
    if (req.fault.short_page >= 0) limit = std::min(limit, req.fault.short_page);
    const ChatRecord* chat = world_.chat(thread_chat);
    answer(req, messages_page(*chat, thread_message_ids(*chat, thread_id), json_i64(req.body, "from_message_id"),
                              offset, std::min(limit, 100), true));
}

void ClientSession::on_search_chat_messages(Request& req) {
    ChatRecord* chat = need_chat(req);
    if (!chat) return;
    int32_t limit = static_cast<int32_t>(json_i64(req.body, "limit"));
    int32_t offset = static_cast<int32_t>(json_i64(req.body, "offset"));
    if (limit <= 0) {
        fail(req, 400, "Parameter limit must be positive");
        return;
    }
    limit = std::min(limit, 100);
    std::string query = lower(json_str(req.body, "query"));
    std::string filter = json_member_type(req.body, "filter");
    int64_t thread = req.body.contains("topic_id") && req.body["topic_id"].is_object()
                         ? json_i64(req.body["topic_id"], "message_thread_id")
                         : 0;
    int64_t sender = req.body.contains("sender_id") && req.body["sender_id"].is_object()
                         ? json_i64(req.body["sender_id"], "user_id")
                         : 0;
    std::vector<int64_t> matches;
    for (const auto& [id, m] : chat->messages) {
        // Messages that are still sending or failed are hidden, except from the failed-to-send
        // filter, which exists to find them.
        if (!m["sending_state"].is_null() && filter != "searchMessagesFilterFailedToSend") continue;
        if (!matches_filter(m, filter)) continue;
        if (thread != 0 && topic_thread_id(m) != thread) continue;
        if (sender != 0 && json_i64(m["sender_id"], "user_id") != sender) continue;
        if (!query.empty() && lower(message_text(m)).find(query) == std::string::npos) continue;
        // Service messages are dropped only when a query is given; a search with an empty query
        // still returns them.
        if (!query.empty() && is_service(m)) continue;
        matches.push_back(id);
    }
    int64_t from = json_i64(req.body, "from_message_id");
    // Paging is exclusive here, so `next_from_message_id` can be passed back as `from_message_id`
    // without repeating that message.
    std::vector<int64_t> page = page_ids(matches, from, offset, limit, false);
    Json list = Json::array();
    for (int64_t id : page) list.push_back(message_for_output(world_, chat->messages.at(id)));
    int64_t next = 0;
    // `matches` is oldest first, so `front()` is the oldest match. Example: matches [2,5,8,9] and
    // limit 2 give page [9,8] and next 8. The following call returns [5,2] and next 0, since 2 is
    // the oldest match.
    if (!page.empty() && page.back() != matches.front()) next = page.back();
    Json found = simple_object("foundChatMessages");
    // The total counts every match, not just this page.
    found["total_count"] = static_cast<int32_t>(matches.size());
    found["messages"] = std::move(list);
    found["next_from_message_id"] = next;
    answer(req, found);
}

void ClientSession::on_get_message_properties(Request& req) {
    ChatRecord* chat = need_chat(req);
    if (!chat) return;
    Json* msg = need_message(req, *chat, json_i64(req.body, "message_id"));
    if (!msg) return;
    const Json& m = *msg;
    bool outgoing = json_bool(m, "is_outgoing");
    bool service = is_service(m);
    bool sent = m["sending_state"].is_null();
    std::string status = group_status(*chat);
    bool admin = status == "creator" || status == "administrator";
    // Only "left" and "banned" are outside the chat; every other status, including a non-group
    // chat's "member", can reply.
    bool member = status != "left" && status != "banned";
    std::string content = json_member_type(m, "content");
    bool editable = sent && !service && (outgoing || (chat->kind == "channel" && admin)) &&
                    (content == "messageText" || m["content"].contains("caption"));
    int64_t thread_chat = 0, thread_id = 0;
    // The message's own id is used for the thread lookup, the same id the client asked about.
    bool has_thread = find_thread(chat->id, json_i64(m, "id"), thread_chat, thread_id);
    Json p = simple_object("messageProperties");
    p["can_add_offer"] = false;
    p["can_add_tasks"] = false;
    p["can_be_approved"] = false;
    p["can_be_copied"] = sent && !service;
    p["can_be_copied_to_secret_chat"] = sent && !service;
    p["can_be_declined"] = false;
    p["can_be_deleted_only_for_self"] = chat->kind != "channel";
    // Deleting for everyone is allowed in any private chat, for my own messages, and for admins.
    p["can_be_deleted_for_all_users"] = chat->kind == "private" || outgoing || admin;
    p["can_be_edited"] = editable;
    p["can_be_forwarded"] = sent && !service;
    p["can_be_paid"] = false;
    p["can_be_pinned"] = sent && !service && (chat->kind == "private" || admin || chat->kind == "basic");
    p["can_be_replied"] = sent && member && (chat->kind != "channel" || admin);
    p["can_be_replied_in_another_chat"] = sent && !service;
    p["can_be_saved"] = true;
    p["can_be_shared_in_story"] = false;
    p["can_edit_media"] = editable && content != "messageText";
    p["can_edit_scheduling_state"] = false;
    p["can_edit_suggested_post_info"] = false;
    p["can_get_author"] = false;
    p["can_get_embedding_code"] = chat->kind == "channel";
    p["can_get_link"] = chat->kind == "channel" || chat->kind == "supergroup";
    p["can_get_media_timestamp_links"] = content == "messageVideo";
    p["can_get_message_thread"] = has_thread;
    p["can_get_read_date"] = false;
    p["can_get_statistics"] = false;
    p["can_get_video_advertisements"] = false;
    p["can_get_viewers"] = false;
    p["can_mark_tasks_as_done"] = false;
    p["can_recognize_speech"] = false;
    p["can_report_chat"] = chat->kind != "private";
    p["can_report_reactions"] = false;
    p["can_report_supergroup_spam"] = false;
    p["can_set_fact_check"] = false;
    p["has_protected_content_by_current_user"] = false;
    p["has_protected_content_by_other_user"] = false;
    p["need_show_statistics"] = false;
    answer(req, p);
}

void ClientSession::on_create_private_chat(Request& req) {
    int64_t user_id = json_i64(req.body, "user_id");
    const UserRecord* user = world_.user(user_id);
    if (!user) {
        fail(req, 400, "User not found");
        return;
    }
    // A private chat here uses the user's id as its chat id, which is why `chat_id` is set to
    // `user_id` after creating it.
    int64_t chat_id = world_.private_chat_with(user_id);
    if (chat_id == 0) {
        Json op = {{"op", "new_chat"},
                   {"chat",
                    {{"id", user_id},
                     {"kind", "private"},
                     {"user_id", user_id},
                     {"title", user->first_name + (user->last_name.empty() ? "" : " " + user->last_name)}}}};
        // The operation is applied to the world and then recorded in the journal, so a replay of
        // the journal builds the same chat.
        apply(op);
        record(op);
        chat_id = user_id;
    }
    ChatRecord* chat = world_.chat(chat_id);
    announce_chat(&req, *chat);
    answer(req, chat_object(world_, *chat));
}

void ClientSession::on_search_public_chat(Request& req) {
    std::string name = json_str(req.body, "username");
    // One leading "@" is dropped. The rest must be 1 to 32 letters, digits or underscores, so
    // "@alice_1" passes and "a-b" gets USERNAME_INVALID.
    if (!name.empty() && name[0] == '@') name.erase(0, 1);
    bool valid = !name.empty() && name.size() <= 32;
    for (char c : name) valid = valid && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    if (!valid) {
        fail(req, 400, "USERNAME_INVALID");
        return;
    }
    std::string wanted = lower(name);
    for (const auto& [id, user] : world_.users) {
        if (!user.username.empty() && lower(user.username) == wanted) {
            // The request body is rewritten to hold the found user and then handed to
            // on_create_private_chat, which answers it with that user's private chat.
            req.body["user_id"] = id;
            req.body["force"] = true;
            on_create_private_chat(req);
            return;
        }
    }
    // Users are matched before groups, so a user and a group with the same username resolve to the
    // user.
    for (auto& [id, chat] : world_.chats) {
        const GroupRecord* g = world_.group_of(chat);
        if (g && !g->username.empty() && lower(g->username) == wanted) {
            announce_chat(&req, chat);
            answer(req, chat_object(world_, chat));
            return;
        }
    }
    fail(req, 400, "USERNAME_NOT_OCCUPIED");
}

void ClientSession::on_search_public_chats(Request& req) {
    std::string query = lower(json_str(req.body, "query"));
    // An empty query, or one that is only "@", matches nothing and answers an empty list.
    if (!query.empty() && query[0] == '@') query.erase(0, 1);
    Json ids = Json::array();
    if (!query.empty()) {
        for (auto& [id, chat] : world_.chats) {
            const GroupRecord* g = world_.group_of(chat);
            // Groups are found by username or title, but only when they have a username.
            if (!g || g->username.empty()) continue;
            if (lower(g->username).find(query) != std::string::npos ||
                lower(chat.title).find(query) != std::string::npos) {
                announce_chat(&req, chat);
                ids.push_back(id);
            }
        }
        for (const auto& [uid, user] : world_.users) {
            if (user.username.empty() || uid == world_.me) continue;
            std::string full = lower(user.first_name + " " + user.last_name);
            if (lower(user.username).find(query) == std::string::npos && full.find(query) == std::string::npos)
                continue;
            int64_t chat_id = world_.private_chat_with(uid);
            if (chat_id == 0) {
                Json op = {{"op", "new_chat"},
                           {"chat", {{"id", uid}, {"kind", "private"}, {"user_id", uid}, {"title", user.first_name}}}};
                apply(op);
                record(op);
                chat_id = uid;
            }
            announce_chat(&req, *world_.chat(chat_id));
            ids.push_back(chat_id);
        }
    }
    Json chats = simple_object("chats");
    chats["total_count"] = static_cast<int32_t>(ids.size());
    chats["chat_ids"] = std::move(ids);
    answer(req, chats);
}

}  // namespace zsim
