// wirehost running beside the simulated ZUVov library in a temporary package tree:
// the one harness of every whole-process suite that talks to the simulated library.
// It starts the process, logs in when asked, reads stdout, the events file, the log
// and the library's request log, and hands commands to the library's control folder.
// Start-up, login and control failures come back as assertion results with the
// reason, so a suite fails (never skips) when the backend does not come up.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "support/process_harness.h"

// How the library and wirehost are set up for one run.
struct SimOptions {
    std::string scenario;   // ZUVOV_SIM_SCENARIO: a file or a built-in name; "" for the demo account
    bool hub_mode = false;  // WIREHOST_MODE=hub
};

// What the login prompts are answered with. The demo account takes any phone number
// and the code 12345; the "password" scenario also asks for hunter2.
struct SimLogin {
    std::string phone = "+1 555 0100";
    std::string code = "12345";
    std::string password;  // sent when the library asks for one; a test failure if it asks and this is empty
};

class SimWirehost {
public:
    // A fresh package tree, or `shared` (kept by the caller) so that a second run
    // finds the database of the first.
    explicit SimWirehost(const PackageTree* shared = nullptr);
    ~SimWirehost();
    SimWirehost(const SimWirehost&) = delete;
    SimWirehost& operator=(const SimWirehost&) = delete;

    // Installs wirehost with the simulated library and starts it; succeeds once the
    // backend reports itself ready (before any login).
    ::testing::AssertionResult start(const SimOptions& options = {});
    // Answers the login prompts in order and waits until the account is ready and,
    // outside hub mode, the own user is known.
    ::testing::AssertionResult login(const SimLogin& answers = {});
    ::testing::AssertionResult start_logged_in(const SimOptions& options = {}, const SimLogin& answers = {});

    // One command line to wirehost's standard input.
    void send(const std::string& line);
    // Waits until standard output holds `needle`; false when the process ended or the bound passed.
    bool wait_stdout(const std::string& needle);
    const std::string& stdout_seen() const { return stdout_seen_; }

    // Complete lines of the events file (a line still being written is left out).
    std::vector<std::string> events() const;
    std::string events_text() const;
    std::vector<std::string> events_with(const std::string& piece) const;
    // Events whose type is exactly `type`.
    std::vector<std::string> events_of(const std::string& type) const;
    // Waits until an event line after the first `skip` ones holds every piece; returns it ("" when none came).
    std::string wait_event(const std::vector<std::string>& pieces, std::size_t skip = 0) const;
    // Position of `line` among the events (npos when absent), for order checks.
    std::size_t index_of(const std::string& line) const;

    std::string log() const;
    bool wait_log(const std::string& piece) const;
    // The library's request log (one line per request received).
    std::string requests() const;
    bool wait_request(const std::string& piece) const;
    // The schema checker's verdict on every request so far ("" when all check).
    std::string check_requests() const;

    // Hands one JSON command to the library; returns once the library has applied it.
    ::testing::AssertionResult control(const std::string& json_line);

    // Asks wirehost to quit and collects the rest of its output (added to stdout_seen());
    // later calls return the same.
    RunResult stop();

    const PackageTree& tree() const { return *tree_; }
    std::string files_dir() const { return tree_->data_dir() + "/zuvov-files"; }

private:
    std::string events_path() const { return tree_->data_dir() + "/backend_events.jsonl"; }
    std::string log_path() const { return tree_->data_dir() + "/zuvov.log"; }
    std::string requests_path() const { return tree_->data_dir() + "/requests.log"; }
    std::string control_dir() const { return tree_->data_dir() + "/sim-control"; }

    std::unique_ptr<PackageTree> own_tree_;
    const PackageTree* tree_;
    RunningChild child_;
    bool running_ = false;
    bool hub_mode_ = false;
    RunResult last_;
    std::string stdout_seen_;
};

// One logged-in wirehost shared by every test of a suite (Suite names the suite, so each
// has its own). When it does not come up, every test fails with the reason; at the end
// every request it sent must pass the schema check and it must quit cleanly.
template <typename Suite>
class SharedSimSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session = std::make_unique<SimWirehost>();
        const ::testing::AssertionResult started = session->start_logged_in();
        if (!started) {
            start_error = started.message();
            session.reset();
        }
    }
    static void TearDownTestSuite() {
        if (session) {
            EXPECT_EQ(session->check_requests(), "");
            EXPECT_EQ(session->stop().exit_code, 0);
        }
        session.reset();
    }
    void SetUp() override { ASSERT_TRUE(session) << start_error; }

    static inline std::unique_ptr<SimWirehost> session;
    static inline std::string start_error;
};
