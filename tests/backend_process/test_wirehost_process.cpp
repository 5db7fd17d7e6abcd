// wirehost as a whole process: start-up exits, the command protocol over a
// pipe, the events file, the database lock and the crash exits.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "support/process_harness.h"
#include "support/wait_until.h"

namespace fs = std::filesystem;

namespace {

// The next search starts one past the last match, so overlapping matches are counted. Example:
// "aa" occurs twice in "aaa".
int count_of(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

// Only the permission bits are kept. A file that cannot be stat'ed gives 0, so a missing file
// fails the 0600 checks.
unsigned file_mode(const std::string& path) {
    struct stat sb;
    if (stat(path.c_str(), &sb) != 0) return 0;
    return sb.st_mode & 0777;
}

// Each test gets its own tree with the program and the fake library installed, and base_env as the
// environment, which a test may change before the run.
class WirehostProcess : public ::testing::Test {
protected:
    PackageTree tree;
    ChildOptions opt;
    void SetUp() override {
        install_program(tree, fake_library());
        opt.env = base_env(tree);
    }
    std::string events_path() const { return tree.data_dir() + "/backend_events.jsonl"; }
};

// Without BACKEND_EVENTS_FILE, replies go to stdout as plain lines, and PONG must come before BYE.
TEST_F(WirehostProcess, PingStateQuitWithoutEventsFile) {
    opt.stdin_text = "ping\nstate\nquit\n";
    RunResult r = run_wirehost(tree, opt);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("BACKEND_READY client_id=1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("PONG\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("BYE\n"), std::string::npos) << r.out;
    EXPECT_LT(r.out.find("PONG"), r.out.find("BYE"));
}

TEST_F(WirehostProcess, QuietModeWritesEventsInsteadOfReplies) {
    opt.env["BACKEND_EVENTS_FILE"] = events_path();
    opt.env["ZUVOV_LOG_FILE"] = tree.data_dir() + "/zuvov.log";
    // Files left readable by an older run are narrowed, not only new ones made private.
    for (const std::string& p : {events_path(), tree.data_dir() + "/zuvov.log"}) {
        // Both files exist with mode 0644 before the run, so the 0600 checks below prove the
        // backend narrowed files it did not create.
        std::ofstream(p) << "";
        ASSERT_EQ(chmod(p.c_str(), 0644), 0) << p;
    }
    opt.stdin_text = "ping\nstate\nquit\n";
    RunResult r = run_wirehost(tree, opt);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("BACKEND_READY client_id=1"), std::string::npos);
    // With an events file set, stdout keeps BACKEND_READY but loses the replies to ping and quit.
    EXPECT_EQ(r.out.find("PONG"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("BYE"), std::string::npos) << r.out;

    std::string events = read_file(events_path());
    EXPECT_EQ(events.rfind("{\"type\":\"backend_run\",\"pid\":", 0), 0u) << events;
    EXPECT_EQ(count_of(events, "{\"type\":\"backend_ready\",\"client_id\":1}\n"), 2) << events;  // start + state
    EXPECT_NE(events.find("{\"type\":\"auth_state\",\"state\":\""), std::string::npos) << events;

    std::string log = read_file(tree.data_dir() + "/zuvov.log");
    EXPECT_NE(log.find("[backend] CMD ping\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[backend] DB_LOCK ok path="), std::string::npos) << log;
    // The log must not contain this string anywhere.
    EXPECT_EQ(log.find("0123456789abcdef0123456789abcdef"), std::string::npos) << "API hash logged";

    for (const std::string& p :
         {events_path(), tree.data_dir() + "/zuvov.log", tree.data_dir() + "/zuvov-db/wirehost.lock"}) {
        // The database lock file is held to the same 0600 mode as the events file and the log.
        EXPECT_EQ(file_mode(p), 0600u) << p;
    }
}

// In hub mode the events file keeps auth_state but gets no backend_run or backend_ready lines.
TEST_F(WirehostProcess, HubModeKeepsOnlyHubEvents) {
    opt.env["BACKEND_EVENTS_FILE"] = events_path();
    opt.env["WIREHOST_MODE"] = "hub";
    opt.stdin_text = "state\nquit\n";
    RunResult r = run_wirehost(tree, opt);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string events = read_file(events_path());
    EXPECT_EQ(events.find("backend_run"), std::string::npos) << events;
    EXPECT_EQ(events.find("backend_ready"), std::string::npos) << events;
    EXPECT_NE(events.find("\"type\":\"auth_state\""), std::string::npos) << events;
}

TEST_F(WirehostProcess, BadInputIsAnsweredAndTheLoopGoesOn) {
    // The overlong line is 1 MiB plus 10 bytes.
    std::string overlong(1024 * 1024 + 10, 'x');
    // The length 6 is passed explicitly, because building the string from the literal alone would
    // stop at the embedded NUL.
    const std::string nul_line("pi\0ng\n", 6);
    opt.stdin_text =
        "frobnicate 1 2\n"
        "ping\tnow\n" +
        nul_line + "\xff\xfe\n" + overlong + "\n" +
        "ping\n"
        "quit please\n"
        "  quit \r\n"
        "ping\n";
    RunResult r = run_wirehost(tree, opt);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // "ping\tnow" counts as unknown, so a tab does not separate a command word. "  quit \r\n" is
    // taken as quit, which ends the loop.
    EXPECT_EQ(count_of(r.out, "ERR unknown_command\n"), 3) << r.out;  // frobnicate, tab word, "quit please"
    EXPECT_EQ(count_of(r.out, "ERR bad_line nul_byte\n"), 1) << r.out;
    EXPECT_EQ(count_of(r.out, "ERR bad_line invalid_utf8\n"), 1) << r.out;
    EXPECT_EQ(count_of(r.out, "ERR line_too_long\n"), 1) << r.out;
    // Only the ping after the overlong line runs, which shows that each bad line is answered and
    // reading goes on.
    EXPECT_EQ(count_of(r.out, "PONG\n"), 1) << r.out;  // the ping after quit is never run
    EXPECT_NE(r.out.find("BYE\n"), std::string::npos);
}

TEST_F(WirehostProcess, EndOfInputDoesNotStopTheBackend) {
    // Closing stdin at once tests that end of input alone leaves the backend running.
    RunningChild c = start_wirehost(tree, opt);  // stdin closed at once
    std::string seen;
    ASSERT_TRUE(wait_for_stdout(c, "BACKEND_READY", seen));
    kill(c.pid, SIGTERM);  // no handler: the default action ends it
    RunResult r = finish_child(c);
    // An exit code of 128 + SIGTERM (143) means the process died of the signal, not of closed
    // input.
    EXPECT_EQ(r.exit_code, 128 + SIGTERM) << "the backend ended on its own after end of input";
}

// A file size limit (a quota, prlimit) stops the events file from growing: the write fails
// with EFBIG instead of ending the backend by SIGXFSZ, the lines wait in memory with nothing
// of them left in the file, and once the file takes lines again they are written whole, in order.
TEST_F(WirehostProcess, FileSizeLimitHoldsEventLinesInsteadOfEndingTheBackend) {
    opt.env["BACKEND_EVENTS_FILE"] = events_path();
    // Append mode keeps the earlier lines, so the limit below is measured from their size.
    opt.env["BACKEND_EVENTS_APPEND"] = "1";
    std::string earlier;
    // Each line is 19 bytes, so the 100 lines take 1900 bytes and the limit is 1910.
    for (int i = 0; i < 100; ++i) earlier += "{\"type\":\"send_ok\"}\n";
    std::ofstream(events_path()) << earlier;
    // Room for part of the first new line only, so its write stops half-way.
    opt.file_size_limit = static_cast<long long>(earlier.size()) + 10;
    // stdin stays open so the backend keeps running while the limit is in force.
    opt.close_stdin = false;
    RunningChild c = start_wirehost(tree, opt);
    std::string seen;
    ASSERT_TRUE(wait_for_stdout(c, "EVENTS_WRITE_FAILED err=File too large", seen)) << seen;
    ASSERT_TRUE(wait_for_stdout(c, "BACKEND_READY", seen)) << seen;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child is still alive.
    ASSERT_EQ(waitpid(c.pid, &status, WNOHANG), 0) << "the backend ended at the limit";
    // The held lines are tried again on every pass, each try writing up to the limit and then
    // cutting the file back: a read may fall between the two, so the file must come back to
    // its earlier lines rather than hold them at every instant.
    EXPECT_TRUE(wait_until([&] { return read_file(events_path()) == earlier; }))
        << "a torn line was left in the file: " << read_file(events_path()).substr(earlier.size());

    // The child's file size limit is read, and its soft limit is raised to the hard limit from
    // outside through prlimit, so the held lines can be written again.
    struct rlimit unlimited {};
    ASSERT_EQ(prlimit(c.pid, RLIMIT_FSIZE, nullptr, &unlimited), 0);
    unlimited.rlim_cur = unlimited.rlim_max;
    ASSERT_EQ(prlimit(c.pid, RLIMIT_FSIZE, &unlimited, nullptr), 0);
    const std::string state = "state\n";
    // The state command makes the backend write events again, which is when the held lines are
    // retried.
    ASSERT_EQ(write(c.stdin_fd, state.data(), state.size()), ssize_t(state.size()));
    ASSERT_TRUE(wait_for_stdout(c, "EVENTS_WRITE_RESUMED written=", seen)) << seen;
    ASSERT_EQ(write(c.stdin_fd, "quit\n", 5), 5);
    RunResult r = finish_child(c);
    EXPECT_EQ(r.exit_code, 0) << r.err;

    const std::string events = read_file(events_path());
    ASSERT_EQ(events.compare(0, earlier.size(), earlier), 0) << events;
    const std::string added = events.substr(earlier.size());
    EXPECT_EQ(added.rfind("{\"type\":\"backend_run\",\"pid\":", 0), 0u) << added;
    // The held lines must come out in their original order, so backend_ready comes before
    // auth_state.
    EXPECT_LT(added.find("\"type\":\"backend_ready\""), added.find("\"type\":\"auth_state\"")) << added;
    EXPECT_EQ(count_of(added, "\"type\":\"backend_ready\""), 2) << added;  // start + state
    EXPECT_EQ(added.back(), '\n');
    // In whole lines, every "}\n" except the last is followed by "{". Example: three lines give
    // three "}\n" and two "\n{". A line glued to another breaks the equality.
    EXPECT_EQ(count_of(added, "\n{"), count_of(added, "}\n") - 1) << "a line glued to another: " << added;
}

// env overrides base_env key by key. no_library installs with an empty library path, and
// incomplete_library asks fake_library for a library that lacks the entry point. An empty
// stderr_part matches any stderr, since find("") returns 0.
struct FatalStartCase {
    const char* name;
    std::map<std::string, std::string> env;
    bool no_library;
    bool incomplete_library;
    int exit_code;
    const char* stdout_line;
    const char* stderr_part;
};

class WirehostFatalStart : public ::testing::TestWithParam<FatalStartCase> {};

TEST_P(WirehostFatalStart, ExitsWithItsCode) {
    const FatalStartCase& tc = GetParam();
    PackageTree tree;
    install_program(tree, tc.no_library ? "" : fake_library(!tc.incomplete_library));
    ChildOptions opt;
    opt.env = base_env(tree);
    for (const auto& [k, v] : tc.env) opt.env[k] = v;
    opt.stdin_text = "quit\n";
    // Each case sends quit, so a start that did not fail would exit 0 and miss the expected code.
    RunResult r = run_wirehost(tree, opt);
    EXPECT_EQ(r.exit_code, tc.exit_code) << r.out << r.err;
    EXPECT_NE(r.out.find(std::string(tc.stdout_line) + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(tc.stderr_part), std::string::npos) << r.err;
}

// Exit code 3 is for a library that fails to load, 2 for missing or invalid credentials, and 9 for
// the database lock, which an empty database folder also gives. The name generator turns each
// case's name field into its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, WirehostFatalStart,
    ::testing::Values(
        FatalStartCase{"NoLibrary", {}, true, false, 3, "FATAL failed to load ZUVov (dlopen)", "dlopen('"},
        FatalStartCase{"MissingEntryPoint",
                       {},
                       false,
                       true,
                       3,
                       "FATAL failed to load ZUVov (dlopen)",
                       "dlsym('td_execute') failed"},
        FatalStartCase{"ApiIdZero", {{"TG_API_ID", "0"}}, false, false, 2, "FATAL missing TG_API_ID/TG_API_HASH", ""},
        FatalStartCase{
            "ApiHashEmpty", {{"TG_API_HASH", ""}}, false, false, 2, "FATAL missing TG_API_ID/TG_API_HASH", ""},
        FatalStartCase{"ApiIdNotANumber",
                       {{"TG_API_ID", "12k"}},
                       false,
                       false,
                       2,
                       "FATAL missing TG_API_ID/TG_API_HASH",
                       "Invalid int value for TG_API_ID: '12k'"},
        FatalStartCase{"EmptyDatabaseFolder", {{"ZUVOV_DB_DIR", ""}}, false, false, 9, "FATAL tdlib db locked", ""}),
    [](const ::testing::TestParamInfo<FatalStartCase>& info) { return std::string(info.param.name); });

TEST_F(WirehostProcess, CredentialsComeFromTheSettingsFilesOnlyForKnownKeys) {
    const std::string folder = tree.root() + "/device/accounts/1000/shared/misc/larkfield";
    fs::create_directories(folder);
    const std::string planted_events = tree.root() + "/planted_events.jsonl";
    // The file sets TG_API_ID with spaces around the = sign and a CRLF ending, and it also tries
    // to set BACKEND_EVENTS_FILE and LD_PRELOAD.
    std::ofstream(folder + "/tg_api.env") << "# credentials\nTG_API_ID = 777\r\n TG_API_HASH=abcdef\n"
                                          << "BACKEND_EVENTS_FILE=" << planted_events << "\n"
                                          << "LD_PRELOAD=/nonexistent.so\n";
    // With TG_API_ID set to 0 the start fails with exit 2 (see ApiIdZero), so exit 0 here shows
    // the file's value was taken.
    opt.env["TG_API_ID"] = "0";
    opt.stdin_text = "ping\nquit\n";
    RunResult r = run_wirehost(tree, opt);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // PONG on stdout means no events file was in use, so the planted BACKEND_EVENTS_FILE was not
    // taken.
    EXPECT_NE(r.out.find("PONG"), std::string::npos) << "events file path was taken from a settings file";
    EXPECT_FALSE(fs::exists(planted_events));
}

TEST_F(WirehostProcess, SecondBackendOnTheSameDatabaseExitsNineAndLeavesEventsAlone) {
    opt.env["BACKEND_EVENTS_FILE"] = events_path();
    opt.close_stdin = false;
    RunningChild first = start_wirehost(tree, opt);
    std::string seen;
    ASSERT_TRUE(wait_for_stdout(first, "BACKEND_READY", seen));
    const std::string before = read_file(events_path());
    ASSERT_FALSE(before.empty());

    ChildOptions second = opt;
    // The second backend's stdin holds only "ping", so it would exit on end of input if the lock
    // did not stop it first.
    second.close_stdin = true;
    second.stdin_text = "ping\n";
    RunResult r = run_wirehost(tree, second);
    EXPECT_EQ(r.exit_code, 9) << r.err;
    EXPECT_NE(r.out.find("FATAL tdlib db locked\n"), std::string::npos) << r.out;
    // The first backend may still be writing; the second one must neither empty
    // the file nor add to it.
    const std::string after = read_file(events_path());
    // The file must still start with what it held before, and its single backend_run line shows
    // the second backend wrote none of its own.
    EXPECT_EQ(after.compare(0, before.size(), before), 0) << after;
    EXPECT_EQ(count_of(after, "\"type\":\"backend_run\""), 1) << after;

    // quit lets the first backend end normally, and the write's result is not needed.
    ssize_t ignored = write(first.stdin_fd, "quit\n", 5);
    (void)ignored;
    RunResult f = finish_child(first);
    EXPECT_EQ(f.exit_code, 0) << f.err;
}

class WirehostFatalSignal : public ::testing::TestWithParam<int> {};

TEST_P(WirehostFatalSignal, ExitsWith128PlusSignalAndReportsIt) {
    const int sig = GetParam();
    PackageTree tree;
    install_program(tree, fake_library());
    ChildOptions opt;
    opt.env = base_env(tree);
    const std::string events = tree.data_dir() + "/backend_events.jsonl";
    opt.env["BACKEND_EVENTS_FILE"] = events;
    opt.close_stdin = false;
    RunningChild c = start_wirehost(tree, opt);
    std::string seen;
    ASSERT_TRUE(wait_for_stdout(c, "BACKEND_READY", seen));
    kill(c.pid, sig);
    RunResult r = finish_child(c);
    EXPECT_EQ(r.exit_code, 128 + sig) << r.err;
    EXPECT_NE(r.err.find("FATAL signal=" + std::to_string(sig) + " ("), std::string::npos) << r.err;
    std::string text = read_file(events);
    // The search for the newline starts at size - 2, which skips the file's final newline and
    // finds the one before the last line. This assumes the file is non-empty and ends in a
    // newline.
    std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
    EXPECT_EQ(last.rfind("{\"type\":\"backend_fatal\",\"kind\":\"signal\",\"sig\":" + std::to_string(sig) + ",", 0), 0u)
        << text;
    // The fatal event carries the backend's base address in hexadecimal.
    EXPECT_NE(last.find("\"backend_base\":\"0x"), std::string::npos) << last;
}

// Each of these six signals must give exit code 128 + signal, a FATAL line on stderr and a
// backend_fatal event as the last line.
INSTANTIATE_TEST_SUITE_P(Signals, WirehostFatalSignal,
                         ::testing::Values(SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP));

}  // namespace
