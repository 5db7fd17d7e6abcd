// wirehost against the simulated ZUVov library: searches and shared media, calls
// through the states the library plays, and the proxy commands.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/sim_wirehost.h"

namespace {

// The fixture adds nothing of its own; every test below reaches the running backend through
// session, which comes from the base template instantiated with this class.
class SearchCallsProxiesSim : public SharedSimSession<SearchCallsProxiesSim> {};

std::string string_after(const std::string& line, const std::string& key) {
    size_t p = line.find("\"" + key + "\":\"");
    if (p == std::string::npos) return "";
    p += key.size() + 4;
    return line.substr(p, line.find('"', p) - p);
}

// Skips the quote, key, quote and colon (key.size() + 3) and lets std::stoll read the leading
// digits, stopping at the comma. Example: "count":12, gives 12. A missing key gives 0, while a
// member whose value is not a number makes std::stoll throw, which fails the test.
long long number_after(const std::string& line, const std::string& key) {
    size_t p = line.find("\"" + key + "\":");
    return p == std::string::npos ? 0 : std::stoll(line.substr(p + key.size() + 3));
}

// The test waits for search_end first, so the counts and indexes checked after it look at a
// finished reply to request 11.
TEST_F(SearchCallsProxiesSim, SearchesAnswerWithBeginItemsAndEnd) {
    session->send("search_server64 11 Y29ydmlk 30");  // "corvid"
    // wait_event returns an empty string when no matching event arrives, so each ASSERT_NE against
    // "" stops the test at the first missing reply.
    ASSERT_NE(session->wait_event({"{\"type\":\"search_end\",\"req\":11}"}), "");
    // Exactly one begin event is allowed per request number.
    EXPECT_EQ(session->events_with("{\"type\":\"search_begin\",\"req\":11}").size(), 1u);
    EXPECT_FALSE(session->events_with("\"type\":\"search_chat\",\"req\":11,\"idx\":0,").empty());
    EXPECT_FALSE(session->events_with("\"req\":11,\"idx\":0,\"id\":").empty());
    // A channel result must carry its title together with the chat type "channel".
    EXPECT_FALSE(session->events_with("\"title\":\"Corvid News\",\"chat_type\":\"channel\"").empty());

    // In-chat search: a word the generated history holds.
    session->send("chat_search64 13 1001 dGhl");  // "the"
    // The end event carries the item count for request 13 in chat 1001, which the checks below
    // compare against the items that were received.
    const std::string end = session->wait_event({"{\"type\":\"chat_search_end\",\"req\":13,\"chat_id\":1001,"});
    ASSERT_NE(end, "");
    const long long count = number_after(end, "count");
    EXPECT_GT(count, 0);
    // Together with the idx check below, this shows the items are numbered densely from 0 to count
    // - 1. Example: with count 5, five item events arrive and one of them has idx 4.
    EXPECT_EQ(static_cast<long long>(session->events_with("{\"type\":\"chat_search_item\",\"req\":13,").size()), count);
    EXPECT_FALSE(
        session->events_with("\"req\":13,\"chat_id\":1001,\"idx\":" + std::to_string(count - 1) + ",").empty());

    // Shared links of the channel: only http, https and tg links, dense idx.
    session->send("shared64 14 -1000000000603 LINK 0 100");
    const std::string shared_end = session->wait_event({"{\"type\":\"shared_end\",\"req\":14,"});
    ASSERT_NE(shared_end, "");
    const auto items = session->events_with("{\"type\":\"shared_item\",\"req\":14,");
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(static_cast<long long>(items.size()), number_after(shared_end, "count"));
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_NE(items[i].find("\"kind\":\"link\",\"idx\":" + std::to_string(i) + ","), std::string::npos) << items[i];
        const std::string url = string_after(items[i], "url");
        // rfind(prefix, 0) == 0 is a prefix test, since the search may only match at position 0.
        EXPECT_TRUE(url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0 || url.rfind("tg://", 0) == 0) << url;
    }
    session->send("shared64 15 -1000000000606 photo");
    const std::string photos = session->wait_event({"{\"type\":\"shared_end\",\"req\":15,"});
    ASSERT_NE(photos, "");
    EXPECT_GT(number_after(photos, "count"), 0);
    // The first photo item must carry idx 0 and the kind photo, and the reply to request 15 must
    // have a nonzero count.
    EXPECT_FALSE(session->events_with("\"req\":15,\"chat_id\":-1000000000606,\"kind\":\"photo\",\"idx\":0,").empty());
    // A chat that does not exist still ends its page.
    session->send("shared64 16 123456 file");
    // All the parts passed to one wait_event must occur in the same line, so the end event for a
    // chat that does not exist must carry both a zero count and an error member.
    EXPECT_NE(session->wait_event({"{\"type\":\"shared_end\",\"req\":16,", "\"count\":0", "\"error\":"}), "");
}

TEST_F(SearchCallsProxiesSim, CallsFollowTheLibrarysStates) {
    session->send("call_start 1001");
    const std::string created = session->wait_event({"{\"type\":\"call_created\",\"user_id\":1001,"});
    ASSERT_NE(created, "");
    // The id is read as a number and turned back into text, so it can be spliced into the prefix
    // that every update of this call begins with.
    const std::string call_id = std::to_string(number_after(created, "call_id"));
    const std::string head = "{\"type\":\"call_update\",\"call_id\":" + call_id + ",";
    // Each of the three states must show up as an update of this call that is marked outgoing.
    for (const char* state : {"callStatePending", "callStateExchangingKeys", "callStateReady"}) {
        EXPECT_NE(session->wait_event({head, "\"outgoing\":true", std::string("\"state\":\"") + state + "\""}), "")
            << state;
    }
    // Muting is refused, and the log line checked below shows this. The discard sent right after
    // it still takes the call through hanging up to discarded.
    session->send("call_mute " + call_id + " 1");
    session->send("call_discard " + call_id);
    EXPECT_NE(session->wait_event({head, "\"state\":\"callStateHangingUp\""}), "");
    EXPECT_NE(session->wait_event({head, "\"state\":\"callStateDiscarded\""}), "");
    EXPECT_TRUE(session->wait_log("ERR call_mute voip_disabled"));

    // A discard for an id that no call has gets its own call_discard_gone event instead of a call
    // update.
    session->send("call_discard 999999");
    EXPECT_NE(session->wait_event({"{\"type\":\"call_discard_gone\",\"call_id\":999999}"}), "");

    // An incoming call, accepted.
    ASSERT_TRUE(session->control("{\"cmd\":\"incoming_call\",\"user_id\":1002}"));
    // The id of the incoming call is not known yet, so the update is matched by user, direction
    // and state.
    const std::string incoming = session->wait_event(
        {"\"type\":\"call_update\"", "\"user_id\":1002", "\"outgoing\":false", "\"state\":\"callStatePending\""});
    ASSERT_NE(incoming, "");
    // The caller's display name must already be resolved in the first update.
    EXPECT_NE(incoming.find("\"user_name\":\"Jonas Weber\""), std::string::npos) << incoming;
    const std::string in_id = std::to_string(number_after(incoming, "call_id"));
    session->send("call_accept " + in_id);
    EXPECT_NE(
        session->wait_event({"{\"type\":\"call_update\",\"call_id\":" + in_id + ",", "\"state\":\"callStateReady\""}),
        "");
    // After the call becomes ready, the backend logs that it has no audio for this call id.
    EXPECT_TRUE(session->wait_log("CALL_NO_AUDIO call_id=" + in_id));
    session->send("call_discard " + in_id);
    EXPECT_NE(session->wait_event(
                  {"{\"type\":\"call_update\",\"call_id\":" + in_id + ",", "\"state\":\"callStateDiscarded\""}),
              "");
}

TEST_F(SearchCallsProxiesSim, ProxyCommands) {
    // The same secret goes with every mtproto command below, and the last check confirms it never
    // appears in the log.
    const std::string secret = "dd00112233445566778899aabbccddeeff";
    session->send("proxy_get");
    const std::string first = session->wait_event({"{\"type\":\"proxy_state\","});
    ASSERT_NE(first, "");
    // One proxy is configured before any command runs, so later counts start from 1.
    EXPECT_NE(first.find("\"count\":1"), std::string::npos) << first;

    // The seq number in each command comes back unchanged in its result event, which is how the
    // replies are matched to their commands.
    session->send("proxy_test_mtproto 41 proxy2.example.net 443 " + secret);
    EXPECT_NE(session->wait_event({"{\"type\":\"proxy_test_ok\",\"seq\":41}"}), "");
    session->send("proxy_test_mtproto 42 unreachable.example.net 443 " + secret);
    EXPECT_NE(
        session->wait_event({"{\"type\":\"proxy_test_error\",\"seq\":42,", "\"message\":\"Connection timed out\""}),
        "");
    // Port 70000 is above 65535. The backend rejects the command itself, and the checks on
    // requests() at the end show it never reached the library.
    session->send("proxy_test_mtproto 43 bad.example.net 70000 " + secret);
    EXPECT_TRUE(session->wait_log("ERR proxy_test_mtproto bad args"));

    // A successful try adds the proxy and reports its new proxy_id, which the exact state line
    // below must name.
    session->send("proxy_try_mtproto 44 proxy2.example.net 443 " + secret);
    const std::string added = session->wait_event({"{\"type\":\"proxy_try_added\",\"seq\":44,"});
    ASSERT_NE(added, "");
    const std::string id = std::to_string(number_after(added, "proxy_id"));
    session->send("proxy_get");
    EXPECT_NE(session->wait_event({"{\"type\":\"proxy_state\",\"enabled\":true,\"count\":2,\"proxy_id\":" + id +
                                   ",\"server\":\"proxy2.example.net\",\"port\":443}"}),
              "");
    // The three commands are sent without waiting for one another. Only the state that follows
    // them is awaited, and it must show the proxy switched off and the count back to 1.
    session->send("proxy_disable");
    session->send("proxy_remove " + id);
    session->send("proxy_get");
    EXPECT_NE(session->wait_event({"{\"type\":\"proxy_state\",\"enabled\":false,\"count\":1}"}), "");

    EXPECT_EQ(session->requests().find("70000"), std::string::npos);
    EXPECT_EQ(session->requests().find("bad.example.net"), std::string::npos);
    EXPECT_EQ(session->log().find(secret), std::string::npos);
}

// A backend started again on the same account knows none of the chats until they are loaded
// (a service that restarted its backend loads none): a call still names the caller's private
// chat, as before the restart, by asking the library for it; when the library never answers,
// the call is reported without it after a short wait rather than not at all.
TEST(CallsAfterRestartSim, CallNamesTheCallersChatAfterARestart) {
    constexpr long long kSofia = 1005;
    const std::string sofia_chat = ",\"chat_id\":1005,\"chat_title\":\"Sofia Rossi\",";
    // Both backends below run on this one tree, so the second run finds the account the first one
    // signed into.
    PackageTree tree;
    {
        // The first backend is stopped and destroyed inside this block, before any later backend
        // starts on the same tree and database.
        SimWirehost first(&tree);
        ASSERT_TRUE(first.start_logged_in());
        first.send("chats 60");
        // Loading the chats lets the first run know the caller's private chat, so its ringing
        // update names that chat.
        ASSERT_FALSE(first.wait_event({"{\"type\":\"chats_end\",\"gen\":1}"}).empty());
        ASSERT_TRUE(first.control("{\"cmd\":\"incoming_call\",\"user_id\":1005}"));
        const std::string ringing = first.wait_event({"\"type\":\"call_update\"", "callStatePending"});
        EXPECT_NE(ringing.find(sofia_chat), std::string::npos) << ringing;
        ASSERT_EQ(first.stop().exit_code, 0);
    }
    // named says whether the ringing update must carry the caller's chat id and title.
    struct Case {
        const char* name;
        const char* fault;  // a control line before the call, "" for none
        bool named;
    } cases[] = {
        {"the library answers", "", true},
        {"the library never answers", "{\"cmd\":\"fault\",\"request\":\"createPrivateChat\",\"drop\":true}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimWirehost again(&tree);
        // start() is used rather than start_logged_in(), because the account is already signed in
        // from the first run, and the test then waits for the Ready state.
        ASSERT_TRUE(again.start());
        ASSERT_TRUE(again.wait_stdout("AUTH_STATE Ready")) << again.stdout_seen();
        if (*c.fault) {
            ASSERT_TRUE(again.control(c.fault));
        }
        // The event count taken before the call is passed to wait_event, so the wait skips events
        // that arrived earlier.
        const std::size_t before = again.events().size();
        ASSERT_TRUE(again.control("{\"cmd\":\"incoming_call\",\"user_id\":" + std::to_string(kSofia) + "}"));
        const std::string ringing = again.wait_event({"\"type\":\"call_update\"", "callStatePending"}, before);
        ASSERT_NE(ringing, "");
        // In the dropped case the update must still arrive and must lack the chat fields. In the
        // answered case it must have them.
        EXPECT_EQ(ringing.find(sofia_chat) != std::string::npos, c.named) << ringing;
        EXPECT_NE(ringing.find("\"user_id\":1005"), std::string::npos) << ringing;
        // The backend asks the library for the private chat in both cases, whether or not an
        // answer comes back.
        EXPECT_TRUE(again.wait_request("\"@type\":\"createPrivateChat\",\"user_id\":1005"));
        ASSERT_EQ(again.stop().exit_code, 0);
        // An empty string from check_requests means every request this run sent passed its check.
        EXPECT_EQ(again.check_requests(), "");
    }
}

}  // namespace
