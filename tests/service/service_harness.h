#pragma once
// Runs corvid-service in a package tree of its own (temp folder): app/native holds a copy of
// the service and the stand-in backend as "wirehost", data/ the application data folder.
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "../common/temp_dir.h"

class ServiceHarness {
public:
    explicit ServiceHarness(bool withBackend = true);
    ~ServiceHarness();

    std::string dataFile(const std::string &name) const { return dataDir + "/" + name; }
    std::string deviceFile(const std::string &rel) const { return tree.path() + "/device/" + rel; }

    // Starts the service with these extra KEY=VALUE settings; returns its pid.
    pid_t start(const std::vector<std::string> &extraEnv = {});
    void kill();

    void send(const std::string &datagram) const;
    void sendCommands(const std::string &lines) const; // prefixed with the token line
    void invoke(const std::string &action) const;

    std::string token() const;
    std::string serviceLog() const { return read(tree.file("service.err")); }
    std::string backendLog() const { return read(dataFile("fake_backend.log")); }
    std::string trace() const { return read(tree.file("trace.jsonl")); }
    void appendEvents(const std::string &lines) const;

    static std::string read(const std::string &path);
    static bool waitFor(const std::function<bool()> &condition, int timeoutMs = 8000);
    static int count(const std::string &text, const std::string &what);

    TempDir tree;
    std::string appDir, dataDir;
    unsigned short port = 0;
    pid_t servicePid = -1;
};
