#pragma once
// Command datagrams to corvid-service (UDP, 127.0.0.1): the first line is the per-install
// token from "service.token", every further line one command line (LF separated, a CR
// before the LF allowed). Up to kMaxCommandDatagram bytes; a datagram cut by the receive
// buffer is dropped whole, never passed on in part.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvid::service {

constexpr size_t kMaxCommandDatagram = 64 * 1024;

enum class DatagramVerdict { Accepted, Cut, Empty, InvalidUtf8, MissingToken, WrongToken };

struct ParsedDatagram {
    DatagramVerdict verdict = DatagramVerdict::Empty;
    std::vector<std::string> lines;  // only for Accepted; may be empty (token alone)
};

// bytes: what was received; fullLength: the datagram's real length as the kernel reported it
// (larger than bytes.size() when the buffer cut it).
ParsedDatagram parse_command_datagram(std::string_view bytes, size_t fullLength, std::string_view token);

const char *datagram_verdict_text(DatagramVerdict verdict);

}  // namespace corvid::service
