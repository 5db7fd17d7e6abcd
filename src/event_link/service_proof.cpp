#include "event_link/service_proof.h"

#include <QList>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace corvid {

namespace {

const QByteArray kChallengeWord = QByteArrayLiteral("corvid-challenge");
const QByteArray kProofWord = QByteArrayLiteral("corvid-proof");

bool is_nonce(const QByteArray &text) {
    if (text.size() != kServiceNonceLength) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

QByteArray proof_of(const QByteArray &token, const QByteArray &nonce) {
    return QMessageAuthenticationCode::hash(QByteArrayLiteral("corvid-service-proof\n") + nonce, token,
                                            QCryptographicHash::Sha256)
        .toHex();
}

}  // namespace

QByteArray make_service_nonce() {
    quint32 words[kServiceNonceLength / 8];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

QByteArray service_challenge_datagram(const QByteArray &nonce) { return kChallengeWord + '\n' + nonce; }

std::optional<QByteArray> parse_service_challenge(const QByteArray &datagram) {
    const QList<QByteArray> parts = datagram.split('\n');
    if (parts.size() != 2 || parts[0] != kChallengeWord || !is_nonce(parts[1])) return std::nullopt;
    return parts[1];
}

QByteArray service_proof_datagram(const QByteArray &token, const QByteArray &nonce) {
    return kProofWord + '\n' + nonce + '\n' + proof_of(token, nonce);
}

bool service_proof_matches(const QByteArray &datagram, const QByteArray &token, const QByteArray &nonce) {
    if (token.isEmpty() || !is_nonce(nonce)) return false;
    const QByteArray expected = service_proof_datagram(token, nonce);
    if (datagram.size() != expected.size()) return false;
    unsigned char diff = 0;
    for (int i = 0; i < expected.size(); ++i) diff |= static_cast<unsigned char>(datagram[i] ^ expected[i]);
    return diff == 0;
}

}  // namespace corvid
