// The seal of the command datagrams to corvid-service: what is written, and what a reader
// takes as sealed, as unsealed, or as sealed with another key.
#include "common/service_command_seal.h"

#include <gtest/gtest.h>

namespace {

// The run and the session are 32 lowercase hex characters each; the cases below show a reader
// refuses a shorter run or a session in capitals.
const std::string kToken = "0123456789abcdef0123456789abcdef";
const std::string kRun = "5eed0000000000000000000000000001";
const std::string kSession(32, 'a');

// The wire format, byte for byte: a reader in another language makes the same MAC from it
// (Python: hmac.new(token, head + body, hashlib.sha256).hexdigest()).
TEST(ServiceCommandSeal, WritesTheDocumentedFormat) {
    // The head is five lines (marker, run, session, decimal counter, 64 hex MAC), and the body
    // follows with no line feed of its own.
    const std::string datagram = corvid::seal_service_command(kToken, {kRun, kSession, 42}, "send64 1 aGk=");
    EXPECT_EQ(datagram, "corvid-command\n" + kRun + "\n" + kSession +
                            "\n42\n79c08293d11a311257e43d5bd3aeb007f266a4054a8498920893c506f165debc\nsend64 1 aGk=");
    EXPECT_EQ(datagram.find(kToken), std::string::npos) << "the token itself travels";
    // UINT64_MAX is the longest counter, 20 digits, and the body is empty, so
    // kServiceCommandSealBytes is the size of everything but the body.
    const std::string largest = corvid::seal_service_command(kToken, {kRun, kSession, UINT64_MAX}, "");
    EXPECT_EQ(largest.size(), corvid::kServiceCommandSealBytes);
}

TEST(ServiceCommandSeal, OpensOnlyWhatTheTokenSealed) {
    // The body may hold line feeds; it is everything after the MAC line.
    const std::string good = corvid::seal_service_command(kToken, {kRun, kSession, 7}, "state\nchats");
    const corvid::OpenedServiceCommand opened = corvid::open_service_command(good, kToken);
    ASSERT_EQ(opened.check, corvid::OpenedServiceCommand::Sealed);
    EXPECT_EQ(opened.seal.run, kRun);
    EXPECT_EQ(opened.seal.session, kSession);
    EXPECT_EQ(opened.seal.counter, 7u);
    EXPECT_EQ(opened.body, "state\nchats");

    using C = corvid::OpenedServiceCommand;
    const std::string head = "corvid-command\n" + kRun + "\n" + kSession + "\n";
    // The MAC of zeros fills heads that are malformed in one field. Those cases come out NotSealed
    // rather than WrongMac, so a malformed head counts as unsealed whatever its MAC.
    const std::string mac(64, '0');
    std::string flippedMac = good;
    // head.size() is where the one-digit counter starts, +1 is its line feed, and +2 is the first
    // MAC character. Toggling between '0' and '1' always changes it.
    flippedMac[head.size() + 2] = flippedMac[head.size() + 2] == '0' ? '1' : '0';
    std::string otherCounter = good;
    // The counter 7 becomes 8 and the MAC is kept, which gives WrongMac because the counter is
    // covered by the MAC.
    otherCounter.replace(head.size(), 1, "8");
    const struct {
        const char *name;
        std::string datagram;
        std::string token;
        C::Check check;
    } cases[] = {
        {"empty body", corvid::seal_service_command(kToken, {kRun, kSession, 1}, ""), kToken, C::Sealed},
        {"another token's seal", corvid::seal_service_command(std::string(32, 'f'), {kRun, kSession, 7}, "state"),
         kToken, C::WrongMac},
        {"no token to check with", good, "", C::WrongMac},
        {"body changed", good.substr(0, good.size() - 1) + "x", kToken, C::WrongMac},
        {"line added to the body", good + "\nquit", kToken, C::WrongMac},
        {"body cut", good.substr(0, good.size() - 3), kToken, C::WrongMac},
        {"counter changed", otherCounter, kToken, C::WrongMac},
        {"MAC changed", flippedMac, kToken, C::WrongMac},
        {"token in clear", kToken + "\nstate", kToken, C::NotSealed},
        {"command alone", "state", kToken, C::NotSealed},
        {"challenge", "corvid-challenge\n" + kSession, kToken, C::NotSealed},
        {"cut inside the head", good.substr(0, head.size() + 10), kToken, C::NotSealed},
        {"counter 0", head + "0\n" + mac + "\nstate", kToken, C::NotSealed},
        {"counter with a leading zero", head + "07\n" + mac + "\nstate", kToken, C::NotSealed},
        {"counter above 64 bits", head + "18446744073709551616\n" + mac + "\nstate", kToken, C::NotSealed},
        {"counter not a number", head + "7a\n" + mac + "\nstate", kToken, C::NotSealed},
        {"run too short", "corvid-command\n" + kRun.substr(1) + "\n" + kSession + "\n7\n" + mac + "\n", kToken,
         C::NotSealed},
        {"session in capitals", "corvid-command\n" + kRun + "\n" + std::string(32, 'A') + "\n7\n" + mac + "\n", kToken,
         C::NotSealed},
        {"MAC in capitals", head + "7\n" + std::string(64, 'A') + "\nstate", kToken, C::NotSealed},
        {"no line feed after the MAC", head + "7\n" + mac, kToken, C::NotSealed},
    };
    // An empty token opens nothing as Sealed; well-formed datagrams with one come out WrongMac.
    for (const auto &c : cases) EXPECT_EQ(corvid::open_service_command(c.datagram, c.token).check, c.check) << c.name;
}

}  // namespace
