/*
 * Runs the simulated library's engine. Calling threads hand requests to send(), which logs each
 * one and queues it for a single worker thread that starts on first use. For each request, the
 * worker finds or creates that client's ClientSession and passes the request to it. The worker
 * also reads the control folder and runs due items from a time-ordered schedule. Sessions reply
 * through post() and post_task(), which push onto that schedule. Replies that fall due move to the
 * outbound queue that receive() drains. in_mutex_ guards the inbound requests and the stop flag,
 * out_mutex_ guards the outbound queue, and log_mutex_ guards the log settings. The schedule,
 * sessions, fault table and scenarios take no lock: they are used from the worker and, once it has
 * been joined, from the destructor.
 */
#include "service.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "session.h"
#include "tl_objects.h"

namespace zsim {

namespace {

// This caps how often the worker reads the control folder when one is set. The wait is cut short
// at next_poll, and next_poll advances by this much after each read.
constexpr int64_t kControlPollMs = 50;

// Unset, empty, or not wholly a decimal number (for example "12ms", where strtoll stops at 'm')
// all give the fallback. A number out of range comes back clamped by strtoll.
int64_t env_i64(const char* name, int64_t fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    long long n = std::strtoll(v, &end, 10);
    return (end && *end == '\0') ? n : fallback;
}

// Unset and empty both give an empty string, which the constructor treats as not configured.
std::string env_text(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Secrets never reach the request log in the clear: their values are replaced by a
// string of the same JSON type, so the line still checks against the schema.
bool redact_secrets(Json& value) {
    // Keys are matched exactly, at any depth, including inside arrays. Only non-empty strings are
    // replaced, so an empty code or a numeric field keeps its value.
    static const char* const kSecretKeys[] = {"password",     "code",   "api_hash",
                                              "phone_number", "secret", "database_encryption_key"};
    bool changed = false;
    if (value.is_array()) {
        // changed sits on the right of ||, so short-circuiting never skips the recursive call and
        // every element is visited even after one has changed.
        for (auto& item : value) changed = redact_secrets(item) || changed;
    } else if (value.is_object()) {
        for (auto& [key, member] : value.items()) {
            bool secret = false;
            for (const char* k : kSecretKeys) secret = secret || key == k;
            if (secret && member.is_string() && !member.get_ref<const std::string&>().empty()) {
                member = "<redacted>";
                changed = true;
            } else if (member.is_structured()) {
                changed = redact_secrets(member) || changed;
            }
        }
    }
    // Returns true only when something was replaced. That tells one_line to log the re-dumped text
    // rather than the caller's.
    return changed;
}

// A request line for the log: one line even when the caller sent line breaks.
std::string one_line(const char* request) {
    // With a secret present, the redacted compact dump is logged. With no line break, the text is
    // logged as sent. Valid JSON with breaks is logged as its compact dump. Otherwise, the raw
    // text is logged with each CR or LF turned into a space, so invalid text "a\nb" is logged as
    // "a b".
    std::string text = request ? request : "";
    Json parsed = Json::parse(text, nullptr, false);
    if (!parsed.is_discarded() && redact_secrets(parsed)) return dump_compact(parsed);
    if (text.find_first_of("\r\n") == std::string::npos) return text;
    if (!parsed.is_discarded()) return dump_compact(parsed);
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

}  // namespace

// The service is built on the first call and destroyed at program exit. That is when the
// destructor stops and joins the worker.
Service& Service::instance() {
    static Service service;
    return service;
}

// Configuration is read once here. A negative latency is raised to 0. A failed open of the request
// log leaves request_log_fd_ at -1, so request logging is skipped.
Service::Service() {
    latency_ms_ = std::max<int64_t>(0, env_i64("ZUVOV_SIM_LATENCY_MS", 0));
    control_.set_path(env_text("ZUVOV_SIM_CONTROL"));
    std::string request_log = env_text("ZUVOV_SIM_REQUEST_LOG");
    if (!request_log.empty()) {
        request_log_fd_ = ::open(request_log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
}

// The order matters. stopping_ is set under in_mutex_ so the worker's wait predicate sees it. Then
// the worker is woken and joined. Only after that are the schedule and sessions freed, because the
// worker uses them without a lock.
Service::~Service() {
    {
        std::lock_guard<std::mutex> lock(in_mutex_);
        stopping_ = true;
    }
    in_cv_.notify_all();
    if (worker_.joinable()) worker_.join();
    // The schedule holds owning raw pointers, and items the worker never ran are deleted here.
    while (!schedule_.empty()) {
        delete schedule_.top();
        schedule_.pop();
    }
    sessions_.clear();
    if (request_log_fd_ >= 0) ::close(request_log_fd_);
}

// Monotonic milliseconds, so due times are not moved by changes to the wall clock.
int64_t Service::now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// call_once starts exactly one worker however many threads race into create_client or send.
void Service::start_worker() {
    std::call_once(worker_started_, [this] { worker_ = std::thread([this] { worker_main(); }); });
}

// Ids are issued from 1 upward under client_mutex_. The worker later accepts requests only for ids
// below next_client_id_.
int Service::create_client() {
    start_worker();
    int id;
    {
        std::lock_guard<std::mutex> lock(client_mutex_);
        id = next_client_id_++;
    }
    // The session itself is made on the worker when the first request arrives, as
    // the real library only starts a client then.
    return id;
}

// Each line is the monotonic time, a space and the one-line request. It is written with a single
// write() under a mutex so lines from different threads are not mixed. A short or failed write is
// ignored.
void Service::write_request_log(const char* request) {
    if (request_log_fd_ < 0) return;
    std::string line = std::to_string(now_ms()) + " " + one_line(request) + "\n";
    std::lock_guard<std::mutex> lock(request_log_mutex_);
    ssize_t ignored = ::write(request_log_fd_, line.data(), line.size());
    (void)ignored;
}

// A null request is dropped with no log line. The request is logged before it is queued.
void Service::send(int client_id, const char* request) {
    if (!request) return;
    start_worker();
    write_request_log(request);
    {
        std::lock_guard<std::mutex> lock(in_mutex_);
        inbound_.push_back(Inbound{client_id, request});
    }
    in_cv_.notify_one();
}

// Returns the next queued object, or null. With a positive timeout it waits up to that long
// (capped at 1e6 seconds); zero or a negative timeout only checks. The text lives in a per-thread
// buffer, so the pointer stays valid until the same thread calls receive again.
const char* Service::receive(double timeout_seconds) {
    thread_local std::string buffer;
    std::unique_lock<std::mutex> lock(out_mutex_);
    if (outbound_.empty() && timeout_seconds > 0) {
        auto wait = std::chrono::duration<double>(std::min(timeout_seconds, 1e6));
        out_cv_.wait_for(lock, std::chrono::duration_cast<std::chrono::microseconds>(wait),
                         [this] { return !outbound_.empty(); });
    }
    if (outbound_.empty()) return nullptr;
    buffer = std::move(outbound_.front());
    outbound_.pop_front();
    return buffer.c_str();
}

// Answers synchronously, on the calling thread, the few requests that need no client; anything
// else gets error 400. The result sits in a per-thread buffer that stays valid until that thread's
// next execute.
const char* Service::execute(const char* request) {
    thread_local std::string buffer;
    Json req = Json::parse(request ? request : "", nullptr, false);
    Json answer;
    if (req.is_discarded() || !req.is_object()) {
        answer = tl_error(400, "Failed to parse JSON object as TDLib request: invalid JSON");
    } else {
        std::string type = json_str(req, "@type");
        if (type == "setLogVerbosityLevel") {
            set_log_verbosity(static_cast<int>(json_i64(req, "new_verbosity_level", 1)));
            answer = tl_ok();
        } else if (type == "getLogVerbosityLevel") {
            answer = simple_object("logVerbosityLevel");
            answer["verbosity_level"] = verbosity_.load();
        } else if (type == "getOption" && json_str(req, "name") == "version") {
            answer = option_string("1.8.61");
        } else if (type.empty()) {
            answer = tl_error(400, "Failed to parse JSON object as TDLib request: Can't find field \"@type\"");
        } else {
            answer = tl_error(400, "The method can't be executed synchronously");
        }
        // @extra is echoed on success and error answers alike. It is absent only when the request
        // did not parse as an object.
        if (req.contains("@extra")) answer["@extra"] = req["@extra"];
    }
    buffer = dump_compact(answer);
    return buffer.c_str();
}

void Service::set_log_verbosity(int level) { verbosity_ = level; }

void Service::set_log_callback(int max_level, LogCallback callback) {
    std::lock_guard<std::mutex> lock(log_mutex_);
    callback_max_level_ = max_level;
    callback_ = callback;
}

// Checks that the path can be opened for append, then closes it; log() reopens it for every line.
// On failure the path is cleared, so errors fall back to standard error. A null or empty path
// turns file logging off.
bool Service::set_log_file(const char* path) {
    std::lock_guard<std::mutex> lock(log_mutex_);
    log_file_ = path ? path : "";
    if (log_file_.empty()) return true;
    int fd = ::open(log_file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        log_file_.clear();
        return false;
    }
    ::close(fd);
    return true;
}

// Sizes below 1 become 1.
void Service::set_log_max_file_size(int64_t size) {
    std::lock_guard<std::mutex> lock(log_mutex_);
    log_max_size_ = std::max<int64_t>(1, size);
}

// A message is filtered first by the global verbosity; the callback then gets only levels up to
// its own limit. The settings are copied under log_mutex_, and the lock is released before any
// I/O. Example: with verbosity 2 and callback limit 1, a level 2 message goes to the file but not
// to the callback.
void Service::log(int level, const std::string& message) {
    if (level > verbosity_.load()) return;
    LogCallback callback = nullptr;
    std::string file;
    {
        std::lock_guard<std::mutex> lock(log_mutex_);
        if (callback_ && level <= callback_max_level_) callback = callback_;
        file = log_file_;
    }
    char head[64];
    // The header carries the level padded to two places and the wall-clock seconds. snprintf
    // truncates it to the 64-byte buffer.
    std::snprintf(head, sizeof head, "[%2d][t 1][%lld][zuvov_sim] ", level, static_cast<long long>(time(nullptr)));
    std::string line = head + message + "\n";
    if (!file.empty()) {
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ssize_t ignored = ::write(fd, line.data(), line.size());
            (void)ignored;
            ::close(fd);
        }
    } else if (level <= 1) {
        // Like the real library, errors reach standard error when no log file is set.
        ssize_t ignored = ::write(2, line.data(), line.size());
        (void)ignored;
    }
    // The callback runs on the library's own thread, without our locks held.
    if (callback) callback(level, line.c_str());
}

// The due time is now plus the delay, with negative delays treated as 0. The Later comparator
// orders items by due_ms and then by seq, so items due in the same millisecond leave in posting
// order. No lock is taken and nobody is woken: the worker recomputes its wake time from the
// schedule top on each loop.
void Service::post(int client_id, int64_t delay_ms, const Json& object) {
    Json copy = object;
    copy["@client_id"] = client_id;
    auto* item =
        new Scheduled{now_ms() + std::max<int64_t>(0, delay_ms), next_seq_++, client_id, dump_compact(copy), {}};
    schedule_.push(item);
}

// Tasks are ordered the same way as post. A task runs on the worker between batches of requests
// and may post further items.
void Service::post_task(int64_t delay_ms, std::function<void()> task) {
    auto* item = new Scheduled{now_ms() + std::max<int64_t>(0, delay_ms), next_seq_++, 0, {}, std::move(task)};
    schedule_.push(item);
}

// Scenarios are cached by the current value of ZUVOV_SIM_SCENARIO. The same value reuses the first
// build, and a changed value builds another. A failure is cached as null and not retried. Each
// successful build adds its fault rules to the shared table; a bad rule is logged and skipped.
const Scenario* Service::scenario() {
    std::string key = env_text("ZUVOV_SIM_SCENARIO");
    auto found = scenarios_.find(key);
    if (found != scenarios_.end()) return found->second.get();
    auto loaded = std::make_unique<Scenario>();
    std::string error;
    if (!load_configured_scenario(*loaded, error)) {
        log(0, "scenario failed to load: " + error);
        std::fprintf(stderr, "zuvov-sim: %s\n", error.c_str());
        scenarios_[key] = nullptr;
        return nullptr;
    }
    for (const auto& rule : loaded->faults) {
        std::string fault_error;
        if (!faults_.add(rule, fault_error)) log(1, "scenario fault ignored: " + fault_error);
    }
    return (scenarios_[key] = std::move(loaded)).get();
}

// {"cmd":"download_pace","step_ms":N,"chunk":B}: slower steps or smaller chunks make a test see
// several progress reports of one file.
void Service::set_download_pace(const Json& cmd) {
    // Missing fields take the defaults of 40 ms and 32 KiB. Values are clamped to 1..10000 ms and
    // 1 byte..1 GiB, so step_ms 0 becomes 1.
    download_step_ms_ = std::clamp<int64_t>(json_i64(cmd, "step_ms", 40), 1, 10000);
    download_chunk_ = std::clamp<int64_t>(json_i64(cmd, "chunk", 32 * 1024), 1, int64_t(1) << 30);
}

// Service-wide commands stop here. Any other command goes to the session whose id equals
// client_id, or to every session when client_id is 0 or missing. A command that no session applied
// is logged at level 1.
void Service::run_control_command(const Json& cmd) {
    std::string name = json_str(cmd, "cmd");
    if (name == "fault") {
        std::string error;
        if (!faults_.add(cmd, error)) log(1, "control: " + error);
        return;
    }
    if (name == "clear_faults") {
        faults_.clear();
        return;
    }
    if (name == "download_pace") {
        set_download_pace(cmd);
        return;
    }
    if (name == "latency") {
        latency_ms_ = std::max<int64_t>(0, json_i64(cmd, "ms", 0));
        return;
    }
    int64_t target = json_i64(cmd, "client_id", 0);
    bool handled = false;
    for (auto& [id, session] : sessions_) {
        if (target != 0 && target != id) continue;
        handled = session->control(cmd) || handled;
    }
    if (!handled) log(1, "control: command not applied: " + dump_compact(cmd));
}

// Each loop waits, takes every queued request at once, dispatches them, polls the control folder
// when due, runs due schedule items, and publishes due replies in one batch.
void Service::worker_main() {
    int64_t next_poll = now_ms();
    for (;;) {
        std::deque<Inbound> batch;
        {
            std::unique_lock<std::mutex> lock(in_mutex_);
            int64_t now = now_ms();
            int64_t wake = control_.enabled() ? next_poll : now + 1000;
            // The wait ends at the earliest of the next control poll, the earliest scheduled item,
            // or one second from now when no control folder is set.
            if (!schedule_.empty()) wake = std::min(wake, schedule_.top()->due_ms);
            // The worker waits only if nothing is queued and the wake time is still ahead; a new
            // request or stop ends the wait early. Example: with control on, next_poll 30 ms away
            // and an item due in 10 ms, it sleeps 10 ms.
            if (inbound_.empty() && !stopping_ && wake > now) {
                in_cv_.wait_for(lock, std::chrono::milliseconds(wake - now),
                                [this] { return !inbound_.empty() || stopping_; });
            }
            // Requests still queued at stop are abandoned.
            if (stopping_) return;
            // Swapping empties inbound_ under the lock, so sessions run with the lock free and
            // callers can keep sending meanwhile.
            batch.swap(inbound_);
        }
        for (Inbound& in : batch) {
            auto it = sessions_.find(in.client_id);
            if (it == sessions_.end()) {
                int issued;
                {
                    std::lock_guard<std::mutex> lock(client_mutex_);
                    issued = next_client_id_;
                }
                // A session is created lazily for any id that create_client has issued. For an id
                // never handed out (0, negative, or not yet issued), the request is logged and
                // dropped with no answer.
                if (in.client_id < 1 || in.client_id >= issued) {
                    log(1, "request for unknown client " + std::to_string(in.client_id));
                    continue;
                }
                it = sessions_.emplace(in.client_id, std::make_unique<ClientSession>(*this, in.client_id)).first;
            }
            it->second->receive_request(in.text);
        }
        int64_t now = now_ms();
        if (control_.enabled() && now >= next_poll) {
            control_.take([this](const Json& cmd) { run_control_command(cmd); });
            next_poll = now + kControlPollMs;
        }
        std::vector<std::string> ready;
        // now_ms() is read again on each pass, so an item that fell due while earlier ones ran is
        // included. A task that posts with zero delay has that item handled in the same loop.
        while (!schedule_.empty() && schedule_.top()->due_ms <= now_ms()) {
            std::unique_ptr<Scheduled> item(schedule_.top());
            schedule_.pop();
            if (item->task) {
                item->task();
            } else {
                ready.push_back(std::move(item->text));
            }
        }
        // Replies move under out_mutex_ in one step, and every waiting receiver is woken.
        if (!ready.empty()) {
            {
                std::lock_guard<std::mutex> lock(out_mutex_);
                for (auto& text : ready) outbound_.push_back(std::move(text));
            }
            out_cv_.notify_all();
        }
    }
}

}  // namespace zsim
