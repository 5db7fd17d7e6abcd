/*
 * Handles discussion threads, pinned messages, message properties, previews and read marks. Each
 * run_ command builds one request, tags it with the values its answer will need (chat, message,
 * generation, limit), sends it and prints an OK line. The matching handle_ function reads those
 * values back from the tag and turns the answer or error into events. Opening a thread chains
 * requests: the thread info answer opens the discussion chat, starts a cleared history load and
 * asks for that chat's pinned message. install_thread_pin_hooks registers every command and answer
 * route.
 */
#include "threads_pins.h"

#include <algorithm>

#include "engine_state.h"
#include "history.h"
#include "json_fields.h"
#include "json_text.h"
#include "message_events.h"
#include "message_reader.h"
#include "output_channels.h"
#include "request_tags.h"
#include "td_requests.h"
#include "topic_hooks.h"

namespace {

// Upper bound on rows read from one pinned-list answer, equal to the largest limit clamp_limit
// lets a request ask for.
constexpr std::uint32_t kMaxPinnedItems = 100;

// Forces a requested count into 1..100: 0 or a negative value becomes 1, and 250 becomes 100.
std::int64_t clamp_limit(std::int64_t v) { return v < 1 ? 1 : (v > 100 ? 100 : v); }

// Shared row shape for pinned and pinned-list events. Chat, id and outgoing are always written.
// Date is written only when positive, and content type and text only when non-empty.
EventLine message_row(Event type, std::int64_t chat_id, const MessagePreview& m) {
    EventLine line(type);
    line.i64(EventMember::ChatId, chat_id).i64(EventMember::Id, m.id).boolean(EventMember::Outgoing, m.outgoing);
    if (m.date >= 1) line.i64(EventMember::Date, m.date);
    if (!m.content_type.empty()) line.str(EventMember::ContentType, m.content_type);
    if (!m.text.empty()) line.str(EventMember::Text, m.text);
    return line;
}

// Copies the error code and message read from the answer onto the event line.
void error_code_message(const std::string& json, EventLine& line) {
    const TdErrorFields e = read_td_error(json);
    line.error(e.code, e.message);
}

}  // namespace

void run_thread_open(EngineView st, const ArgsOf<Command::ThreadOpen>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "channel_chat_id"), post_id = COMMAND_ARG(args, "post_message_id");
    const std::int64_t limit = clamp_limit(COMMAND_ARG(args, "limit"));
    const std::int64_t gen = next_history_gen(st);
    // The tag fields are chat, post, generation and clamped limit, in that order.
    // handle_thread_info and handle_thread_open_error read them back as fields 0 to 3.
    const std::string tag = make_tag(Tag::ThreadOpen, chat_id, post_id, gen, limit);
    td_send_request(st, json_add_extra("{\"@type\":\"getMessageThread\",\"chat_id\":" + num(chat_id) +
                                           ",\"message_id\":" + num(post_id) + "}",
                                       tag));
    // OK is printed as soon as the request is sent, not when its answer arrives.
    print_line("OK thread_open");
    dbg("SEND getMessageThread");
}

void handle_thread_info(EngineView st, const std::string& json, const std::string& tag) {
    const auto f = tag_fields(Tag::ThreadOpen, tag, 4);
    const std::int64_t gen = request_tag_number(f, 2, 0);
    // A tag lacking these fields falls back to generation 0 and limit 60, which the clamp keeps at
    // 60.
    const std::int64_t limit = clamp_limit(request_tag_number(f, 3, 60));
    const std::int64_t thread_chat = extract_json_int_field(json, "chat_id");
    const std::int64_t thread_id = extract_json_int_field(json, "message_thread_id");
    // An answer whose chat id is 0 or -1, or whose thread id is below 1, ends here without any
    // event.
    if (thread_chat == 0 || thread_chat == -1 || thread_id < 1) return;
    EventLine line(Event::ThreadInfo);
    line.i64(EventMember::ChannelChatId, request_tag_number(f, 0))
        .i64(EventMember::PostMessageId, request_tag_number(f, 1))
        .i64(EventMember::ThreadChatId, thread_chat)
        .i64(EventMember::MessageThreadId, thread_id);
    // The generation is written only when positive.
    if (gen >= 1) line.i64(EventMember::Gen, gen);
    emit_event(line);
    note_open_chat(st, thread_chat);
    td_send_request(st, json_add_extra(make_open_chat(thread_chat), make_tag(Tag::Open, thread_chat)));
    // HistoryBegin with clear=true and from 0 announces a fresh load. The history request's extra
    // repeats the same chat, generation and limit, so the history answers can be matched to this
    // begin.
    emit_event(EventLine(Event::HistoryBegin)
                   .i64(EventMember::ChatId, thread_chat)
                   .i64(EventMember::Gen, gen)
                   .boolean(EventMember::Clear, true)
                   .i64(EventMember::FromMessageId, 0)
                   .i64(EventMember::Limit, limit));
    td_send_request(
        st, json_add_extra(make_get_message_thread_history(thread_chat, thread_id, 0, 0, static_cast<int>(limit)),
                           make_history_extra(thread_chat, gen, true, 0, static_cast<int>(limit))));
    // The thread is shown as its discussion chat: the pinned panel follows that chat.
    send_pinned_message_request(st, thread_chat);
    dbg("SEND getMessageThreadHistory + getChatPinnedMessage (thread_open)");
}

// The channel id is always written, even 0. Post id and generation are added only when positive.
void handle_thread_open_error(EngineView, const std::string& json, const std::string& tag) {
    const auto f = tag_fields(Tag::ThreadOpen, tag, 4);
    EventLine line(Event::ThreadOpenError);
    line.i64(EventMember::ChannelChatId, request_tag_number(f, 0));
    if (request_tag_number(f, 1) >= 1) line.i64(EventMember::PostMessageId, request_tag_number(f, 1));
    if (request_tag_number(f, 2) >= 1) line.i64(EventMember::Gen, request_tag_number(f, 2));
    error_code_message(json, line);
    emit_event(line);
    dbg("TD_ERROR threadOpen");
}

// Continues a loaded thread rather than starting one: clear=false, loading from from_message_id
// with offset -1. The HistoryBegin event is emitted before the request goes out, and a new
// generation is drawn each time.
void run_thread_more(EngineView st, const ArgsOf<Command::ThreadMore>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "thread_chat_id"),
                       thread_id = COMMAND_ARG(args, "message_thread_id"), from = COMMAND_ARG(args, "from_message_id");
    const int limit = static_cast<int>(clamp_limit(COMMAND_ARG(args, "limit")));
    const std::int64_t gen = next_history_gen(st);
    emit_event(EventLine(Event::HistoryBegin)
                   .i64(EventMember::ChatId, chat_id)
                   .i64(EventMember::Gen, gen)
                   .boolean(EventMember::Clear, false)
                   .i64(EventMember::FromMessageId, from)
                   .i64(EventMember::Limit, limit));
    td_send_request(st, json_add_extra(make_get_message_thread_history(chat_id, thread_id, from, -1, limit),
                                       make_history_extra(chat_id, gen, false, from, limit)));
    print_line("OK thread_more");
    dbg("SEND getMessageThreadHistory (more)");
}

// The chat id comes from the tag, falling back to the message's own chat when the tag holds 0.
// With neither, the answer is dropped. The pin is remembered before the row is emitted.
void handle_pinned_answer(EngineView st, const std::string& json, const std::string& tag) {
    std::int64_t chat_id = request_tag_number(tag_fields(Tag::Pinned, tag, 2), 0);
    MessagePreview m;
    if (!parse_first_message(st, json, m, kPreviewTextLimit)) return;
    if (chat_id == 0) chat_id = m.chat_id;
    if (chat_id == 0) return;
    note_pinned_message(st, chat_id, m.id);
    emit_event(message_row(Event::PinnedMessage, chat_id, m));
}

// Any error on a pinned request clears the remembered pin for that chat and reports PinnedNone. A
// tag without a chat id is ignored.
void handle_pinned_error(EngineView st, const std::string&, const std::string& tag) {
    const std::int64_t chat_id = request_tag_number(tag_fields(Tag::Pinned, tag, 2), 0);
    if (chat_id == 0) return;
    forget_pinned_message(st, chat_id);
    emit_event(EventLine(Event::PinnedNone).i64(EventMember::ChatId, chat_id));
}

// Re-asks only when the chat is both the open chat and the chat whose pin is remembered, a pin is
// remembered, and that pin is among the removed ids. For example, pin 42 in open chat 7 with gone
// ids {41,42} sends a new pinned request for 7.
void refresh_pinned_if_gone(EngineView st, std::int64_t chat_id, const std::vector<std::int64_t>& gone_ids) {
    const HistoryState& h = st.history;
    if (chat_id == 0 || chat_id != h.open_chat_id || chat_id != h.pinned_chat_id || h.pinned_message_id == 0) return;
    if (std::find(gone_ids.begin(), gone_ids.end(), h.pinned_message_id) == gone_ids.end()) return;
    send_pinned_message_request(st, chat_id);
    dbg("SEND getChatPinnedMessage (pinned message gone)");
}

void handle_update_message_is_pinned(EngineView st, const std::string& json, const std::string&) {
    bool pinned = true;
    // Only an explicit is_pinned of false goes on. A missing field or true returns here.
    if (!extract_json_bool_field(json, "is_pinned", pinned) || pinned) return;
    refresh_pinned_if_gone(st, extract_json_int_field(json, "chat_id"), {extract_json_int_field(json, "message_id")});
}

void run_pinned_list(EngineView st, const ArgsOf<Command::PinnedList>& args) {
    // The pinned list has its own generation counter. The begin event is emitted before the search
    // so the items and end can be matched to it.
    const std::int64_t gen = next_pinned_list_gen(st);
    const std::int64_t chat_id = COMMAND_ARG(args, "chat_id");
    emit_event(EventLine(Event::PinnedListBegin).i64(EventMember::ChatId, chat_id).i64(EventMember::Gen, gen));
    td_send_request(st, json_add_extra("{\"@type\":\"searchChatMessages\",\"chat_id\":" + num(chat_id) +
                                           ",\"topic_id\":null,\"query\":\"\",\"sender_id\":null,\"from_message_id\":0,"
                                           "\"offset\":0,\"limit\":" +
                                           num(clamp_limit(COMMAND_ARG(args, "limit"))) +
                                           ",\"filter\":{\"@type\":\"searchMessagesFilterPinned\"}}",
                                       make_tag(Tag::PinnedList, chat_id, gen)));
    print_line("OK pinned_list");
    dbg("SEND searchChatMessages (pinned)");
}

void handle_pinned_list_answer(EngineView st, const std::string& json, const std::string& tag) {
    const auto f = tag_fields(Tag::PinnedList, tag, 2);
    const std::int64_t chat_id = request_tag_number(f, 0), gen = request_tag_number(f, 1);
    if (chat_id == 0) return;
    std::uint32_t count = 0;
    std::size_t from = 0, begin = 0, end = 0;
    std::int64_t message_id = 0;
    // Each search resumes at the previous segment's end, so segments are read left to right until
    // none is left or kMaxPinnedItems rows have been emitted.
    while (count < kMaxPinnedItems && find_message_segment(json, from, begin, end, message_id)) {
        const std::string seg = json.substr(begin, end - begin);
        from = end;
        MessagePreview m;
        read_message_segment(st, seg, chat_id, message_id, m);
        emit_event(message_row(Event::PinnedListItem, chat_id, m));
        ++count;
    }
    // The end event receives the number of rows actually emitted alongside the answer's
    // total_count.
    emit_message_list_end(EventLine(Event::PinnedListEnd).i64(EventMember::ChatId, chat_id).i64(EventMember::Gen, gen),
                          "PINNED_LIST chat_id=" + num(chat_id) + " gen=" + num(gen), count,
                          extract_json_int_field(json, "total_count"));
}

void handle_pinned_list_error(EngineView, const std::string&, const std::string& tag) {
    const auto f = tag_fields(Tag::PinnedList, tag, 2);
    const std::int64_t chat_id = request_tag_number(f, 0);
    if (chat_id == 0) return;
    // An error still closes the list with count 0, so a client that saw PinnedListBegin gets a
    // matching end.
    emit_event(EventLine(Event::PinnedListEnd)
                   .i64(EventMember::ChatId, chat_id)
                   .i64(EventMember::Gen, request_tag_number(f, 1))
                   .i64(EventMember::Count, 0));
}

void run_props(EngineView st, const ArgsOf<Command::Props>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "chat_id"), message_id = COMMAND_ARG(args, "message_id");
    // The tag carries chat and message, which the answer and error handlers read back as fields 0
    // and 1.
    td_send_request(st, json_add_extra("{\"@type\":\"getMessageProperties\",\"chat_id\":" + num(chat_id) +
                                           ",\"message_id\":" + num(message_id) + "}",
                                       make_tag(Tag::Props, chat_id, message_id)));
    print_line("OK props");
    dbg("SEND getMessageProperties");
}

void handle_properties_answer(EngineView, const std::string& json, const std::string& tag) {
    const auto f = tag_fields(Tag::Props, tag, 2);
    const std::int64_t chat_id = request_tag_number(f, 0), message_id = request_tag_number(f, 1);
    // Answers whose tag lacks either id are dropped.
    if (chat_id == 0 || message_id == 0) return;
    EventLine line(Event::MessageProperties);
    line.i64(EventMember::ChatId, chat_id).i64(EventMember::Id, message_id);
    // The event's flags carry the names of ZUVov's messageProperties fields.
    for (EventMember flag :
         {EventMember::CanBeDeletedOnlyForSelf, EventMember::CanBeDeletedForAllUsers, EventMember::CanBeEdited,
          EventMember::CanBeForwarded, EventMember::CanBeReplied, EventMember::CanBeCopied, EventMember::CanBePinned}) {
        // v is reset to false for each flag, so one flag's value cannot carry over into the next.
        bool v = false;
        extract_json_bool_field(json, corvid::event_member_name(flag), v);
        line.boolean(flag, v);
    }
    emit_event(line);
}

void handle_properties_error(EngineView, const std::string& json, const std::string& tag) {
    const auto f = tag_fields(Tag::Props, tag, 2);
    EventLine line(Event::MessagePropertiesError);
    // The error event writes both tag ids even when they are 0.
    line.i64(EventMember::ChatId, request_tag_number(f, 0)).i64(EventMember::Id, request_tag_number(f, 1));
    error_code_message(json, line);
    emit_event(line);
    dbg("TD_ERROR getMessageProperties");
}

void run_preview(EngineView st, const ArgsOf<Command::Preview>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "chat_id"), message_id = COMMAND_ARG(args, "message_id");
    td_send_request(st, json_add_extra("{\"@type\":\"getMessage\",\"chat_id\":" + num(chat_id) +
                                           ",\"message_id\":" + num(message_id) + "}",
                                       make_tag(Tag::Preview, chat_id, message_id)));
    print_line("OK preview");
    dbg("SEND getMessage (preview)");
}

void handle_preview_answer(EngineView st, const std::string& json, const std::string& tag) {
    const auto f = tag_fields(Tag::Preview, tag, 2);
    const std::int64_t chat_id = request_tag_number(f, 0), message_id = request_tag_number(f, 1);
    if (chat_id == 0 || message_id == 0) return;
    MessagePreview m;
    // Uses the full text limit instead of the preview limit used for pinned rows. An answer that
    // yields no message or an empty text emits nothing.
    if (!parse_first_message(st, json, m, kFullTextLimit) || m.text.empty()) return;
    emit_event(EventLine(Event::MessagePreview)
                   .i64(EventMember::ChatId, chat_id)
                   .i64(EventMember::Id, message_id)
                   .str(EventMember::Text, m.text));
}

void run_read(EngineView st, const ArgsOf<Command::Read>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "chat_id"), message_id = COMMAND_ARG(args, "message_id");
    // Asks to mark the single message read, with force_read set and the chat history given as the
    // source.
    td_send_request(st, json_add_extra("{\"@type\":\"viewMessages\",\"chat_id\":" + num(chat_id) +
                                           ",\"message_ids\":[" + num(message_id) +
                                           "],\"source\":{\"@type\":\"messageSourceChatHistory\"},\"force_read\":true}",
                                       make_tag(Tag::Read, chat_id, message_id)));
    print_line("OK read");
    dbg("SEND viewMessages(force_read)");
}

// A successful read only writes a debug line; no event is emitted.
void handle_read_ok(EngineView, const std::string&, const std::string& tag) {
    const auto f = tag_fields(Tag::Read, tag, 2);
    dbg("TD_OK read chat_id=" + num(request_tag_number(f, 0)) + " msg_id=" + num(request_tag_number(f, 1)));
}

// Each command is paired with the answer and error routes that read back the tag it builds.
void install_thread_pin_hooks(TopicHooks& hooks) {
    hooks.set_command(Command::ThreadOpen, cmd_thread_open);
    hooks.set_command(Command::ThreadMore, cmd_thread_more);
    hooks.set_command(Command::PinnedList, cmd_pinned_list);
    hooks.set_command(Command::Props, cmd_props);
    hooks.set_command(Command::Preview, cmd_preview);
    hooks.set_command(Command::Read, cmd_read);
    hooks.set_route<handle_thread_info>(Route::ThreadOpen);
    hooks.set_route<handle_thread_open_error>(Route::ErrorThreadOpen);
    hooks.set_route<handle_pinned_answer>(Route::Pinned);
    hooks.set_route<handle_pinned_error>(Route::ErrorPinned);
    hooks.set_route<handle_update_message_is_pinned>(Route::UpdateMessageIsPinned);
    hooks.set_route<handle_pinned_list_answer>(Route::PinnedList);
    hooks.set_route<handle_pinned_list_error>(Route::ErrorPinnedList);
    hooks.set_route<handle_properties_answer>(Route::MessageProperties);
    hooks.set_route<handle_properties_error>(Route::ErrorProps);
    hooks.set_route<handle_preview_answer>(Route::Preview);
    hooks.set_route<handle_read_ok>(Route::OkRead);
}
