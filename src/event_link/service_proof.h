#pragma once
// How the interface learns that the program on the service's port is this install's
// corvid-service before it sends it anything that matters: it sends a challenge holding a
// fresh random nonce (and nothing else), and the service answers with an HMAC-SHA256 of the
// nonce keyed with the install's token, which only the owner of the data folder can read.
// Wire format, one datagram each:
//   challenge: "corvid-challenge" LF nonce
//   proof:     "corvid-proof" LF nonce LF hex HMAC-SHA256(token, "corvid-service-proof" LF nonce)
// The nonce is 32 lowercase hex characters.
#include <QByteArray>

#include <optional>

namespace corvid {

constexpr int kServiceNonceLength = 32;

// A fresh nonce from the system's random source.
QByteArray make_service_nonce();
QByteArray service_challenge_datagram(const QByteArray &nonce);
// The nonce of a challenge datagram; none for anything else.
std::optional<QByteArray> parse_service_challenge(const QByteArray &datagram);
// The answer to a challenge, made with the install's token.
QByteArray service_proof_datagram(const QByteArray &token, const QByteArray &nonce);
// Whether `datagram` is the proof for `nonce` made with `token`; compared in constant time.
bool service_proof_matches(const QByteArray &datagram, const QByteArray &token, const QByteArray &nonce);

}  // namespace corvid
