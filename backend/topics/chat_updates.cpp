/*
 * Turns the library's per-chat updates into interface events (last message, main-list position,
 * read counts, online member count, title) and passes on to the chat list what they reveal. Each
 * handler drops a chat that known_not_member says the user is not in. The last-message and
 * read-inbox handlers also call request_live_chat, so that a chat first seen in an update gets
 * fetched. Each main-list order that gets written is passed to note_main_list_order after its
 * event. install_chat_update_hooks binds each handler to its route, and the handlers ignore the
 * tag argument.
 */
#include "chat_updates.h"

#include "chat_list.h"
#include "chat_notify_cache.h"
#include "engine_state.h"
#include "json_fields.h"
#include "json_text.h"
#include "message_reader.h"
#include "output_channels.h"
#include "topic_hooks.h"

namespace {

// The update's own chat id comes before any nested message.
std::int64_t update_chat_id(const std::string& json) {
    // A chat_id read as -1 is mapped to 0, the value the handlers treat as no chat.
    std::int64_t id = extract_json_int_field(json, "chat_id");
    return id == -1 ? 0 : id;
}

// Counts and ids read from an update are written as 0 when negative.
std::int64_t non_negative(std::int64_t v) { return v < 0 ? 0 : v; }

void emit_pair(Event type, std::int64_t chat_id, EventMember member, std::int64_t value) {
    emit_event(EventLine(type).i64(EventMember::ChatId, chat_id).i64(member, value));
}

}  // namespace

EventLine format_chat_last_message_event(std::int64_t chat_id, const MessagePreview* last) {
    EventLine e(Event::ChatLastMessage);
    e.i64(EventMember::ChatId, chat_id);
    // With no message the event still carries message id 0 and outgoing false; date, content type
    // and text are written only when present.
    if (!last) return e.i64(EventMember::MessageId, 0).boolean(EventMember::Outgoing, false);
    e.i64(EventMember::MessageId, last->id).boolean(EventMember::Outgoing, last->outgoing);
    if (last->date >= 1) e.i64(EventMember::Date, last->date);
    if (!last->content_type.empty()) e.str(EventMember::ContentType, last->content_type);
    if (!last->text.empty()) e.str(EventMember::Text, last->text);
    return e;
}

std::optional<EventLine> format_chat_position_event(std::int64_t chat_id, std::int64_t order, bool pinned_known,
                                                    bool pinned) {
    // Chat 0 yields no line; pinned is written only when the update told it.
    if (chat_id == 0) return std::nullopt;
    EventLine e(Event::ChatPosition);
    e.i64(EventMember::ChatId, chat_id).i64(EventMember::Order, order);
    if (pinned_known) e.boolean(EventMember::Pinned, pinned);
    return e;
}

// When the update has no chat_id, the message's own chat id is used; with neither, or for a chat
// the user is not in, nothing is written.
void handle_update_chat_last_message(EngineView st, const std::string& json, const std::string&) {
    std::int64_t chat_id = update_chat_id(json);
    if (chat_id != 0 && known_not_member(st.chats, chat_id)) return;
    // Positions follow the message in the update; read them without the message.
    std::string last = extract_json_object_field_raw(json, "last_message");
    MessagePreview p;
    bool has = !last.empty() && parse_first_message(st, last, p, kPreviewTextLimit);
    if (has) {
        if (chat_id == 0) chat_id = p.chat_id;
        // The membership test is repeated because the first one ran before the fallback to the
        // message's chat id.
        if (chat_id == 0 || known_not_member(st.chats, chat_id)) return;
    } else if (chat_id == 0) {
        return;
    }
    request_live_chat(st, chat_id);
    emit_event(format_chat_last_message_event(chat_id, has ? &p : nullptr));
    std::int64_t order = 0;
    // The order is looked for in the update text without its last_message, so a member nested in
    // the message cannot pass for the chat's position.
    if (extract_chat_main_order_known(chat_text_without_last_message(json), order)) {
        // chat_id is nonzero by now, so the position line always exists; pinned is unknown in this
        // update.
        emit_event(*format_chat_position_event(chat_id, order, false, false));
        note_main_list_order(st, chat_id, order);
    }
}

void handle_update_chat_position(EngineView st, const std::string& json, const std::string&) {
    std::int64_t chat_id = update_chat_id(json);
    // A chat id of 0 passes this test but yields no line below, so note_main_list_order never sees
    // it.
    if (known_not_member(st.chats, chat_id)) return;
    std::string position = extract_json_object_field_raw(json, "position");
    // Only a main-list position counts; a position in any other list is ignored.
    if (position.empty() || !json_contains(position, "\"@type\":\"chatListMain\"")) return;
    std::int64_t order = 0;
    if (!extract_chat_main_order_known(position, order)) return;
    bool pinned = false;
    bool pinned_known = extract_json_bool_field(position, "is_pinned", pinned);
    const std::optional<EventLine> line = format_chat_position_event(chat_id, order, pinned_known, pinned);
    if (!line) return;
    emit_event(*line);
    note_main_list_order(st, chat_id, order);
}

void handle_update_chat_added_to_list(EngineView st, const std::string& json, const std::string&) {
    std::int64_t chat_id = update_chat_id(json);
    if (chat_id == 0 || known_not_member(st.chats, chat_id)) return;
    const std::string list = extract_json_object_field_raw(json, "chat_list");
    if (!json_contains(list, "\"@type\":\"chatListMain\"")) return;
    // The next main-list order then reports the chat as a whole row.
    note_added_to_main_list(st, chat_id);
}

void handle_update_new_chat(EngineView st, const std::string& json, const std::string&) {
    // The chat object is read without its last_message, so the nested message's members are not
    // taken as the chat's id, type or unread count.
    const std::string chat = chat_text_without_last_message(extract_json_object_field_raw(json, "chat"));
    const std::int64_t chat_id = extract_chat_id_from_chat_object(chat);
    if (chat_id == 0) return;
    const JsonMembers members(chat, {"type", "unread_count"});
    // No membership test here: the announced unread count is the baseline that later read-inbox
    // counts are compared with.
    note_announced_chat(st, chat_id, parse_chat_type(std::string(members.object_field_view("type"))),
                        members.int_field("unread_count"));
}

void handle_update_chat_read_inbox(EngineView st, const std::string& json, const std::string&) {
    std::int64_t chat_id = update_chat_id(json);
    if (chat_id == 0 || known_not_member(st.chats, chat_id)) return;
    request_live_chat(st, chat_id);
    // report_unread_count compares the count with the last one the library told to say how many
    // arrived, and may hold it while the user's membership is being asked.
    report_unread_count(st, chat_id, non_negative(extract_json_int_field(json, "unread_count")));
}

void handle_update_chat_read_outbox(EngineView st, const std::string& json, const std::string&) {
    std::int64_t chat_id = update_chat_id(json);
    if (chat_id == 0 || known_not_member(st.chats, chat_id)) return;
    emit_pair(Event::ChatReadOutbox, chat_id, EventMember::LastReadOutboxMessageId,
              non_negative(extract_json_int_field(json, "last_read_outbox_message_id")));
}

void handle_update_chat_online_member_count(EngineView st, const std::string& json, const std::string&) {
    std::int64_t chat_id = update_chat_id(json);
    if (chat_id == 0 || known_not_member(st.chats, chat_id)) return;
    emit_pair(Event::ChatOnlineCount, chat_id, EventMember::Count,
              non_negative(extract_json_int_field(json, "online_member_count")));
}

// An empty title is ignored; the title is remembered and the chat marked shown, so it is no longer
// fetched as a live chat, before the event is written.
void handle_update_chat_title(EngineView st, const std::string& json, const std::string&) {
    std::int64_t chat_id = update_chat_id(json);
    std::string title = extract_json_string_field(json, "title");
    if (chat_id == 0 || title.empty() || known_not_member(st.chats, chat_id)) return;
    remember_chat_title(st, chat_id, title);
    note_chat_shown(st, chat_id);
    emit_event(EventLine(Event::ChatTitle).i64(EventMember::ChatId, chat_id).str(EventMember::Title, title));
}

void install_chat_update_hooks(TopicHooks& hooks) {
    hooks.set_route<handle_update_chat_last_message>(Route::UpdateChatLastMessage);
    hooks.set_route<handle_update_chat_position>(Route::UpdateChatPosition);
    hooks.set_route<handle_update_new_chat>(Route::UpdateNewChat);
    hooks.set_route<handle_update_chat_read_inbox>(Route::UpdateChatReadInbox);
    hooks.set_route<handle_update_chat_read_outbox>(Route::UpdateChatReadOutbox);
    hooks.set_route<handle_update_chat_online_member_count>(Route::UpdateChatOnlineMemberCount);
    hooks.set_route<handle_update_chat_title>(Route::UpdateChatTitle);
    hooks.set_route<handle_update_chat_added_to_list>(Route::UpdateChatAddedToList);
}
