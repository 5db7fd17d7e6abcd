// The backend's three output channels: status lines and log lines (log_lines.h,
// which this header includes), and events.
//
// - Events: one JSON object per line in the events file, built by EventLine from a
//   type of the event catalog and written by emit_event (emit_event_json_line is the
//   raw line writer under it). In hub mode only the few event types the service
//   reacts to are written.
//
// Event lines go in whole or not at all, and the ones the file does not take are held and tried
// again (events_file_writer.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "event_line.h"
#include "log_lines.h"

// True when an event of this type may be written in hub mode: the few the service
// reacts to (auth_state, chat_unread, call_update, hub_notify_message, td_error).
bool hub_mode_passes(Event type);

// The "type" member's value of a finished line ("" when not found).
std::string event_type_of(std::string_view line);

// The hub filter for a line given as text: one without a "type" passes, one with a
// type outside the catalog does not, any other as its type does.
bool hub_mode_passes(std::string_view line);

// One event line given as text (the text without its line feed).
void emit_event_json_line(std::string_view line);

// The line an EventLine built; in hub mode the filter decides by the line's type.
void emit_event(const EventLine& event);

// The event lines the file did not take are tried again (each pass of the loop).
void retry_held_event_lines();

// {"type":"<type>","<member>":"<value>"}, the value escaped. A type outside the
// event catalog is not written.
void emit_event_type_state(std::string_view type, EventMember member, std::string_view value);

// For the crash handlers, before they write their backend_fatal line: from now on no
// event line is written, and a line another thread is writing at this moment is
// waited for (at most about 100 ms), so that the fatal line is the file's last one.
// Async-signal-safe.
void close_events_for_fatal_report();
// Opens them again (tests only: a process that closed them ends right after).
void reopen_events_after_fatal_report_for_tests();
