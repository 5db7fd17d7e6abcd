/*
 * Implements ServiceHarness. The constructor lays out a package tree and picks a loopback UDP
 * port. start spawns the copied service with an environment pointing it at that port and at the
 * tree's trace and log files, then waits until it accepts on its invocation socket. The other
 * helpers reach the running service through the UDP command port, the invocation socket or the
 * events file, and read back its files. kill, which the destructor also runs, ends and reaps the
 * child.
 */
#include "service_harness.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/settings_file.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {
unsigned short free_udp_port() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}
} // namespace

ServiceHarness::ServiceHarness(bool withBackend) {
    appDir = tree.path() + "/app/native";
    dataDir = tree.path() + "/data";
    fs::create_directories(appDir);
    fs::create_directories(dataDir);
    // Copied, not linked: the service finds its data folder from its own resolved path.
    fs::copy_file(CORVID_SERVICE_PATH, appDir + "/corvid-service");
    if (withBackend) fs::copy_file(FAKE_WIREHOST_PATH, appDir + "/wirehost");
    port = free_udp_port();
}

ServiceHarness::~ServiceHarness() { kill(); }

pid_t ServiceHarness::start(const std::vector<std::string> &extraEnv) {
    std::vector<std::string> env(extraEnv); // first: a later duplicate is never read
    for (char **e = environ; *e; ++e) {
        std::string entry(*e);
        // Inherited values of these two variables are dropped, so they reach the service only when
        // extraEnv sets them.
        if (entry.rfind("CORVID_DATA_DIR=", 0) == 0 || entry.rfind("CORVID_DEVICE_ROOT=", 0) == 0) continue;
        env.push_back(entry);
    }
    env.push_back("CORVID_SERVICE_PORT=" + std::to_string(port));
    env.push_back("CORVID_SERVICE_TIME_SCALE=0.1");
    env.push_back("CORVID_PLATFORM_TRACE=" + tree.file("trace.jsonl"));
    env.push_back("FAKE_BACKEND_LOG=" + dataFile("fake_backend.log"));
    std::vector<char *> envp;
    for (auto &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = appDir + "/corvid-service";
    std::vector<char *> argv{program.data(), nullptr};
    // service.err is opened for appending and keeps the log of earlier starts in this tree.
    // Waiting for one more listening line than before stops a second start from returning on the
    // first run's line.
    const int startsBefore = count(serviceLog(), "cmd socket listening");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The service's stderr goes to service.err, which serviceLog reads, and its stdin is
    // /dev/null.
    posix_spawn_file_actions_addopen(&actions, 2, tree.file("service.err").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    servicePid = pid;
    // The invocation socket is opened last: once it accepts, the service is up.
    waitFor([&] { return count(serviceLog(), "cmd socket listening") > startsBefore; });
    // After that, it retries connecting to the invocation socket until one connection succeeds,
    // using a fresh socket for each try.
    waitFor([this] {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", dataFile("invoke.com.nimbo.corvid.service.sock").c_str());
        bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
        ::close(fd);
        return ok;
    });
    return pid;
}

void ServiceHarness::kill() {
    // SIGKILL cannot be caught, and waitpid then reaps the child. Setting servicePid to -1 makes a
    // second call, such as the destructor's, do nothing.
    if (servicePid <= 0) return;
    ::kill(servicePid, SIGKILL);
    int status = 0;
    ::waitpid(servicePid, &status, 0);
    servicePid = -1;
}

void ServiceHarness::send(const std::string &datagram) const {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::close(fd);
}

// Blanks are trimmed from the file's content, and a missing file gives an empty token.
std::string ServiceHarness::token() const { return std::string(corvid::trim_blanks(read(dataFile("service.token")))); }

void ServiceHarness::sendCommands(const std::string &lines) const { send(token() + "\n" + lines); }

void ServiceHarness::invoke(const std::string &action) const {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::string path = dataFile("invoke.com.nimbo.corvid.service.sock");
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    // Nothing is written when the connect fails. The reply read only waits for the service to take
    // the line.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
        std::string line = "{\"target\":\"com.nimbo.corvid.service\",\"action\":\"" + action + "\"}\n";
        ssize_t ignored = ::write(fd, line.data(), line.size());
        (void)ignored;
        char buf[16];
        ignored = ::read(fd, buf, sizeof buf); // "ok" once the service took it
    }
    ::close(fd);
}

void ServiceHarness::appendEvents(const std::string &lines) const {
    // Appends with O_APPEND and creates the events file with mode 0600 when it is missing.
    int fd = ::open(dataFile("backend_events.jsonl").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ssize_t ignored = ::write(fd, lines.data(), lines.size());
    (void)ignored;
    ::close(fd);
}

std::string ServiceHarness::read(const std::string &path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    // A file that cannot be opened reads as an empty string.
    if (fd < 0) return {};
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    ::close(fd);
    return out;
}

bool ServiceHarness::waitFor(const std::function<bool()> &condition, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Checks every 20 ms until the deadline, then once more, so a condition that turns true at the
    // very end still counts.
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

int ServiceHarness::count(const std::string &text, const std::string &what) {
    int n = 0;
    // Counts non-overlapping matches. Each search resumes just past the previous match, so "aa" in
    // "aaa" counts once.
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size())) ++n;
    return n;
}
