// Files and downloads, proxies, calls, and the commands tests inject through the
// control folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "media_files.h"
#include "service.h"
#include "session.h"
#include "tl_objects.h"
#include "video_files.h"

namespace zsim {

namespace {

// Handles the session's file, proxy and call requests and the control commands that inject
// server-side events, answering each request and emitting update objects built from the shared
// world_ records. A download is a chain of tasks posted to service_, each adding a chunk to
// downloaded_size until download_step writes generated bytes to disk and marks the file completed.
// Calls move between states through delayed tasks from advance_call, which leave a call alone once
// it is discarded, in error or hanging up. Control commands need the Ready state; most look up a
// chat, change it, persist it and emit matching updates. kCallStepMs is the delay between call
// state steps.
constexpr int64_t kCallStepMs = 300;

// File names come from scenarios and messages: keep only a plain name.
std::string safe_file_name(const std::string& name) {
    // Control characters, DEL and both slash kinds are dropped so the name can't reach another
    // directory, e.g. "a/b.txt" becomes "ab.txt".
    std::string out;
    for (unsigned char c : name) {
        if (c < 0x20 || c == '/' || c == '\\' || c == 0x7F) continue;
        out.push_back(static_cast<char>(c));
    }
    while (!out.empty() && out[0] == '.') out.erase(0, 1);
    // Leading dots were stripped just before, so a name such as "..." or one made only of control
    // characters ends up empty and becomes "file".
    return out.empty() ? "file" : out;
}

// Writes to path plus ".part" and renames it over path only after every byte is written, so path
// never holds a partial file; returns false if open, any write or the rename fails.
bool write_whole_file(const std::string& path, const std::string& bytes) {
    std::string temp = path + ".part";
    // Mode 0600 keeps the file to its owner, and O_TRUNC discards a .part left from an earlier
    // attempt.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    // write may accept fewer bytes than asked, so the loop resumes from done until all are
    // written.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A zero or negative count is treated as failure and the partial temp file is removed.
        if (n <= 0) {
            ::close(fd);
            unlink(temp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return rename(temp.c_str(), path.c_str()) == 0;
}

// Checks server, then port, then type, then secret, stopping at the first problem and putting its
// message in error; callers send that message as the request failure.
bool valid_proxy(const Json& proxy, std::string& error) {
    std::string server = json_str(proxy, "server");
    int64_t port = json_i64(proxy, "port");
    // Names longer than 253 characters are rejected together with empty ones.
    if (server.empty() || server.size() > 253) {
        error = "Server name can't be empty";
        return false;
    }
    // Any space, control character or DEL in the name rejects it.
    for (unsigned char c : server) {
        if (c <= 0x20 || c == 0x7F) {
            error = "Wrong server name";
            return false;
        }
    }
    if (port <= 0 || port > 65535) {
        error = "Wrong port number";
        return false;
    }
    // Only MTProto proxies pass; a type object with any other @type fails.
    const Json type = proxy.value("type", Json::object());
    if (json_str(type, "@type") != "proxyTypeMtproto") {
        error = "Unsupported proxy type";
        return false;
    }
    std::string secret = json_str(type, "secret");
    // The secret needs at least 32 characters, and ok is and-ed per character, so a single
    // character outside letters, digits and - _ = + / fails it; hex and base64 forms both pass.
    bool ok = secret.size() >= 32;
    for (char c : secret) {
        ok = ok && (std::isxdigit(static_cast<unsigned char>(c)) || std::isalnum(static_cast<unsigned char>(c)) ||
                    c == '-' || c == '_' || c == '=' || c == '+' || c == '/');
    }
    if (!ok) {
        error = "Wrong proxy secret";
        return false;
    }
    return true;
}

}  // namespace

// ---- files ----

void ClientSession::on_download_file(Request& req) {
    // Looks up the file, validates the priority, then either answers at once (already complete),
    // finishes inline (synchronous), or starts the task chain from start_download.
    int32_t file_id = static_cast<int32_t>(json_i64(req.body, "file_id"));
    FileRecord* f = world_.file(file_id);
    if (!f) {
        fail(req, 400, "Invalid file identifier");
        return;
    }
    int64_t priority = json_i64(req.body, "priority");
    // Priority must lie in 1..32; it is only checked, not used further here.
    if (priority < 1 || priority > 32) {
        fail(req, 400, "Download priority must be between 1 and 32");
        return;
    }
    // A completed file whose local copy no longer exists is reset so the code below downloads it
    // again.
    if (f->completed) {
        struct stat st {};
        if (stat(f->local_path.c_str(), &st) != 0) {
            // Removed behind our back: download it again, as the real library does.
            f->completed = false;
            f->downloaded_size = 0;
            f->local_path.clear();
        }
    }
    if (f->completed) {
        answer(req, file_object(*f));
        return;
    }
    // Setting downloaded_size to size makes download_step take its write branch right away, so the
    // answer already shows the finished file or the reset one if writing failed.
    if (json_bool(req.body, "synchronous")) {
        f->downloaded_size = f->size;
        download_step(file_id);  // writes the file at once
        answer(req, file_object(*world_.file(file_id)));
        return;
    }
    // already keeps a repeated request for a running download from starting a second task chain,
    // though the new request still replaces stop_at.
    bool already = f->downloading;
    f->downloading = true;
    // stop_at comes from the request's fault settings; a negative value means no stop point.
    f->stop_at = req.fault.stop_download_at;
    answer(req, file_object(*f));
    Json u = simple_object("updateFile");
    u["file"] = file_object(*f);
    emit(req, u);
    // The first step runs after the request's own delay plus one step interval.
    if (!already) start_download(file_id, req.delay_ms + service_.download_step_ms());
}

// Posts one download step; the task checks the record, the downloading flag and the Ready state
// again because a cancel or a state change can happen before it runs.
void ClientSession::start_download(int32_t file_id, int64_t delay_ms) {
    service_.post_task(delay_ms, [this, file_id] {
        FileRecord* f = world_.file(file_id);
        if (!f || !f->downloading || state_ != AuthState::Ready) return;
        // Progress grows by download_chunk per step and is capped at size.
        f->downloaded_size = std::min(f->size, f->downloaded_size + service_.download_chunk());
        // A stop point applies only before the end: with size 1000, chunk 300 and stop_at 500,
        // progress goes 300 then 600, is clamped to 500, and the download stops there without
        // completing.
        if (f->stop_at >= 0 && f->downloaded_size >= f->stop_at && f->downloaded_size < f->size) {
            // The library gives up: the download stops where it is, not complete, and says so.
            f->downloaded_size = std::min(f->downloaded_size, f->stop_at);
            f->downloading = false;
            // Clearing stop_at and downloading ends this chain; the update below reports the
            // partial size.
            f->stop_at = -1;
            Json u = simple_object("updateFile");
            u["file"] = file_object(*f);
            emit_now(u);
            return;
        }
        download_step(file_id);
        // Looked up again after download_step, which may have finished the file and cleared
        // downloading; the chain continues only while downloading is still set.
        f = world_.file(file_id);
        if (f && f->downloading) start_download(file_id, service_.download_step_ms());
    });
}

// Reports progress; when everything has "arrived" the file is generated on disk.
void ClientSession::download_step(int32_t file_id) {
    FileRecord* f = world_.file(file_id);
    if (!f) return;
    // Bytes are generated and written only once all have arrived; otherwise this call just reports
    // progress.
    if (f->downloaded_size >= f->size) {
        std::string dir = files_dir_ + "/" + files_subdir(f->kind);
        // Both directory levels are created each time; a failure such as one already existing is
        // ignored here and would surface as a write failure.
        mkdir(files_dir_.c_str(), 0700);
        mkdir(dir.c_str(), 0700);
        // The file id prefix keeps files with the same name apart, e.g. file 7 named "a.pdf"
        // becomes "7_a.pdf".
        std::string path = dir + "/" + std::to_string(f->id) + "_" + safe_file_name(f->name);
        // Videos get bytes from video_download_bytes; every other kind is generated from kind,
        // seed and size.
        std::string bytes =
            f->kind == "video" ? video_download_bytes(world_, *f) : generate_file_bytes(f->kind, f->seed, f->size);
        // downloading is cleared before either outcome, so success and failure both end the task
        // chain.
        f->downloading = false;
        // A generated length that differs from size counts as failure like a failed write: it is
        // logged and progress drops to zero without marking the file completed.
        if (static_cast<int64_t>(bytes.size()) != f->size || !write_whole_file(path, bytes)) {
            service_.log(1, "download of file " + std::to_string(f->id) + " failed: cannot write " + path);
            f->downloaded_size = 0;
        } else {
            f->completed = true;
            f->local_path = path;
            persist_file(*f);
        }
    }
    // The update is sent on every path, carrying progress, completion or the reset.
    Json u = simple_object("updateFile");
    u["file"] = file_object(*f);
    emit_now(u);
}

// Only a running download is reset and reported; cancelling an idle or completed file still
// answers ok, and clearing downloading makes any pending step from start_download return without
// work.
void ClientSession::on_cancel_download(Request& req) {
    FileRecord* f = world_.file(static_cast<int32_t>(json_i64(req.body, "file_id")));
    if (!f) {
        fail(req, 400, "Invalid file identifier");
        return;
    }
    if (f->downloading) {
        f->downloading = false;
        f->downloaded_size = 0;
        Json u = simple_object("updateFile");
        u["file"] = file_object(*f);
        emit(req, u);
    }
    answer(req, tl_ok());
}

void ClientSession::on_get_file(Request& req) {
    FileRecord* f = world_.file(static_cast<int32_t>(json_i64(req.body, "file_id")));
    if (!f) {
        fail(req, 400, "Invalid file identifier");
        return;
    }
    answer(req, file_object(*f));
}

// ---- proxies ----

void ClientSession::on_add_proxy(Request& req) {
    // The proxy is validated before anything changes, so a rejected request leaves the list
    // untouched.
    const Json proxy = req.body.value("proxy", Json::object());
    std::string error;
    if (!valid_proxy(proxy, error)) {
        fail(req, 400, error);
        return;
    }
    std::string server = json_str(proxy, "server");
    int32_t port = static_cast<int32_t>(json_i64(proxy, "port"));
    std::string secret = json_str(proxy["type"], "secret");
    bool enable = json_bool(req.body, "enable");
    ProxyRecord* target = nullptr;
    // An existing proxy with the same server, port and secret is reused rather than added again;
    // if several match, the last one wins.
    for (auto& p : world_.proxies) {
        if (p.server == server && p.port == port && p.secret == secret) target = &p;
    }
    if (!target) {
        ProxyRecord r;
        r.id = world_.next_proxy_id++;
        r.server = server;
        r.port = port;
        r.secret = secret;
        world_.proxies.push_back(r);
        // target points into world_.proxies, so it is used only before anything else is added to
        // the list.
        target = &world_.proxies.back();
    }
    if (enable) {
        // Enabling leaves exactly this proxy enabled and stamps its last use in seconds since the
        // epoch.
        for (auto& p : world_.proxies) p.enabled = false;
        target->enabled = true;
        target->last_used_date = static_cast<int32_t>(std::time(nullptr));
    }
    // The answer is built from a copy taken before persist_proxies runs.
    ProxyRecord result = *target;
    persist_proxies();
    answer(req, added_proxy(result));
    // After the answer, an enabled proxy reports connecting to the proxy and then, 100 ms later,
    // ready.
    if (enable) {
        Json connecting = simple_object("updateConnectionState");
        connecting["state"] = simple_object("connectionStateConnectingToProxy");
        emit(req, connecting);
        Json ready = simple_object("updateConnectionState");
        ready["state"] = simple_object("connectionStateReady");
        emit(req, ready, 100);
    }
}

void ClientSession::on_get_proxies(Request& req) {
    Json list = Json::array();
    // Proxies are listed in stored order, each in the same shape add_proxy answers with.
    for (const auto& p : world_.proxies) list.push_back(added_proxy(p));
    Json out = simple_object("addedProxies");
    out["proxies"] = std::move(list);
    answer(req, out);
}

void ClientSession::on_enable_proxy(Request& req) {
    int32_t id = static_cast<int32_t>(json_i64(req.body, "proxy_id"));
    bool found = false;
    // The first pass only checks that the id exists, so an unknown id leaves every enabled flag
    // unchanged.
    for (auto& p : world_.proxies) found = found || p.id == id;
    if (!found) {
        fail(req, 400, "Unknown proxy identifier");
        return;
    }
    // The second pass enables the match and disables all others, stamping only the enabled one.
    for (auto& p : world_.proxies) {
        p.enabled = p.id == id;
        if (p.enabled) p.last_used_date = static_cast<int32_t>(std::time(nullptr));
    }
    persist_proxies();
    answer(req, tl_ok());
}

void ClientSession::on_disable_proxy(Request& req) {
    // Always succeeds, even when no proxy was enabled or the list is empty.
    for (auto& p : world_.proxies) p.enabled = false;
    persist_proxies();
    answer(req, tl_ok());
}

void ClientSession::on_remove_proxy(Request& req) {
    int32_t id = static_cast<int32_t>(json_i64(req.body, "proxy_id"));
    auto it =
        std::find_if(world_.proxies.begin(), world_.proxies.end(), [&](const ProxyRecord& p) { return p.id == id; });
    if (it == world_.proxies.end()) {
        fail(req, 400, "Unknown proxy identifier");
        return;
    }
    // Removing the enabled proxy leaves none enabled; the others keep their flags.
    world_.proxies.erase(it);
    persist_proxies();
    answer(req, tl_ok());
}

void ClientSession::on_ping_proxy(Request& req) {
    const Json proxy = req.body.value("proxy", Json::object());
    std::string error;
    // A missing, non-object or empty proxy stands for the direct connection and answers 0.05
    // seconds at once.
    if (!proxy.is_object() || proxy.empty()) {
        Json seconds = simple_object("seconds");
        seconds["seconds"] = 0.05;
        answer(req, seconds);  // no proxy: the direct connection
        return;
    }
    if (!valid_proxy(proxy, error)) {
        fail(req, 400, error);
        return;
    }
    std::string server = json_str(proxy, "server");
    // Names that say so never answer, so tests and the demo can show a failing proxy.
    if (server.find("invalid") != std::string::npos || server.find("unreachable") != std::string::npos) {
        req.delay_ms += 200;
        fail(req, 400, "Connection timed out");
        return;
    }
    // The round trip comes from a hash of the server name, so a server always reports the same
    // value: 0.03 s plus (h mod 200) ms, from 0.03 to 0.229 s; for "a", h is 97 and the answer is
    // 0.127 s.
    uint32_t h = 0;
    for (unsigned char c : server) h = h * 31 + c;
    double rtt = 0.03 + (h % 200) / 1000.0;
    // The answer is also delayed by that round trip, so the reply takes as long as it reports.
    req.delay_ms += static_cast<int64_t>(rtt * 1000);
    Json seconds = simple_object("seconds");
    seconds["seconds"] = rtt;
    answer(req, seconds);
}

// ---- calls ----

// The control command's "code" and "message" of an "error" state (400
// CALL_PROTOCOL_COMPAT_LAYER_INVALID when not given).
void ClientSession::call_state_error(const Json& cmd, CallRecord& call) {
    call.error_code = static_cast<int32_t>(json_i64(cmd, "code", 400));
    call.error_message = json_str(cmd, "message", "CALL_PROTOCOL_COMPAT_LAYER_INVALID");
}

// Schedules a move of the call to state after delay_ms; a call that is discarded, in error or
// hanging up, or a session no longer Ready, is left alone, so a hang-up stops any pending step.
void ClientSession::advance_call(int32_t call_id, const std::string& state, int64_t delay_ms) {
    service_.post_task(delay_ms, [this, call_id, state] {
        auto it = world_.calls.find(call_id);
        if (it == world_.calls.end() || state_ != AuthState::Ready) return;
        CallRecord& call = it->second;
        if (call.state == "discarded" || call.state == "error" || call.state == "hanging_up") return;
        call.state = state;
        Json u = simple_object("updateCall");
        u["call"] = call_object(call);
        emit_now(u);
        // exchanging is always followed by ready one step later; any other state ends the chain.
        if (state == "exchanging") advance_call(call_id, "ready", kCallStepMs);
    });
}

namespace {
// Compatible when the requested layer range overlaps 65..92; a missing max is taken as 92 and a
// missing min as 65, so an absent protocol passes, while min 93 with max 100 fails because 93
// exceeds 92.
bool protocol_compatible(const Json& body) {
    const Json protocol = body.value("protocol", Json::object());
    return json_i64(protocol, "max_layer", 92) >= 65 && json_i64(protocol, "min_layer", 65) <= 92;
}
}  // namespace

void ClientSession::on_create_call(Request& req) {
    int64_t user_id = json_i64(req.body, "user_id");
    const UserRecord* user = world_.user(user_id);
    // Calling oneself or an unknown user fails the same way; bots are refused just after.
    if (!user || user_id == world_.me) {
        fail(req, 400, "User not found");
        return;
    }
    if (user->is_bot) {
        fail(req, 400, "USER_PRIVACY_RESTRICTED");
        return;
    }
    CallRecord call;
    call.id = world_.next_call_id++;
    call.user_id = user_id;
    call.is_outgoing = true;
    call.state = "pending";
    // The map holds a copy of call, so later state changes go through world_.calls rather than the
    // local record.
    world_.calls[call.id] = call;
    Json id = simple_object("callId");
    id["id"] = call.id;
    Json u = simple_object("updateCall");
    u["call"] = call_object(call);
    // The pending update is emitted before the callId answer.
    emit(req, u);
    answer(req, id);
    // An incompatible protocol turns the call to error one step later and schedules no further
    // steps.
    if (!protocol_compatible(req.body)) {
        world_.calls[call.id].state = "error";
        Json err = simple_object("updateCall");
        err["call"] = call_object(world_.calls[call.id]);
        emit(req, err, kCallStepMs);
        return;
    }
    // The other side picks up after a moment.
    advance_call(call.id, "exchanging", req.delay_ms + 2 * kCallStepMs);
}

void ClientSession::on_accept_call(Request& req) {
    auto it = world_.calls.find(static_cast<int32_t>(json_i64(req.body, "call_id")));
    // Only an incoming call that is still pending can be accepted; everything else reports it as
    // not found.
    if (it == world_.calls.end() || it->second.state != "pending" || it->second.is_outgoing) {
        fail(req, 400, "Call not found");
        return;
    }
    answer(req, tl_ok());
    if (!protocol_compatible(req.body)) {
        it->second.state = "error";
        Json err = simple_object("updateCall");
        err["call"] = call_object(it->second);
        emit(req, err);
        return;
    }
    // Acceptance starts exchanging after the request's delay, and advance_call then moves it to
    // ready.
    advance_call(it->first, "exchanging", req.delay_ms);
}

void ClientSession::on_discard_call(Request& req) {
    auto it = world_.calls.find(static_cast<int32_t>(json_i64(req.body, "call_id")));
    // Any call not already discarded or in error can be hung up, including pending and ready ones.
    if (it == world_.calls.end() || it->second.state == "discarded" || it->second.state == "error") {
        fail(req, 400, "Call not found");
        return;
    }
    CallRecord& call = it->second;
    // The hanging_up update is emitted, then the state becomes discarded right away with its
    // update 50 ms later, so any pending advance_call task finds it discarded and does nothing.
    call.state = "hanging_up";
    Json hanging = simple_object("updateCall");
    hanging["call"] = call_object(call);
    emit(req, hanging);
    answer(req, tl_ok());
    call.state = "discarded";
    Json done = simple_object("updateCall");
    done["call"] = call_object(call);
    emit(req, done, 50);
}

// ---- control folder ----

void ClientSession::add_incoming(ChatRecord& chat, Json message, int64_t delay_ms) {
    // As the real library does, a client hears of a chat before any update about it: a chat it
    // was not told of yet comes first, as it stood before this message (the message's own
    // updates bring the new last message and count).
    announce_chat(nullptr, chat, false);
    // The message is stored before recounting unread and persisting, so the count and the saved
    // chat include it.
    store_message(chat, message, true);
    recount_unread(chat);
    persist_chat(chat);
    Json u = simple_object("updateNewMessage");
    u["message"] = message_for_output(world_, message);
    // All three updates share delay_ms: the new message, the chat's last message, and the inbox
    // read state carrying the new unread count.
    emit_now(u, delay_ms);
    emit_last_message(nullptr, chat, delay_ms);
    Json read = simple_object("updateChatReadInbox");
    read["chat_id"] = chat.id;
    read["last_read_inbox_message_id"] = chat.last_read_inbox;
    read["unread_count"] = chat.unread_count;
    emit_now(read, delay_ms);
}

// {"name": "report.pdf", "mime": "application/pdf", "size": 200000}: a document whose file is
// generated like the scenario's, so it downloads with progress.
Json ClientSession::injected_document(const Json& fields) {
    const std::string file_name = json_str(fields, "name", "file.bin");
    // Size is at least 1 byte and defaults to 64 KiB.
    const int64_t size = std::max<int64_t>(1, json_i64(fields, "size", 64 * 1024));
    // The seed is a hash of the name, so within a run the same name yields the same generated
    // bytes.
    const uint32_t seed = static_cast<uint32_t>(std::hash<std::string>{}(file_name));
    const int32_t file = world_.add_file("document", file_name, size, seed);
    return content_document(world_, file, json_str(fields, "mime", "application/octet-stream"),
                            json_str(fields, "caption"));
}

// Registers an existing regular file as an already completed record, so it needs no download;
// returns 0 when the path is empty, missing or not a regular file, and callers treat 0 as failure.
int32_t ClientSession::local_file_record(const std::string& kind, const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    FileRecord record;
    record.id = world_.next_file_id++;
    record.kind = kind;
    // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path becomes the name.
    record.name = path.substr(path.rfind('/') + 1);
    record.size = static_cast<int64_t>(st.st_size);
    record.local_path = path;
    record.completed = true;
    record.downloaded_size = record.size;
    record.seed = static_cast<uint32_t>(record.id);
    world_.files[record.id] = record;
    persist_file(record);
    return record.id;
}

Json ClientSession::injected_photo(const Json& fields) {
    const int32_t file = local_file_record("photo", json_str(fields, "path"));
    // A null result tells control to reject the command.
    if (file == 0) return nullptr;
    Json content = content_photo(world_, 0, file, json_str(fields, "caption"));
    // The last size entry takes width and height from fields, keeping its own values when they are
    // absent.
    Json& size = content["photo"]["sizes"].back();
    size["width"] = static_cast<int32_t>(json_i64(fields, "width", size["width"].get<int32_t>()));
    size["height"] = static_cast<int32_t>(json_i64(fields, "height", size["height"].get<int32_t>()));
    return content;
}

Json ClientSession::injected_voice(const Json& fields) {
    const int32_t file = local_file_record("voice", json_str(fields, "path"));
    if (file == 0) return nullptr;
    // Duration defaults to 1 when not given.
    return content_voice(file, static_cast<int32_t>(json_i64(fields, "duration", 1)), json_str(fields, "caption"));
}

// Applies one injected command and returns false when it can't: session not Ready, a missing
// target, bad fields or an unknown name.
bool ClientSession::control(const Json& cmd) {
    if (state_ != AuthState::Ready) return false;
    std::string name = json_str(cmd, "cmd");
    // delay defaults to 0 and is passed to every update a command emits.
    int64_t delay = json_i64(cmd, "delay_ms", 0);
    if (name == "update") {
        if (!cmd.contains("update") || !cmd["update"].is_object()) return false;
        // The update object is emitted exactly as given, without checks or changes to world_.
        emit_now(cmd["update"], delay);
        return true;
    }
    if (name == "incoming_burst") return control_incoming_burst(cmd);
    if (name == "short_first_page") {
        // count defaults to 1, and first_page_served_ is emptied whenever a new limit is set.
        first_page_limit_ = static_cast<int32_t>(json_i64(cmd, "count", 1));
        first_page_served_.clear();
        return true;
    }
    if (name == "connection_state") {
        Json u = simple_object("updateConnectionState");
        u["state"] = simple_object(json_str(cmd, "state", "connectionStateReady"));
        emit_now(u, delay);
        return true;
    }
    // Creates a pending call from the user; an unknown user makes the command fail.
    if (name == "incoming_call") {
        int64_t user_id = json_i64(cmd, "user_id");
        if (!world_.user(user_id)) return false;
        CallRecord call;
        call.id = world_.next_call_id++;
        call.user_id = user_id;
        call.state = "pending";
        world_.calls[call.id] = call;
        Json u = simple_object("updateCall");
        u["call"] = call_object(call);
        emit_now(u, delay);
        return true;
    }
    if (name == "call_state") {
        auto it = world_.calls.find(static_cast<int32_t>(json_i64(cmd, "call_id")));
        if (it == world_.calls.end()) return false;
        // Any state can be set directly, defaulting to discarded, without the end-state checks
        // advance_call makes; error also takes its code and message from the command.
        it->second.state = json_str(cmd, "state", "discarded");
        if (it->second.state == "error") call_state_error(cmd, it->second);
        Json u = simple_object("updateCall");
        u["call"] = call_object(it->second);
        emit_now(u, delay);
        return true;
    }
    if (name == "user_status") {
        UserRecord* user = world_.user(json_i64(cmd, "user_id"));
        if (!user) return false;
        // The status string defaults to "online".
        user->status = json_str(cmd, "status", "online");
        Json u = simple_object("updateUser");
        u["user"] = message_for_output(world_, user_object(*user));
        emit_now(u, delay);
        return true;
    }

    // Every remaining command targets a chat, so an unknown chat_id fails all of them, and unknown
    // names fail too.
    ChatRecord* chat = world_.chat(json_i64(cmd, "chat_id"));
    if (!chat) return false;
    if (name == "incoming_message") {
        const GroupRecord* g = world_.group_of(*chat);
        int64_t sender = json_i64(cmd, "sender_user_id", 0);
        // Without a sender, a private chat's user is used, else the group's first member, else 0.
        if (sender == 0)
            sender = chat->user_id != 0 ? chat->user_id : (g && !g->members.empty() ? g->members.front() : 0);
        MessageSpec m;
        m.id = world_.next_message_id(*chat);
        m.chat_id = chat->id;
        // Channel posts are sent as the chat itself rather than as a user.
        m.sender_id = chat->kind == "channel" ? sender_chat(chat->id) : sender_user(sender);
        m.is_channel_post = chat->kind == "channel";
        m.date = static_cast<int32_t>(std::time(nullptr));
        // Content is chosen in this order: raw content, injected document, photo, voice, and
        // otherwise text defaulting to "Hello" with URL entities.
        if (cmd.contains("content") && cmd["content"].is_object()) {
            m.content = cmd["content"];
        } else if (cmd.contains("document") && cmd["document"].is_object()) {
            m.content = injected_document(cmd["document"]);
        } else if (cmd.contains("photo") && cmd["photo"].is_object()) {
            m.content = injected_photo(cmd["photo"]);
            if (m.content.is_null()) return false;
        } else if (cmd.contains("voice") && cmd["voice"].is_object()) {
            m.content = injected_voice(cmd["voice"]);
            if (m.content.is_null()) return false;
        } else {
            std::string text = json_str(cmd, "text", "Hello");
            m.content = content_text(text, url_entities(text));
        }
        int64_t reply_id = json_i64(cmd, "reply_to_message_id", 0);
        // A reply is added only for a nonzero id, pointing into the same chat with no quote or
        // origin.
        if (reply_id != 0) {
            Json reply = simple_object("messageReplyToMessage");
            reply["chat_id"] = chat->id;
            reply["message_id"] = reply_id;
            reply["quote"] = nullptr;
            reply["checklist_task_id"] = 0;
            reply["origin"] = nullptr;
            reply["origin_send_date"] = 0;
            reply["content"] = nullptr;
            m.reply_to = reply;
        }
        Json message = message_object(m);
        // Top-level fields of "message" overwrite the built message key by key, so tests can set
        // any field directly.
        if (cmd.contains("message") && cmd["message"].is_object()) {
            for (const auto& [key, value] : cmd["message"].items()) message[key] = value;
        }
        add_incoming(*chat, message, delay);
        return true;
    }
    if (name == "edit_message") {
        // The text replaces the whole content, empty when not given, and the edit is stored before
        // the content and edit updates go out.
        auto it = chat->messages.find(json_i64(cmd, "message_id"));
        if (it == chat->messages.end()) return false;
        std::string text = json_str(cmd, "text");
        Json content = content_text(text, url_entities(text));
        it->second["content"] = content;
        it->second["edit_date"] = static_cast<int32_t>(std::time(nullptr));
        store_message(*chat, it->second, true);
        Json u = simple_object("updateMessageContent");
        u["chat_id"] = chat->id;
        u["message_id"] = it->first;
        u["new_content"] = content;
        emit_now(u, delay);
        Json edited = simple_object("updateMessageEdited");
        edited["chat_id"] = chat->id;
        edited["message_id"] = it->first;
        edited["edit_date"] = it->second["edit_date"];
        edited["reply_markup"] = nullptr;
        emit_now(edited, delay);
        return true;
    }
    if (name == "delete_messages") {
        Json ids = Json::array();
        for (const auto& id : cmd.value("message_ids", Json::array())) {
            // Only integer ids that actually existed are deleted and reported; if none did, the
            // command fails.
            if (id.is_number_integer() && chat->messages.erase(id.get<int64_t>())) ids.push_back(id);
        }
        if (ids.empty()) return false;
        record(Json{{"op", "delete_messages"}, {"chat_id", chat->id}, {"message_ids", ids}});
        Json u = simple_object("updateDeleteMessages");
        u["chat_id"] = chat->id;
        u["message_ids"] = ids;
        u["is_permanent"] = json_bool(cmd, "is_permanent", true);
        u["from_cache"] = json_bool(cmd, "from_cache", false);
        emit_now(u, delay);
        // The last message is sent again, since the deleted messages may have included it.
        emit_last_message(nullptr, *chat, delay);
        return true;
    }
    if (name == "chat_title") {
        chat->title = json_str(cmd, "title");
        persist_chat(*chat);
        Json u = simple_object("updateChatTitle");
        u["chat_id"] = chat->id;
        u["title"] = chat->title;
        emit_now(u, delay);
        return true;
    }
    if (name == "read_outbox") {
        // Marks every outgoing message up to the chat's last one as read.
        chat->last_read_outbox = world_.last_message_id(*chat);
        persist_chat(*chat);
        Json u = simple_object("updateChatReadOutbox");
        u["chat_id"] = chat->id;
        u["last_read_outbox_message_id"] = chat->last_read_outbox;
        emit_now(u, delay);
        return true;
    }
    if (name == "reaction") {
        auto it = chat->messages.find(json_i64(cmd, "message_id"));
        if (it == chat->messages.end()) return false;
        Json info = it->second["interaction_info"];
        // A message without interaction info starts from an empty one.
        if (!info.is_object()) info = interaction_info(0, 0, nullptr, nullptr);
        Json list = info["reactions"].is_object() ? info["reactions"]["reactions"] : Json::array();
        // The reaction is appended to the existing list, even when the same emoji is already
        // there; count defaults to 1.
        list.push_back(message_reaction(json_str(cmd, "emoji", "\xF0\x9F\x91\x8D"),
                                        static_cast<int32_t>(json_i64(cmd, "count", 1)), false));
        info["reactions"] = message_reactions(list);
        it->second["interaction_info"] = info;
        store_message(*chat, it->second, true);
        Json u = simple_object("updateMessageInteractionInfo");
        u["chat_id"] = chat->id;
        u["message_id"] = it->first;
        u["interaction_info"] = info;
        emit_now(u, delay);
        return true;
    }
    // An unknown command name fails here once a valid chat was found.
    return false;
}

}  // namespace zsim
