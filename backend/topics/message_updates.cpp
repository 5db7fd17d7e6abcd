/*
 * Turns incoming update JSON texts into output events, with one handler per update route, all
 * registered by install_message_update_hooks. Most handlers read chat and message ids first and
 * return without emitting when either is 0. New and sent messages go through parse_first_message
 * with the full text limit and come out as message_new or message events. The other updates emit
 * small events built from single fields. Deletions also let the pinned state react to the deleted
 * ids.
 */
#include "message_updates.h"

#include <algorithm>

#include "chat_list.h"
#include "engine_state.h"
#include "hub_decisions.h"
#include "json_fields.h"
#include "json_text.h"
#include "message_events.h"
#include "message_reader.h"
#include "output_channels.h"
#include "service_texts.h"
#include "threads_pins.h"
#include "topic_hooks.h"
#include "user_cache.h"

namespace {

// Deletions beyond this many ids in one update are not reported.
constexpr std::size_t kMaxDeletedIds = 1024;

// Any negative id becomes 0, which every caller treats as absent.
std::int64_t id_or_zero(std::int64_t v) { return v < 0 ? 0 : v; }
// Only -1 maps to 0; other negative chat ids pass through unchanged.
std::int64_t chat_or_zero(std::int64_t v) { return v == -1 ? 0 : v; }

}  // namespace

void handle_update_new_message(EngineView st, const std::string& json, const std::string&) {
    MessagePreview m;
    if (!parse_first_message(st, json, m, kFullTextLimit)) return;
    // A message with chat id 0 (none found) or id 0 emits nothing.
    if (m.chat_id == 0 || m.id == 0) return;
    request_live_chat(st, m.chat_id);
    // The sender is looked up from the whole update text, after request_live_chat has run for the
    // chat.
    const MessageSender sender = look_up_message_sender(st, json);
    emit_message_new_event(m, sender.user_id, sender.name, sender.photo_small_id);
    // The hub decision runs after the event is emitted, with the sender name found above.
    run_hub_decision(st, m, sender.name);
}

void handle_update_message_interaction_info(EngineView, const std::string& json, const std::string&) {
    const std::int64_t chat_id = chat_or_zero(extract_json_int_field(json, "chat_id"));
    const std::int64_t message_id = id_or_zero(extract_json_int_field(json, "message_id"));
    if (message_id == 0 || chat_id == 0) return;
    auto emit_reactions = [&](std::string_view array) {
        emit_event(EventLine(Event::MessageReactions)
                       .i64(EventMember::ChatId, chat_id)
                       .i64(EventMember::Id, message_id)
                       .raw(EventMember::Reactions, array));
    };
    const std::string info = extract_json_object_field_raw(json, "interaction_info");
    if (info.empty()) {
        // ZUVov drops the whole interaction info once nothing is left on the
        // message (the last reaction taken back): the reactions are gone.
        if (json_contains(json, "\"interaction_info\":null")) emit_reactions("[]");
        return;
    }
    const std::string reply_info = extract_json_object_field_raw(info, "reply_info");
    if (!reply_info.empty()) {
        std::int64_t count = extract_json_int_field(reply_info, "reply_count");
        // A negative count sends no reply-count event.
        if (count >= 0) {
            // A count back at 0 is reported too, so the interface drops its old count.
            count = std::min<std::int64_t>(count, 2147483647LL);
            emit_event(EventLine(Event::MessageReplyCount)
                           .i64(EventMember::ChatId, chat_id)
                           .i64(EventMember::Id, message_id)
                           .i64(EventMember::ReplyCount, count));
        }
    }
    // Reactions are emitted only when the info has a reactions key; the array is read again from
    // the whole update, since the reader finds interaction_info by itself.
    if (json_contains(info, "\"reactions\":")) {
        std::string array = extract_message_reactions_event_json_array(json);
        if (array.empty()) array = "[]";  // all reactions taken back
        dbg("REACTIONS_EMIT src=updateMessageInteractionInfo chat_id=" + std::to_string(chat_id) +
            " msg_id=" + std::to_string(message_id) + " json=" + array);
        emit_reactions(array);
    }
}

void handle_update_message_send_acknowledged(EngineView, const std::string& json, const std::string&) {
    const std::int64_t chat_id = chat_or_zero(extract_json_int_field(json, "chat_id"));
    const std::int64_t message_id = id_or_zero(extract_json_int_field(json, "message_id"));
    if (message_id == 0 || chat_id == 0) return;
    emit_event(EventLine(Event::MessageSendAcked).i64(EventMember::ChatId, chat_id).i64(EventMember::Id, message_id));
}

void handle_update_message_send_succeeded(EngineView st, const std::string& json, const std::string&) {
    const std::int64_t old_id = id_or_zero(extract_json_int_field(json, "old_message_id"));
    // Without the old temporary id there is nothing to replace, so nothing is emitted.
    if (old_id == 0) return;
    MessagePreview m;
    if (!parse_first_message(st, json, m, kFullTextLimit)) return;
    if (m.chat_id == 0 || m.id == 0) return;
    EventLine line(Event::MessageSendSucceeded);
    line.i64(EventMember::ChatId, m.chat_id).i64(EventMember::OldId, old_id).i64(EventMember::NewId, m.id);
    if (m.date >= 1) line.i64(EventMember::Date, m.date);
    emit_event(line);
    // The follow-up message event replaces the temporary row: sending state cleared, gen 0 so no
    // Gen, and no sender members.
    m.sending_state.clear();
    emit_message_event(m.chat_id, 0, m, 0, std::string(), 0);
}

void handle_update_message_send_failed(EngineView st, const std::string& json, const std::string&) {
    const std::int64_t old_id = id_or_zero(extract_json_int_field(json, "old_message_id"));
    if (old_id == 0) return;
    const std::string error = extract_json_string_field(extract_json_object_field_raw(json, "error"), "message");
    MessagePreview m;
    std::int64_t chat_id = 0;
    // The chat id comes from the parsed message when one parses with a nonzero chat, else from the
    // update's own chat_id; the message is not used otherwise.
    if (parse_first_message(st, json, m, kFullTextLimit) && m.chat_id != 0) {
        chat_id = m.chat_id;
    } else {
        chat_id = chat_or_zero(extract_json_int_field(json, "chat_id"));
    }
    if (chat_id == 0) return;
    EventLine line(Event::MessageSendFailed);
    line.i64(EventMember::ChatId, chat_id).i64(EventMember::OldId, old_id);
    // Error is left out when the error object has no message.
    if (!error.empty()) line.str(EventMember::Error, error);
    emit_event(line);
}

void handle_update_message_content(EngineView, const std::string& json, const std::string&) {
    const std::int64_t chat_id = chat_or_zero(extract_json_int_field(json, "chat_id"));
    const std::int64_t message_id = id_or_zero(extract_json_int_field(json, "message_id"));
    if (message_id == 0 || chat_id == 0) return;
    static const std::string kContent = "\"new_content\":{\"@type\":\"";
    std::size_t p = json.find(kContent);
    if (p == std::string::npos) return;
    p += kContent.size();
    const std::size_t q = json.find('"', p);
    // type is the text between the quotes after new_content's @type; a missing or empty type stops
    // here.
    if (q == std::string::npos || q == p) return;
    const std::string type = json.substr(p, q - p);
    const std::string marker = type == "messageText" ? "\"@type\":\"formattedText\",\"text\":\""
                                                     : "\"caption\":{\"@type\":\"formattedText\",\"text\":\"";
    // The text marker is searched only after the type, and an absent or empty text emits nothing.
    const std::size_t t = json.find(marker, q);
    if (t == std::string::npos) return;
    std::string text;
    if (!extract_json_string_from_pos(json, t + marker.size(), text) || text.empty()) return;
    emit_message_update_event(chat_id, message_id, text);
}

const char* connection_state_word(const std::string& json) {
    // Each type includes its closing quote, so connectionStateConnecting does not match
    // connectionStateConnectingToProxy; a state not listed gives "unknown".
    static const struct {
        const char* type;
        const char* word;
    } kStates[] = {
        {"\"connectionStateReady\"", "ready"},
        {"\"connectionStateWaitingForNetwork\"", "waiting_for_network"},
        {"\"connectionStateConnecting\"", "connecting"},
        {"\"connectionStateConnectingToProxy\"", "connecting_to_proxy"},
        {"\"connectionStateUpdating\"", "updating"},
    };
    for (const auto& s : kStates) {
        if (json_contains(json, s.type)) return s.word;
    }
    return "unknown";
}

void handle_update_connection_state(EngineView, const std::string& json, const std::string&) {
    emit_event(EventLine(Event::ConnectionState).str(EventMember::State, connection_state_word(json)));
}

void handle_update_delete_messages(EngineView st, const std::string& json, const std::string&) {
    const std::int64_t chat_id = chat_or_zero(extract_json_int_field(json, "chat_id"));
    if (chat_id == 0) return;
    // Ids ZUVov only dropped from its memory cache still exist: not deleted.
    bool from_cache = false, permanent = true;
    extract_json_bool_field(json, "from_cache", from_cache);
    extract_json_bool_field(json, "is_permanent", permanent);
    if (from_cache || !permanent) return;
    // At most kMaxDeletedIds ids are read from the array.
    const std::vector<std::int64_t> ids = extract_json_int64_array_field(json, "message_ids", kMaxDeletedIds);
    if (ids.empty()) return;
    std::string array = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) array += ",";
        array += std::to_string(ids[i]);
    }
    array += "]";
    emit_event(EventLine(Event::MessagesDeleted).i64(EventMember::ChatId, chat_id).raw(EventMember::MessageIds, array));
    // Runs after the event, with the same ids.
    refresh_pinned_if_gone(st, chat_id, ids);
}

void install_message_update_hooks(TopicHooks& hooks) {
    // Eight routes, one handler each.
    hooks.set_route<handle_update_new_message>(Route::UpdateNewMessage);
    hooks.set_route<handle_update_message_interaction_info>(Route::UpdateMessageInteractionInfo);
    hooks.set_route<handle_update_message_send_acknowledged>(Route::UpdateMessageSendAcknowledged);
    hooks.set_route<handle_update_message_send_succeeded>(Route::UpdateMessageSendSucceeded);
    hooks.set_route<handle_update_message_send_failed>(Route::UpdateMessageSendFailed);
    hooks.set_route<handle_update_message_content>(Route::UpdateMessageContent);
    hooks.set_route<handle_update_connection_state>(Route::UpdateConnectionState);
    hooks.set_route<handle_update_delete_messages>(Route::UpdateDeleteMessages);
}
