/*
 * Loads the simulated JSON client library once per process. Before that, env() makes a private
 * temporary root and points the library's control folder and request log at it through environment
 * variables. Everything td_receive returns passes through pump, which appends each text to a
 * transcript file and files each parsed object in a backlog keyed by its "@client_id". Client
 * methods send under the client's id and then read their own backlog, pumping in slices of at most
 * 0.05 s until a match turns up or the deadline passes. A match is erased from the backlog, so
 * each object is handed out at most once.
 */
#include "sim_client.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/sim_control_file.h"

namespace simtest {

namespace {

// Received objects per client id. operator[] creates an empty list for any id on first use, and an
// object without "@client_id" is filed under 0.
std::map<int, std::vector<Json>>& backlogs() {
    static std::map<int, std::vector<Json>> b;
    return b;
}

// Monotonic seconds from steady_clock, so deadlines are not moved by changes to the wall clock.
double now_s() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Looks up one exported symbol and casts it to the function-pointer type of out; a missing symbol
// throws here instead of leaving a null pointer to be called later.
template <typename T>
void bind(void* handle, const char* name, T& out) {
    out = reinterpret_cast<T>(dlsym(handle, name));
    if (!out) throw std::runtime_error(std::string("missing entry point ") + name);
}

}  // namespace

namespace {
// The test environment normally names these; the build's values are the fallback.
std::string setting(const char* name, const char* built_in) {
    // A variable that is set but empty counts as unset, so the built-in value is used.
    const char* v = std::getenv(name);
    return v && *v ? v : built_in;
}
}  // namespace

const Env& env() {
    // Built once, on the first call. mkdtemp replaces the XXXXXX suffix in place, which is why the
    // pattern is copied into a writable, NUL-terminated buffer.
    static Env e = [] {
        Env made;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zsimtest.XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
        made.root = buf.data();
        made.control_dir = made.root + "/control";
        made.request_log = made.root + "/requests.log";
        made.transcript = made.root + "/transcript.jsonl";
        // These variables are set in this process before lib() opens the library. The latency
        // variable is removed so a value inherited from the calling environment does not carry
        // into the tests.
        setenv("ZUVOV_SIM_CONTROL", made.control_dir.c_str(), 1);
        setenv("ZUVOV_SIM_REQUEST_LOG", made.request_log.c_str(), 1);
        unsetenv("ZUVOV_SIM_LATENCY_MS");
        return made;
    }();
    return e;
}

Library& lib() {
    static Library l = [] {
        // Called first so the environment variables set by env() exist before the library is
        // opened.
        env();
        std::string path = setting("CORVID_PROGRAM_DIR", SIM_TEST_PROGRAM_DIR) + "/libtdjson.so.1.8.61";
        Library made;
        // RTLD_NOW resolves every symbol at load time and RTLD_LOCAL keeps the library's symbols
        // out of the global namespace; a failure throws with dlerror's text.
        made.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!made.handle) throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
        bind(made.handle, "td_create_client_id", made.create_client_id);
        bind(made.handle, "td_send", made.send);
        bind(made.handle, "td_receive", made.receive);
        bind(made.handle, "td_execute", made.execute);
        bind(made.handle, "td_set_log_file_path", made.set_log_file_path);
        bind(made.handle, "td_set_log_max_file_size", made.set_log_max_file_size);
        bind(made.handle, "td_set_log_verbosity_level", made.set_log_verbosity_level);
        bind(made.handle, "td_set_log_message_callback", made.set_log_message_callback);
        return made;
    }();
    return l;
}

std::string source_path(const std::string& relative) {
    return setting("CORVID_SOURCE_DIR", SIM_TEST_SOURCE_DIR) + "/" + relative;
}

std::string schema_path() { return setting("CORVID_SCHEMA", SIM_TEST_SCHEMA); }
std::string tl_check_path() { return setting("CORVID_TL_CHECK", SIM_TEST_TL_CHECK); }

// One counter is shared by all names, so every call gets a distinct folder: calls with "auth" and
// then "me" give root/auth_1 and root/auth_2 would not both occur, but root/auth_1 and root/me_2
// do. The folder is created with owner-only permissions.
std::string fresh_dir(const std::string& name) {
    static int counter = 0;
    std::string dir = env().root + "/" + name + "_" + std::to_string(++counter);
    mkdir(dir.c_str(), 0700);
    return dir;
}

// Each command becomes one compact JSON line. A hand-over error is recorded with ADD_FAILURE,
// which fails the test without stopping it.
void control(const std::vector<Json>& commands) {
    std::vector<std::string> lines;
    for (const Json& c : commands) lines.push_back(c.dump());
    const std::string error = hand_over_control_file(env().control_dir, lines);
    if (!error.empty()) ADD_FAILURE() << error;
}

int run(const std::string& command, std::string& output) {
    output.clear();
    // Standard error is redirected into the pipe, so output holds both streams; a command that
    // cannot be started gives -1.
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    int status = pclose(p);
    // A child that ended on a signal, not by exiting, also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The first receive waits up to seconds; later ones use 0, so the loop drains what is already
// queued and stops at the first null. Every text goes to the transcript, even one that is not
// valid JSON, but only parsed objects reach a backlog.
void pump(double seconds) {
    const char* text = lib().receive(seconds);
    std::ofstream transcript(env().transcript, std::ios::app);
    while (text) {
        transcript << text << "\n";
        Json obj = Json::parse(text, nullptr, false);
        if (!obj.is_discarded()) backlogs()[obj.value("@client_id", 0)].push_back(obj);
        text = lib().receive(0);
    }
}

Client::Client() { id_ = lib().create_client_id(); }

std::vector<Json>& Client::backlog() { return backlogs()[id_]; }
void Client::clear_backlog() { backlog().clear(); }

void Client::send(Json request) { lib().send(id_, request.dump().c_str()); }

Json Client::wait_for(const std::string& type, const std::function<bool(const Json&)>& pred, double timeout) {
    double deadline = now_s() + timeout;
    // checked survives pumping: pump only appends and only a match is erased, so objects already
    // looked at are not tested again.
    size_t checked = 0;
    for (;;) {
        auto& list = backlog();
        for (; checked < list.size(); ++checked) {
            const Json& o = list[checked];
            if (o.value("@type", "") == type && (!pred || pred(o))) {
                Json found = o;
                list.erase(list.begin() + static_cast<long>(checked));
                return found;
            }
        }
        double left = deadline - now_s();
        // On timeout the method returns JSON null, which callers test with is_null().
        if (left <= 0) return nullptr;
        // The slice is capped at 0.05 s and at the time left, so the backlog is rechecked often
        // and no single receive waits past the deadline.
        pump(std::min(left, 0.05));
    }
}

Json Client::request(Json req, double timeout) {
    // Tags are unique per client, e.g. client 3's second request is tagged "t3:2". Each round
    // scans the whole backlog, so the answer is found wherever it landed.
    std::string extra = "t" + std::to_string(id_) + ":" + std::to_string(++next_extra_);
    req["@extra"] = extra;
    send(req);
    double deadline = now_s() + timeout;
    for (;;) {
        auto& list = backlog();
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].contains("@extra") && list[i]["@extra"] == extra) {
                Json found = list[i];
                list.erase(list.begin() + static_cast<long>(i));
                return found;
            }
        }
        double left = deadline - now_s();
        if (left <= 0) return nullptr;
        pump(std::min(left, 0.05));
    }
}

// Pumps for the whole period before looking, so an answer that arrives late within the period
// still counts; the backlog is left untouched.
bool Client::no_answer(const std::string& extra, double seconds) {
    double deadline = now_s() + seconds;
    while (now_s() < deadline) pump(0.05);
    for (const Json& o : backlog()) {
        if (o.contains("@extra") && o["@extra"] == extra) return false;
    }
    return true;
}

// An empty files_dir puts files under db_dir/files; the database key is empty.
Json Client::set_parameters(const std::string& db_dir, const std::string& files_dir) {
    return request({{"@type", "setTdlibParameters"},
                    {"use_test_dc", false},
                    {"database_directory", db_dir},
                    {"files_directory", files_dir.empty() ? db_dir + "/files" : files_dir},
                    {"database_encryption_key", ""},
                    {"use_file_database", true},
                    {"use_chat_info_database", true},
                    {"use_message_database", true},
                    {"use_secret_chats", true},
                    {"api_id", 12345},
                    {"api_hash", "0123456789abcdef0123456789abcdef"},
                    {"system_language_code", "en"},
                    {"device_model", "Test"},
                    {"system_version", "1"},
                    {"application_version", "0.0.1"}});
}

// An empty string means the state request timed out.
std::string Client::auth_state() {
    Json s = request({{"@type", "getAuthorizationState"}});
    return s.is_null() ? "" : s.value("@type", "");
}

// The three answers are not checked. The method waits for the Ready update and, on timeout,
// returns without reporting it.
void Client::login(const std::string& db_dir) {
    set_parameters(db_dir);
    request({{"@type", "setAuthenticationPhoneNumber"}, {"phone_number", "+15550001000"}});
    request({{"@type", "checkAuthenticationCode"}, {"code", "12345"}});
    wait_for("updateAuthorizationState",
             [](const Json& u) { return u["authorization_state"]["@type"] == "authorizationStateReady"; });
}

}  // namespace simtest
