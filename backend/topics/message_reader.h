// Message reader: turns the first ZUVov message object in a JSON text into one flat
// MessagePreview (ids, flags, date, sending state, content type, display text, media,
// emoji reactions). Raw-text scanning only; missing or malformed members give
// sentinels (0, false, empty), never exceptions.
#pragma once

#include <cstdint>
#include <string>

#include "records.h"
#include "topic_state.h"

// How much of a message's text a reader keeps, and the mark a cut text ends with.
struct TextLimit {
    uint32_t max;
    bool counts_characters;  // max counts UTF-8 characters; else bytes
    const char* cut_mark;    // appended when the text was cut
};

// The whole text of new, sent and quoted messages. The library takes texts of up to 4096
// characters, so every text it accepts arrives whole, however many bytes its characters
// take; a longer one is cut there and says so with "…".
constexpr TextLimit kFullTextLimit{4096, true, "\xE2\x80\xA6"};
// Chat rows and pinned rows: 240 bytes, then "...". Both cut only between whole characters as a
// reader sees them (text_cut.h).
constexpr TextLimit kPreviewTextLimit{240, false, "..."};

// True when a message was found; `out` is then overwritten in every field, its text cut to
// `limit`. False leaves `out` untouched (no message object, or its id does not parse).
bool parse_first_message(EngineView st, const std::string& text, MessagePreview& out, TextLimit limit);

// Reads one message segment (the text from one message's "@type" to the next) the way
// parse_first_message does, without reading the chat id and without cutting the text.
// Used for history pages; `chat_id` names the chat for service-text tracking.
void read_message_segment(EngineView st, const std::string& segment, int64_t chat_id, int64_t message_id,
                          MessagePreview& out);

// Finds the next message segment at or after `from`: on success `begin`/`end` delimit
// it, `message_id` holds its id. False when no message pattern follows or its id does
// not parse.
bool find_message_segment(const std::string& text, size_t from, size_t& begin, size_t& end, int64_t& message_id);

std::string extract_message_sending_state(const std::string& text);
int64_t extract_reply_to_message_id(const std::string& text);
int64_t extract_message_topic_thread_id(const std::string& text);
int32_t extract_message_reply_count(const std::string& text);
bool extract_message_photo_best_file(const std::string& text, int64_t& file_id, int32_t& width, int32_t& height);
bool extract_message_voice_note_file(const std::string& text, int64_t& file_id, int32_t& duration);
bool extract_message_document_file(const std::string& text, int64_t& file_id, int64_t& size, std::string& name);
int64_t extract_message_document_thumbnail_file_id(const std::string& text);
bool is_message_document_video(const std::string& text);
bool extract_message_video_file(const std::string& text, int64_t& file_id, int64_t& thumb_file_id, int32_t& duration,
                                int32_t& width, int32_t& height);
bool extract_message_video_note_file(const std::string& text, int64_t& file_id, int64_t& thumb_file_id,
                                     int32_t& duration, int32_t& length);
std::string extract_message_reactions_event_json_array(const std::string& text);
