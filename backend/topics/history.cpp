/*
 * Runs the open-chat and history-page commands and turns getChatHistory answers into history
 * events, keeping the page generation, open chat, pinned message and a retry chain in
 * HistoryState. Each command builds a Page through next_page, which bumps the generation, then
 * emits history_begin and sends the request with the page written into its tag. The answer handler
 * parses the page back from that tag, so nothing per request is stored. open and history also arm
 * the retry chain, and when that chain's page comes back with at most one message, the answer
 * handler sets a deadline that run_history_retry_step_at acts on through the history_retry_step
 * hook.
 */
#include "history.h"

#include "dispatch.h"
#include "engine_state.h"
#include "json_fields.h"
#include "json_text.h"
#include "message_events.h"
#include "message_reader.h"
#include "mono_clock.h"
#include "output_channels.h"
#include "request_tags.h"
#include "td_requests.h"
#include "topic_hooks.h"
#include "user_cache.h"

// Only the history's own file opens its part of the engine state (topic_state.h).
template <>
struct WriteKey<HistoryState> {};

namespace {

// The history's own view, from the view of the topic that asks.
HistoryView opened(EngineView asking) { return HistoryView(asking, WriteKey<HistoryState>{}); }

// The upper bound every limit is clamped to, both in the commands and when parsing the tag.
constexpr std::int32_t kMaxPageMessages = 100;

std::int32_t clamp32(std::int64_t v, std::int32_t lo, std::int32_t hi) {
    // Compares in 64 bits before narrowing, so huge values cannot wrap: 5000 becomes 100 and -3
    // becomes 1 for the range 1..100.
    return static_cast<std::int32_t>(v < lo ? lo : (v > hi ? hi : v));
}

// Mirrors the fields of the history tag. clear true means the page replaces the view's messages,
// and false means it appends to them.
struct Page {
    std::int64_t chat_id = 0;
    std::int64_t gen = 0;
    bool clear = true;
    std::int64_t from_message_id = 0;
    std::int32_t limit = 30;
};

// The page's members, which history_begin and history_end both start with.
EventLine page_event(Event type, const Page& p) {
    EventLine e(type);
    e.i64(EventMember::ChatId, p.chat_id)
        .i64(EventMember::Gen, p.gen)
        .boolean(EventMember::Clear, p.clear)
        .i64(EventMember::FromMessageId, p.from_message_id)
        .i64(EventMember::Limit, p.limit);
    return e;
}

void emit_history_begin(const Page& p) { emit_event(page_event(Event::HistoryBegin, p)); }

void emit_history_end(const Page& p, std::uint32_t count, std::int64_t total_count) {
    emit_event(
        page_event(Event::HistoryEnd, p).i64(EventMember::Count, count).i64(EventMember::TotalCount, total_count));
}

void send_page(HistoryView st, const Page& p, std::int32_t offset) {
    // The offset is not in the tag, so the answer cannot see it; a retry takes it from the retry
    // state instead.
    td_send_request(st, json_add_extra(make_get_chat_history_with_offset(p.chat_id, p.from_message_id, offset, p.limit),
                                       make_history_extra(p.chat_id, p.gen, p.clear, p.from_message_id, p.limit)));
}

// A page under the history's next generation: the page whose generation is newest when its answer
// comes is the one the interface keeps.
Page next_page(HistoryView st, std::int64_t chat_id, bool clear, std::int64_t from_message_id, std::int32_t limit) {
    // Shares its counter with next_history_gen, so thread pages and history pages never reuse a
    // generation.
    st.history.gen += 1;
    Page p;
    p.chat_id = chat_id;
    p.gen = st.history.gen;
    p.clear = clear;
    p.from_message_id = from_message_id;
    p.limit = limit;
    return p;
}

// Announces the page and asks the library for it.
void request_page(HistoryView st, const Page& p, std::int32_t offset) {
    emit_history_begin(p);
    send_page(st, p, offset);
}

void send_pinned_request(HistoryView st, std::int64_t chat_id) {
    // Marks this chat as the retry chain's chat; run_close and the retry step check it.
    st.history.retry.chat_id = chat_id;
    send_pinned_message_request(st, chat_id);
}

void arm_retry_chain(HistoryView st, const Page& p, std::int32_t offset) {
    HistoryRetryState& r = st.history.retry;
    r.from_message_id = p.from_message_id;
    r.offset = offset;
    r.limit = p.limit;
    // Resets the attempt and deadline, which cancels any retry still scheduled for an earlier
    // page.
    r.attempt = 0;
    r.deadline_ms = 0;
    r.gen = p.gen;
}

// Parses history:<chat>:<gen>:<mode>:<from>:<limit>; false when the chat is unusable.
bool parse_history_tag(const std::string& tag, Page& p) {
    std::vector<std::string> pieces = tag_fields(Tag::History, tag, 5);
    // Padding to five pieces leaves missing fields empty. Example: "history:42:7:append:100:500"
    // gives chat 42, gen 7, append mode, from 100 and limit 100. Any mode other than "append"
    // clears.
    pieces.resize(5);
    std::int64_t chat_id = 0;
    if (!parse_i64(pieces[0], chat_id) || chat_id == 0) return false;
    p.chat_id = chat_id;
    p.gen = 0;
    parse_i64(pieces[1], p.gen);
    p.clear = pieces[2] != "append";
    p.from_message_id = 0;
    parse_i64(pieces[3], p.from_message_id);
    std::int64_t limit = 30;
    parse_i64(pieces[4], limit);
    p.limit = clamp32(limit, 1, kMaxPageMessages);
    return true;
}

}  // namespace

void send_pinned_message_request(EngineView asking, std::int64_t chat_id) {
    HistoryView st = opened(asking);
    // Each request carries a new sequence number in its tag.
    st.history.pinned_seq += 1;
    td_send_request(st, json_add_extra(make_get_chat_pinned_message(chat_id),
                                       make_tag(Tag::Pinned, chat_id, st.history.pinned_seq)));
}

std::int64_t next_history_gen(EngineView asking) {
    HistoryView st = opened(asking);
    return st.history.gen += 1;
}

void note_open_chat(EngineView asking, std::int64_t chat_id) {
    HistoryView st = opened(asking);
    st.history.open_chat_id = chat_id;
}

void note_pinned_message(EngineView asking, std::int64_t chat_id, std::int64_t message_id) {
    HistoryView st = opened(asking);
    st.history.pinned_chat_id = chat_id;
    st.history.pinned_message_id = message_id;
}

void forget_pinned_message(EngineView asking, std::int64_t chat_id) {
    HistoryView st = opened(asking);
    if (chat_id == st.history.pinned_chat_id) st.history.pinned_message_id = 0;
}

std::int64_t next_pinned_list_gen(EngineView asking) {
    HistoryView st = opened(asking);
    // A counter of its own, separate from the page generation.
    return st.history.pinned_list_gen += 1;
}

void run_open(HistoryView st, const ArgsOf<Command::Open>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "chat_id"), anchor = COMMAND_ARG(args, "anchor_message_id");
    // With an anchor such as 500, the page starts at 500 with offset -40 and limit 81, a window
    // around the anchor. Without one, it asks for the newest 30 messages.
    const std::int32_t offset = anchor >= 1 ? -40 : 0;
    const Page p = next_page(st, chat_id, true, anchor >= 1 ? anchor : 0, anchor >= 1 ? 81 : 30);
    emit_history_begin(p);
    st.history.open_chat_id = chat_id;
    td_send_request(st, json_add_extra(make_open_chat(chat_id), make_tag(Tag::Open, chat_id)));
    send_page(st, p, offset);
    send_pinned_request(st, chat_id);
    print_line("OK open");
    dbg("SEND openChat + getChatHistory + getChatPinnedMessage");
    // Armed last, so the chain refers to the page just sent.
    arm_retry_chain(st, p, offset);
}

void run_close(HistoryView st, const ArgsOf<Command::Close>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "chat_id");
    if (chat_id == st.history.open_chat_id) st.history.open_chat_id = 0;
    // A cleared retry chat makes the next retry step drop any pending deadline. Closing a chat
    // other than the shown one leaves both fields unchanged.
    if (chat_id == st.history.retry.chat_id) st.history.retry.chat_id = 0;
    td_send_request(st, json_add_extra("{\"@type\":\"closeChat\",\"chat_id\":" + std::to_string(chat_id) + "}",
                                       make_tag(Tag::Close, chat_id)));
    print_line("OK close");
    dbg("SEND closeChat");
}

void run_history(HistoryView st, const ArgsOf<Command::History>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "chat_id"), limit = COMMAND_ARG(args, "limit");
    const Page p = next_page(st, chat_id, true, 0, clamp32(limit, 1, kMaxPageMessages));
    request_page(st, p, 0);
    send_pinned_request(st, chat_id);
    print_line("OK history");
    dbg("SEND getChatHistory + getChatPinnedMessage");
    arm_retry_chain(st, p, 0);
}

void run_history_more(HistoryView st, const ArgsOf<Command::HistoryMore>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "chat_id"), from = COMMAND_ARG(args, "from_message_id"),
                       limit = COMMAND_ARG(args, "limit");
    // Not armed for retry, and its generation differs from the chain's, so a short "more" page is
    // never asked again.
    request_page(st, next_page(st, chat_id, false, from, clamp32(limit, 1, kMaxPageMessages)), -1);
    print_line("OK history_more");
    dbg("SEND getChatHistory (more)");
}

void run_history_jump(HistoryView st, const ArgsOf<Command::HistoryJump>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "chat_id"), message_id = COMMAND_ARG(args, "message_id");
    // Example: before 10 and after 5 give limit 16 and offset -5. At most 99+99+1 = 199 is asked
    // for, which is cut to 100 below.
    const std::int64_t before = clamp32(COMMAND_ARG(args, "before"), 0, 99),
                       after = clamp32(COMMAND_ARG(args, "after"), 0, 99);
    std::int64_t limit = before + after + 1;
    if (limit > kMaxPageMessages) limit = kMaxPageMessages;
    request_page(st, next_page(st, chat_id, true, message_id, static_cast<std::int32_t>(limit)),
                 static_cast<std::int32_t>(-after));
    print_line("OK history_jump");
    dbg("SEND getChatHistory (jump/around)");
}

void handle_history_answer_at(HistoryView st, const std::string& json, const std::string& tag, std::int64_t now_ms) {
    Page p;
    if (!parse_history_tag(tag, p)) return;
    if (p.clear)
        emit_event(EventLine(Event::HistoryClear).i64(EventMember::ChatId, p.chat_id).i64(EventMember::Gen, p.gen));
    std::uint32_t count = 0;
    std::size_t from = 0;
    std::size_t begin = 0, end = 0;
    std::int64_t message_id = 0;
    // Stops at the page limit even when the answer holds more messages. Each one is emitted under
    // the page's own generation, after history_clear.
    while (count < static_cast<std::uint32_t>(p.limit) && find_message_segment(json, from, begin, end, message_id)) {
        std::string seg = json.substr(begin, end - begin);
        from = end;
        MessagePreview m;
        read_message_segment(st, seg, p.chat_id, message_id, m);
        const MessageSender sender = look_up_message_sender(st, seg);
        emit_message_event(p.chat_id, p.gen, m, sender.user_id, sender.name, sender.photo_small_id);
        ++count;
    }
    std::int64_t total_count = extract_json_int_field(json, "total_count");
    HistoryRetryState& r = st.history.retry;
    dbg("HISTORY chat_id=" + std::to_string(p.chat_id) + " gen=" + std::to_string(p.gen) +
        " mode=" + (p.clear ? "clear" : "append") + " from=" + std::to_string(p.from_message_id) +
        " limit=" + std::to_string(p.limit) + " emitted=" + std::to_string(count) +
        " total_count=" + std::to_string(total_count) + " attempt=" + std::to_string(r.attempt));
    // Example of the chain: attempt 0 sets a deadline of now+700 and moves to attempt 1; later
    // short answers wait 1400 and then 2600; after attempt 3 no retry follows. A page asking for
    // one message is never counted as short.
    if (p.chat_id == st.history.open_chat_id && p.chat_id == r.chat_id && p.gen == r.gen && r.attempt <= 2 &&
        count <= 1 && r.limit > 1) {
        r.deadline_ms = now_ms + kHistoryRetryDelaysMs[r.attempt];
        r.attempt += 1;
        dbg("history: scheduling getChatHistory retry");
    }
    emit_history_end(p, count, total_count);
}

void handle_history_answer(HistoryView st, const std::string& json, const std::string& tag) {
    handle_history_answer_at(st, json, tag, mono_ms());
}

void handle_history_error(HistoryView st, const std::string& json, const std::string& tag) {
    (void)st;
    handle_generic_td_error(json);
    Page p;
    if (!parse_history_tag(tag, p)) return;
    dbg("HISTORY_ERROR chat_id=" + std::to_string(p.chat_id) + " gen=" + std::to_string(p.gen) + " code=" +
        std::to_string(extract_json_int_field(json, "code")) + " msg=" + extract_json_string_field(json, "message"));
    // Total -1 marks the failure. No retry is armed, so a refused page is not asked for again
    // here.
    emit_history_end(p, 0, -1);
}

void run_history_retry_step_at(HistoryView st, std::int64_t now_ms) {
    HistoryRetryState& r = st.history.retry;
    // A deadline of 0 means nothing is scheduled.
    if (r.deadline_ms == 0 || now_ms < r.deadline_ms) return;
    // The retry is dropped if the chat was closed, sign-in is not ready, or another chat is now
    // shown.
    if (r.chat_id == 0 || st.auth.state != kAuthReady || r.chat_id != st.history.open_chat_id) {
        r.deadline_ms = 0;
        return;
    }
    // The mode is clear only when the chain had a start message or an offset, so a retry of a
    // newest-first page (from 0, offset 0) appends.
    const Page p = next_page(st, r.chat_id, r.from_message_id != 0 || r.offset != 0, r.from_message_id, r.limit);
    request_page(st, p, r.offset);
    dbg(p.clear ? "SEND getChatHistory (retry:clear)" : "SEND getChatHistory (retry:append)");
    // Following the new generation lets this retry's answer schedule the next attempt. attempt is
    // not reset, so the three-step limit holds across the chain.
    r.gen = p.gen;
    r.deadline_ms = 0;
}

void run_history_retry_step(HistoryView st) { run_history_retry_step_at(st, mono_ms()); }

void install_history_hooks(TopicHooks& hooks) {
    hooks.set_command(Command::Open, cmd_open);
    hooks.set_command(Command::Close, cmd_close);
    hooks.set_command(Command::History, cmd_history);
    hooks.set_command(Command::HistoryMore, cmd_history_more);
    hooks.set_command(Command::HistoryJump, cmd_history_jump);
    hooks.set_route<handle_history_answer>(Route::History);
    hooks.set_route<handle_history_error>(Route::ErrorHistory);
    hooks.history_retry_step = &pass_step_hook<run_history_retry_step>;
}
