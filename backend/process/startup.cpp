/*
 * Brings the backend process up step by step and takes it down again. main_impl fills one
 * heap-held EngineState from environment variables and settings files, loads ZUVov from the
 * executable's own folder, opens the log files, starts crash reporting, locks the database folder,
 * opens the events file, creates the client and hands control to the command loop until it
 * returns. Each helper writes into st.settings, st.output or st.host, and every change to
 * st.output is followed by publish_output_channels so the output code sees it. A failing step
 * prints a FATAL line and main_impl returns that step's exit code; run_main_guarded turns thrown
 * values into exit codes.
 */
#include "startup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <exception>
#include <fcntl.h>
#include <limits.h>
#include <memory>
#include <new>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command_loop.h"
#include "common/backend_lifetime.h"
#include "crash_handlers.h"
#include "engine_state.h"
#include "events_file_writer.h"
#include "hub_decisions.h"
#include "install_topics.h"
#include "output_channels.h"
#include "runtime_alloc.h"
#include "request_tags.h"
#include "settings_env.h"
#include "td_requests.h"
#include "topic_hooks.h"

#ifndef CORVID_DEFAULT_TG_API_ID
// Build-time defaults that a -D option can replace; the environment still overrides them in
// read_credentials.
#define CORVID_DEFAULT_TG_API_ID ""
#endif
#ifndef CORVID_DEFAULT_TG_API_HASH
#define CORVID_DEFAULT_TG_API_HASH ""
#endif

#if defined(__SANITIZE_ADDRESS__)
// Set when AddressSanitizer is on, found either by the predefined macro or by __has_feature; 0
// otherwise.
#define CORVID_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVID_UNDER_SANITIZER 1
#endif
#endif
#ifndef CORVID_UNDER_SANITIZER
#define CORVID_UNDER_SANITIZER 0
#endif

namespace {

// Files holding messages, names and logs are private to the user.
constexpr mode_t kPrivateFileMode = 0600;

// Accepts the build-time id only as a whole decimal number: "12345" gives 12345, while "123x"
// gives 0, which read_credentials and have_credentials treat as missing because it is below 1.
std::int64_t build_time_api_id() {
    const char* text = CORVID_DEFAULT_TG_API_ID;
    if (text[0] == '\0') return 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    return (end && *end == '\0') ? v : 0;
}

void stderr_line(const char* fmt, const char* a, const char* b) {
    std::fprintf(stderr, fmt, a, b);
    std::fflush(stderr);
}

// Creates private files 0600; a file left by an older run with wider rights is
// narrowed too, since the mode given to open only counts when it creates the file.
int open_private_file(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_CREAT | O_CLOEXEC, kPrivateFileMode);
    // fchmod also runs on a file that already existed; its failure is ignored and the descriptor
    // is returned anyway.
    if (fd >= 0) (void)::fchmod(fd, kPrivateFileMode);
    return fd;
}

int open_log_file(const std::string& path) {
    int fd = open_private_file(path, O_WRONLY | O_APPEND);
    if (fd < 0) stderr_line("open('%s') failed: %s\n", path.c_str(), std::strerror(errno));
    return fd;
}

// Resets to -1 so a repeated call closes nothing, and a published channel sees the descriptor as
// closed.
void close_if_open(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Finds the load address of the backend through one of its own functions and of the tdjson library
// through td_receive, stores each in g_backend_base or g_tdjson_base and logs it; a global is left
// unchanged when its lookup fails.
void log_module_bases(const TdJsonApi& td) {
    char line[512];
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&fatal_signal_handler), &info) != 0 && info.dli_fbase != nullptr) {
        g_backend_base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        std::snprintf(line, sizeof line, "MODULE_BASE backend base=%p file=%s", info.dli_fbase,
                      info.dli_fname ? info.dli_fname : "?");
        dbg(line);
    } else {
        dbg("MODULE_BASE backend unavailable");
    }
    if (td.td_receive == nullptr) {
        dbg("MODULE_BASE tdjson null_symbol");
    } else if (dladdr(reinterpret_cast<void*>(td.td_receive), &info) != 0 && info.dli_fbase != nullptr) {
        g_tdjson_base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        std::snprintf(line, sizeof line, "MODULE_BASE tdjson base=%p file=%s", info.dli_fbase,
                      info.dli_fname ? info.dli_fname : "?");
        dbg(line);
    } else {
        dbg("MODULE_BASE tdjson unavailable");
    }
}

// Held event lines are retried while the events descriptor is still open. Closing the lock
// descriptor releases the database folder's fcntl lock, and the final publish hands the -1
// descriptors to the output code.
void shutdown_outputs(EngineState& st) {
    retry_held_event_lines();
    close_if_open(st.output.events_fd);
    close_if_open(st.host.db_lock_fd);
    close_if_open(st.output.log_fd);
    close_if_open(st.output.log_mirror_fd);
    publish_output_channels(st.output);
}

}  // namespace

// Keeps every other status flag; when F_GETFL fails the descriptor is left as it is.
void set_fd_nonblocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return;
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// An existing path counts as success even when it is a file, since mkdir reports EEXIST for it
// too.
void mkdir_if_missing(const std::string& path) {
    if (path.empty()) return;
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        stderr_line("mkdir('%s') failed: %s\n", path.c_str(), std::strerror(errno));
    }
}

std::string resolve_program_dir() {
    char buf[PATH_MAX];
    // readlink adds no terminating NUL, so the string is built from the length n. For example,
    // "/a/b/prog" gives "/a/b" and "/prog" gives "/".
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string exe(buf, static_cast<std::size_t>(n));
    std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::string ui_running_marker_path_for(const std::string& events_path) {
    std::size_t slash = events_path.rfind('/');
    // For example, "run/events.txt" gives "run/ui_running.txt", while "events.txt" and
    // "/events.txt" give "", which set_ui_marker_path receives as is.
    if (slash == std::string::npos || slash == 0) return {};
    return events_path.substr(0, slash) + "/ui_running.txt";
}

// F_SETLK does not wait: a lock held by another process fails at once. The file is opened
// read-write because a write lock needs write access, and the lock lasts until this descriptor is
// closed in shutdown_outputs.
int acquire_db_lock(const std::string& db_dir) {
    if (db_dir.empty()) return -1;
    const std::string path = corvid::backend_lock_path(db_dir);
    int fd = open_private_file(path, O_RDWR);
    if (fd < 0) {
        dbg("DB_LOCK open failed path=" + path + " err=" + std::strerror(errno));
        return -1;
    }
    struct flock fl = corvid::backend_lock_request();
    if (::fcntl(fd, F_SETLK, &fl) != 0) {
        dbg("DB_LOCK busy path=" + path + " err=" + std::strerror(errno));
        ::close(fd);
        return -1;
    }
    dbg("DB_LOCK ok path=" + path);
    return fd;
}

namespace {

// The start's steps, in the order main_impl takes them.

void name_threads_and_unblock_standard_fds() {
    ::prctl(PR_SET_NAME, "ZUVov UI Nimbo", 0, 0, 0);
    pthread_setname_np(pthread_self(), "ZUVov UI Nimbo");
    // Descriptors 0 to 2 become non-blocking, so a read with nothing to read returns EAGAIN
    // instead of waiting; StdinReader polls first and retries on EAGAIN.
    for (int fd = 0; fd <= 2; ++fd) set_fd_nonblocking(fd);
}

// Returns whether the resource limits were to be raised (the switches line reports it).
bool read_mode_and_allocator_settings(EngineState& st) {
    // Only the exact word "hub" sets hub mode; any other value runs as ui but is kept in
    // backend_mode for the log lines.
    st.settings.backend_mode = get_env("WIREHOST_MODE", "ui");
    st.output.hub_mode = st.settings.backend_mode == "hub";
    publish_output_channels(st.output);
    // Mapped blocks are invisible to the sanitizers' leak checker, so sanitizer
    // builds only map when asked to explicitly.
    const bool mmap_default = st.output.hub_mode && !CORVID_UNDER_SANITIZER;
    g_mmap_large_allocs = get_env_i64("TD_MMAP_LARGE_ALLOC", mmap_default ? 1 : 0) != 0;
    std::int64_t threshold = get_env_i64("TD_MMAP_LARGE_THRESHOLD", kDefaultMmapLargeThreshold);
    // A threshold below 1, such as 0 or -5, leaves g_mmap_large_threshold at its existing value.
    if (threshold >= 1) g_mmap_large_threshold = static_cast<std::uint32_t>(threshold);
    // Defaults on in hub mode and off otherwise; any nonzero value turns it on.
    const bool raise_rlimits = get_env_i64("TD_RAISE_RLIMIT", st.output.hub_mode ? 1 : 0) != 0;
    if (raise_rlimits) {
        for (const char* name : {"AS", "DATA", "STACK"})
            std::fprintf(stderr, "rlimit %s: cur=%lld max=%lld\n", name, -1LL, -1LL);
        std::fflush(stderr);
    }
    return raise_rlimits;
}

// False (after the FATAL line) when ZUVov cannot be loaded from the program folder.
bool load_zuvov(EngineState& st) {
    // program_dir is stored before loading because read_credentials later finds the settings
    // folder from it.
    st.settings.program_dir = resolve_program_dir();
    ::setenv("OPENSSL_armcap", "0", 1);
    // When the folder is unknown, load_td_json_api is never called, so only that case gets its own
    // dlopen line here.
    if (st.settings.program_dir.empty() || !load_td_json_api(st.settings.program_dir, st.host.td)) {
        if (st.settings.program_dir.empty())
            std::fprintf(stderr, "dlopen('%s') failed: %s\n", kZuvovLibraryName, "no program folder");
        print_line("FATAL failed to load ZUVov (dlopen)");
        return false;
    }
    return true;
}

// From the environment, and from the settings files only when missing there.
void read_credentials(EngineState& st) {
    // The environment wins over the build-time defaults. The settings files are read only when the
    // id or hash is still missing, and the second lookup reads the environment again, falling back
    // to the values found first.
    st.settings.api_id = get_env_i64("TG_API_ID", build_time_api_id());
    st.settings.api_hash = get_env("TG_API_HASH", CORVID_DEFAULT_TG_API_HASH);
    if (st.settings.api_id < 1 || st.settings.api_hash.empty()) {
        const std::string folder = settings_folder(st.settings.program_dir);
        load_env_file_into_process(folder + "/tg_api.env");
        load_env_file_into_process(folder + "/tg_login.env");
        st.settings.api_id = get_env_i64("TG_API_ID", st.settings.api_id);
        st.settings.api_hash = get_env("TG_API_HASH", st.settings.api_hash);
    }
}

// Reads the login and database switches and reports them on standard error.
void read_login_and_database_switches(EngineState& st, bool raise_rlimits) {
    st.settings.use_test_dc = get_env("TG_USE_TEST_DC", "0") == "1";
    st.settings.auto_send_phone = get_env("TG_AUTO_SEND_PHONE", "0") == "1";
    st.settings.auto_set_params = get_env("TD_AUTO_SET_PARAMS", "1") == "1";
    // Hub mode turns the four databases off by default and ui mode turns them on; an explicit
    // value overrides either default, where any nonzero value enables.
    const std::int64_t db_default = st.output.hub_mode ? 0 : 1;
    st.settings.use_file_database = get_env_i64("TD_USE_FILE_DATABASE", db_default) != 0;
    st.settings.use_chat_info_database = get_env_i64("TD_USE_CHAT_INFO_DATABASE", db_default) != 0;
    st.settings.use_message_database = get_env_i64("TD_USE_MESSAGE_DATABASE", db_default) != 0;
    st.settings.use_secret_chats = get_env_i64("TD_USE_SECRET_CHATS", db_default) != 0;
    std::fprintf(stderr,
                 "backend: mode=%s raise_rlimits=%d use_file_db=%d use_chat_info_db=%d use_message_db=%d "
                 "use_secret_chats=%d\n",
                 st.settings.backend_mode.c_str(), raise_rlimits ? 1 : 0, st.settings.use_file_database ? 1 : 0,
                 st.settings.use_chat_info_database ? 1 : 0, st.settings.use_message_database ? 1 : 0,
                 st.settings.use_secret_chats ? 1 : 0);
    std::fflush(stderr);
}

// False (after the FATAL line) when the API id or hash is still missing.
bool have_credentials(const EngineState& st) {
    // Runs after the settings files were read, so this is the final check for the credentials.
    if (st.settings.api_id < 1 || st.settings.api_hash.empty()) {
        print_line("FATAL missing TG_API_ID/TG_API_HASH");
        return false;
    }
    return true;
}

void open_log_files(EngineState& st) {
    const std::string log_path = get_env("ZUVOV_LOG_FILE", "");
    if (!log_path.empty()) st.output.log_fd = open_log_file(log_path);
    const std::string mirror_path = get_env("ZUVOV_LOG_MIRROR_FILE", "");
    // The mirror is skipped when it names the same path as the log, so one file is not opened
    // twice for the same lines.
    if (!mirror_path.empty() && mirror_path != log_path) st.output.log_mirror_fd = open_log_file(mirror_path);
    st.output.log_to_stderr = get_env("BACKEND_LOG_STDERR", "0") == "1";
    publish_output_channels(st.output);
}

void start_crash_reporting(const EngineState& st) {
    log_module_bases(st.host.td);
    install_crash_handlers();
    dbg("BACKEND_START pid=" + std::to_string(::getpid()) + " mode=" + st.settings.backend_mode +
        " exe_dir=" + st.settings.program_dir);
}

void start_zuvov_log(EngineState& st) {
    const int verbosity = static_cast<int>(get_env_i64("ZUVOV_LOG_VERBOSITY", 2));
    // The same verbosity sets both ZUVov's log level and the level passed with log_cb; it defaults
    // to 2.
    st.host.td.td_set_log_verbosity_level(verbosity);
    st.host.td.td_set_log_message_callback(verbosity, &log_cb);
}

// The events file's path (not opened yet) and ZUVov's database and files folders.
void read_paths_and_make_folders(EngineState& st) {
    st.settings.events_path = get_env("BACKEND_EVENTS_FILE", "");
    // With no events file, replies are written verbosely to standard output.
    st.output.verbose_stdout = st.settings.events_path.empty();
    publish_output_channels(st.output);
    set_ui_marker_path(st, ui_running_marker_path_for(st.settings.events_path));
    // The relative defaults resolve against the working folder, not the program folder.
    st.settings.db_dir = get_env("ZUVOV_DB_DIR", "./zuvov-db");
    st.settings.files_dir = get_env("ZUVOV_FILES_DIR", "./zuvov-files");
    mkdir_if_missing(st.settings.db_dir);
    mkdir_if_missing(st.settings.files_dir);
}

// One backend per database folder; checked before the events file is touched, so
// a second backend never empties the first one's events. False (after the FATAL
// line) when another backend holds the folder.
bool lock_database_folder(EngineState& st) {
    st.host.db_lock_fd = acquire_db_lock(st.settings.db_dir);
    if (st.host.db_lock_fd < 0) {
        print_line("FATAL tdlib db locked");
        return false;
    }
    return true;
}

// Truncates by default, so each run starts with an empty events file; BACKEND_EVENTS_APPEND=1
// keeps what earlier runs wrote.
void open_events_file(EngineState& st) {
    if (st.settings.events_path.empty()) return;
    const bool append = get_env("BACKEND_EVENTS_APPEND", "0") == "1";
    st.output.events_fd = open_private_file(st.settings.events_path, O_WRONLY | (append ? O_APPEND : O_TRUNC));
    if (st.output.events_fd < 0) {
        stderr_line("open('%s') failed: %s\n", st.settings.events_path.c_str(), std::strerror(errno));
        // Without its events file nobody would see a result: replies go to
        // standard output instead of being dropped.
        st.output.verbose_stdout = true;
        publish_output_channels(st.output);
    } else {
        // Only in append mode can an earlier run's last line remain; the descriptor goes to
        // end_torn_last_line before any new line is emitted.
        if (append) end_torn_last_line(st.output.events_fd, st.settings.events_path);
        publish_output_channels(st.output);
        dbg("EVENTS_OPEN path=" + st.settings.events_path + " mode=" + (append ? "append" : "truncate"));
        // BackendRun is the first event this run writes, carrying the pid and a monotonic time.
        emit_event(EventLine(Event::BackendRun).i64(EventMember::Pid, ::getpid()).i64(EventMember::MonoMs, mono_ms()));
    }
}

// The one ZUVov client.
void create_zuvov_client(EngineState& st) {
    // The client id is stored before any request is sent, since td_send_request works through st.
    st.host.td_client_id = st.host.td.td_create_client_id();
    print_line("BACKEND_READY client_id=" + std::to_string(st.host.td_client_id));
    dbg("BACKEND_READY");
    emit_event(EventLine(Event::BackendReady).i64(EventMember::ClientId, st.host.td_client_id));
}

void send_first_requests(EngineState& st) {
    // In hub mode the option request goes out before getAuthorizationState, so it is the client's
    // first request.
    if (st.output.hub_mode) {
        td_send_request(st, make_set_option_bool("ignore_background_updates", make_tag(Tag::Option, "bg_updates")));
        dbg("SEND setOption ignore_background_updates (early)");
    }
    td_send_request(st, "{\"@type\":\"getAuthorizationState\"}");
}

void install_topics_and_run_loop(EngineState& st) {
    TopicHooks hooks;
    install_topic_hooks(hooks);
    run_command_loop(st, hooks);
}

}  // namespace

int main_impl(int argc, char** argv) {
    (void)argc;
    (void)argv;
    // Before any file is written: a write past a file size limit must fail, not end the process.
    ignore_write_failure_signals();
    name_threads_and_unblock_standard_fds();

    // The state lives on the heap for the whole run and is freed on every return from main_impl.
    auto st_owner = std::make_unique<EngineState>();
    EngineState& st = *st_owner;

    // The mode is read first because hub_mode sets the defaults used by the allocator, database
    // and request steps.
    const bool raise_rlimits = read_mode_and_allocator_settings(st);
    // Loading comes before reading the credentials, which needs the program_dir stored here.
    if (!load_zuvov(st)) return kExitZuvovNotLoadable;
    read_credentials(st);
    read_login_and_database_switches(st, raise_rlimits);
    if (!have_credentials(st)) return kExitMissingCredentials;
    // Log files are opened only after the credentials check; failures before this go to standard
    // error and standard output only.
    open_log_files(st);
    start_crash_reporting(st);
    start_zuvov_log(st);
    read_paths_and_make_folders(st);
    // The log descriptors are already open at this point, so the failure path closes them through
    // shutdown_outputs.
    if (!lock_database_folder(st)) {
        shutdown_outputs(st);
        return kExitDatabaseLocked;
    }
    open_events_file(st);
    create_zuvov_client(st);
    send_first_requests(st);
    // Returns when the command loop ends; per the exit codes in the header, that is after "quit"
    // or ZUVov's closed state.
    install_topics_and_run_loop(st);

    shutdown_outputs(st);
    return kExitOk;
}

int run_main_guarded(int (*body)(int, char**), int argc, char** argv) {
    try {
        return body(argc, argv);
    } catch (const std::bad_alloc& e) {
        std::fprintf(stderr, "FATAL bad_alloc: %s\n", e.what());
        std::fflush(stderr);
        return kExitOutOfMemory;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "FATAL exception: %s\n", e.what());
        std::fflush(stderr);
        return kExitException;
    } catch (...) {
        std::fprintf(stderr, "FATAL unknown exception\n");
        std::fflush(stderr);
        return kExitUnknownException;
    }
}
