#pragma once
// The UDP port on 127.0.0.1 where corvid-service takes command datagrams. Both programs read
// it the same way, so corvid sends where the service listens.
#include <cstdint>
#include <string_view>

namespace corvid {

constexpr std::uint16_t kDefaultServicePort = 47010;

// The environment variable that moves the port (tests give each service its own).
constexpr const char *kServicePortVariable = "CORVID_SERVICE_PORT";

// text as a decimal port (blanks around it and a sign allowed) when it is 1 to 65535, else
// kDefaultServicePort.
std::uint16_t service_port_from_text(std::string_view text);

// The port from CORVID_SERVICE_PORT, kDefaultServicePort when unset or not a valid port.
std::uint16_t service_port_from_environment();

}  // namespace corvid
