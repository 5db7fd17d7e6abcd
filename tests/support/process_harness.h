// Runs wirehost as a child process in a temporary package tree.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/temp_dir.h"

// A temporary package tree laid out like the installed package: the program
// folder, and the data folder two levels up from it; removed with everything in it.
class PackageTree {
public:
    PackageTree();
    const std::string& root() const { return dir_.path(); }
    std::string program_dir() const { return root() + "/app/native"; }
    std::string data_dir() const { return root() + "/data"; }

private:
    TempDir dir_;
};

// Copies wirehost into the tree's program folder and `library` beside it as
// the ZUVov library (nothing when `library` is empty).
void install_program(const PackageTree& tree, const std::string& library);

struct RunResult {
    int exit_code = -1;  // 128 + N when ended by signal N
    std::string out, err;
};

struct ChildOptions {
    std::map<std::string, std::string> env;  // added to a minimal environment
    std::vector<std::string> unset;          // variables removed from it
    std::string stdin_text;
    bool close_stdin = true;       // close after writing stdin_text
    int safety_kill_seconds = 15;  // only against a hung child
    // The child's file size limit in bytes (RLIMIT_FSIZE, soft; -1 leaves it), with SIGXFSZ
    // at its default action as the program gets it from a launcher.
    long long file_size_limit = -1;
};

// The environment every run starts from: credentials, private folders.
std::map<std::string, std::string> base_env(const PackageTree& tree);

RunResult run_wirehost(const PackageTree& tree, const ChildOptions& opt);

// A running child with its pipes, for tests that act while it runs. It ends when the test
// process does (the kernel's parent-death signal), so a test that fails half-way leaves no
// backend behind.
struct RunningChild {
    int pid = -1;
    int stdin_fd = -1, stdout_fd = -1, stderr_fd = -1;
};
RunningChild start_wirehost(const PackageTree& tree, const ChildOptions& opt);
// Reads stdout until `needle` appears (or the child ends); true when found.
bool wait_for_stdout(RunningChild& c, const std::string& needle, std::string& seen, int max_seconds = 10);
RunResult finish_child(RunningChild& c, int max_seconds = 15);

// The schema checker's verdict on a request log written by the simulated library
// ("" when every request checks).
std::string check_request_log(const std::string& path);
std::string wirehost_path();
std::string fake_library(bool complete = true);
// The simulated library in the build's package tree (the build always makes it).
std::string sim_library();
