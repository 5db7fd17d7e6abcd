#pragma once
// Command datagrams to corvid-service (UDP, 127.0.0.1), sealed with the install's token
// (common/service_command_seal.h): the body holds one command line per line (LF separated, a
// CR before the LF allowed). A datagram is taken only when its MAC is right, it names this
// run of the service and its counter is new for its session (command_replay_guard.h); a
// datagram cut by the receive buffer, one without a seal (the token in clear included) and
// one whose body is not UTF-8 are dropped whole, never passed on in part.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "service_main/command_replay_guard.h"

namespace corvid::service {

constexpr size_t kMaxCommandDatagram = 64 * 1024;

enum class DatagramVerdict { Accepted, Cut, Empty, NotSealed, WrongMac, OtherRun, Replayed, InvalidUtf8 };

struct ParsedDatagram {
    DatagramVerdict verdict = DatagramVerdict::Empty;
    std::vector<std::string> lines;  // only for Accepted; may be empty (an empty body)
};

// What the service checks datagrams with: the install's token (empty: none is taken), the id
// of this run of the service, and the counters taken so far.
struct DatagramKeys {
    std::string token;
    std::string run;
    CommandReplayGuard counters;
};

// bytes: what was received; fullLength: the datagram's real length as the kernel reported it
// (larger than bytes.size() when the buffer cut it). An accepted datagram's counter is
// remembered in keys.counters.
ParsedDatagram parse_command_datagram(std::string_view bytes, size_t fullLength, DatagramKeys &keys);

const char *datagram_verdict_text(DatagramVerdict verdict);

}  // namespace corvid::service
