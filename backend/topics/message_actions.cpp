/*
 * Builds and sends the forward, delete, react and pin requests from parsed command arguments and
 * turns their tagged answers into events. Each request carries a tag holding the chat id and other
 * arguments, so the answer handlers rebuild chat, message and mode from the tag rather than from
 * the answer. The react emoji is checked against UTF-8 rules and a list of refused code points
 * before the request is built; a refusal prints the usage and logs the line, cut at a character
 * boundary. A successful pin triggers a new request for the chat's pinned message.
 */
#include "message_actions.h"

#include "common/utf8.h"
#include "engine_state.h"
#include "history.h"
#include "json_fields.h"
#include "json_text.h"
#include "output_channels.h"
#include "request_tags.h"
#include "td_requests.h"
#include "topic_hooks.h"

namespace {

constexpr std::size_t kMaxEmojiBytes = 64;
constexpr std::size_t kReactLogArgBytes = 160;

// Renders ids as a JSON array, e.g. {3,7} becomes "[3,7]"; an empty list gives "[]".
std::string id_array(const std::vector<std::int64_t>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? "," : "") + num(ids[i]);
    return out + "]";
}

void add_error(const std::string& json, EventLine& line) {
    const TdErrorFields e = read_td_error(json);
    line.error(e.code, e.message);
}

// Decodes one UTF-8 sequence at `p`; false for a broken one.
bool next_code_point(const std::string& s, std::size_t& p, std::uint32_t& cp) {
    const unsigned char c = static_cast<unsigned char>(s[p]);
    const int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (n < 0) return false;
    cp = n == 0 ? c : (c & (0x3F >> n));
    for (int i = 1; i <= n; ++i) {
        // Continuation bytes are not checked for the 10xxxxxx pattern here; is_acceptable_emoji
        // calls this only after corvid::is_valid_utf8 has passed.
        if (p + i >= s.size()) return false;
        cp = (cp << 6) | (static_cast<unsigned char>(s[p + i]) & 0x3F);
    }
    p += static_cast<std::size_t>(n) + 1;
    return true;
}

}  // namespace

// The list is all-or-nothing: "5 7" gives {5,7}, while "5 x", "5 0" or a blank line return false
// and leave `ids` unchanged.
bool read_message_id_list(const std::string& text, std::vector<std::int64_t>& ids) {
    std::vector<std::int64_t> out;
    std::string rest = trim(text);
    while (!rest.empty()) {
        const std::string token = next_param(rest);
        if (token.empty()) continue;
        std::int64_t v = 0;
        if (!parse_i64(token, v) || v < 1) return false;
        out.push_back(v);
    }
    if (out.empty()) return false;
    ids = out;
    return true;
}

// The 64-byte bound is checked before decoding, so long inputs are refused without a walk.
bool is_acceptable_emoji(const std::string& emoji) {
    if (emoji.empty() || emoji.size() > kMaxEmojiBytes || !corvid::is_valid_utf8(emoji)) return false;
    std::size_t p = 0;
    while (p < emoji.size()) {
        std::uint32_t cp = 0;
        if (!next_code_point(emoji, p, cp)) return false;
        const bool control = cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
        // U+200C and U+200D lie outside every refused range, so joined emoji sequences still pass;
        // U+200B does not.
        const bool blank = cp == 0x20 || cp == 0xA0 || (cp >= 0x2000 && cp <= 0x200B) || cp == 0x3000;
        const bool direction = (cp >= 0x200E && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
                               (cp >= 0x2066 && cp <= 0x2069) || cp == 0x2028 || cp == 0x2029;
        if (control || blank || direction) return false;
    }
    return true;
}

// Messages are sent as forwards with captions kept; the tag keeps both chats for the answer.
void run_forward(EngineView st, const ArgsOf<Command::Forward>& args) {
    const std::int64_t to = COMMAND_ARG(args, "chat_id"), from = COMMAND_ARG(args, "from_chat_id");
    const std::vector<std::int64_t>& ids = COMMAND_ARG(args, "message_id");
    td_send_request(
        st, json_add_extra("{\"@type\":\"forwardMessages\",\"chat_id\":" + num(to) + ",\"from_chat_id\":" + num(from) +
                               ",\"message_ids\":" + id_array(ids) + ",\"options\":" + make_message_send_options() +
                               ",\"send_copy\":false,\"remove_caption\":false}",
                           make_tag(Tag::Forward, to, from)));
    print_line("OK forward");
    dbg("SEND forwardMessages");
}

void run_delete(EngineView st, const ArgsOf<Command::Delete>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "chat_id");
    // Only the word "all" revokes for everyone; any other value deletes for oneself, and the tag
    // records which.
    const bool revoke = COMMAND_ARG(args, "self|all") == "all";
    const std::vector<std::int64_t>& ids = COMMAND_ARG(args, "message_id");
    td_send_request(
        st, json_add_extra("{\"@type\":\"deleteMessages\",\"chat_id\":" + num(chat_id) +
                               ",\"message_ids\":" + id_array(ids) + ",\"revoke\":" + (revoke ? "true" : "false") + "}",
                           make_tag(Tag::Delete, chat_id, revoke ? "all" : "self")));
    print_line("OK delete");
    dbg(std::string("SEND deleteMessages revoke=") + (revoke ? "1" : "0"));
}

// The usage goes to the user; the raw rest of the line goes only to the log.
void refuse_react(EngineView, const std::string& rest, const ArgsOf<Command::React>&) {
    reply_command_usage(Command::React);
    std::string arg = rest;
    // The logged copy is cut like any outside text: at a character boundary.
    if (arg.size() > kReactLogArgBytes) {
        std::size_t cut = kReactLogArgBytes;
        while (cut > 0 && (static_cast<unsigned char>(arg[cut]) & 0xC0) == 0x80) --cut;
        arg = arg.substr(0, cut) + "...";
    }
    dbg("ERR react usage arg=" + arg);
}

bool check_react_emoji(EngineView st, const std::string& rest, const ArgsOf<Command::React>& args) {
    // True lets run_react proceed; false has already answered with the usage.
    if (is_acceptable_emoji(COMMAND_ARG(args, "emoji"))) return true;
    refuse_react(st, rest, args);
    return false;
}

void run_react(EngineView st, const ArgsOf<Command::React>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "chat_id"), message_id = COMMAND_ARG(args, "message_id");
    const std::string& emoji = COMMAND_ARG(args, "emoji");
    const std::string& mode = COMMAND_ARG(args, "add|remove");
    const bool add = mode == "add";
    // The tag keeps the mode so the reaction answer handlers can report add or remove.
    std::string req = std::string("{\"@type\":\"") + (add ? "addMessageReaction" : "removeMessageReaction") +
                      "\",\"chat_id\":" + num(chat_id) + ",\"message_id\":" + num(message_id) +
                      ",\"reaction_type\":" + make_reaction_type_emoji(emoji);
    // Only addition sends is_big and update_recent_reactions; removal closes the object right
    // after reaction_type.
    req += add ? ",\"is_big\":false,\"update_recent_reactions\":true}" : "}";
    td_send_request(st, json_add_extra(req, make_tag(Tag::React, chat_id, message_id, mode)));
    print_line("OK react");
    dbg("CMD react chat_id=" + num(chat_id) + " msg_id=" + num(message_id) + " emoji=" + emoji + " mode=" + mode);
    dbg(std::string("SEND ") + (add ? "addMessageReaction" : "removeMessageReaction") + " chat_id=" + num(chat_id) +
        " msg_id=" + num(message_id) + " emoji=" + emoji);
}

void run_pin(EngineView st, const ArgsOf<Command::Pin>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "chat_id"), message_id = COMMAND_ARG(args, "message_id");
    // Any nonzero argument counts as true.
    const bool disable_notification = COMMAND_ARG(args, "disable_notification") != 0;
    const bool only_for_self = COMMAND_ARG(args, "only_for_self") != 0;
    td_send_request(st, json_add_extra("{\"@type\":\"pinChatMessage\",\"chat_id\":" + num(chat_id) +
                                           ",\"message_id\":" + num(message_id) +
                                           ",\"disable_notification\":" + (disable_notification ? "true" : "false") +
                                           ",\"only_for_self\":" + (only_for_self ? "true" : "false") + "}",
                                       make_tag(Tag::Pin, chat_id, message_id)));
    print_line("OK pin");
    dbg("SEND pinChatMessage chat_id=" + num(chat_id) + " msg_id=" + num(message_id) + " disable_notification=" +
        (disable_notification ? "1" : "0") + " only_for_self=" + (only_for_self ? "1" : "0"));
}

void handle_delete_error(EngineView, const std::string& json, const std::string& tag) {
    const auto f = tag_fields(Tag::Delete, tag, 2);
    EventLine line(Event::DeleteError);
    line.i64(EventMember::ChatId, request_tag_number(f, 0))
        .str(EventMember::Scope, f.size() > 1 ? f[1] : std::string());
    add_error(json, line);
    emit_event(line);
    dbg("TD_ERROR deleteMessages");
}

namespace {
// Fields follow the react tag: chat id, message id, then mode, which is added only when present
// and not empty.
EventLine reaction_head(Event type, const std::vector<std::string>& f) {
    EventLine line(type);
    line.i64(EventMember::ChatId, request_tag_number(f, 0)).i64(EventMember::Id, request_tag_number(f, 1));
    if (f.size() > 2 && !f[2].empty()) line.str(EventMember::Mode, f[2]);
    return line;
}
}  // namespace

void handle_react_ok(EngineView, const std::string&, const std::string& tag) {
    const auto f = tag_fields(Tag::React, tag, 3);
    emit_event(reaction_head(Event::ReactionOk, f));
    dbg("TD_OK react chat_id=" + num(request_tag_number(f, 0)) + " msg_id=" + num(request_tag_number(f, 1)));
}

void handle_react_error(EngineView, const std::string& json, const std::string& tag) {
    const auto f = tag_fields(Tag::React, tag, 3);
    EventLine line = reaction_head(Event::ReactionError, f);
    add_error(json, line);
    emit_event(line);
    dbg("TD_ERROR react chat_id=" + num(request_tag_number(f, 0)) + " msg_id=" + num(request_tag_number(f, 1)));
}

void handle_pin_ok(EngineView st, const std::string&, const std::string& tag) {
    const auto f = tag_fields(Tag::Pin, tag, 2);
    const std::int64_t chat_id = request_tag_number(f, 0), message_id = request_tag_number(f, 1);
    emit_event(EventLine(Event::PinOk).i64(EventMember::ChatId, chat_id).i64(EventMember::Id, message_id));
    // Asking again makes the pinned-message state follow the new pin; a tag without a chat id
    // skips it.
    if (chat_id != 0) send_pinned_message_request(st, chat_id);
    dbg("TD_OK pinChatMessage chat_id=" + num(chat_id) + " msg_id=" + num(message_id));
}

void handle_pin_error(EngineView, const std::string& json, const std::string& tag) {
    const auto f = tag_fields(Tag::Pin, tag, 2);
    EventLine line(Event::PinError);
    line.i64(EventMember::ChatId, request_tag_number(f, 0)).i64(EventMember::Id, request_tag_number(f, 1));
    add_error(json, line);
    emit_event(line);
    dbg("TD_ERROR pinChatMessage chat_id=" + num(request_tag_number(f, 0)) +
        " msg_id=" + num(request_tag_number(f, 1)));
}

// Each command is routed through its reader; react's reader also runs the emoji check.
void install_message_action_hooks(TopicHooks& hooks) {
    hooks.set_command(Command::Forward, cmd_forward);
    hooks.set_command(Command::Delete, cmd_delete);
    hooks.set_command(Command::React, cmd_react);
    hooks.set_command(Command::Pin, cmd_pin);
    hooks.set_route<handle_delete_error>(Route::ErrorDelete);
    hooks.set_route<handle_react_ok>(Route::OkReact);
    hooks.set_route<handle_react_error>(Route::ErrorReact);
    hooks.set_route<handle_pin_ok>(Route::OkPin);
    hooks.set_route<handle_pin_error>(Route::ErrorPin);
}
