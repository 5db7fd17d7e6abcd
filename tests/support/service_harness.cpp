/*
 * Builds a throwaway package tree with copies of the service, corvid-invoke and an optional
 * backend, and drives the service from a test. Each child gets the caller's extra settings, then
 * the inherited environment minus the package's own variables, then the harness's port and log
 * paths. start forks a service tied to the test process and waits until it listens; runToEnd and
 * invoke spawn short-lived children and report their exit status. Commands go out as datagrams
 * sealed with the service's token once a challenge brings back a proof. Processes are found by
 * their executable's path in the tree, which lets kill reach ones the harness did not start.
 */
#include "support/service_harness.h"

#include <arpa/inet.h>
#include <chrono>
#include <optional>
#include <poll.h>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/backend_lifetime.h"
#include "common/service_command_seal.h"
#include "event_link/service_proof.h"
#include "common/settings_file.h"
#include "support/wait_until.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {
// Binding to port zero on loopback lets the kernel pick a free port; it is read back and the
// socket closed, leaving the number for the service.
unsigned short free_udp_port() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// The build's package program folder: from the test environment, or as built in for a
// benchmark run by hand.
std::string program_dir() {
    // An unset or empty CORVID_PROGRAM_DIR falls back to the folder built into the test binary.
    const char *dir = std::getenv("CORVID_PROGRAM_DIR");
    if (dir && *dir) return dir;
    return CORVID_PACKAGE_PROGRAM_DIR;
}

// Copied, not linked: the programs find the data folder and each other from their own
// resolved path. A library link (libz.so.2) stays a link.
void install(const std::string &from, const std::string &to) {
    // A symlink source stays a symlink, and installing over an existing name replaces it instead
    // of throwing.
    fs::copy(from, to, fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing);
}

// True only when a stream connect succeeds, that is when something listens there; snprintf cuts a
// path too long for sun_path.
bool socket_accepts(const std::string &path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}
}  // namespace

// Each harness gets a fresh nonce as its session. Backend::Missing installs no wirehost at all,
// and the port is chosen only after the installs.
ServiceHarness::ServiceHarness(Backend backend) : session(corvid::make_service_nonce().toStdString()) {
    appDir = tree.path() + "/app/native";
    dataDir = tree.path() + "/data";
    fs::create_directories(appDir);
    fs::create_directories(dataDir);
    const std::string programs = program_dir();
    install(programs + "/corvid-service", appDir + "/corvid-service");
    install(programs + "/corvid-invoke", appDir + "/corvid-invoke");
    if (backend == Backend::StandIn) install(SERVICE_FAKE_WIREHOST_PATH, appDir + "/wirehost");
    if (backend == Backend::Real)
        for (const char *name : {"wirehost", "libtdjson.so.1.8.61", "libz.so.2"})
            install(programs + "/" + name, appDir + "/" + name);
    port = free_udp_port();
}

ServiceHarness::~ServiceHarness() { kill(); }

// Inherited variables starting with a listed prefix are dropped, so the shell running the tests
// cannot point a child elsewhere. For example extraEnv {"CORVID_SERVICE_TIME_SCALE=1"} comes
// before the harness's 0.1 and wins.
std::vector<std::string> ServiceHarness::environment(const std::vector<std::string> &extraEnv) const {
    std::vector<std::string> env(extraEnv);  // first: a later duplicate is never read
    for (char **e = environ; *e; ++e) {
        std::string entry(*e);
        bool ours = false;
        for (const char *name :
             {"CORVID_DATA_DIR=", "CORVID_DEVICE_ROOT=", "CORVID_PLATFORM_TRACE=", "CORVID_INVOKE_TARGET=", "ZUVOV_"})
            ours = ours || entry.rfind(name, 0) == 0;
        if (!ours) env.push_back(entry);
    }
    env.push_back("CORVID_SERVICE_PORT=" + std::to_string(port));
    env.push_back("CORVID_SERVICE_TIME_SCALE=0.1");
    env.push_back("CORVID_PLATFORM_TRACE=" + tree.file("trace.jsonl"));
    env.push_back("FAKE_BACKEND_LOG=" + dataFile("fake_backend.log"));
    return env;
}

// Comparing against the count taken before start keeps a listening line from an earlier run in the
// appended log from passing as ready.
bool ServiceHarness::serviceReady(int startsBefore) const {
    return count(serviceLog(), "cmd socket listening") > startsBefore &&
           socket_accepts(dataFile("invoke-com.nimbo.corvid.service.sock"));
}

pid_t ServiceHarness::start(const std::vector<std::string> &extraEnv) {
    std::vector<std::string> env = environment(extraEnv);
    std::vector<char *> envp;
    for (auto &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = appDir + "/corvid-service";
    std::vector<char *> argv{program.data(), nullptr};
    // Taken before fork, so start waits for one listening line more than service.err already
    // holds.
    const int startsBefore = count(serviceLog(), "cmd socket listening");
    // The service (and so its backend) ends with the test process, however the test ends.
    const std::string errPath = tree.file("service.err");
    // Read before fork so the child hands end_with_parent the test process's pid rather than its
    // own.
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        // Every setup failure ends the child with 127, like a failed execve; _exit skips the test
        // process's exit handlers.
        if (!corvid::end_with_parent(parent)) ::_exit(127);
        // O_APPEND keeps every run's log in one file; the O_CLOEXEC originals close at execve
        // while the dup2 copies on 0 and 2 stay open.
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (err < 0 || in < 0 || ::dup2(err, 2) != 2 || ::dup2(in, 0) != 0) ::_exit(127);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    servicePid = pid;
    wait_until([&] { return serviceReady(startsBefore); });
    return pid;
}

// Unlike start, this child is not tied to the test process and inherits stdout; stderr appends to
// the same service.err.
int ServiceHarness::runToEnd(const std::vector<std::string> &extraEnv, int timeoutMs) {
    std::vector<std::string> env = environment(extraEnv);
    std::vector<char *> envp;
    for (auto &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = appDir + "/corvid-service";
    std::vector<char *> argv{program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, tree.file("service.err").c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    // With WNOHANG, waitpid returns the pid only once the child has ended, so this polls until
    // exit or timeoutMs.
    const bool ended = wait_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    // A child ended by SIGKILL (9) gives 137; a timed-out run is killed and reaped before -1 is
    // returned.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Stdout goes to /dev/null and stderr to service.err; the wait for corvid-invoke to end has no
// bound.
int ServiceHarness::invoke(const std::string &action, const std::vector<std::string> &extraEnv) const {
    std::vector<std::string> env = environment(extraEnv);
    std::vector<char *> envp;
    for (auto &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = appDir + "/corvid-invoke";
    std::string targetArg = "--target=com.nimbo.corvid.service";
    std::string actionArg = "--action=" + action;
    std::vector<char *> argv{program.data(), targetArg.data(), actionArg.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, tree.file("service.err").c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Walks the numeric entries of /proc and keeps each process whose exe link equals this tree's
// resolved copy, so copies in other trees never match; unreadable links are skipped.
std::vector<pid_t> ServiceHarness::processesOf(const std::string &program) const {
    std::vector<pid_t> found;
    const std::string wanted = fs::weakly_canonical(appDir + "/" + program).string();
    DIR *proc = ::opendir("/proc");
    if (!proc) return found;
    while (dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end) continue;
        char exe[4096];
        const std::string link = std::string("/proc/") + entry->d_name + "/exe";
        ssize_t n = ::readlink(link.c_str(), exe, sizeof exe - 1);
        if (n <= 0) continue;
        exe[n] = 0;
        if (wanted == exe) found.push_back(pid_t(pid));
    }
    ::closedir(proc);
    return found;
}

pid_t ServiceHarness::runningService() const {
    std::vector<pid_t> pids = processesOf("corvid-service");
    return pids.empty() ? -1 : pids.front();
}

// Our own child is killed and reaped first, so servicePid never names a stale process.
void ServiceHarness::kill() {
    if (servicePid > 0) {
        ::kill(servicePid, SIGKILL);
        int status = 0;
        ::waitpid(servicePid, &status, 0);
        servicePid = -1;
    }
    // A service the bus started is not our child, and a backend ends only once the kernel has
    // delivered its service's end: end them by their process ids, then wait until they are gone.
    std::vector<pid_t> left = processesOf("corvid-service");
    for (pid_t pid : processesOf("wirehost")) left.push_back(pid);
    for (pid_t pid : left) ::kill(pid, SIGKILL);
    // Waits up to 3000 ms for both program names to disappear from /proc.
    wait_until([&] { return processesOf("corvid-service").empty() && processesOf("wirehost").empty(); }, 3000);
}

void ServiceHarness::send(const std::string &datagram) const {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::close(fd);
}

std::string ServiceHarness::token() const { return std::string(corvid::trim_blanks(read(dataFile("service.token")))); }

// The connected socket receives only datagrams from the service's port. The challenge is resent
// after each 250 ms poll that brings nothing or a reply read_service_proof rejects for this key
// and nonce; with timeoutMs 5000 and no answers, that is about 20 challenges.
std::string ServiceHarness::provenRun(int timeoutMs) const {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    const QByteArray nonce = corvid::make_service_nonce();
    const QByteArray challenge = corvid::service_challenge_datagram(nonce);
    const QByteArray key = QByteArray::fromStdString(token());
    std::optional<QByteArray> run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!run && std::chrono::steady_clock::now() < deadline) {
        ::send(fd, challenge.constData(), size_t(challenge.size()), 0);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 250) <= 0) continue;
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) run = corvid::read_service_proof(QByteArray(buffer, int(n)), key, nonce);
    }
    ::close(fd);
    return run ? run->toStdString() : std::string();
}

// Binds the lines to the run, the harness's session and the given counter under the token.
std::string ServiceHarness::sealed(const std::string &run, uint64_t count, const std::string &lines) const {
    return corvid::seal_service_command(token(), corvid::ServiceCommandSeal{run, session, count}, lines);
}

bool ServiceHarness::sendCommands(const std::string &lines, int timeoutMs) const {
    const std::string run = provenRun(timeoutMs);
    if (run.empty()) return false;
    // The counter rises only after a proof arrived, so the first sealed datagram carries 1.
    send(sealed(run, ++counter, lines));
    return true;
}

void ServiceHarness::appendEvents(const std::string &lines) const {
    int fd = ::open(dataFile("backend_events.jsonl").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ssize_t ignored = ::write(fd, lines.data(), lines.size());
    (void)ignored;
    ::close(fd);
}

std::string ServiceHarness::read(const std::string &path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return {};
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    ::close(fd);
    return out;
}

// The command name in parentheses may itself hold spaces or ')', so the state and parent pid are
// read after the last ')'; a vanished process gives -1.
pid_t ServiceHarness::parentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    char state;
    int ppid = -1;
    std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid);
    return ppid;
}

// Counts non-overlapping matches: "abab" in "ababab" counts 1, since the search resumes after each
// match.
int ServiceHarness::count(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size())) ++n;
    return n;
}
