/*
 * Turns the send, file, voice, video-note and edit commands into tagged sendMessage or
 * editMessageText requests and reports their answers as events. Each file command first passes its
 * path through check_file. That path must name an existing regular file, and it is resolved with
 * realpath. It must pass the sendable-file check, and it must lie outside the database folder and
 * the data folder beside the events file. Those two folders are still allowed through three open
 * folders: the files folder and two recording folders, each only when it is a real folder rather
 * than a link. A file with several hard links is also looked up by device and inode in the private
 * folders. Refusals print an ERR line and emit a SendRefused event.
 */
#include "sending.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "common/sendable_file.h"
#include "engine_state.h"
#include "json_fields.h"
#include "json_text.h"
#include "mp4_probe.h"
#include "output_channels.h"
#include "request_tags.h"
#include "td_requests.h"
#include "topic_hooks.h"

namespace {

constexpr std::int64_t kMaxVoiceSeconds = 86400;
constexpr std::int32_t kVideoNoteDefaultLength = 360;

std::string send_tag(const EngineState& st, Tag kind, std::int64_t chat_id) {
    // The tag records the chat id and the value one past the current history generation.
    return make_tag(kind, chat_id, st.history.gen + 1);
}

std::string canonical(const std::string& path) {
    char buf[PATH_MAX];
    // realpath resolves links, "." and "..". Any failure, such as a missing path, gives an empty
    // string, which inside() never treats as a folder.
    return ::realpath(path.c_str(), buf) != nullptr ? std::string(buf) : std::string();
}

bool inside(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    if (folder == "/") return true;
    // The match ends at a folder boundary: with folder /a/b, /a/b and /a/b/c are inside, but /a/bc
    // is not. An empty folder holds nothing, and "/" holds everything.
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

// A file command the backend will not carry out: the status line for its caller and an
// event, so that an interface reading only the events file can tell the user.
void refuse_file(const char* word, std::int64_t chat_id, const std::string& path, const char* reason) {
    print_line(std::string("ERR ") + word + " " + reason);
    emit_event(EventLine(Event::SendRefused)
                   .str(EventMember::Action, word)
                   .i64(EventMember::ChatId, chat_id)
                   .str(EventMember::Path, path)
                   .str(EventMember::Error, reason));
}

// Checks the decoded path of a file command and gives the path to send. Replies
// and returns false when the file cannot be sent.
bool check_file(const EngineState& st, const char* word, std::int64_t chat_id, const std::string& path,
                std::string& send_path) {
    struct stat sb {};
    // A path with an embedded NUL is refused, since c_str would cut it short. stat follows links,
    // so a link to a regular file passes this step.
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) {
        refuse_file(word, chat_id, path, "no_such_file");
        return false;
    }
    // All later checks and the request use the resolved path, so the file that was checked is the
    // file named in the request.
    send_path = canonical(path);
    if (send_path.empty()) {
        refuse_file(word, chat_id, path, "no_such_file");
        return false;
    }
    // What is opened is checked, not its name: a kernel file (/proc, /sys) or a file of /dev
    // looks like a regular file but is no stored file.
    const corvid::SendableFileCheck opened = corvid::check_sendable_file(send_path);
    if (opened.result != corvid::SendableFile::Ok) {
        refuse_file(word, chat_id, path, "no_such_file");
        // A pseudo-file-system refusal is still reported to the caller as no_such_file. Only the
        // debug line tells it apart.
        if (opened.result == corvid::SendableFile::PseudoFileSystem)
            dbg(std::string("REFUSE ") + word + " reason=not_a_stored_file");
        return false;
    }
    // A file with more than one hard link can share its inode with a private file under another
    // name, so those folders are also searched by device and inode.
    if (is_private_backend_path(st, send_path) ||
        (opened.links > 1 && holds_private_file(st, opened.device, opened.inode))) {
        refuse_file(word, chat_id, path, "forbidden_path");
        dbg(std::string("REFUSE ") + word + " reason=private_folder");
        return false;
    }
    return true;
}

std::string input_file_local(const std::string& path) {
    // The path is escaped, so quotes or backslashes in a file name cannot break the request JSON.
    return "{\"@type\":\"inputFileLocal\",\"path\":\"" + json_escape(path) + "\"}";
}

std::string formatted_text(const std::string& text) {
    // Entities are always empty, so the text is sent without formatting.
    return "{\"@type\":\"formattedText\",\"text\":\"" + json_escape(text) + "\",\"entities\":[]}";
}

void send_tagged(EngineView st, std::string request, const std::string& tag) {
    td_send_request(st, json_add_extra(request, tag));
}

}  // namespace

// Returns an unfinished request that ends just after "input_message_content":. The caller appends
// the content object and one more brace to close the request.
std::string send_message_head(std::int64_t chat_id, std::int64_t reply_to_message_id) {
    std::string r = "{\"@type\":\"sendMessage\",\"chat_id\":" + std::to_string(chat_id) + ",\"topic_id\":null,";
    append_send_reply_to(r, reply_to_message_id);
    r += "\"options\":" + make_message_send_options() + ",\"reply_markup\":null,\"input_message_content\":";
    return r;
}

std::int64_t leading_message_id(const std::string& json) {
    static const std::string kHead = "{\"@type\":\"message\",\"id\":";
    // Only an answer that starts exactly with {"@type":"message","id": is read:
    // {"@type":"message","id":123,... gives 123. An optional minus sign and then digits are read.
    // A missing prefix, no digits or a failed parse gives 0.
    if (json.compare(0, kHead.size(), kHead) != 0) return 0;
    std::size_t p = kHead.size();
    std::size_t end = p;
    if (end < json.size() && json[end] == '-') ++end;
    const std::size_t digits = end;
    while (end < json.size() && json[end] >= '0' && json[end] <= '9') ++end;
    if (end == digits) return 0;
    std::int64_t v = 0;
    return parse_i64(json.substr(p, end - p), v) ? v : 0;
}

namespace {

// The data folder beside the events file, resolved; empty when there is none.
std::string data_folder(const EngineState& st) {
    // Example: events path /x/y/events gives the resolved /x/y, and /events gives "/". A path
    // without any slash gives empty, and then no data folder is private.
    const std::size_t slash = st.settings.events_path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return canonical(slash == 0 ? "/" : st.settings.events_path.substr(0, slash));
}

}  // namespace

bool holds_private_file(const EngineState& st, dev_t device, ino_t inode) {
    const std::string db = st.settings.db_dir.empty() ? std::string() : canonical(st.settings.db_dir);
    // The database folder is searched with no exceptions. The data folder is searched next,
    // skipping the open folders.
    if (!db.empty() && corvid::folder_holds_file(db, device, inode)) return true;
    const std::string data = data_folder(st);
    if (data.empty()) return false;
    // The folders whose files may be sent on (as in is_private_backend_path) are not searched.
    std::vector<std::string> open_folders;
    if (!st.settings.files_dir.empty()) open_folders.push_back(canonical(st.settings.files_dir));
    for (const char* recordings : {"/cache/voice-out", "/cache/video-notes"}) {
        const std::string folder = data + recordings;
        // A recording folder is skipped only when its resolved path equals its name, that is, when
        // it is a real folder and not a link.
        if (canonical(folder) == folder) open_folders.push_back(folder);
    }
    return corvid::folder_holds_file(data, device, inode, open_folders);
}

bool is_private_backend_path(const EngineState& st, const std::string& canonical_path) {
    const std::string db = st.settings.db_dir.empty() ? std::string() : canonical(st.settings.db_dir);
    // The database folder is private in full and is checked before the data folder's exceptions.
    if (inside(canonical_path, db)) return true;
    // The data folder (events file, logs, settings, the service's token) is
    // private too, apart from ZUVov's files folder, whose downloads may be sent on,
    // and the two folders the interface records voice and video messages into.
    const std::string data = data_folder(st);
    if (data.empty() || !inside(canonical_path, data)) return false;
    const std::string files = st.settings.files_dir.empty() ? std::string() : canonical(st.settings.files_dir);
    if (inside(canonical_path, files)) return false;
    for (const char* recordings : {"/cache/voice-out", "/cache/video-notes"}) {
        // Only the real folder: one that is a link elsewhere opens nothing.
        const std::string folder = data + recordings;
        if (canonical(folder) == folder && inside(canonical_path, folder)) return false;
    }
    return true;
}

void run_send64(EngineView st, const ArgsOf<Command::Send64>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "chat_id"), reply = COMMAND_ARG(args, "reply_to_message_id");
    const std::string& text = COMMAND_ARG(args, "base64_utf8_text");
    send_tagged(st, make_send_message_text(chat_id, text, reply), send_tag(st, Tag::Send, chat_id));
    print_line("OK send64");
    dbg("SEND sendMessage (send64)");
}

void run_send(EngineView st, const ArgsOf<Command::Send>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "chat_id");
    const std::string& text = COMMAND_ARG(args, "text");
    // The plain send command takes its text unencoded and never replies to a message.
    send_tagged(st, make_send_message_text(chat_id, text, 0), send_tag(st, Tag::Send, chat_id));
    print_line("OK send");
    dbg("SEND sendMessage");
}

void run_sendfile64(EngineView st, const ArgsOf<Command::SendFile64>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "chat_id"), reply = COMMAND_ARG(args, "reply_to_message_id");
    const std::string& path = COMMAND_ARG(args, "base64_utf8_path");
    const std::string& caption = COMMAND_ARG(args, "base64_utf8_caption");
    std::string send_path;
    if (!check_file(st, "sendfile64", chat_id, path, send_path)) return;
    std::string r = send_message_head(chat_id, reply);
    // Reserves room up front for the fixed JSON text around the path and caption.
    r.reserve(r.size() + send_path.size() + caption.size() + 768);
    r += "{\"@type\":\"inputMessageDocument\",\"document\":" + input_file_local(send_path) +
         ",\"thumbnail\":null,\"caption\":" + formatted_text(caption) + ",\"disable_content_type_detection\":false}}";
    send_tagged(st, r, send_tag(st, Tag::SendFile, chat_id));
    print_line("OK sendfile64");
    dbg("SEND sendMessage (document/sendfile64)");
}

void refuse_sendvoice64(EngineView, const std::string&, const ArgsOf<Command::SendVoice64>& read) {
    // A duration that is there but no number has its own answer.
    if (COMMAND_ARG_FAILED(read, "duration_sec") && !COMMAND_ARG_WORD(read, "duration_sec").empty()) {
        print_line("ERR sendvoice64 bad_duration");
        return;
    }
    refuse_command_args(Command::SendVoice64, read.failed());
}

void run_sendvoice64(EngineView st, const ArgsOf<Command::SendVoice64>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "chat_id"), reply = COMMAND_ARG(args, "reply_to_message_id");
    const std::string& path = COMMAND_ARG(args, "base64_utf8_path");
    std::int64_t duration = COMMAND_ARG(args, "duration_sec");
    // Clamped to 0..86400 seconds: -3 gives 0, and 90000 gives 86400.
    duration = duration < 0 ? 0 : (duration > kMaxVoiceSeconds ? kMaxVoiceSeconds : duration);
    std::string send_path;
    if (!check_file(st, "sendvoice64", chat_id, path, send_path)) return;
    std::string r = send_message_head(chat_id, reply);
    // The waveform is sent empty and the caption is an empty formatted text.
    r += "{\"@type\":\"inputMessageVoiceNote\",\"voice_note\":" + input_file_local(send_path) +
         ",\"duration\":" + std::to_string(duration) + ",\"waveform\":\"\",\"caption\":" + formatted_text("") +
         ",\"self_destruct_type\":null}}";
    send_tagged(st, r, send_tag(st, Tag::SendVoice, chat_id));
    print_line("OK sendvoice64");
    dbg("SEND sendMessage (voice/sendvoice64)");
}

void run_sendvideonote64(EngineView st, const ArgsOf<Command::SendVideoNote64>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "chat_id"), reply = COMMAND_ARG(args, "reply_to_message_id");
    const std::string& path = COMMAND_ARG(args, "base64_utf8_path");
    std::string send_path;
    if (!check_file(st, "sendvideonote64", chat_id, path, send_path)) return;
    std::int32_t duration = 0, length = kVideoNoteDefaultLength;
    // A failed probe may have left partial values, so both are reset: duration 0 and length 360.
    if (!mp4_probe_video_note(send_path, duration, length)) {
        dbg("WARN sendvideonote64: mp4 probe failed, using defaults");
        duration = 0;
        length = kVideoNoteDefaultLength;
    }
    std::string r = send_message_head(chat_id, reply);
    r += "{\"@type\":\"inputMessageVideoNote\",\"video_note\":" + input_file_local(send_path) +
         ",\"thumbnail\":null,\"duration\":" + std::to_string(duration) + ",\"length\":" + std::to_string(length) +
         ",\"self_destruct_type\":null}}";
    send_tagged(st, r, send_tag(st, Tag::SendVideoNote, chat_id));
    print_line("OK sendvideonote64");
    dbg("SEND sendMessage (video_note/sendvideonote64)");
}

void run_edit64(EngineView st, const ArgsOf<Command::Edit64>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "chat_id"), message_id = COMMAND_ARG(args, "message_id");
    const std::string& text = COMMAND_ARG(args, "base64_utf8_text");
    std::string r = "{\"@type\":\"editMessageText\",\"chat_id\":" + std::to_string(chat_id) +
                    ",\"message_id\":" + std::to_string(message_id) +
                    ",\"reply_markup\":null,\"input_message_content\":{\"@type\":\"inputMessageText\",\"text\":" +
                    formatted_text(text) + ",\"link_preview_options\":null,\"clear_draft\":false}}";
    // Edit tags carry the chat and message id, and no generation, so handle_edit_error can report
    // both.
    send_tagged(st, r, make_tag(Tag::Edit, chat_id, message_id));
    print_line("OK edit64");
    dbg("SEND editMessageText (edit64)");
}

void handle_send_answer(EngineView, const std::string& json, const std::string& tag) {
    // Only the chat id is read from the tag. The message id is added only when leading_message_id
    // finds a non-zero one.
    const std::int64_t chat_id = request_tag_number(tag_fields(Tag::Send, tag, 2), 0);
    const std::int64_t message_id = leading_message_id(json);
    EventLine line(Event::SendOk);
    line.i64(EventMember::ChatId, chat_id);
    if (message_id != 0) line.i64(EventMember::MessageId, message_id);
    emit_event(line);
}

void handle_edit_error(EngineView, const std::string& json, const std::string& tag) {
    // A failed edit becomes an EditError event with the tag's chat and message id and the answer's
    // code and message.
    const std::vector<std::string> f = tag_fields(Tag::Edit, tag, 3);
    const std::int64_t chat_id = request_tag_number(f, 0), message_id = request_tag_number(f, 1);
    const std::int64_t code = extract_json_int_field(json, "code");
    const std::string message = extract_json_string_field(json, "message");
    emit_event(EventLine(Event::EditError)
                   .i64(EventMember::ChatId, chat_id)
                   .i64(EventMember::Id, message_id)
                   .error(code, message));
    dbg("TD_ERROR editMessageText");
}

void install_sending_hooks(TopicHooks& hooks) {
    // Only Send64 is installed with a usage answerer. The other commands use their reading's
    // default.
    hooks.set_command(Command::Send64, cmd_send64, &Send64Reading::answer_usage);
    hooks.set_command(Command::Send, cmd_send);
    hooks.set_command(Command::SendFile64, cmd_sendfile64);
    hooks.set_command(Command::SendVoice64, cmd_sendvoice64);
    hooks.set_command(Command::SendVideoNote64, cmd_sendvideonote64);
    hooks.set_command(Command::Edit64, cmd_edit64);
    hooks.set_route<handle_send_answer>(Route::SendMessage);
    hooks.set_route<handle_edit_error>(Route::ErrorEdit);
}
