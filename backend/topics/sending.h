// Sending: text messages (send64, send), files as documents (sendfile64), voice
// notes (sendvoice64), video notes (sendvideonote64, whose duration and side are
// read from the MP4 file) and text edits (edit64). Every command hands one request
// to ZUVov; what happens to the message afterwards arrives as updates. The direct
// answer to a text send becomes "send_ok", a refused edit "edit_error".
//
// Files are sent as the user picked them, except files inside the backend's own
// private folders (ZUVov's database, the data folder beside the events file):
// those are refused, so no command line can upload the account's keys or logs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "command_args.h"
#include "topic_state.h"

struct TopicHooks;

// The head of every sendMessage request up to "input_message_content": (the
// content object and the closing brace follow).
std::string send_message_head(std::int64_t chat_id, std::int64_t reply_to_message_id);

// The message id that directly follows {"@type":"message","id": at the start of an
// answer; 0 when the answer does not begin so or the number does not fit.
std::int64_t leading_message_id(const std::string& json);

// True when the canonical `path` lies inside a folder the backend keeps private.
bool is_private_backend_path(const EngineState& st, const std::string& canonical_path);
// True when a file of those private folders has this device and inode (a hard link to it
// elsewhere has another path but the same identity).
bool holds_private_file(const EngineState& st, dev_t device, ino_t inode);

void run_send64(EngineView st, const ArgsOf<Command::Send64>& args);
// Its usage is answered ahead of the login gate.
using Send64Reading = CommandReading<Command::Send64, run_send64>;
inline constexpr auto cmd_send64 = &Send64Reading::run;
void run_send(EngineView st, const ArgsOf<Command::Send>& args);
inline constexpr auto cmd_send = &read_then_run<Command::Send, run_send>;
void run_sendfile64(EngineView st, const ArgsOf<Command::SendFile64>& args);
inline constexpr auto cmd_sendfile64 = &read_then_run<Command::SendFile64, run_sendfile64>;
void run_sendvoice64(EngineView st, const ArgsOf<Command::SendVoice64>& args);
void refuse_sendvoice64(EngineView st, const std::string& rest, const ArgsOf<Command::SendVoice64>& read);
inline constexpr auto cmd_sendvoice64 = &read_then_run<Command::SendVoice64, run_sendvoice64, refuse_sendvoice64>;
void run_sendvideonote64(EngineView st, const ArgsOf<Command::SendVideoNote64>& args);
inline constexpr auto cmd_sendvideonote64 = &read_then_run<Command::SendVideoNote64, run_sendvideonote64>;
void run_edit64(EngineView st, const ArgsOf<Command::Edit64>& args);
inline constexpr auto cmd_edit64 = &read_then_run<Command::Edit64, run_edit64>;
void handle_send_answer(EngineView st, const std::string& json, const std::string& tag);
void handle_edit_error(EngineView st, const std::string& json, const std::string& tag);

void install_sending_hooks(TopicHooks& hooks);
