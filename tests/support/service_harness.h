#pragma once
// Runs corvid-service in a package tree of its own (temp folder): app/native holds copies of
// the service, corvid-invoke and a backend (the stand-in, or the real wirehost with the
// simulated ZUVov library), data/ the application data folder. Programs come from the
// package's program folder of the build (CORVID_PROGRAM_DIR).
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/temp_dir.h"

class ServiceHarness {
public:
    enum class Backend { StandIn, Real, Missing };
    explicit ServiceHarness(Backend backend = Backend::StandIn);
    ~ServiceHarness();

    std::string dataFile(const std::string &name) const { return dataDir + "/" + name; }
    std::string deviceFile(const std::string &rel) const { return tree.path() + "/device/" + rel; }

    // Starts the service with these extra KEY=VALUE settings; returns its pid once it takes
    // invocations and datagrams.
    pid_t start(const std::vector<std::string> &extraEnv = {});
    // Runs one more service of this tree (not kept as servicePid) and waits up to timeoutMs
    // for it to end; its exit status, or -1 when it was still running (it is then killed).
    int runToEnd(const std::vector<std::string> &extraEnv, int timeoutMs = 5000);
    // Ends the service (ours or one the bus started) and every backend of this tree.
    void kill();

    void send(const std::string &datagram) const;
    // Sends the lines as the interface does: a challenge first, then, on the service's proof,
    // one datagram sealed with the token for the run that answered (the harness's own session,
    // its counter one more each time). False when no proof came within timeoutMs.
    bool sendCommands(const std::string &lines, int timeoutMs = 5000) const;
    // The run id in the proof of the service on the port; empty when none came.
    std::string provenRun(int timeoutMs = 5000) const;
    // A datagram sealed with the token, as sendCommands makes them.
    std::string sealed(const std::string &run, uint64_t counter, const std::string &lines) const;
    // Runs the package's corvid-invoke for the service's target; its exit status. A service
    // started by the bus inherits corvid-invoke's environment (the service settings and
    // extraEnv) and writes its log where the harness reads it.
    int invoke(const std::string &action, const std::vector<std::string> &extraEnv = {}) const;
    // The running corvid-service of this tree, found by its program file; -1 when none.
    pid_t runningService() const;
    // Running processes of this tree's program folder with this program name.
    std::vector<pid_t> processesOf(const std::string &program) const;

    std::string token() const;
    std::string serviceLog() const { return read(tree.file("service.err")); }
    std::string backendLog() const { return read(dataFile("fake_backend.log")); }
    std::string trace() const { return read(tree.file("trace.jsonl")); }
    std::string hub() const { return read(dataFile("hub_notifications.json")); }
    void appendEvents(const std::string &lines) const;

    static std::string read(const std::string &path);
    static int count(const std::string &text, const std::string &what);
    // The parent of a process, from /proc; -1 when it cannot be read.
    static pid_t parentOf(pid_t pid);

    TempDir tree;
    std::string appDir, dataDir;
    unsigned short port = 0;
    pid_t servicePid = -1;
    const std::string session;  // of the harness's sealed datagrams
    mutable uint64_t counter = 0;

private:
    std::vector<std::string> environment(const std::vector<std::string> &extraEnv) const;
    bool serviceReady(int startsBefore) const;
};
