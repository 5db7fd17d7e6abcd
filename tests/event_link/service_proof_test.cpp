// The challenge the interface sends to the program on the service's port, and the proof only
// a holder of the install's token can give.
#include "event_link/service_proof.h"

#include <gtest/gtest.h>

namespace {

// kRun is the run id that the proof carries back; swapping it for another 32 characters must make
// the proof fail.
const QByteArray kToken = "0123456789abcdef0123456789abcdef";
const QByteArray kRun = "5eed0000000000000000000000000001";

TEST(ServiceProof, OnlyTheTokenGivesTheProofOfThisNonce) {
    const QByteArray nonce = corvid::make_service_nonce();
    EXPECT_EQ(nonce.size(), corvid::kServiceNonceLength);
    EXPECT_TRUE(corvid::is_service_nonce(nonce));
    EXPECT_NE(corvid::make_service_nonce(), nonce) << "nonces repeat";
    // read_service_proof gives back the run only when the token, the nonce and the MAC all agree,
    // and the datagram must never contain the token in plain form.
    const QByteArray proof = corvid::service_proof_datagram(kToken, nonce, kRun);
    EXPECT_EQ(corvid::read_service_proof(proof, kToken, nonce), kRun);
    EXPECT_TRUE(corvid::is_service_proof_for(proof, nonce));
    EXPECT_FALSE(proof.contains(kToken)) << "the proof carries the token itself";

    // Switches the last hex digit of the MAC between '0' and '1', so the datagram stays
    // well-formed but no longer matches.
    QByteArray flipped = proof;
    flipped[flipped.size() - 1] = flipped.back() == '0' ? '1' : '0';
    QByteArray otherRun = proof;
    otherRun.replace(kRun, QByteArray(32, 'c'));
    const struct {
        const char *name;
        QByteArray datagram;
        QByteArray token;
        QByteArray nonce;
    } refused[] = {
        {"another token's proof", corvid::service_proof_datagram("fedcba9876543210fedcba9876543210", nonce, kRun),
         kToken, nonce},
        {"an older nonce's proof", corvid::service_proof_datagram(kToken, corvid::make_service_nonce(), kRun), kToken,
         nonce},
        {"one character changed", flipped, kToken, nonce},
        {"the run changed", otherRun, kToken, nonce},
        {"cut short", proof.left(proof.size() - 1), kToken, nonce},
        {"a line added", proof + "\n", kToken, nonce},
        {"the challenge sent back", corvid::service_challenge_datagram(nonce), kToken, nonce},
        {"no token to check with", proof, QByteArray(), nonce},
        {"empty", QByteArray(), kToken, nonce},
    };
    // Every row must be refused: a proof made with another token, a proof for an older nonce, any
    // altered, cut-off or extended datagram, the challenge sent back, an empty token to check
    // with, and an empty datagram.
    for (const auto &c : refused) EXPECT_FALSE(corvid::read_service_proof(c.datagram, c.token, c.nonce)) << c.name;

    // A wrong proof still answers this challenge; one for another nonce, or no proof, does not.
    EXPECT_TRUE(corvid::is_service_proof_for(flipped, nonce));
    EXPECT_TRUE(corvid::is_service_proof_for(otherRun, nonce));
    const QByteArray otherNonce = corvid::make_service_nonce();
    EXPECT_FALSE(corvid::is_service_proof_for(corvid::service_proof_datagram(kToken, otherNonce, kRun), nonce));
    EXPECT_FALSE(corvid::is_service_proof_for(corvid::service_challenge_datagram(nonce), nonce));
    // A proof header followed only by the nonce, with no run and no MAC, does not count as a
    // proof.
    EXPECT_FALSE(corvid::is_service_proof_for("corvid-proof\n" + nonce, nonce));
}

// The wire format, byte for byte: a reader in another language makes the same MAC from it
// (Python: hmac.new(token, b"corvid-service-proof\n" + nonce + b"\n" + run, hashlib.sha256).hexdigest()).
TEST(ServiceProof, WritesTheDocumentedFormat) {
    const QByteArray nonce = "00000000000000000000000000000abc";
    // The expected bytes are fixed, so any change to the header, the line feeds, or the order of
    // the MAC's inputs makes this test fail.
    EXPECT_EQ(
        corvid::service_proof_datagram(kToken, nonce, kRun),
        "corvid-proof\n" + nonce + "\n" + kRun + "\n77db04954c1cdbef2bf5f6a6ebe34ae808bd714c60c383a93c474df549b31817");
}

TEST(ServiceProof, ChallengesAreReadStrictly) {
    const QByteArray nonce = corvid::make_service_nonce();
    EXPECT_EQ(corvid::parse_service_challenge(corvid::service_challenge_datagram(nonce)), nonce);
    // parse_service_challenge accepts only the header line followed by exactly the nonce. It
    // rejects a missing nonce, a nonce one character short, upper-case digits, a trailing line
    // feed or extra line, a token in place of the header, and a proof header.
    for (const QByteArray &bad :
         {QByteArray("corvid-challenge"), QByteArray("corvid-challenge\n"), "corvid-challenge\n" + nonce.left(31),
          "corvid-challenge\n" + nonce.toUpper(), "corvid-challenge\n" + nonce + "\n",
          "corvid-challenge\n" + nonce + "\nstate", kToken + "\nstate", "corvid-proof\n" + nonce})
        EXPECT_FALSE(corvid::parse_service_challenge(bad).has_value()) << bad.toStdString();
}

}  // namespace
