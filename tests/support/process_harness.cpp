/*
 * Starts wirehost as a child process in a package tree and collects its output. Tests copy the
 * program and a library into the tree with install_program and build the environment from
 * base_env. They then call run_wirehost, or they pair start_wirehost with wait_for_stdout and
 * finish_child. The child's three standard streams are pipes, and a safety time-out kills a child
 * that runs too long.
 */
#include "support/process_harness.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

PackageTree::PackageTree() {
    fs::create_directories(program_dir());
    fs::create_directories(data_dir());
}

// Returns "" when the schema checker accepts the request log; otherwise it returns the reason it
// could not run, or the checker's output with its errors folded in by 2>&1.
std::string check_request_log(const std::string& path) {
    const char* checker = std::getenv("CORVID_TL_CHECK");
    const char* schema = std::getenv("CORVID_SCHEMA");
    if (!checker || !schema) return "CORVID_TL_CHECK or CORVID_SCHEMA not set";
    const std::string cmd = std::string("python3 ") + checker + " " + schema + " --requests " + path + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "cannot run the schema checker";
    std::string report;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) report += buf;
    // A nonzero status from pclose means the checker failed or rejected the log.
    return pclose(p) == 0 ? "" : report;
}

std::string wirehost_path() { return std::string(CORVID_PACKAGE_PROGRAM_DIR) + "/wirehost"; }

std::string fake_library(bool complete) { return complete ? CORVID_FAKE_TDJSON : CORVID_FAKE_TDJSON_INCOMPLETE; }

std::string sim_library() { return std::string(CORVID_PACKAGE_PROGRAM_DIR) + "/libtdjson.so.1.8.61"; }

// overwrite_existing lets a tree be installed again; an empty library name leaves the library out.
void install_program(const PackageTree& tree, const std::string& library) {
    fs::copy_file(wirehost_path(), tree.program_dir() + "/wirehost", fs::copy_options::overwrite_existing);
    if (!library.empty()) {
        fs::copy_file(library, tree.program_dir() + "/libtdjson.so.1.8.61", fs::copy_options::overwrite_existing);
    }
}

std::map<std::string, std::string> base_env(const PackageTree& tree) {
    std::map<std::string, std::string> env;
    env["PATH"] = "/usr/bin:/bin";
    env["TG_API_ID"] = "12345";
    env["TG_API_HASH"] = "0123456789abcdef0123456789abcdef";
    env["ZUVOV_DB_DIR"] = tree.data_dir() + "/zuvov-db";
    env["ZUVOV_FILES_DIR"] = tree.data_dir() + "/zuvov-files";
    env["CORVID_DEVICE_ROOT"] = tree.root() + "/device";
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* v = std::getenv(keep)) env[keep] = v;
    }
    return env;
}

RunningChild start_wirehost(const PackageTree& tree, const ChildOptions& opt) {
    signal(SIGPIPE, SIG_IGN);  // a child that died must fail the test, not end it
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
    std::vector<std::string> env_strings;
    // Keys named in opt.unset are left out, so a test can drop a variable that base_env set.
    for (const auto& [k, v] : opt.env) {
        bool removed = false;
        for (const auto& u : opt.unset) removed = removed || u == k;
        if (!removed) env_strings.push_back(k + "=" + v);
    }
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string exe = tree.program_dir() + "/wirehost";
    const pid_t parent = getpid();
    int pid = fork();
    if (pid == 0) {
        // If the parent died before PR_SET_PDEATHSIG took effect, getppid no longer matches, and
        // the child exits with 127 rather than run orphaned.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
        if (opt.file_size_limit >= 0) {
            // SIGXFSZ goes back to its default, so a write past the limit ends the child, and the
            // exit code shows 128 plus that signal.
            signal(SIGXFSZ, SIG_DFL);
            struct rlimit limit {};
            getrlimit(RLIMIT_FSIZE, &limit);
            // Only the soft limit changes, and setrlimit fails when it is above the hard limit
            // read just before.
            limit.rlim_cur = static_cast<rlim_t>(opt.file_size_limit);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
        }
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The child closes its copies of the pipes: a stdin write end it kept would stop its own
        // input from ever reaching end of file.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        if (chdir(tree.root().c_str()) != 0) _exit(127);
        char* argv[] = {const_cast<char*>("wirehost"), nullptr};
        execve(exe.c_str(), argv, envp.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    RunningChild c;
    c.pid = pid;
    c.stdin_fd = in_pipe[1];
    c.stdout_fd = out_pipe[0];
    c.stderr_fd = err_pipe[0];
    if (!opt.stdin_text.empty()) {
        ssize_t ignored = write(c.stdin_fd, opt.stdin_text.data(), opt.stdin_text.size());
        (void)ignored;
    }
    // close_stdin gives the child end of file on its input right after the text.
    if (opt.close_stdin) {
        close(c.stdin_fd);
        c.stdin_fd = -1;
    }
    return c;
}

// Returns true after a timeout, a poll error or read data, and false only at end of file or on a
// read error, which callers take as the stream closed.
static bool read_some(int fd, std::string& into, int timeout_ms) {
    struct pollfd p {
        fd, POLLIN, 0
    };
    if (poll(&p, 1, timeout_ms) <= 0) return true;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    into.append(buf, static_cast<size_t>(n));
    return true;
}

// Reads into seen, which the caller passes back so earlier output counts, until needle appears or
// the deadline passes.
bool wait_for_stdout(RunningChild& c, const std::string& needle, std::string& seen, int max_seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(max_seconds);
    while (seen.find(needle) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // A closed stdout ends the wait at once, and whatever arrived before decides the result.
        if (!read_some(c.stdout_fd, seen, 100)) return seen.find(needle) != std::string::npos;
    }
    return true;
}

RunResult finish_child(RunningChild& c, int max_seconds) {
    RunResult r;
    // Closing stdin first lets a child that reads to the end of its input finish.
    if (c.stdin_fd >= 0) close(c.stdin_fd);
    c.stdin_fd = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(max_seconds);
    bool out_open = true, err_open = true;
    int status = 0;
    for (;;) {
        if (out_open) out_open = read_some(c.stdout_fd, r.out, 20);
        if (err_open) err_open = read_some(c.stderr_fd, r.err, 20);
        int w = waitpid(c.pid, &status, WNOHANG);
        if (w == c.pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(c.pid, SIGKILL);
            waitpid(c.pid, &status, 0);
            r.err += "\n[harness] killed after safety time-out\n";
            break;
        }
    }
    // After the exit, output still in the pipe is drained until a poll finds nothing more waiting.
    while (out_open && read_some(c.stdout_fd, r.out, 0)) {
        struct pollfd p {
            c.stdout_fd, POLLIN, 0
        };
        if (poll(&p, 1, 0) <= 0) break;
    }
    while (err_open && read_some(c.stderr_fd, r.err, 0)) {
        struct pollfd p {
            c.stderr_fd, POLLIN, 0
        };
        if (poll(&p, 1, 0) <= 0) break;
    }
    close(c.stdout_fd);
    close(c.stderr_fd);
    // A death by signal maps to 128 plus the signal's number, as shells report it, so SIGKILL
    // gives 137.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

RunResult run_wirehost(const PackageTree& tree, const ChildOptions& opt) {
    RunningChild c = start_wirehost(tree, opt);
    return finish_child(c, opt.safety_kill_seconds);
}
