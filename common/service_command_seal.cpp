/*
 * Builds and reads sealed command datagrams. seal_service_command writes the head lines (word,
 * run, session, counter), then an HMAC-SHA256 line, then the body. The MAC covers the head
 * followed directly by the body, without the mac line. open_service_command parses the head
 * strictly, rebuilds the same bytes and compares MACs with service_tokens_equal. The result is
 * NotSealed for a bad layout, WrongMac once the layout parses, and Sealed only after the MACs
 * match.
 */
#include "common/service_command_seal.h"

#include "common/service_token.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <limits>

namespace corvid {

namespace {

constexpr std::string_view kCommandWord = "corvid-command";
// 64 hex characters are the 32 bytes of a SHA-256 digest.
constexpr size_t kMacLength = 64;

// Uppercase is refused, so each id and MAC has only one accepted spelling.
bool is_lower_hex(std::string_view text, size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Decimal without a leading zero, from 1 to the largest 64-bit value.
bool read_counter(std::string_view text, uint64_t &counter) {
    // More than 20 digits cannot fit in 64 bits. Refusing a leading zero also refuses "0" and
    // leaves one spelling per value, the one std::to_string produces in head_of.
    if (text.empty() || text.size() > 20 || text[0] == '0') return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = uint64_t(c - '0');
        // For value 1844674407370955161, digit 5 gives a bound of 1844674407370955161 and is
        // accepted, reaching the maximum. Digit 6 gives a bound of 1844674407370955160 and is
        // refused.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    counter = value;
    return true;
}

// The next line of `datagram` from `at`, without its LF; false when no LF ends it.
bool next_line(std::string_view datagram, size_t &at, std::string_view &line) {
    // A head line must end with LF. The body takes the rest of the datagram and needs none.
    const size_t end = datagram.find('\n', at);
    if (end == std::string_view::npos) return false;
    line = datagram.substr(at, end - at);
    at = end + 1;
    return true;
}

std::string head_of(const ServiceCommandSeal &seal) {
    std::string head(kCommandWord);
    head += '\n';
    head += seal.run;
    head += '\n';
    head += seal.session;
    head += '\n';
    head += std::to_string(seal.counter);
    head += '\n';
    return head;
}

}  // namespace

std::string hmac_sha256_hex(std::string_view key, std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    static const char kNoKey = 0;
    // An empty view may have a null data pointer, so a one-byte static is passed with length 0. On
    // HMAC failure the result is empty.
    if (!HMAC(EVP_sha256(), key.empty() ? &kNoKey : key.data(), int(key.size()),
              reinterpret_cast<const unsigned char *>(data.data()), data.size(), digest, &length))
        return {};
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size_t(length) * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::string seal_service_command(std::string_view token, const ServiceCommandSeal &seal, std::string_view body) {
    std::string head = head_of(seal);
    std::string unsealed = head;
    unsealed.append(body);
    std::string datagram = std::move(head);
    // The MAC covers head plus body, then is placed between them: head, mac, LF, body.
    datagram += hmac_sha256_hex(token, unsealed);
    datagram += '\n';
    datagram.append(body);
    return datagram;
}

OpenedServiceCommand open_service_command(std::string_view datagram, std::string_view token) {
    OpenedServiceCommand opened;
    size_t at = 0;
    std::string_view word, run, session, counter, mac;
    if (!next_line(datagram, at, word) || word != kCommandWord || !next_line(datagram, at, run) ||
        !is_lower_hex(run, kServiceSealIdLength) || !next_line(datagram, at, session) ||
        !is_lower_hex(session, kServiceSealIdLength) || !next_line(datagram, at, counter) ||
        !read_counter(counter, opened.seal.counter))
        return opened;
    // Offset just past the counter's LF. Bytes [0, headLength) plus the body are exactly what
    // seal_service_command signed.
    const size_t headLength = at;
    if (!next_line(datagram, at, mac) || !is_lower_hex(mac, kMacLength)) return opened;
    // From here the layout is valid, so the run and session are filled in for the receiver even
    // when the MAC check fails.
    opened.check = OpenedServiceCommand::WrongMac;
    opened.seal.run = std::string(run);
    opened.seal.session = std::string(session);
    // With an empty token no MAC is compared, and the result stays WrongMac.
    if (token.empty()) return opened;
    const std::string_view body = datagram.substr(at);
    std::string unsealed(datagram.substr(0, headLength));
    unsealed.append(body);
    // Both sides are 64 characters when HMAC succeeds. An empty digest differs in size and fails.
    if (!service_tokens_equal(mac, hmac_sha256_hex(token, unsealed))) return opened;
    opened.check = OpenedServiceCommand::Sealed;
    // The body points into the caller's datagram, so the datagram must outlive it.
    opened.body = body;
    return opened;
}

}  // namespace corvid
