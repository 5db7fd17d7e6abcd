// wirehost against the simulated ZUVov library of the package tree: start-up
// through the first login state, with the requests checked against the schema.
#include <gtest/gtest.h>

#include <string>

#include "support/sim_wirehost.h"

namespace {

TEST(WirehostWithSimulatedZuvov, StartsAndReachesThePhoneNumberState) {
    SimWirehost sim;
    ASSERT_TRUE(sim.start());
    EXPECT_TRUE(sim.wait_stdout("AUTH_STATE WaitPhoneNumber")) << sim.stdout_seen();
    sim.send("ping");
    sim.send("state");
    RunResult r = sim.stop();
    EXPECT_EQ(r.exit_code, 0) << r.err;

    const std::string text = sim.events_text();
    for (const char* part : {"{\"type\":\"backend_run\",", "{\"type\":\"backend_ready\",\"client_id\":",
                             "{\"type\":\"auth_state\",\"state\":\"WaitPhoneNumber\"}"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
    const std::string sent = sim.requests();
    EXPECT_NE(sent.find("\"@type\":\"setTdlibParameters\""), std::string::npos) << sent;
    EXPECT_EQ(sim.check_requests(), "");
}

}  // namespace
