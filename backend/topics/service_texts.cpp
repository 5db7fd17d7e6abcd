/*
 * Turns messages that carry no text of their own into row text: a one-line English description for
 * member, title and pin service messages, and a bracketed placeholder for every other content
 * type. A service text that names a user who could not be resolved is stored in the ServiceTexts
 * pending map, keyed by chat and message id. When take_user_object stores a changed user,
 * update_pending_service_messages re-renders each entry. It emits a message_update event for each
 * text that changed and drops entries with no user left missing. Only this file holds the WriteKey
 * that opens ServiceTexts for writing.
 */
#include "service_texts.h"

#include <optional>

#include "engine_state.h"
#include "json_fields.h"
#include "json_text.h"
#include "output_channels.h"
#include "user_cache.h"

// An empty type gives an empty string rather than "[]". A type not listed keeps its own name, so
// "messagePoll" becomes "[messagePoll]".
std::string message_preview_fallback(const std::string& content_type) {
    if (content_type.empty()) return std::string();
    if (content_type == "messagePhoto") return "[photo]";
    if (content_type == "messageVideo") return "[video]";
    if (content_type == "messageVideoNote") return "[video message]";
    if (content_type == "messageVoiceNote") return "[voice]";
    if (content_type == "messageAudio") return "[audio]";
    if (content_type == "messageDocument") return "[file]";
    if (content_type == "messageSticker") return "[sticker]";
    if (content_type == "messageAnimation") return "[gif]";
    return "[" + content_type + "]";
}

// These seven types are exactly the ones service_text describes. Its final return relies on this
// list, treating any type that passes here and matches no earlier branch as a pin.
bool is_service_content_type(const std::string& t) {
    return t == "messageChatAddMembers" || t == "messageChatAddedMembers" || t == "messageChatJoinByLink" ||
           t == "messageChatJoinByRequest" || t == "messageChatDeleteMember" || t == "messageChatChangeTitle" ||
           t == "messagePinMessage";
}

// Only the service texts' own file opens their part of the engine state (topic_state.h).
template <>
struct WriteKey<ServiceTexts> {};

namespace {

// Builds a ServiceTextsView from the asking topic's view with this file's write key and hands back
// its writable ServiceTexts.
ServiceTexts& opened(EngineView asking) { return ServiceTextsView(asking, WriteKey<ServiceTexts>{}).texts; }

// `users` is the user cache itself or the view of the topic that asks (user_cache.h takes
// either to resolve a name).
template <class Users>
std::string service_text(Users& users, const std::string& content_type, const std::string& message_json,
                         std::vector<std::int64_t>& missing) {
    // Non-service types return "" so callers fall back to placeholders. This check also ensures
    // that the closing return below is reached only by messagePinMessage.
    if (!is_service_content_type(content_type)) return std::string();
    const std::int64_t sender = extract_sender_user_id(message_json);
    if (content_type == "messageChatAddMembers" || content_type == "messageChatAddedMembers") {
        // At most 16 ids are read. One id gets a named line and more give a count, so sender 5
        // adding three users yields "<name of 5> added 3 members".
        std::vector<std::int64_t> ids = extract_json_int64_array_field(message_json, "member_user_ids", 16);
        if (ids.size() == 1) {
            std::string member = resolve_user_name(users, ids[0], missing);
            // A sender who adds only themself is reported as joining. The sender != 0 test keeps
            // an unreadable sender and a zero member id from matching.
            if (sender != 0 && sender == ids[0]) return member + " joined the group";
            std::string by = resolve_user_name(users, sender, missing);
            return by + " added " + member;
        }
        std::string by = resolve_user_name(users, sender, missing);
        if (ids.empty()) return by + " added members";
        return by + " added " + std::to_string(ids.size()) + " members";
    }
    if (content_type == "messageChatJoinByLink")
        return resolve_user_name(users, sender, missing) + " joined via invite link";
    if (content_type == "messageChatJoinByRequest")
        return resolve_user_name(users, sender, missing) + " joined (approved)";
    if (content_type == "messageChatDeleteMember") {
        // A removed id of 0 drops the name and ends in "removed a member". A sender equal to that
        // id is reported as leaving instead.
        std::int64_t u = extract_service_user_id(message_json, "messageChatDeleteMember");
        if (sender != 0 && sender == u) return resolve_user_name(users, u, missing) + " left the chat";
        std::string by = resolve_user_name(users, sender, missing);
        if (u != 0) return by + " removed " + resolve_user_name(users, u, missing);
        return by + " removed a member";
    }
    if (content_type == "messageChatChangeTitle") {
        std::string by = resolve_user_name(users, sender, missing);
        std::string title = extract_json_string_field(message_json, "title");
        // An empty title drops the quoted part rather than printing empty quotes.
        if (!title.empty()) return by + " changed chat title to \"" + title + "\"";
        return by + " changed chat title";
    }
    // messagePinMessage
    return resolve_user_name(users, sender, missing) + " pinned a message";
}

// The service text is remembered only when some user is missing and both ids are nonzero.
// operator[] overwrites an existing entry for the same key, so each message has at most one
// pending entry. The stored text is the one returned here, so a later re-render can tell whether
// it changed.
template <class Users>
std::string preview_and_track(ServiceTexts& texts, Users& users, std::int64_t chat_id, std::int64_t message_id,
                              const std::string& content_type, const std::string& message_json) {
    if (!is_service_content_type(content_type)) return message_preview_fallback(content_type);
    std::vector<std::int64_t> missing;
    std::string text = service_text(users, content_type, message_json, missing);
    if (!missing.empty() && chat_id != 0 && message_id != 0) {
        PendingServiceMessage& entry = texts.pending[MsgKey{chat_id, message_id}];
        entry.chat_id = chat_id;
        entry.message_id = message_id;
        entry.content_type = content_type;
        entry.message_json = message_json;
        entry.text = text;
    }
    return text;
}

// Yields nothing for a zero id or empty text, so the string formatter and the emitter below skip
// the same cases.
std::optional<EventLine> message_update_event(std::int64_t chat_id, std::int64_t id, const std::string& text) {
    if (chat_id == 0 || id == 0 || text.empty()) return std::nullopt;
    return EventLine(Event::MessageUpdate)
        .i64(EventMember::ChatId, chat_id)
        .i64(EventMember::Id, id)
        .str(EventMember::Text, text);
}
}  // namespace

std::string format_service_message_text(UserCache& users, const std::string& content_type,
                                        const std::string& message_json, std::vector<std::int64_t>& missing) {
    return service_text(users, content_type, message_json, missing);
}

std::string format_message_preview_and_track(ServiceTexts& texts, UserCache& users, std::int64_t chat_id,
                                             std::int64_t message_id, const std::string& content_type,
                                             const std::string& message_json) {
    return preview_and_track(texts, users, chat_id, message_id, content_type, message_json);
}

// The other topic's view serves both as write access to ServiceTexts (through opened) and as the
// user source for name resolution.
std::string format_message_preview_and_track(EngineView asking, std::int64_t chat_id, std::int64_t message_id,
                                             const std::string& content_type, const std::string& message_json) {
    return preview_and_track(opened(asking), asking, chat_id, message_id, content_type, message_json);
}

std::string format_message_update_event(std::int64_t chat_id, std::int64_t id, const std::string& text) {
    const std::optional<EventLine> line = message_update_event(chat_id, id, text);
    return line ? line->line() : std::string();
}

void emit_message_update_event(std::int64_t chat_id, std::int64_t id, const std::string& text) {
    const std::optional<EventLine> line = message_update_event(chat_id, id, text);
    if (line) emit_event(*line);
}

// Keys are collected and erased after the loop, because erasing inside the range-for would
// invalidate its iterator. An unchanged text emits nothing but is still dropped once no id is
// missing. An entry still missing a user stays, with its newly rendered text stored.
void update_pending_service_messages(EngineView asking) {
    ServiceTexts& texts = opened(asking);
    if (texts.pending.empty()) return;
    std::vector<MsgKey> done;
    for (auto& kv : texts.pending) {
        PendingServiceMessage& entry = kv.second;
        std::vector<std::int64_t> missing;
        std::string text = service_text(asking, entry.content_type, entry.message_json, missing);
        if (text != entry.text) {
            entry.text = text;
            emit_message_update_event(entry.chat_id, entry.message_id, text);
        }
        if (missing.empty()) done.push_back(kv.first);
    }
    for (const MsgKey& key : done) texts.pending.erase(key);
}

// Nothing happens when update_user_cache_from_json reports no stored change. Otherwise the user
// event is written before the re-render, so it precedes any message_update the new name causes.
void take_user_object(EngineView asking, const std::string& text) {
    std::int64_t id = 0;
    if (!update_user_cache_from_json(asking, text, id)) return;
    emit_user_event(asking.users, id);
    update_pending_service_messages(asking);
}
