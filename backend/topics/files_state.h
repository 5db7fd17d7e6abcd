// The downloads' state kept in EngineState.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

// What the backend knows about one file it was asked to download. A record with
// nothing left to remember is dropped.
struct DownloadRecord {
    bool pending = false;         // asked for; its "file" event has not gone out yet
    bool track_progress = false;  // asked for with "downloadp"
    // The library reported this download running: a later report of it stopped and not
    // complete means it gave up. Reports from before the request are not taken for that.
    bool seen_active = false;
    // The last "file_progress" written, when `progress_reported`.
    bool progress_reported = false;
    std::int64_t report_ms = 0;
    std::int32_t report_percent = -1;
    std::int64_t report_downloaded = 0;
    // The path reported complete in this run: a repeated request for it is answered
    // from here, without asking ZUVov again, while the file is still on disk.
    std::string completed_path;
};

struct Downloads {
    std::unordered_map<std::int64_t, DownloadRecord> by_file_id;
};
