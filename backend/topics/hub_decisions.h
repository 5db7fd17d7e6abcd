// Hub notifications: for every incoming message the backend decides whether the
// headless service should raise a notification ("hub_notify_message"). A message
// is skipped when it is outgoing, when the running interface shows its chat, when
// the user is known not to be a member, or when the chat is muted; while the mute
// state is unknown every message of the chat waits, in order, and is decided when
// the settings arrive (flush). A waiting message of a group or channel whose
// membership is not known yet also waits for the membership answer, so a chat the
// user has left never gets a notice. This file also keeps the notification settings fed by
// ZUVov's scope answers and updates, and the mute_toggle command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "command_args.h"
#include "event_line.h"
#include "hub_decisions_state.h"
#include "records.h"
#include "topic_state.h"

struct TopicHooks;

// What the Hub decisions' functions hold of the engine state: its own part writable, the others
// read-only (topic_state.h).
using HubView = TopicState<HubState>;

// Hub texts are cut to this many bytes (at a character boundary) plus "...".
constexpr std::size_t kHubTextLimit = 256;
// The interface marker counts as fresh for this long after its modification.
constexpr std::int64_t kUiMarkerFreshMs = 15000;
// The marker file is looked at no more often than this.
constexpr std::int64_t kUiMarkerCheckIntervalMs = 500;
// Deferred messages kept at most, over all chats; beyond it the oldest goes.
constexpr std::size_t kMaxPendingHubNotices = 2000;

// The marker decision on already-read values. A stat failure means not running;
// a wall clock that cannot be read also means not running, so that a clock fault
// never silences notifications.
bool ui_marker_is_fresh(bool stat_ok, std::int64_t mtime_s, bool wall_ok, std::int64_t wall_ms);
// Whether the interface runs in the foreground, by the marker file at `path`
// (cached in `cache` for kUiMarkerCheckIntervalMs of monotonic time `now_ms`).
bool is_ui_running_active_at(UiMarkerCache& cache, const std::string& path, std::int64_t now_ms);

// The interface's marker file whose freshness says it runs ("": none to look at).
void set_ui_marker_path(HubView st, const std::string& path);

// The text of a notification: whole up to kHubTextLimit bytes, else cut + "…".
std::string hub_notify_text(const std::string& text);
// None when an id is 0.
std::optional<EventLine> format_hub_notify_message_event(std::int64_t chat_id, std::int64_t message_id,
                                                         std::int64_t date, const std::string& chat_title,
                                                         const std::string& sender_name, const std::string& text);

// The decision for one new message; `sender_name` is "" when the sender is unknown.
void run_hub_decision(EngineView asking, const MessagePreview& m, const std::string& sender_name);
// Decides every deferred notification whose chat's mute state (and, for a group or
// channel, membership) is now known, oldest first.
void flush_pending_hub_notifications(EngineView asking);
// The membership check of a chat has ended, answered or failed: its deferred messages
// wait for it no longer (a failed check leaves the chat shown, as a member's).
void settle_hub_notifications_of_chat(EngineView asking, std::int64_t chat_id);

// Patches ZUVov's notification settings text for mute_toggle: use_default_mute_for
// becomes false and mute_for the new value. False when either member is unusable.
bool patch_mute_settings(const std::string& settings_json, std::int32_t new_mute_for, std::string& out);

void handle_scope_settings_answer(HubView st, const std::string& json, const std::string& tag);
void handle_update_scope_notification_settings(HubView st, const std::string& json, const std::string& tag);
void handle_update_chat_notification_settings(HubView st, const std::string& json, const std::string& tag);
void handle_mute_toggle_ok(HubView st, const std::string& json, const std::string& tag);
void run_mute_toggle(HubView st, const ArgsOf<Command::MuteToggle>& args);
inline constexpr auto cmd_mute_toggle = &read_then_run<Command::MuteToggle, run_mute_toggle>;

void install_hub_hooks(TopicHooks& hooks);
