// EngineState: everything the backend keeps from start-up to exit. One instance,
// owned by main_impl and touched only by the engine (main) thread. The groups
// below belong to the subsystems named in their comments; each subsystem reads
// and writes its own members and only reads the others.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "records.h"
#include "td_json_api.h"

// Authorization states as numbered in AUTH_STATE lines and the state command.
enum AuthState : int {
    kAuthUnknown = 0,
    kAuthWaitParameters = 1,
    kAuthWaitPhoneNumber = 2,
    kAuthWaitCode = 3,
    kAuthWaitPassword = 4,
    kAuthReady = 5,
    kAuthClosing = 6,
    kAuthClosed = 7,
};

// "Unknown", "WaitZuvovParameters", ... "Closed"; "Unknown" for any other number.
const char* auth_state_name(int state);

// The membership check of the chat list load that is in progress.
struct PendingChatMemberCheck {
    bool active = false;
    std::int64_t gen = 0;
    std::int64_t chat_id = 0;
    std::string chat_type;
    std::int64_t unread_count = 0;
    std::int64_t last_read_outbox_message_id = 0;
    std::int64_t order = 0;
    MessagePreview last_message;
    bool has_last_message = false;
    std::int64_t photo_small_id = 0;
    std::string title;
    std::int64_t group_id = 0;
    bool is_basic_group = false;
};

// A membership check of a chat first seen in an update.
struct PendingLiveMemberCheck {
    std::string chat_type;
    std::int64_t unread_count = 0;
    std::int64_t last_read_outbox_message_id = 0;
    std::int64_t order = 0;
    MessagePreview last_message;
    bool has_last_message = false;
    std::int64_t photo_small_id = 0;
    std::string title;
};

// The one history page request that may be repeated.
struct HistoryRetryState {
    std::int64_t chat_id = 0;
    std::int64_t gen = 0;
    std::int64_t from_message_id = 0;
    std::int32_t offset = 0;
    std::int32_t limit = 0;
    std::int32_t attempt = 0;
    std::int64_t deadline_ms = 0;  // 0: no retry pending
};

// Per-chat notification settings as last read from ZUVov.
struct ChatNotifySettingsCache {
    bool known = false;
    std::int32_t mute_for = 0;
    bool use_default_mute_for = true;
    std::string settings_json;
};

// Notification scope of a chat: private (and secret), group, channel, unknown.
enum NotifyScope : int {
    kNotifyScopePrivate = 0,
    kNotifyScopeGroup = 1,
    kNotifyScopeChannel = 2,
    kNotifyScopeUnknown = 3,
};

struct ScopeNotifySettings {
    bool known = false;
    std::int32_t mute_for = 0;
};

// A Hub notification waiting for the chat's mute settings.
struct PendingHubNotification {
    std::int64_t message_id = 0;
    std::int64_t date = 0;
    std::string sender_name;
    std::string text;
};

struct EngineState {
    // --- start-up and ZUVov binding ---
    TdJsonApi td;
    int td_client_id = 0;
    std::string backend_mode;
    std::string program_dir;
    std::int64_t api_id = 0;
    std::string api_hash;
    bool use_test_dc = false;
    bool auto_send_phone = false;
    bool auto_set_params = true;
    bool use_file_database = true;
    bool use_chat_info_database = true;
    bool use_message_database = true;
    bool use_secret_chats = true;
    std::string db_dir;
    std::string files_dir;
    std::string events_path;

    // --- command loop ---
    bool keep_running = true;
    std::string stdin_pending;
    bool stdin_discarding = false;  // dropping the rest of an overlong line

    // --- authorization ---
    int auth_state = kAuthUnknown;
    std::string pending_phone;
    std::string pending_code;
    std::string pending_password;
    bool params_requested = false;
    bool me_requested = false;
    bool me_received = false;

    // --- chat list load and membership ---
    std::int64_t chat_list_gen = 0;
    std::vector<std::int64_t> chat_list_ids;
    std::uint32_t chat_list_next_index = 0;
    std::int64_t chat_list_remaining = 0;
    PendingChatMemberCheck pending_chat_member_check;
    std::unordered_map<std::int64_t, PendingLiveMemberCheck> pending_live_member_checks;
    std::unordered_map<std::int64_t, bool> chat_is_member;
    std::unordered_set<std::int64_t> chats_shown;
    std::unordered_set<std::int64_t> live_chat_requested;

    // --- history and threads ---
    std::int64_t history_gen = 0;
    std::int64_t open_chat_id = 0;
    HistoryRetryState history_retry;
    std::int64_t pinned_seq = 0;
    std::int64_t pinned_list_gen = 0;

    // --- chat notification cache ---
    std::unordered_map<std::int64_t, ChatNotifySettingsCache> chat_notify_settings;
    std::unordered_map<std::int64_t, NotifyScope> chat_notify_scope;
    std::array<ScopeNotifySettings, 3> scope_notify_settings{};
    std::unordered_map<std::int64_t, std::string> chat_titles;
    std::unordered_map<std::int64_t, std::int64_t> peer_user_chat_id_cache;

    // --- Hub decisions ---
    std::unordered_map<std::int64_t, PendingHubNotification> pending_hub_notifications;

    // --- search ---
    std::unordered_map<std::int64_t, std::int32_t> search_pending_chats;
    // Monotonic time (ms) after which a public search still waiting for chats ends.
    std::unordered_map<std::int64_t, std::int64_t> search_pending_deadline_ms;

    // --- downloads ---
    std::vector<std::int64_t> pending_download_ids;
    std::unordered_set<std::int64_t> progress_file_ids;
    std::unordered_map<std::int64_t, std::int64_t> progress_report_ms;
    std::unordered_map<std::int64_t, std::int32_t> progress_report_percent;
    std::unordered_map<std::int64_t, std::int64_t> progress_report_downloaded;
    // Files reported complete in this run, by id: a repeated request for one whose
    // file is still on disk is answered from here without asking ZUVov again.
    std::unordered_map<std::int64_t, std::string> completed_download_paths;

    // --- proxies ---
    std::int64_t proxy_seq_counter = 0;
};

// Hands one request to the ZUVov client; nothing when ZUVov is not bound.
void td_send_request(EngineState& st, const std::string& request);
