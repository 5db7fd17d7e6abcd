#pragma once
// The per-install token with which every command datagram to corvid-service is sealed (it
// never travels itself: common/service_command_seal.h). It lives in "service.token" in the
// application data folder, mode 0600, and is made by whichever program needs it first.
#include <string>
#include <string_view>

namespace corvid {

constexpr const char *kServiceTokenFileName = "service.token";
constexpr size_t kServiceTokenLength = 32;  // hex characters (128 random bits)

struct ServiceTokenResult {
    std::string token;  // empty on failure
    std::string error;  // why it failed, without the token
};

// Reads the token file of dataDir, creating it (random, 0600) when it does not exist.
// A file with wider permissions is narrowed to 0600; one whose content is not a token is
// an error, never silently replaced (the other program may already have read it).
ServiceTokenResult load_or_create_service_token(const std::string &dataDir);

bool is_service_token_text(std::string_view text);

// Comparison whose time does not depend on where the texts differ.
bool service_tokens_equal(std::string_view a, std::string_view b);

}  // namespace corvid
