// One-to-one calls at the signalling level: the backend asks ZUVov to create,
// accept and discard calls and reports every change as a "call_update" event.
// This build has no audio path: signalling data is only counted, muting always
// fails with "ERR voip_disabled", and an accepted call carries no sound (the log
// says so when a call is accepted).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command_args.h"
#include "calls_state.h"
#include "topic_state.h"

struct TopicHooks;

// What the calls' functions hold of the engine state: its own part writable, the others
// read-only (topic_state.h).
using CallsView = TopicState<CallState>;

// The call protocol offered to ZUVov: fixed defaults with environment overrides
// (NIMBO_FORCE_RELAY, NIMBO_CALL_MIN_LAYER, NIMBO_CALL_MAX_LAYER,
// NIMBO_CALL_LIBRARY_VERSIONS), read anew on every use.
struct CallProtocolSpec {
    bool udp_p2p = true;
    bool udp_reflector = true;
    std::int32_t min_layer = 65;
    std::int32_t max_layer = 92;
    std::vector<std::string> library_versions{"libtgvoip"};
};

// The environment overrides go to the log on the first use in a run.
CallProtocolSpec get_call_protocol_spec(CallState& calls);
// {"@type":"callProtocol",...} from fresh protocol settings.
std::string make_call_protocol(CallState& calls);
// "min_layer=65 max_layer=92 versions=[libtgvoip]" (at most 8 versions, then ",...").
std::string call_protocol_summary_for_log(const CallProtocolSpec& protocol);
// Items of a library-versions text: cut at ',', ';', tab, CR, LF, trimmed, empties
// dropped, at most 32.
std::vector<std::string> split_library_versions(const std::string& text);

void run_call_start(CallsView st, const ArgsOf<Command::CallStart>& args);
inline constexpr auto cmd_call_start = &read_then_run<Command::CallStart, run_call_start>;
void run_call_accept(CallsView st, const ArgsOf<Command::CallAccept>& args);
inline constexpr auto cmd_call_accept = &read_then_run<Command::CallAccept, run_call_accept>;
void run_call_mute(CallsView st, const ArgsOf<Command::CallMute>& args);
inline constexpr auto cmd_call_mute = &read_then_run<Command::CallMute, run_call_mute>;
void run_call_discard(CallsView st, const ArgsOf<Command::CallDiscard>& args);
inline constexpr auto cmd_call_discard = &read_then_run<Command::CallDiscard, run_call_discard>;

void handle_call_created(CallsView st, const std::string& json, const std::string& tag);
void handle_call_error(CallsView st, const std::string& json, const std::string& tag);
// updateCall becomes "call_update", named with the peer's private chat. When the backend does
// not know that chat yet (a backend started again has loaded none), the chat is asked for
// (createPrivateChat) and the peer's updates wait, in order, until it is known, the request
// fails, or a few seconds pass; then they are written.
void handle_update_call(CallsView st, const std::string& json, const std::string& tag);
void handle_call_chat_answer(CallsView st, const std::string& json, const std::string& tag);
void handle_call_chat_error(CallsView st, const std::string& json, const std::string& tag);
// Writes the held updates whose wait has passed at `now_ms` (monotonic).
void run_call_chat_wait_step_at(CallsView st, std::int64_t now_ms);
void handle_call_signaling(CallsView st, const std::string& json, const std::string& tag);

void install_call_hooks(TopicHooks& hooks);
