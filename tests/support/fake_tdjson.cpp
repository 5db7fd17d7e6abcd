// A stand-in ZUVov JSON library for the backend's process tests: it answers
// getAuthorizationState with the parameters state, echoes every tagged request
// as an "ok" answer, and answers the request {"@type":"testError"} with an
// untagged error. Objects are queued by td_send and handed out by td_receive.
// Built without td_execute when FAKE_TD_OMIT_EXECUTE is defined, to test the
// missing-entry-point path.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace {
std::mutex g_mu;
std::condition_variable g_cv;
std::deque<std::string> g_queue;
std::string g_current;

void push(std::string s) {
    std::lock_guard<std::mutex> lock(g_mu);
    g_queue.push_back(std::move(s));
    g_cv.notify_one();
}

std::string extra_of(const std::string& req) {
    const std::string key = "\"@extra\":\"";
    auto at = req.find(key);
    if (at == std::string::npos) return {};
    auto end = req.find('"', at + key.size());
    return req.substr(at + key.size(), end - at - key.size());
}
}  // namespace

extern "C" {
int td_create_client_id() { return 1; }

void td_send(int, const char* request) {
    std::string req(request ? request : "");
    if (req.find("\"@type\":\"getAuthorizationState\"") != std::string::npos) {
        push("{\"@type\":\"authorizationStateWaitTdlibParameters\"}");
    } else if (req.find("\"@type\":\"testError\"") != std::string::npos) {
        push("{\"@type\":\"error\",\"code\":400,\"message\":\"TEST_ERROR\"}");
    } else {
        std::string tag = extra_of(req);
        push(tag.empty() ? "{\"@type\":\"ok\"}" : "{\"@type\":\"ok\",\"@extra\":\"" + tag + "\"}");
    }
}

const char* td_receive(double timeout) {
    std::unique_lock<std::mutex> lock(g_mu);
    if (!g_cv.wait_for(lock, std::chrono::duration<double>(timeout), [] { return !g_queue.empty(); })) {
        return nullptr;
    }
    g_current = g_queue.front();
    g_queue.pop_front();
    return g_current.c_str();
}

#ifndef FAKE_TD_OMIT_EXECUTE
const char* td_execute(const char*) { return nullptr; }
#endif
int td_set_log_file_path(const char*) { return 1; }
void td_set_log_max_file_size(long long) {}
void td_set_log_verbosity_level(int) {}
void td_set_log_message_callback(int, void (*)(int, const char*)) {}
}
