// Login: mirrors ZUVov's authorization states, reports each change (status line,
// log line, "auth_state" event), asks for missing input with "NEED" lines and
// events, and sends the parameters, phone number, code and password as soon as the
// state allows. The login code, the password and the phone number never reach a
// log, reply or event.
#pragma once

#include <string>

#include "command_args.h"
#include "auth_state.h"
#include "event_line.h"
#include "topic_state.h"

struct TopicHooks;

// What the login's functions hold of the engine state: its own part writable, the others
// read-only (topic_state.h).
using AuthView = TopicState<AuthFlow>;

// Keeps digits and one leading '+'; blanks, parentheses, hyphens are dropped.
std::string normalize_phone_number(const std::string& text);

// "telegram_message", "sms", "call", "flash_call", "missed_call" or "unknown":
// read from the code info's own current "type", not from the next type.
std::string code_delivery_of(const std::string& json);

// {"type":"code_info",...} for a WaitCode object; "CODE_INFO ..." log text in `log`.
EventLine code_info_event(const std::string& json, std::string& log);
std::string format_code_info_event(const std::string& json, std::string& log);

// The "ME ..." status/log text and the "me" event of a getMe answer.
struct MeAnswer {
    std::string line;
    EventLine event;
};
MeAnswer format_me_line(const std::string& json);

void on_auth_state_changed(AuthView st, int new_state, const std::string& json);
// The current state reported again: a WaitCode whose code information changed (the code
// resent another way) writes "code_info" again; anything else changes nothing.
void on_auth_state_repeated(AuthView st, int state, const std::string& json);
void run_login_step(AuthView st);
void handle_get_me_answer(AuthView st, const std::string& json, const std::string& tag);

void run_phone(AuthView st, const ArgsOf<Command::Phone>& args);
inline constexpr auto cmd_phone = &read_then_run<Command::Phone, run_phone>;
void run_code(AuthView st, const ArgsOf<Command::Code>& args);
inline constexpr auto cmd_code = &read_then_run<Command::Code, run_code>;
void run_password(AuthView st, const ArgsOf<Command::Password>& args);
inline constexpr auto cmd_password = &read_then_run<Command::Password, run_password>;
void run_params(AuthView st, const ArgsOf<Command::Params>& args);
inline constexpr auto cmd_params = &read_then_run<Command::Params, run_params>;
void run_resend(AuthView st, const ArgsOf<Command::Resend>& args);
inline constexpr auto cmd_resend = &read_then_run<Command::Resend, run_resend>;

void install_login_hooks(TopicHooks& hooks);
