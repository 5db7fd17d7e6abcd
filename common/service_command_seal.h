#pragma once
// Command datagrams to corvid-service, sealed with the install's token ("service.token"): the
// token never travels. Each datagram carries an HMAC-SHA256 over all of it made with the
// token, and names the service run whose proof it follows (the run id the service sent with
// its proof, src/event_link/service_proof.h), the sender's session and the sender's counter,
// which grows with every datagram of the session. The service takes a datagram only when its
// MAC is right, it names the service's own run, and its counter is above every one taken from
// that session before: a copy played again, an older datagram arriving after a newer one,
// and anything made for an earlier run of the service are dropped.
// Wire format:
//   "corvid-command" LF run LF session LF counter LF mac LF body
//   run, session: 32 lowercase hex characters
//   counter:      decimal, 1 to 18446744073709551615, no leading zero
//   mac:          64 lowercase hex characters: HMAC-SHA256 keyed with the token over the
//                 datagram without its mac line ("corvid-command" LF run LF session LF
//                 counter LF body)
//   body:         command lines separated by LF (a CR before the LF allowed); may be empty
#include <cstdint>
#include <string>
#include <string_view>

namespace corvid {

struct ServiceCommandSeal {
    std::string run;      // the service run that proved itself
    std::string session;  // the sender's
    uint64_t counter = 0;
};

// The most bytes a seal adds to a body.
constexpr size_t kServiceCommandSealBytes = 15 + 33 + 33 + 21 + 65;
constexpr size_t kServiceSealIdLength = 32;

std::string seal_service_command(std::string_view token, const ServiceCommandSeal &seal, std::string_view body);

struct OpenedServiceCommand {
    enum Check { Sealed, NotSealed, WrongMac };
    Check check = NotSealed;
    ServiceCommandSeal seal;  // read from the datagram (Sealed and WrongMac)
    std::string_view body;    // Sealed only: a view into the datagram
};

// Reads a datagram's seal and checks its MAC with `token`, in constant time; an empty token
// opens nothing. Whether the run and the counter are acceptable is the receiver's to decide.
OpenedServiceCommand open_service_command(std::string_view datagram, std::string_view token);

// HMAC-SHA256 of `data` keyed with `key`, as 64 lowercase hex characters.
std::string hmac_sha256_hex(std::string_view key, std::string_view data);

}  // namespace corvid
