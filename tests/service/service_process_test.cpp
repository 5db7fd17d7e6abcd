// corvid-service as a whole, in its own package tree, with the stand-in backend.
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/marker_file.h"
#include "common/service_command_seal.h"
#include "event_link/service_proof.h"
#include "support/service_harness.h"
#include "support/wait_until.h"

namespace {

using H = ServiceHarness;

pid_t backend_pid(const std::string &log) {
    size_t pos = log.rfind("start pid=");
    return pos == std::string::npos ? -1 : std::stoi(log.substr(pos + 10));
}

bool process_gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    return !stat.good();
}

// Gone, or a zombie left for a parent that may never reap it (an orphan's new one).
bool process_ended(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

// Whatever signal ends the service, its backend ends with it.
TEST(ServiceProcess, NoBackendOutlivesTheServiceWhateverSignalEndsIt) {
    for (int sig : {SIGTERM, SIGKILL, SIGHUP, SIGINT}) {
        H h;
        const pid_t service = h.start();
        h.sendCommands("state");
        ASSERT_TRUE(wait_until([&] { return h.backendLog().find("line state") != std::string::npos; })) << sig;
        const pid_t backend = backend_pid(h.backendLog());
        ASSERT_EQ(H::parentOf(backend), service);
        ASSERT_EQ(::kill(service, sig), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(service, &status, 0), service);
        EXPECT_TRUE(wait_until([&] { return process_ended(backend); }, 3000)) << "backend outlived signal " << sig;
    }
}

// A backend an earlier run left holding the database lock (its service gone) is ended before
// the service starts its own, which then takes the lock.
TEST(ServiceProcess, ABackendLeftByAnEarlierRunIsEnded) {
    H h;
    std::filesystem::create_directories(h.dataFile("zuvov-db"));
    const std::string program = h.appDir + "/wirehost";
    const std::string earlierLog = h.dataFile("earlier.log");
    const std::string lockEnv = "FAKE_BACKEND_LOCK=1";
    const std::string dbEnv = "ZUVOV_DB_DIR=" + h.dataFile("zuvov-db");
    const std::string logEnv = "FAKE_BACKEND_LOG=" + earlierLog;
    // Started by a child that ends at once: an orphan, as if its service had been killed.
    const pid_t starter = ::fork();
    if (starter == 0) {
        if (::fork() == 0) {
            ::setsid();
            // Not the test's own output: a holder left running must not keep the test's pipes open.
            const int devnull = ::open("/dev/null", O_RDWR);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
            char *envp[] = {const_cast<char *>(lockEnv.c_str()), const_cast<char *>(dbEnv.c_str()),
                            const_cast<char *>(logEnv.c_str()), nullptr};
            ::execve(program.c_str(), argv, envp);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(starter, &status, 0);
    ASSERT_TRUE(wait_until([&] { return H::read(earlierLog).find("locked\n") != std::string::npos; }));
    const pid_t earlier = backend_pid(H::read(earlierLog));
    // However the test ends, the orphan does not stay.
    struct EndOnExit {
        pid_t pid;
        ~EndOnExit() {
            if (!process_ended(pid)) ::kill(pid, SIGKILL);
        }
    } endEarlier{earlier};

    h.start({"FAKE_BACKEND_LOCK=1"});
    h.sendCommands("state");
    ASSERT_TRUE(wait_until([&] { return h.backendLog().find("line state") != std::string::npos; })) << h.serviceLog();
    EXPECT_NE(h.backendLog().find("locked\n"), std::string::npos);
    EXPECT_TRUE(process_ended(earlier));
    EXPECT_NE(h.serviceLog().find("ending the backend that holds the database lock: pid " + std::to_string(earlier)),
              std::string::npos)
        << h.serviceLog();
}

TEST(ServiceProcess, SealedDatagramStartsChildBackendInOrderAndNothingElseChangesAnything) {
    H h;
    pid_t service = h.start();
    const std::string run = h.provenRun();
    ASSERT_FALSE(run.empty()) << h.serviceLog();
    h.send(h.token() + "\nstate\n");  // the token in clear
    h.send(corvid::seal_service_command(std::string(32, 'f'), {run, h.session, 1}, "state"));
    h.send("ping");
    // The two unsealed ones within a second: the second is counted, and told a second later.
    ASSERT_TRUE(wait_until([&] {
        const std::string log = h.serviceLog();
        return H::count(log, "cmd datagram dropped: wrong MAC (") == 1 &&
               H::count(log, "cmd datagram dropped: not sealed (") == 1 &&
               H::count(log, "cmd datagram dropped: not sealed, 1 more in the last second") == 1;
    })) << h.serviceLog();
    EXPECT_EQ(h.serviceLog().find("state"), std::string::npos) << "content of a dropped datagram was logged";
    EXPECT_EQ(h.serviceLog().find(h.token()), std::string::npos) << "the token was logged";
    EXPECT_EQ(h.backendLog(), "");

    const std::string sealed = h.sealed(run, 5, "state\nchats\n");
    h.send(sealed);
    ASSERT_TRUE(wait_until([&] { return h.backendLog().find("line chats") != std::string::npos; }));
    // Played again, and overtaken by it: dropped.
    h.send(sealed);
    h.send(h.sealed(run, 4, "chats"));
    ASSERT_TRUE(wait_until([&] { return H::count(h.serviceLog(), "cmd datagram dropped: counter not new") >= 1; }))
        << h.serviceLog();
    h.counter = 5;
    ASSERT_TRUE(h.sendCommands("after"));
    ASSERT_TRUE(wait_until([&] { return h.backendLog().find("line after") != std::string::npos; }));
    EXPECT_EQ(H::count(h.backendLog(), "line state"), 1) << h.backendLog();
    EXPECT_EQ(H::count(h.backendLog(), "line chats"), 1) << h.backendLog();
    pid_t backend = backend_pid(h.backendLog());
    EXPECT_EQ(H::parentOf(backend), service);
    std::string log = h.backendLog();
    EXPECT_LT(log.find("line ping"), log.find("line state"));
    EXPECT_LT(log.find("line state"), log.find("line chats"));
    ASSERT_TRUE(
        wait_until([&] { return H::read(h.dataFile("backend_events.jsonl")).find("pong") != std::string::npos; }));

    struct stat st {};
    for (const char *name : {"wirehost_service.out", "wirehost_service.err", "backend_events.jsonl", "service.token"}) {
        ASSERT_EQ(::stat(h.dataFile(name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
}

TEST(ServiceProcess, BadDatagramsAreLoggedAndServiceKeepsServing) {
    H h;
    h.start();
    const std::string tok = h.token();
    h.send("");
    h.send("\xff\xfe garbage");
    h.send(tok + "\n\xc3\x28");
    h.send(h.sealed(h.provenRun(), 1, "\xc3\x28"));
    h.send(tok);
    h.send(std::string(60000, 'x'));
    h.send("\n\n\n");
    ASSERT_TRUE(wait_until([&] { return H::count(h.serviceLog(), "cmd datagram dropped") >= 5; }));
    EXPECT_NE(h.serviceLog().find("cmd datagram dropped: invalid UTF-8"), std::string::npos) << h.serviceLog();
    h.sendCommands("ping2\n");
    ASSERT_TRUE(wait_until([&] { return h.backendLog().find("line ping2") != std::string::npos; }));
    EXPECT_EQ(H::count(h.backendLog(), "line "), 2);  // "ping" from the service, then ping2
}

TEST(ServiceProcess, NoOtherSocketCanShareTheCommandPort) {
    H h;
    h.start();
    // A second receiver on the same port would get datagrams, token included.
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(h.port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int rc = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    const int bindErrno = errno;
    ::close(fd);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(bindErrno, EADDRINUSE);
}

TEST(ServiceProcess, BackendIgnoringTerminateIsKilled) {
    H h;
    h.start({"FAKE_BACKEND_IGNORE_TERM=1"});
    h.sendCommands("state");
    ASSERT_TRUE(wait_until([&] { return h.backendLog().find("line state") != std::string::npos; }));
    pid_t backend = backend_pid(h.backendLog());
    ASSERT_EQ(h.invoke("com.nimbo.corvid.service.START"), 0);
    // The stop waits 1200 ms for the backend before it kills it.
    ASSERT_TRUE(wait_until([&] { return process_gone(backend); }, 4000));
    EXPECT_NE(h.serviceLog().find("backend killed after 1200 ms"), std::string::npos);
}

TEST(ServiceProcess, LockedDatabaseExitIsRestartedWithGrowingWaits) {
    H h;
    h.start({"FAKE_BACKEND_EXIT=9"});
    h.sendCommands("state");
    ASSERT_TRUE(wait_until([&] { return h.serviceLog().find("attempt=3") != std::string::npos; }, 10000));
    const std::string log = h.serviceLog();
    size_t a = log.find("backend restart in 5000 ms (attempt=1");
    size_t b = log.find("backend restart in 10000 ms (attempt=2");
    size_t c = log.find("backend restart in 20000 ms (attempt=3");
    ASSERT_NE(a, std::string::npos) << log;
    ASSERT_NE(b, std::string::npos) << log;
    ASSERT_NE(c, std::string::npos) << log;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_NE(log.find("exitCode=9"), std::string::npos);
}

TEST(ServiceProcess, MissingBackendProgramIsLoggedAndRetried) {
    H h(H::Backend::Missing);
    pid_t service = h.start();
    h.sendCommands("state");
    ASSERT_TRUE(wait_until([&] { return H::count(h.serviceLog(), "posix_spawn failed") >= 2; }));
    EXPECT_FALSE(process_gone(service));
}

// One request line to a probe socket; the reply line, or "" when none came before the deadline.
std::string probe_reply(const std::string &path, const std::string &request, int deadlineMs) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
        ::write(fd, (request + "\n").data(), request.size() + 1) == ssize_t(request.size() + 1)) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
        char buffer[4096];
        while (reply.find('\n') == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) break;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            reply.append(buffer, size_t(n));
        }
    }
    ::close(fd);
    return reply.substr(0, reply.find('\n'));
}

// Bytes waiting in the receive queue of the UDP socket bound to 127.0.0.1:port (from
// /proc/net/udp); -1 when there is no such socket.
long udp_receive_queue(unsigned short port) {
    std::ifstream in("/proc/net/udp");
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state, queues;
        fields >> slot >> address >> remote >> state >> queues;
        if (address == local) return std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
    return -1;
}

// The lines the stand-in backend got, in order, from its log.
std::vector<std::string> backend_lines(const std::string &log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("line ", 0) == 0) lines.push_back(line.substr(5));
    return lines;
}

// A backend that stops reading fills its input pipe; the service keeps the lines that do not
// fit in a bounded queue and stays responsive; once the backend reads again it gets every kept
// line whole and in order.
TEST(ServiceProcess, BackendThatStopsReadingNeverStallsTheService) {
    H h;
    const std::string probe = h.tree.file("service_probe.sock");
    h.start({"CORVID_SERVICE_CONTROL=" + probe});
    h.sendCommands("state");
    ASSERT_TRUE(wait_until([&] { return h.backendLog().find("line state") != std::string::npos; }));
    const pid_t backend = backend_pid(h.backendLog());
    ASSERT_EQ(::kill(backend, SIGSTOP), 0);

    // Lines of 3001 bytes with the LF: the pipe (64 KiB) takes its share of them, the last one
    // in part, and the queue (200 lines) the rest; the oldest queued lines are dropped.
    constexpr int kLines = 300;
    auto fill = [](int i) {
        std::string line = "fill-" + std::to_string(i) + "-";
        return line + std::string(3000 - line.size(), 'x');
    };
    // Ten lines a datagram, each sent once the service has read the one before: the socket's
    // receive queue would not hold them all.
    for (int i = 0; i < kLines; i += 10) {
        std::string lines;
        for (int j = i; j < i + 10; ++j) lines += fill(j) + "\n";
        h.sendCommands(lines);
        ASSERT_TRUE(wait_until([&] { return udp_receive_queue(h.port) == 0; })) << "the service stopped reading";
    }
    h.sendCommands("after");
    ASSERT_TRUE(wait_until([&] { return h.serviceLog().find("command queue full") != std::string::npos; }))
        << h.serviceLog();
    // The service answers at once, although the backend has not read a line since.
    EXPECT_EQ(probe_reply(probe, R"({"cmd":"setOnline","online":true})", 1000), R"({"ok":true})");
    EXPECT_EQ(H::count(h.serviceLog(), "command queue full"), 1) << h.serviceLog();

    ASSERT_EQ(::kill(backend, SIGCONT), 0);
    ASSERT_TRUE(wait_until([&] { return h.backendLog().find("line after") != std::string::npos; })) << h.serviceLog();
    const std::vector<std::string> got = backend_lines(h.backendLog());
    ASSERT_GE(got.size(), 2u + 200u);
    EXPECT_EQ(got[0], "ping");
    EXPECT_EQ(got[1], "state");
    EXPECT_EQ(got.back(), "after");
    // Whole lines, in the order sent, the newest 200 among them: a gap only where lines were dropped.
    int previous = -1, gaps = 0;
    for (size_t i = 2; i + 1 < got.size(); ++i) {
        const int n = std::atoi(got[i].c_str() + 5);
        EXPECT_EQ(got[i], fill(n)) << "line " << i << " is not whole";
        EXPECT_GT(n, previous);
        if (n != previous + 1) ++gaps;
        previous = n;
    }
    EXPECT_EQ(previous, kLines - 1);
    EXPECT_EQ(gaps, 1);
    EXPECT_NE(h.serviceLog().find("oldest lines were dropped while the backend did not read"), std::string::npos);
}

// A backend that ends while the user is logged in is started again, and its successor logs in
// first: the lines that need a login, sent while none runs and while the new one logs in,
// reach it in the order sent after its Ready and are not refused; a line
// that needs no login goes at once.
TEST(ServiceProcess, LinesThatNeedALoginWaitForABackendStartedAgainToBeReady) {
    H h;
    h.start({"FAKE_BACKEND_READY_MS=700"});
    h.sendCommands("state");
    ASSERT_TRUE(wait_until([&] { return h.serviceLog().find("backend logged in") != std::string::npos; }))
        << h.serviceLog();
    ASSERT_EQ(::kill(backend_pid(h.backendLog()), SIGKILL), 0);
    ASSERT_TRUE(wait_until([&] { return h.serviceLog().find("backend ended while logged in") != std::string::npos; }))
        << h.serviceLog();
    h.sendCommands("chats 60");
    ASSERT_TRUE(wait_until([&] { return H::count(h.backendLog(), "start pid=") == 2; }, 5000)) << h.serviceLog();
    h.sendCommands("open 42\nproxy_get\n");
    ASSERT_TRUE(wait_until([&] { return h.backendLog().find("line open 42") != std::string::npos; }, 5000))
        << h.serviceLog() << h.backendLog();

    const std::string log = h.backendLog();
    const std::string second = log.substr(log.rfind("start pid="));
    EXPECT_EQ(second.find("refused"), std::string::npos) << second;
    const std::vector<std::string> got = backend_lines(second);
    const auto at = [&got](const std::string &line) { return std::find(got.begin(), got.end(), line) - got.begin(); };
    ASSERT_LT(at("chats 60"), long(got.size())) << second;
    EXPECT_LT(at("chats 60"), at("open 42"));
    EXPECT_LT(second.find("line proxy_get"), second.find("ready\n")) << second;
    EXPECT_LT(second.find("ready\n"), second.find("line chats 60")) << second;
    EXPECT_NE(h.serviceLog().find("backend started again is Ready; sending 2 held line(s)"), std::string::npos)
        << h.serviceLog();
}

// A flood of datagrams the service drops costs at most one log line a second for each reason;
// the lines count what they stand for.
TEST(ServiceProcess, FloodOfDroppedDatagramsIsCountedNotLoggedEach) {
    H h;
    h.start();
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < 3000; ++i) h.send("ping");
    const std::regex counted("not sealed, ([0-9]+) more in the last second\n");
    auto countedSoFar = [&] {
        const std::string log = h.serviceLog();
        long long sum = 0;
        for (auto it = std::sregex_iterator(log.begin(), log.end(), counted); it != std::sregex_iterator(); ++it)
            sum += std::stoll((*it)[1].str());
        return sum;
    };
    // The kernel may drop some of the flood before the service reads it.
    ASSERT_TRUE(wait_until([&] { return countedSoFar() >= 100; })) << h.serviceLog();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
    const std::string log = h.serviceLog();
    EXPECT_EQ(H::count(log, "cmd datagram dropped: not sealed (4 bytes)"), 1) << log;
    EXPECT_LE(H::count(log, "cmd datagram dropped"), 2 + seconds.count()) << log;
    EXPECT_LE(countedSoFar(), 2999);
}

const char *kTwoMessages =
    "{\"type\":\"hub_notify_message\",\"chat_id\":11,\"message_id\":5,\"date\":1700000000,\"chat_title\":\"Team\","
    "\"sender_name\":\"Alice\",\"text\":\"hello\\nthere\"}\n"
    "{\"type\":\"hub_notify_message\",\"chat_id\":11,\"message_id\":6,\"date\":1700000003,\"chat_title\":\"Team\","
    "\"sender_name\":\"Team\",\"text\":\"<b>bold</b>\"}\n";

TEST(ServiceProcess, TwoMessagesGiveOneSummaryWhenInterfaceIsNotInFront) {
    H h;
    corvid::write_marker_file(h.dataFile("ui_running.txt"), corvid::wall_clock_ms() - 60000);
    h.start();
    h.appendEvents("{\"type\":\"hub_notify_message\",\"chat_id\":11,\"text\":\"broken");
    h.appendEvents("\nnot json\n[1,2]\n");
    h.appendEvents(kTwoMessages);
    ASSERT_TRUE(wait_until([&] { return h.trace().find("notification_post") != std::string::npos; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past a second coalescing window
    EXPECT_EQ(H::count(h.trace(), "\"kind\":\"notification_post\""), 1);
    const nlohmann::json hub = nlohmann::json::parse(h.hub(), nullptr, false);
    ASSERT_TRUE(hub.is_object()) << h.hub();
    ASSERT_EQ(hub.size(), 1u) << hub.dump();
    const nlohmann::json &entry = hub["nimbo_hub_summary"];
    EXPECT_EQ(entry["title"], "Skylark");
    EXPECT_EQ(entry["body"], "2 new messages from 1 chat\nTeam: <b>bold</b>\nTeam: Alice: hello there");
    EXPECT_EQ(entry["timestamp"], 1700000003);
    EXPECT_EQ(entry["type"], 0);
    EXPECT_EQ(entry["invoke"]["target"], "com.nimbo.corvid");
    EXPECT_EQ(entry["invoke"]["action"], "bb.action.START");
    EXPECT_EQ(entry["invoke"]["uri"], "corvid://hub?screen=chats");
    const std::string open = H::read(h.dataFile("hub_open.env"));
    EXPECT_EQ(open.rfind("HUB_OPEN=chats\nHUB_TS_MS=", 0), 0u) << open;
    EXPECT_NE(open.find("\nHUB_REASON=summary\n"), std::string::npos);
    EXPECT_EQ(H::count(open, "\n"), 3);
    struct stat st {};
    ASSERT_EQ(::stat(h.dataFile("hub_open.env").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// What each invocation does to a running backend and a posted summary.
struct InvocationCase {
    const char *action;
    bool endsBackend;
    bool removesSummary;
};

void PrintTo(const InvocationCase &c, std::ostream *os) { *os << c.action; }

class ServiceInvocation : public ::testing::TestWithParam<InvocationCase> {};

TEST_P(ServiceInvocation, ThroughTheBusFromThePackage) {
    const InvocationCase c = GetParam();
    H h;
    corvid::write_marker_file(h.dataFile("ui_running.txt"), corvid::wall_clock_ms() - 60000);
    h.start();
    h.sendCommands("state");
    ASSERT_TRUE(wait_until([&] { return h.backendLog().find("line state") != std::string::npos; }));
    const pid_t backend = backend_pid(h.backendLog());
    h.appendEvents(kTwoMessages);
    ASSERT_TRUE(wait_until([&] { return h.hub().find("nimbo_hub_summary") != std::string::npos; })) << h.serviceLog();

    ASSERT_EQ(h.invoke(c.action), 0) << h.serviceLog();
    ASSERT_TRUE(wait_until(
        [&] { return h.serviceLog().find(std::string("invoked action=") + c.action) != std::string::npos; }));
    // Stopping the backend takes at most the 1200 ms grace time and a kill.
    if (c.endsBackend) {
        EXPECT_TRUE(wait_until([&] { return process_gone(backend); }, 2500)) << h.serviceLog();
        EXPECT_NE(h.serviceLog().find("backend stopping"), std::string::npos);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // three ticks
        EXPECT_FALSE(process_gone(backend));
    }
    EXPECT_EQ(h.hub().find("nimbo_hub_summary") == std::string::npos, c.removesSummary) << h.hub();
    // Each post replaces the entry (a delete of nothing first); only the action deletes a posted one.
    EXPECT_EQ(H::count(h.trace(), "\"existed\":true"), c.removesSummary ? 1 : 0) << h.trace();

    // The service keeps taking command lines: a new one reaches a (possibly new) backend.
    h.sendCommands("chats");
    EXPECT_TRUE(wait_until([&] { return h.backendLog().find("line chats") != std::string::npos; }));
}

INSTANTIATE_TEST_SUITE_P(Actions, ServiceInvocation,
                         ::testing::Values(InvocationCase{"com.nimbo.corvid.service.STOP", true, true},
                                           InvocationCase{"com.nimbo.corvid.service.START", true, true},
                                           InvocationCase{"bb.action.system.STARTED", false, false},
                                           InvocationCase{"bb.action.OPEN", false, false}),
                         [](const ::testing::TestParamInfo<InvocationCase> &info) {
                             std::string name = info.param.action;
                             name = name.substr(name.rfind('.') + 1);
                             return name;
                         });

TEST(ServiceProcess, BusStartsServiceThatIsNotRunning) {
    H h;
    ASSERT_EQ(h.runningService(), -1);
    ASSERT_EQ(h.invoke("com.nimbo.corvid.service.START"), 0) << h.serviceLog();
    const pid_t service = h.runningService();
    ASSERT_GT(service, 0);
    EXPECT_NE(h.trace().find("\"kind\":\"invoke_start\""), std::string::npos) << h.trace();
    ASSERT_TRUE(wait_until([&] {
        return h.serviceLog().find("invoked action=com.nimbo.corvid.service.START") != std::string::npos;
    })) << h.serviceLog();
    // The started service is the package's own: same data folder, command socket and token.
    ASSERT_TRUE(wait_until([&] { return h.serviceLog().find("cmd socket listening") != std::string::npos; }));
    h.sendCommands("state");
    ASSERT_TRUE(wait_until([&] { return h.backendLog().find("line state") != std::string::npos; }));
    EXPECT_EQ(H::parentOf(backend_pid(h.backendLog())), service);

    // A second invocation reaches the running service instead of starting another one.
    ASSERT_EQ(h.invoke("com.nimbo.corvid.service.STOP"), 0);
    ASSERT_TRUE(wait_until(
        [&] { return h.serviceLog().find("invoked action=com.nimbo.corvid.service.STOP") != std::string::npos; }));
    EXPECT_EQ(h.processesOf("corvid-service").size(), 1u);
    EXPECT_EQ(H::count(h.trace(), "\"kind\":\"invoke_start\""), 1);
}

TEST(ServiceProcess, InvocationWithoutServiceProgramFails) {
    H h;
    std::filesystem::remove(h.appDir + "/corvid-service");
    EXPECT_EQ(h.invoke("com.nimbo.corvid.service.START", {"CORVID_INVOKE_START_TIMEOUT_MS=500"}), 1);
    EXPECT_NE(h.serviceLog().find("no program for target com.nimbo.corvid.service"), std::string::npos)
        << h.serviceLog();
}

TEST(ServiceProcess, NoSummaryWhileInterfaceIsInFront) {
    H h;
    corvid::write_marker_file(h.dataFile("ui_running.txt"), corvid::wall_clock_ms());
    h.start();
    h.appendEvents(kTwoMessages);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // three coalescing windows
    EXPECT_EQ(H::count(h.trace(), "notification_post"), 0);
    EXPECT_FALSE(std::ifstream(h.dataFile("hub_open.env")).good());
}

TEST(ServiceProcess, ReplacedEventsFileIsReadFromTheTop) {
    H h;
    h.start();
    h.appendEvents("{\"type\":\"noise\",\"pad\":\"" + std::string(4000, 'p') + "\"}\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let a tick pass the noise
    const std::string fresh = h.tree.file("new_events.jsonl");
    { std::ofstream(fresh) << kTwoMessages; }
    ASSERT_EQ(std::rename(fresh.c_str(), h.dataFile("backend_events.jsonl").c_str()), 0);
    ASSERT_TRUE(wait_until([&] { return h.trace().find("notification_post") != std::string::npos; }));
    EXPECT_NE(h.serviceLog().find("events file shrank or was replaced"), std::string::npos);
}

TEST(ServiceProcess, NotificationDefaultsAppliedOnceOverTwoStarts) {
    H h;
    h.start();
    h.kill();
    h.start();
    h.kill();
    EXPECT_EQ(H::count(h.trace(), "\"kind\":\"notification_settings_apply\""), 1);
    EXPECT_EQ(H::read(h.dataFile("service_notif_defaults_applied.txt")), "v2\n");
    EXPECT_EQ(H::count(h.serviceLog(), "notif_settings alerts=1 sound=1 vibrate=1 led=1 preview=1"), 1);
}

TEST(ServiceProcess, SharedSettingsSetOnlyAllowedKeys) {
    H h;
    std::filesystem::create_directories(h.deviceFile("accounts/1000/shared/misc/larkfield"));
    std::ofstream(h.deviceFile("accounts/1000/shared/misc/larkfield/td_debug.env"))
        << "TG_API_ID = 1234\nLD_PRELOAD=/tmp/evil.so\nBACKEND_EVENTS_FILE=/tmp/elsewhere\nZUVOV_DB_DIR=/tmp/db\n";
    h.start();
    h.sendCommands("state");
    ASSERT_TRUE(wait_until([&] { return h.backendLog().find("line state") != std::string::npos; }));
    const std::string env = H::read(h.dataFile("fake_backend.log.env"));
    EXPECT_NE(env.find("\nTG_API_ID=1234\n"), std::string::npos);
    EXPECT_EQ(env.find("LD_PRELOAD"), std::string::npos);
    EXPECT_NE(env.find("\nBACKEND_EVENTS_FILE=" + h.dataFile("backend_events.jsonl") + "\n"), std::string::npos);
    EXPECT_NE(env.find("\nZUVOV_DB_DIR=" + h.dataFile("zuvov-db") + "\n"), std::string::npos);
    EXPECT_NE(env.find("\nLD_LIBRARY_PATH=" + h.appDir + "\n"), std::string::npos);
    EXPECT_NE(h.serviceLog().find("key LD_PRELOAD not allowed"), std::string::npos);
}

// A UDP socket on the loopback; port 0 picks a free one.
struct LoopbackSocket {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    explicit LoopbackSocket(unsigned short port = 0) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    }
    ~LoopbackSocket() { ::close(fd); }
    unsigned short port() const {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
        return ntohs(addr.sin_port);
    }
    // Sends to 127.0.0.1:port and returns what comes back within waitMs ("" for nothing).
    std::string ask(unsigned short port, const std::string &datagram, int waitMs) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) != 1) return "";
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, size_t(n)) : "";
    }
    bool bound = false;
};

TEST(ServiceProcess, AChallengeGetsTheProofOfThisInstallAndNothingElseDoes) {
    H h;
    h.start();
    LoopbackSocket client;
    const QByteArray nonce = corvid::make_service_nonce();
    const std::string proof = client.ask(h.port, corvid::service_challenge_datagram(nonce).toStdString(), 3000);
    const auto run =
        corvid::read_service_proof(QByteArray::fromStdString(proof), QByteArray::fromStdString(h.token()), nonce);
    ASSERT_TRUE(run.has_value()) << proof;
    EXPECT_EQ(proof.find(h.token()), std::string::npos) << "the token itself went out";
    EXPECT_FALSE(
        corvid::read_service_proof(QByteArray::fromStdString(proof), "0123456789abcdef0123456789abcdef", nonce));
    // The run stays while the service runs; a new run of it has a new one, and refuses what
    // was sealed for the old.
    EXPECT_EQ(h.provenRun(), run->toStdString());
    const std::string sealedForOld = h.sealed(run->toStdString(), 1, "chats");
    h.kill();
    h.start();
    const std::string next = h.provenRun();
    ASSERT_FALSE(next.empty());
    EXPECT_NE(next, run->toStdString());
    h.send(sealedForOld);
    ASSERT_TRUE(wait_until([&] { return h.serviceLog().find("sealed for another run") != std::string::npos; }))
        << h.serviceLog();
    // Not challenges: no answer, and the service goes on serving.
    for (const std::string &bad :
         std::vector<std::string>{"corvid-challenge\nshort", "corvid-challenge\n" + std::string(32, 'G'),
                                  "corvid-challenge\n" + nonce.toStdString() + "\nstate", "corvid-challenge"})
        EXPECT_EQ(client.ask(h.port, bad, 300), "") << bad;
    h.sendCommands("state");
    EXPECT_TRUE(wait_until([&] { return h.backendLog().find("line state") != std::string::npos; })) << h.serviceLog();
}

TEST(ServiceProcess, WithoutItsPortTheServiceSaysSoAndEnds) {
    H h;
    LoopbackSocket squatter;
    ASSERT_TRUE(squatter.bound);
    const unsigned short held = squatter.port();
    EXPECT_EQ(h.runToEnd({"CORVID_SERVICE_PORT=" + std::to_string(held)}), 1) << h.serviceLog();
    EXPECT_NE(h.serviceLog().find("service: cannot run without the command port 127.0.0.1:" + std::to_string(held) +
                                  " (Address already in use): another program holds it; ending\n"),
              std::string::npos)
        << h.serviceLog();
    EXPECT_TRUE(h.processesOf("corvid-service").empty());
}

TEST(ServiceProcess, ASecondServiceOnTheDataFolderSaysSoAndEnds) {
    H h;
    const pid_t first = h.start();
    // Its own port, so only the data folder is shared.
    const std::string otherPort = std::to_string(LoopbackSocket().port());
    EXPECT_EQ(h.runToEnd({"CORVID_SERVICE_PORT=" + otherPort}), 1) << h.serviceLog();
    EXPECT_NE(h.serviceLog().find("service: another corvid-service already runs on the data folder " + h.dataDir +
                                  "; this one ends\n"),
              std::string::npos)
        << h.serviceLog();
    EXPECT_EQ(H::count(h.serviceLog(), "cmd socket listening"), 1) << h.serviceLog();
    EXPECT_EQ(h.processesOf("corvid-service"), std::vector<pid_t>{first});
    // The first still serves; once it has ended, however, a new one starts.
    h.sendCommands("state");
    EXPECT_TRUE(wait_until([&] { return h.backendLog().find("line state") != std::string::npos; }));
    h.kill();
    EXPECT_GT(h.start(), 0);
    EXPECT_EQ(H::count(h.serviceLog(), "cmd socket listening"), 2) << h.serviceLog();
}

std::string ringing(int callId) {
    return "{\"type\":\"call_update\",\"call_id\":" + std::to_string(callId) +
           ",\"user_id\":1005,\"chat_id\":1005,\"outgoing\":false,\"state\":\"callStatePending\"}\n";
}

TEST(ServiceProcess, AfterStopNoCallIsAlertedUntilStart) {
    H h;
    corvid::write_marker_file(h.dataFile("ui_running.txt"), corvid::wall_clock_ms() - 60000);
    h.start();
    ASSERT_EQ(h.invoke("com.nimbo.corvid.service.STOP"), 0);
    ASSERT_TRUE(wait_until(
        [&] { return h.serviceLog().find("invoked action=com.nimbo.corvid.service.STOP") != std::string::npos; }));
    h.appendEvents(ringing(21));
    ASSERT_TRUE(wait_until([&] {
        return h.serviceLog().find("incoming call call_id=21 not alerted: service stopped") != std::string::npos;
    })) << h.serviceLog();
    // A command line after STOP brings the backend back, not the alerts.
    h.sendCommands("state");
    ASSERT_TRUE(wait_until([&] { return h.backendLog().find("line state") != std::string::npos; }));
    h.appendEvents(ringing(22));
    ASSERT_TRUE(wait_until([&] {
        return h.serviceLog().find("incoming call call_id=22 not alerted: service stopped") != std::string::npos;
    })) << h.serviceLog();
    EXPECT_EQ(h.hub().find("nimbo_hub_call"), std::string::npos) << h.hub();
    EXPECT_EQ(h.serviceLog().find("dialog show"), std::string::npos) << h.serviceLog();

    ASSERT_EQ(h.invoke("com.nimbo.corvid.service.START"), 0);
    ASSERT_TRUE(wait_until(
        [&] { return h.serviceLog().find("invoked action=com.nimbo.corvid.service.START") != std::string::npos; }));
    h.appendEvents(ringing(23));
    EXPECT_TRUE(wait_until([&] { return h.hub().find("nimbo_hub_call") != std::string::npos; })) << h.serviceLog();
    // The Hub entry is posted before the dialog's log line is written.
    EXPECT_TRUE(wait_until([&] {
        return h.serviceLog().find("incoming_call dialog show call_id=23") != std::string::npos;
    })) << h.serviceLog();
}

}  // namespace
