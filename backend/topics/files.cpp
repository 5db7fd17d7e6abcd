/*
 * Tracks downloads per file id in a map of DownloadRecord and turns the library's downloadFile
 * answers and updateFile reports into file, file_progress and file_failed events. start_download
 * creates or reuses a record: it answers at once from completed_path when that path still names a
 * regular file, and otherwise marks the record pending and sends a tagged downloadFile.
 * handle_download_answer and handle_update_file_at both finish a pending record through
 * report_complete, while updateFile also detects a stalled download and throttles progress. The
 * helpers that clear a record's fields end in drop_if_idle, so a record stays only while some
 * field still holds something.
 */
#include "files.h"

#include <sys/stat.h>

#include <algorithm>

#include "dispatch.h"
#include "engine_state.h"
#include "json_fields.h"
#include "json_text.h"
#include "mono_clock.h"
#include "output_channels.h"
#include "request_tags.h"
#include "td_requests.h"
#include "topic_hooks.h"

namespace {

// The start of the file's "local" object. The completion, activity and path searches begin here,
// so the same keys earlier in the text are not matched.
const std::string kLocal = "\"local\":{";

// Unlike operator[], this never inserts. The pointer stays valid until its entry is erased, for
// example by drop_if_idle.
DownloadRecord* find_record(Downloads& downloads, std::int64_t id) {
    auto it = downloads.by_file_id.find(id);
    return it == downloads.by_file_id.end() ? nullptr : &it->second;
}

// Drops the file's record once it holds nothing worth keeping.
void drop_if_idle(Downloads& downloads, std::int64_t id) {
    auto it = downloads.by_file_id.find(id);
    if (it == downloads.by_file_id.end()) return;
    const DownloadRecord& r = it->second;
    // A record counts as idle when it is not pending, has no progress tracking or report, and has
    // no completed path; seen_active and the report numbers alone do not keep it.
    if (!r.pending && !r.track_progress && !r.progress_reported && r.completed_path.empty())
        downloads.by_file_id.erase(it);
}

// An id with no record is not pending, and the lookup creates no record.
bool is_pending(Downloads& downloads, std::int64_t id) {
    const DownloadRecord* r = find_record(downloads, id);
    return r != nullptr && r->pending;
}

// Used when an update says the file is no longer complete, so the next request fetches it again
// instead of answering from a stale path.
void forget_completed_path(Downloads& downloads, std::int64_t id) {
    DownloadRecord* r = find_record(downloads, id);
    if (r == nullptr) return;
    r->completed_path.clear();
    drop_if_idle(downloads, id);
}

// Resets the throttle to its starting values (percent -1, time 0), so a later "downloadp" of the
// same file gets its first report at once.
void end_progress_tracking(Downloads& downloads, std::int64_t id) {
    DownloadRecord* r = find_record(downloads, id);
    if (r == nullptr) return;
    r->track_progress = false;
    r->progress_reported = false;
    r->report_ms = 0;
    r->report_percent = -1;
    r->report_downloaded = 0;
    drop_if_idle(downloads, id);
}

void start_download(FilesView st, std::int64_t id, bool progress) {
    const std::string word(corvid::command_word(progress ? Command::DownloadP : Command::Download));
    // operator[] creates the record on a first request.
    DownloadRecord& record = st.downloads.by_file_id[id];
    if (!record.completed_path.empty()) {
        struct stat info {};
        // Only a regular file counts; a vanished path, or one now naming a directory, falls
        // through and is fetched again.
        if (::stat(record.completed_path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            emit_file_event(id, record.completed_path);
            print_line("OK " + word);
            dbg("HIT completed_download (" + word + ")");
            return;
        }
        record.completed_path.clear();  // removed since: fetch it again
    }
    record.pending = true;
    // This only sets the flag, so a "download" after a "downloadp" of the same file keeps
    // reporting progress.
    if (progress) record.track_progress = true;
    // The tag carries the id, so an error answer, which has no file in it, can still find its
    // record.
    td_send_request(st, json_add_extra(make_download_file(id), make_tag(Tag::Download, id)));
    print_line("OK " + word);
    dbg(progress ? "SEND downloadFile (progress)" : "SEND downloadFile");
}

// Should a progress report go out now? (the per-file throttle)
bool progress_due(const DownloadRecord& r, std::int64_t downloaded, std::int32_t percent, std::int64_t now) {
    const std::int64_t last_ms = r.report_ms;
    const std::int32_t last_percent = r.report_percent;
    if (r.progress_reported && r.report_downloaded == downloaded && percent == last_percent) return false;
    // Worked case with the last report at t=1000 and 40%: t=1200 at 41% is not due (200 < 250);
    // t=1260 at 41% is due; t=1900 at 40% with more bytes is not due; t=2000 is due.
    if (last_ms == 0) return true;
    if (now - last_ms >= kProgressIdleGapMs) return true;
    return percent != last_percent && now - last_ms >= kProgressMinGapMs;
}

}  // namespace

bool is_file_download_completed(const std::string& json) {
    std::size_t local = json.find(kLocal);
    // Searches from "local" to the end of the text; false when there is no "local" object.
    return local != std::string::npos && json.find("\"is_downloading_completed\":true", local) != std::string::npos;
}

std::string extract_file_local_path(const std::string& json) {
    static const std::string kPath = "\"path\":\"";
    std::size_t local = json.find(kLocal);
    if (local == std::string::npos) return "";
    std::size_t p = json.find(kPath, local);
    std::string out;
    // An empty result covers a missing "local", a missing path and a string that fails to parse;
    // callers treat all three as not finished.
    if (p == std::string::npos || !extract_json_string_from_pos(json, p + kPath.size(), out)) return "";
    return out;
}

namespace {

void report_complete(FilesView st, std::int64_t id, const std::string& path) {
    emit_file_event(id, path);
    // operator[] creates the record if it is gone. Clearing seen_active means a later request
    // starts stall detection afresh. Progress tracking is left to callers, which end it next.
    DownloadRecord& r = st.downloads.by_file_id[id];
    r.pending = false;
    r.seen_active = false;
    r.completed_path = path;
}

// The download ends without its file: the interface may ask for it again.
void report_failed(FilesView st, std::int64_t id, std::int64_t code, const std::string& message) {
    emit_file_failed_event(id, code, message);
    if (DownloadRecord* r = find_record(st.downloads, id)) {
        r->pending = false;
        r->seen_active = false;
    }
    end_progress_tracking(st.downloads, id);
}

}  // namespace

void emit_file_event(std::int64_t id, const std::string& path) {
    emit_event(EventLine(Event::File).i64(EventMember::Id, id).str(EventMember::Path, path));
}

void emit_file_failed_event(std::int64_t id, std::int64_t code, const std::string& message) {
    EventLine line(Event::FileFailed);
    line.i64(EventMember::Id, id);
    // Error members are written only when there is a code or a message; -1 with an empty message
    // is the stall case from handle_update_file_at.
    if (code != -1 || !message.empty()) line.error(code, message);
    emit_event(line);
}

void run_download(FilesView st, const ArgsOf<Command::Download>& args) {
    start_download(st, COMMAND_ARG(args, "file_id"), false);
}
void run_downloadp(FilesView st, const ArgsOf<Command::DownloadP>& args) {
    start_download(st, COMMAND_ARG(args, "file_id"), true);
}

// Answers for ids that are not pending are ignored, such as a download already finished by
// updateFile or already failed.
void handle_download_answer(FilesView st, const std::string& json, const std::string& tag) {
    std::int64_t id = extract_json_int_field(json, "id");
    // Falls back to the number in the tag when the answer has no usable id.
    if (id < 1) id = tag_single_number(Tag::Download, tag);
    if (id < 1) return;
    if (!is_pending(st.downloads, id)) return;
    if (!is_file_download_completed(json)) {
        const std::size_t local = json.find(kLocal);
        if (local != std::string::npos && json.find("\"is_downloading_active\":true", local) != std::string::npos)
            st.downloads.by_file_id[id].seen_active = true;
        return;
    }
    const std::string path = extract_file_local_path(json);
    // With no path, the record stays pending and waits for an updateFile.
    if (path.empty()) return;
    report_complete(st, id, path);
    end_progress_tracking(st.downloads, id);
}

void handle_update_file_at(FilesView st, const std::string& json, std::int64_t now_ms) {
    const std::int64_t id = extract_json_int_field(json, "id");
    if (id < 1) return;
    const bool completed_now = is_file_download_completed(json);
    // Runs for any known id, pending or not, before the other checks, so a stale path is never
    // reused.
    if (!completed_now) forget_completed_path(st.downloads, id);  // deleted or re-downloading
    if (is_pending(st.downloads, id) && completed_now) {
        const std::string path = extract_file_local_path(json);
        // With an empty path, tracking still ends but the record stays pending and no file event
        // goes out.
        if (!path.empty()) report_complete(st, id, path);
        end_progress_tracking(st.downloads, id);
        return;
    }
    DownloadRecord* record = find_record(st.downloads, id);
    if (record == nullptr) return;
    const std::size_t local = json.find(kLocal);
    if (local == std::string::npos) return;
    const bool completed = json.find("\"is_downloading_completed\":true", local) != std::string::npos;
    const bool active = json.find("\"is_downloading_active\":true", local) != std::string::npos;
    if (record->pending && active) record->seen_active = true;
    // Requiring seen_active means an inactive report from before the library starts the download
    // is not taken for a failure.
    if (record->pending && record->seen_active && !active && !completed) {
        // The library gave up (a full disk, or it stopped the download): nothing more comes.
        report_failed(st, id, -1, "");
        return;
    }
    if (!record->track_progress) return;
    std::int64_t downloaded = extract_json_int_field(json, "downloaded_size");
    const std::int64_t expected = extract_json_int_field(json, "expected_size");
    const std::int64_t size = extract_json_int_field(json, "size");
    // expected_size is preferred over size. When neither is at least 1 no progress goes out,
    // though completion still ends tracking below.
    const std::int64_t total = expected >= 1 ? expected : (size >= 1 ? size : 0);
    if (total >= 1) {
        if (downloaded < 0) downloaded = 0;
        // min(downloaded, total) * 100 / total, widened so no 64-bit size overflows.
        const std::int64_t part = std::min(downloaded, total);
        const std::int64_t percent64 = static_cast<std::int64_t>(static_cast<unsigned __int128>(part) * 100 /
                                                                 static_cast<unsigned __int128>(total));
        // Example: downloaded 3,000 of total 8,000 gives 37 percent. A downloaded beyond total is
        // capped by min, so the percent stops at 100 while the event still carries the raw byte
        // count.
        const std::int32_t percent = static_cast<std::int32_t>(std::clamp<std::int64_t>(percent64, 0, 100));
        if (progress_due(*record, downloaded, percent, now_ms)) {
            emit_event(EventLine(Event::FileProgress)
                           .i64(EventMember::Id, id)
                           .i64(EventMember::Downloaded, downloaded)
                           .i64(EventMember::Total, total)
                           .boolean(EventMember::Active, active));
            // Records what was written, so progress_due compares later reports against it.
            record->progress_reported = true;
            record->report_ms = now_ms;
            record->report_percent = percent;
            record->report_downloaded = downloaded;
        }
    }
    // Reached with completed only when the record is not pending; tracking ends after the final
    // progress event.
    if (completed) end_progress_tracking(st.downloads, id);
}

void handle_download_error(FilesView st, const std::string& json, const std::string& tag) {
    handle_generic_td_error(json);
    // The id comes only from the tag. A non-pending id is skipped, so a late error after
    // completion produces no file_failed.
    const std::int64_t id = tag_single_number(Tag::Download, tag);
    if (id < 1 || !is_pending(st.downloads, id)) return;
    const TdErrorFields error = read_td_error(json);
    report_failed(st, id, error.code, error.message);
}

void handle_update_file(FilesView st, const std::string& json, const std::string&) {
    // Stamps the update with the monotonic clock that the throttle compares against.
    handle_update_file_at(st, json, mono_ms());
}

void install_file_hooks(TopicHooks& hooks) {
    hooks.set_command(Command::Download, cmd_download);
    hooks.set_command(Command::DownloadP, cmd_downloadp);
    hooks.set_route<handle_download_answer>(Route::DownloadFile);
    hooks.set_route<handle_download_error>(Route::ErrorDownload);
    hooks.set_route<handle_update_file>(Route::UpdateFile);
}
