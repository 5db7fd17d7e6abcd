/*
 * Sends the four chat actions as ZUVov requests tagged with the action and chat id, and prints OK
 * at once. On confirmation it updates membership for join and leave and emits the action's event.
 * ActionSpec ties each command to its tag, event and log name, and the answer handler finds the
 * spec again from the tag alone. Errors of these actions, and of mute toggles and read marks, all
 * become one action_error event.
 */
#include "chat_actions.h"

#include "engine_state.h"
#include "json_fields.h"
#include "json_text.h"
#include "output_channels.h"
#include "request_tags.h"
#include "td_requests.h"
#include "topic_hooks.h"

namespace {

// One row per action. The answer handler compares spec addresses (a == &kJoin), so each action
// must stay a single object.
struct ActionSpec {
    Command command;  // its word is the reply's
    Tag tag;          // request tag
    Event ok_event;
    const char* ok_log;  // "TD_OK <name>"
};

const ActionSpec kClear{Command::ClearHistory, Tag::ClearHistory, Event::HistoryCleared, "clearHistory"};
const ActionSpec kJoin{Command::Join, Tag::Join, Event::ChatJoined, "join"};
const ActionSpec kLeave{Command::Leave, Tag::Leave, Event::ChatLeft, "leave"};
const ActionSpec kDelete{Command::DeleteChat, Tag::DeleteChatHistory, Event::ChatDeleted, "deleteChatHistory"};

std::string word_of(const ActionSpec& a) { return std::string(corvid::command_word(a.command)); }

// The request goes out before OK is printed. The log text is passed in because clear and delete
// share one request kind.
void send_action(EngineView st, const ActionSpec& a, std::int64_t chat_id, const std::string& request,
                 const std::string& log) {
    td_send_request(st, json_add_extra(request, make_tag(a.tag, chat_id)));
    print_line("OK " + word_of(a));
    dbg(log);
}

// Returns the spec whose tag kind matches, or nullptr for tags of other actions.
const ActionSpec* spec_of_tag(const std::string& tag) {
    for (const ActionSpec* a : {&kClear, &kJoin, &kLeave, &kDelete}) {
        if (tag_is(a->tag, tag)) return a;
    }
    return nullptr;
}

}  // namespace

void run_clear_history(EngineView st, const ArgsOf<Command::ClearHistory>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "chat_id");
    send_action(st, kClear, chat_id, make_delete_chat_history(chat_id, false), "SEND deleteChatHistory (clear)");
}

void run_join(EngineView st, const ArgsOf<Command::Join>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "chat_id");
    send_action(st, kJoin, chat_id, "{\"@type\":\"joinChat\",\"chat_id\":" + std::to_string(chat_id) + "}",
                "SEND joinChat");
}

void run_leave(EngineView st, const ArgsOf<Command::Leave>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "chat_id");
    send_action(st, kLeave, chat_id, "{\"@type\":\"leaveChat\",\"chat_id\":" + std::to_string(chat_id) + "}",
                "SEND leaveChat");
}

void run_delete_chat(EngineView st, const ArgsOf<Command::DeleteChat>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "chat_id");
    // A chat known not to be a member is only logged. The request goes out anyway, so ZUVov's
    // answer decides the outcome.
    if (known_not_member(st.chats, chat_id)) dbg("DELETE_CHAT chat_id=" + std::to_string(chat_id) + " not_member=1");
    send_action(st, kDelete, chat_id, make_delete_chat_history(chat_id, true), "SEND deleteChatHistory (remove)");
}

// A tag with no readable chat id (0) still logs the confirmation, but changes no membership and
// emits no event.
void handle_chat_action_ok(EngineView st, const std::string&, const std::string& tag) {
    const ActionSpec* a = spec_of_tag(tag);
    if (a == nullptr) return;
    const std::int64_t chat_id = request_tag_number(tag_fields(a->tag, tag, 1), 0);
    if (chat_id != 0) {
        if (a == &kJoin) set_membership(st, chat_id, true);
        if (a == &kLeave) set_membership(st, chat_id, false);
        emit_event(EventLine(a->ok_event).i64(EventMember::ChatId, chat_id));
    }
    dbg(std::string("TD_OK ") + a->ok_log + " chat_id=" + std::to_string(chat_id));
}

void handle_action_error(EngineView, const std::string& json, const std::string& tag) {
    // Rows are tried in order and the first matching tag kind reports; a tag that matches no row
    // produces nothing.
    static const struct {
        Tag tag;
        const char* action;
        bool first_field_only;
    } kErrors[] = {
        {Tag::MuteToggle, "mute", true}, {Tag::ClearHistory, "clear_history", false},
        {Tag::Join, "join", false},      {Tag::Read, "read", true},
        {Tag::Leave, "leave", false},    {Tag::DeleteChatHistory, "delete_chat", false},
    };
    for (const auto& e : kErrors) {
        if (!tag_is(e.tag, tag)) continue;
        // The chat id is the first tag field, or 0 when the tag has none; the field count passed
        // to tag_fields differs by row.
        const std::int64_t chat_id = request_tag_number(tag_fields(e.tag, tag, e.first_field_only ? 2 : 1), 0);
        const std::int64_t code = extract_json_int_field(json, "code");
        const std::string message = extract_json_string_field(json, "message");
        emit_event(EventLine(Event::ActionError)
                       .str(EventMember::Action, e.action)
                       .i64(EventMember::ChatId, chat_id)
                       .error(code, message));
        dbg(std::string("TD_ERROR action=") + e.action + " chat_id=" + std::to_string(chat_id));
        return;
    }
}

// The four confirmation routes share one handler, which tells the actions apart by tag; the three
// error routes likewise share handle_action_error.
void install_chat_action_hooks(TopicHooks& hooks) {
    hooks.set_command(Command::ClearHistory, cmd_clear_history);
    hooks.set_command(Command::Join, cmd_join);
    hooks.set_command(Command::Leave, cmd_leave);
    hooks.set_command(Command::DeleteChat, cmd_delete_chat);
    for (Route r : {Route::OkClearHistory, Route::OkJoin, Route::OkLeave, Route::OkDeleteChatHistory})
        hooks.set_route(r, &object_hook<handle_chat_action_ok>);
    for (Route r : {Route::ErrorChatAction, Route::ErrorMuteToggle, Route::ErrorRead})
        hooks.set_route(r, &object_hook<handle_action_error>);
}
