#pragma once
// How the interface learns that the program on the service's port is this install's
// corvid-service before it sends it anything that matters: it sends a challenge holding a
// fresh random nonce (and nothing else), and the service answers with the id of its run (made
// afresh each time the service starts) and an HMAC-SHA256 of both keyed with the install's
// token, which only the owner of the data folder can read. The token itself never travels.
// Wire format, one datagram each:
//   challenge: "corvid-challenge" LF nonce
//   proof:     "corvid-proof" LF nonce LF run LF hex HMAC-SHA256(token, "corvid-service-proof" LF nonce LF run)
// The nonce and the run id are 32 lowercase hex characters. The command datagrams that follow
// a proof name its run (event_link/service_command_seal.h), so a datagram made for one run of
// the service is worth nothing to the next.
#include <QByteArray>

#include <optional>

namespace corvid {

constexpr int kServiceNonceLength = 32;

// A fresh nonce from the system's random source (also the service's run id and the
// interface's session id: the same 32 hex characters).
QByteArray make_service_nonce();
bool is_service_nonce(const QByteArray &text);
QByteArray service_challenge_datagram(const QByteArray &nonce);
// The nonce of a challenge datagram; none for anything else.
std::optional<QByteArray> parse_service_challenge(const QByteArray &datagram);
// The answer of the service run `run` to a challenge, made with the install's token.
QByteArray service_proof_datagram(const QByteArray &token, const QByteArray &nonce, const QByteArray &run);
// Whether `datagram` answers the challenge of `nonce`, right or wrong (its MAC not checked):
// an answer to another challenge (a late one) says nothing of the program on the port.
bool is_service_proof_for(const QByteArray &datagram, const QByteArray &nonce);
// The run id of the service that sent `datagram` when it is the proof for `nonce` made with
// `token`; none otherwise. The MAC is compared in constant time.
std::optional<QByteArray> read_service_proof(const QByteArray &datagram, const QByteArray &token,
                                             const QByteArray &nonce);

}  // namespace corvid
