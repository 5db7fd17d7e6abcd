// The library's engine: the queues between the calling threads and the worker thread,
// the timed schedule of everything the library says, logging, the request log and the
// control folder. Sessions (one per client id) run only on the worker thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

#include "control.h"
#include "json_util.h"
#include "scenario.h"

namespace zsim {

class ClientSession;
using LogCallback = void (*)(int verbosity_level, const char* message);

class Service {
public:
    static Service& instance();
    ~Service();

    // Calling-thread side: the entry points.
    int create_client();
    void send(int client_id, const char* request);
    const char* receive(double timeout_seconds);
    const char* execute(const char* request);
    void set_log_verbosity(int level);
    void set_log_callback(int max_level, LogCallback callback);
    bool set_log_file(const char* path);
    void set_log_max_file_size(int64_t size);

    // Worker-thread side: used by sessions.
    // Queues an object for td_receive `delay_ms` from now (plus the configured latency).
    void post(int client_id, int64_t delay_ms, const Json& object);
    // Runs `task` on the worker `delay_ms` from now.
    void post_task(int64_t delay_ms, std::function<void()> task);
    void log(int level, const std::string& message);
    int64_t latency_ms() const { return latency_ms_; }
    // The pace of simulated downloads: one step of download_chunk() bytes every download_step_ms().
    int64_t download_step_ms() const { return download_step_ms_; }
    int64_t download_chunk() const { return download_chunk_; }
    FaultTable& faults() { return faults_; }
    // The scenario ZUVOV_SIM_SCENARIO names now, built on first use. Null (with the reason
    // logged) when it is broken.
    const Scenario* scenario();

private:
    Service();
    void start_worker();
    void worker_main();
    void run_control_command(const Json& cmd);
    void set_download_pace(const Json& cmd);
    void write_request_log(const char* request);
    static int64_t now_ms();

    struct Scheduled {
        int64_t due_ms;
        uint64_t seq;
        int client_id;
        std::string text;            // an object for td_receive, or
        std::function<void()> task;  // work to run on the worker
    };
    struct Later {
        bool operator()(const Scheduled* a, const Scheduled* b) const {
            return a->due_ms != b->due_ms ? a->due_ms > b->due_ms : a->seq > b->seq;
        }
    };
    struct Inbound {
        int client_id;
        std::string text;
    };

    std::mutex in_mutex_;
    std::condition_variable in_cv_;
    std::deque<Inbound> inbound_;
    bool stopping_ = false;

    std::mutex out_mutex_;
    std::condition_variable out_cv_;
    std::deque<std::string> outbound_;

    std::mutex log_mutex_;
    std::atomic<int> verbosity_{1};
    int callback_max_level_ = -1;
    LogCallback callback_ = nullptr;
    std::string log_file_;
    int64_t log_max_size_ = 10 * 1024 * 1024;

    std::mutex client_mutex_;
    int next_client_id_ = 1;

    std::mutex request_log_mutex_;
    int request_log_fd_ = -1;

    std::once_flag worker_started_;
    std::thread worker_;

    // Worker-only state.
    std::priority_queue<Scheduled*, std::vector<Scheduled*>, Later> schedule_;
    uint64_t next_seq_ = 0;
    std::map<int, std::unique_ptr<ClientSession>> sessions_;
    FaultTable faults_;
    ControlFolder control_;
    int64_t latency_ms_ = 0;
    int64_t download_step_ms_ = 40;
    int64_t download_chunk_ = 32 * 1024;
    // Built scenarios by the ZUVOV_SIM_SCENARIO value they came from (null: it failed).
    std::map<std::string, std::unique_ptr<Scenario>> scenarios_;
};

}  // namespace zsim
