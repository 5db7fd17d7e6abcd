// File downloads: "download" fetches a file in the background, "downloadp" also
// reports its progress ("file_progress", throttled per file). Only files asked
// for produce a "file" event, one per completion, carrying the local path. A file
// already reported complete whose path still holds a file is answered at once,
// without another downloadFile.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "files_state.h"

struct EngineState;
struct TopicHooks;

// Throttle of "file_progress": at most one event per kProgressMinGapMs while the
// percent changes, one per kProgressIdleGapMs otherwise.
constexpr std::int64_t kProgressMinGapMs = 250;
constexpr std::int64_t kProgressIdleGapMs = 1000;

// True when the file's "local" object says the download is complete.
bool is_file_download_completed(const std::string& json);
// The local path inside the file's "local" object, "" when absent.
std::string extract_file_local_path(const std::string& json);

void emit_file_event(std::int64_t id, const std::string& path);

void cmd_download(EngineState& st, const std::string& rest);
void cmd_downloadp(EngineState& st, const std::string& rest);

void handle_download_answer(EngineState& st, const std::string& json, const std::string& tag);
// An updateFile read at monotonic time `now_ms`.
void handle_update_file_at(EngineState& st, const std::string& json, std::int64_t now_ms);
void handle_update_file(EngineState& st, const std::string& json, const std::string& tag);

void install_file_hooks(TopicHooks& hooks);
