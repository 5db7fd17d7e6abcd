// wirehost against the simulated ZUVov library of the package tree: start-up
// through the first login state, with the requests checked against the schema.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "process_harness.h"

namespace {

TEST(WirehostWithSimulatedZuvov, StartsAndReachesThePhoneNumberState) {
    if (sim_library().empty()) GTEST_SKIP() << "simulated ZUVov library not built";
    TempTree tree;
    install_program(tree, sim_library());
    ChildOptions opt;
    opt.env = base_env(tree);
    const std::string events = tree.data_dir() + "/backend_events.jsonl";
    const std::string requests = tree.data_dir() + "/requests.log";
    opt.env["BACKEND_EVENTS_FILE"] = events;
    opt.env["ZUVOV_SIM_REQUEST_LOG"] = requests;
    opt.close_stdin = false;
    RunningChild c = start_wirehost(tree, opt);
    std::string seen;
    EXPECT_TRUE(wait_for_stdout(c, "AUTH_STATE WaitPhoneNumber", seen)) << seen;
    ssize_t ignored = write(c.stdin_fd, "ping\nstate\nquit\n", 16);
    (void)ignored;
    RunResult r = finish_child(c);
    EXPECT_EQ(r.exit_code, 0) << r.err;

    const std::string text = read_file(events);
    for (const char* part : {"{\"type\":\"backend_run\",", "{\"type\":\"backend_ready\",\"client_id\":",
                             "{\"type\":\"auth_state\",\"state\":\"WaitPhoneNumber\"}"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
    const std::string sent = read_file(requests);
    EXPECT_NE(sent.find("\"@type\":\"setTdlibParameters\""), std::string::npos) << sent;
    EXPECT_EQ(check_request_log(requests), "");
}

}  // namespace
