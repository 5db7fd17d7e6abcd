// Test helper: loads the simulated library the way the backend does (dlopen from the
// program folder), routes what td_receive returns to per-client backlogs and keeps a
// transcript of every object for the schema checks.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace simtest {

using Json = nlohmann::ordered_json;

// How long a wait for an answer or update may take before it counts as missing: a bound
// against a hung library, not a timing expectation, so it stays generous for loaded
// machines and the sanitizer build.
constexpr double kPatienceSeconds = 30.0;

struct Library {
    void* handle = nullptr;
    int (*create_client_id)() = nullptr;
    void (*send)(int, const char*) = nullptr;
    const char* (*receive)(double) = nullptr;
    const char* (*execute)(const char*) = nullptr;
    int (*set_log_file_path)(const char*) = nullptr;
    void (*set_log_max_file_size)(long long) = nullptr;
    void (*set_log_verbosity_level)(int) = nullptr;
    void (*set_log_message_callback)(int, void (*)(int, const char*)) = nullptr;
};

// The process-wide test environment: a temporary root with the control folder, the
// request log and the transcript; set before the library is first used.
struct Env {
    std::string root;
    std::string control_dir;
    std::string request_log;
    std::string transcript;
};
const Env& env();
Library& lib();

std::string source_path(const std::string& relative);
// CORVID_SCHEMA / CORVID_TL_CHECK from the environment, else the build's own paths.
std::string schema_path();
std::string tl_check_path();
std::string fresh_dir(const std::string& name);
// Writes control commands as one control file and waits until the library has taken
// them (a test failure when it does not).
void control(const std::vector<Json>& commands);
// Runs a program; returns its exit status and what it printed.
int run(const std::string& command, std::string& output);

class Client {
public:
    Client();
    int id() const { return id_; }
    void send(Json request);
    // Sends with a fresh "@extra" and waits for the answer carrying it.
    Json request(Json request, double timeout = kPatienceSeconds);
    // Waits for an object (answer or update) of `type` matching `pred`, searching what
    // arrived earlier first. Returns null on time-out.
    Json wait_for(const std::string& type, const std::function<bool(const Json&)>& pred = {},
                  double timeout = kPatienceSeconds);
    // True when no answer with this "@extra" arrives within `seconds`.
    bool no_answer(const std::string& extra, double seconds);
    std::vector<Json>& backlog();
    void clear_backlog();
    // setTdlibParameters with fresh folders (or the given database folder).
    Json set_parameters(const std::string& db_dir, const std::string& files_dir = "");
    // The whole demo login: parameters, phone, code; returns once Ready.
    void login(const std::string& db_dir);
    std::string auth_state();

private:
    int id_;
    int next_extra_ = 0;
};

// Pulls everything td_receive has for up to `seconds` into the client backlogs.
void pump(double seconds);

}  // namespace simtest
