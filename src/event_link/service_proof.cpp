/*
 * Builds and checks the challenge and proof datagrams as newline-separated fields; the proof's MAC
 * is the shared HMAC helper over a fixed label, the nonce and the run id, keyed with the install's
 * token.
 */
#include "event_link/service_proof.h"

#include "common/service_command_seal.h"
#include "common/service_token.h"

#include <QList>
#include <QRandomGenerator>

namespace corvid {

namespace {

const QByteArray kChallengeWord = QByteArrayLiteral("corvid-challenge");
const QByteArray kProofWord = QByteArrayLiteral("corvid-proof");

std::string_view view_of(const QByteArray &bytes) { return std::string_view(bytes.constData(), size_t(bytes.size())); }

// Made with the same HMAC as the command datagrams' seal.
QByteArray proof_of(const QByteArray &token, const QByteArray &nonce, const QByteArray &run) {
    const QByteArray message = QByteArrayLiteral("corvid-service-proof\n") + nonce + '\n' + run;
    return QByteArray::fromStdString(hmac_sha256_hex(view_of(token), view_of(message)));
}

}  // namespace

QByteArray make_service_nonce() {
    // Four 32-bit words are 16 random bytes, which toHex writes as the 32 lowercase hex characters
    // is_service_nonce accepts.
    quint32 words[kServiceNonceLength / 8];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

bool is_service_nonce(const QByteArray &text) {
    if (text.size() != kServiceNonceLength) return false;
    // Uppercase hex is refused, so only the form toHex writes passes.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

QByteArray service_challenge_datagram(const QByteArray &nonce) { return kChallengeWord + '\n' + nonce; }

std::optional<QByteArray> parse_service_challenge(const QByteArray &datagram) {
    const QList<QByteArray> parts = datagram.split('\n');
    // split keeps empty parts, so a trailing newline gives a third part and the datagram is
    // refused.
    if (parts.size() != 2 || parts[0] != kChallengeWord || !is_service_nonce(parts[1])) return std::nullopt;
    return parts[1];
}

QByteArray service_proof_datagram(const QByteArray &token, const QByteArray &nonce, const QByteArray &run) {
    return kProofWord + '\n' + nonce + '\n' + run + '\n' + proof_of(token, nonce, run);
}

bool is_service_proof_for(const QByteArray &datagram, const QByteArray &nonce) {
    return datagram.startsWith(kProofWord + '\n' + nonce + '\n');
}

std::optional<QByteArray> read_service_proof(const QByteArray &datagram, const QByteArray &token,
                                             const QByteArray &nonce) {
    // An empty token or a malformed nonce refuses every datagram before any MAC is computed.
    if (token.isEmpty() || !is_service_nonce(nonce)) return std::nullopt;
    const QList<QByteArray> parts = datagram.split('\n');
    if (parts.size() != 4 || parts[0] != kProofWord || parts[1] != nonce || !is_service_nonce(parts[2]))
        return std::nullopt;
    // The MAC is recomputed over the run id the datagram names, so a changed run id no longer
    // matches the sent MAC.
    const QByteArray expected = proof_of(token, nonce, parts[2]);
    if (!service_tokens_equal(view_of(parts[3]), view_of(expected))) return std::nullopt;
    return parts[2];
}

}  // namespace corvid
