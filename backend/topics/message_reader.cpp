/*
 * Reads messages out of raw JSON text by searching for fixed key patterns with json_find instead
 * of building a tree. find_message_segment cuts the text into segments, each from one message's
 * type-and-id marker to the next. read_message_segment fills a MessagePreview from one segment:
 * ids and flags first, then the own content object's type and text, then the one media reader
 * chosen by content type, then reactions. parse_first_message does this for the first segment,
 * finds the chat id past any sender object and cuts the text to a TextLimit. Absent or unreadable
 * members fall back to 0, -1 or an empty string.
 */
#include "message_reader.h"

#include <vector>

#include "engine_state.h"
#include "json_fields.h"
#include "json_text.h"
#include "service_texts.h"
#include "text_cut.h"

namespace {

// Matches only a message object whose id directly follows its type; the digits right after the
// match are the message id.
const char kMessagePattern[] = "\"@type\":\"message\",\"id\":";

// Integer right after the first occurrence of `pattern` at or after `from`; -1 absent.
int64_t int_after(const std::string& text, const std::string& pattern, size_t from = 0) {
    // Also returns -1 when the text after the pattern does not read as an integer, so callers
    // treat absent and unreadable alike.
    size_t p = json_find(text, pattern, from);
    if (p == std::string::npos) return -1;
    int64_t v = -1;
    if (!read_int_at(text, p + pattern.size(), v)) return -1;
    return v;
}

// End (one past the closing brace) of the object value of the first `"key":{` at or
// after `from`; npos when the key is absent or its value is not a balanced object.
size_t object_end_after_key(const std::string& text, const std::string& key, size_t from, size_t* begin_out = nullptr) {
    size_t k = json_find(text, "\"" + key + "\":", from);
    if (k == std::string::npos) return std::string::npos;
    // Skips quote, key, quote and colon: for key "reply_to" (8 characters) found at k, scanning
    // for the value starts at k + 11.
    size_t v = k + key.size() + 3;
    while (v < text.size() && (text[v] == ' ' || text[v] == '\t' || text[v] == '\n' || text[v] == '\r')) ++v;
    // A value that is null, a string or an array gives npos, the same as an absent key.
    if (v >= text.size() || text[v] != '{') return std::string::npos;
    const std::string_view raw = extract_json_object_view_at(text, v);
    if (raw.empty()) return std::string::npos;
    // begin_out is written only on success.
    if (begin_out) *begin_out = v;
    return v + raw.size();
}

// String body starting right after an opening quote at `pos` (unescaped); empty when
// unterminated.
std::string string_at(const std::string& text, size_t pos) {
    std::string out;
    if (!extract_json_string_from_pos(text, pos, out)) return std::string();
    return out;
}

std::string string_after(const std::string& text, const std::string& pattern, size_t from = 0) {
    // An absent pattern and an empty string both give "", so callers cannot tell them apart.
    size_t p = json_find(text, pattern, from);
    if (p == std::string::npos) return std::string();
    return string_at(text, p + pattern.size());
}

// Thumbnail file id after the first `"thumbnail":` at or after `from`.
int64_t thumbnail_file_id_after(const std::string& text, size_t from) {
    size_t t = json_find(text, "\"thumbnail\":", from);
    // No thumbnail gives 0, not -1; the id is looked for under "file" first, then under "photo".
    if (t == std::string::npos) return 0;
    int64_t id = int_after(text, "\"file\":{\"@type\":\"file\",\"id\":", t);
    if (id < 1) id = int_after(text, "\"photo\":{\"@type\":\"file\",\"id\":", t);
    return id >= 1 ? id : 0;
}

// Position of the message's own content object. The reply header (reply_to) may carry
// the replied message's content when that message is in another chat, so the search
// starts after the reply header.
size_t own_content_pos(const std::string& seg) {
    size_t from = 0;
    // If reply_to is absent or not an object, the search for content starts at the segment's
    // beginning.
    size_t reply_end = object_end_after_key(seg, "reply_to", 0);
    if (reply_end != std::string::npos) from = reply_end;
    size_t p = json_find(seg, "\"content\":{", from);
    // When no content object follows the reply header, the first one anywhere in the segment is
    // used instead.
    if (p == std::string::npos && from != 0) p = json_find(seg, "\"content\":{", 0);
    return p;
}

// The message's own chat id. A sender of type messageSenderChat carries a chat_id
// ahead of it, so the search starts after the sender object.
int64_t own_chat_id(const std::string& seg) {
    size_t from = 0;
    size_t sender_end = object_end_after_key(seg, "sender_id", 0);
    if (sender_end != std::string::npos) from = sender_end;
    // Returns -1 when no chat_id follows; parse_first_message turns that into 0.
    int64_t id = int_after(seg, "\"chat_id\":", from);
    return id;
}

bool ends_with_ci(const std::string& lower, const char* suffix) {
    std::string s(suffix);
    // Compares bytes exactly, so `lower` must already be lower-cased, as is_message_document_video
    // does with to_lower_ascii.
    return lower.size() >= s.size() && lower.compare(lower.size() - s.size(), s.size(), s) == 0;
}

// Shared reader of video and video-message content.
bool extract_video_like(const std::string& text, const char* content_marker, const char* base_marker,
                        const char* side_key, int64_t& file_id, int64_t& thumb_file_id, int32_t& duration,
                        int32_t& width, int32_t& height) {
    // All outputs are reset first, so a read that finds no content marker leaves them all 0.
    file_id = 0;
    thumb_file_id = 0;
    duration = 0;
    width = 0;
    height = 0;
    size_t c = json_find(text, content_marker);
    if (c == std::string::npos) return false;
    // Keys are read from the inner video or video_note object when it is present, otherwise from
    // the content marker on.
    size_t base = json_find(text, base_marker, c);
    if (base == std::string::npos) base = c;
    const std::string file_marker = "\"video\":{\"@type\":\"file\",\"id\":";
    size_t thumb = json_find(text, "\"thumbnail\":", base);
    size_t file = json_find(text, file_marker, base);
    // limit is the nearer of the first thumbnail and the first video file object, and keys found
    // at or past it are ignored, so sizes or durations inside those objects are not read. With
    // both absent, min gives npos, which becomes the end of the text.
    size_t limit = std::min(thumb, file);
    if (limit == std::string::npos) limit = text.size();
    // Out-of-range or unreadable values become 0; for example a duration of 90000 lies outside
    // 1..86399 and gives 0.
    auto bounded_int = [&](const char* key, int64_t lo, int64_t hi) -> int32_t {
        std::string k = std::string("\"") + key + "\":";
        size_t p = json_find(text, k, base);
        if (p == std::string::npos || p >= limit) return 0;
        int64_t v = 0;
        if (!read_int_at(text, p + k.size(), v)) return 0;
        return (v >= lo && v <= hi) ? static_cast<int32_t>(v) : 0;
    };
    duration = bounded_int("duration", 1, 86399);
    // Video notes have a single side, which is written to both width and height.
    if (side_key) {
        int32_t side = bounded_int(side_key, 1, 19999);
        width = side;
        height = side;
    } else {
        width = bounded_int("width", 1, 19999);
        height = bounded_int("height", 1, 19999);
    }
    int64_t id = int_after(text, file_marker, base);
    // Without a video file id the read fails, though the duration and sizes already set stay in
    // the outputs.
    if (id < 1) return false;
    file_id = id;
    thumb_file_id = thumbnail_file_id_after(text, base);
    return true;
}

}  // namespace

std::string extract_message_sending_state(const std::string& text) {
    // Only the two sending-state types map to words; a sending_state of any other type, or none,
    // gives an empty string.
    if (json_find(text, "\"sending_state\":") == std::string::npos) return std::string();
    if (json_find(text, "\"@type\":\"messageSendingStateFailed\"") != std::string::npos) return "failed";
    if (json_find(text, "\"@type\":\"messageSendingStatePending\"") != std::string::npos) return "pending";
    return std::string();
}

int64_t extract_reply_to_message_id(const std::string& text) {
    // Only a reply to a message counts; other reply_to types give 0.
    size_t p = json_find(text, "\"reply_to\":{\"@type\":\"messageReplyToMessage\"");
    if (p == std::string::npos) return 0;
    int64_t id = int_after(text, "\"message_id\":", p);
    return id >= 1 ? id : 0;
}

int64_t extract_message_topic_thread_id(const std::string& text) {
    const std::string_view topic = extract_json_object_field_view(text, "topic_id");
    // Only a topic of type messageTopicThread yields a thread id; any other topic, or none, gives
    // 0.
    if (topic.empty() || !json_starts_with(topic, "{\"@type\":\"messageTopicThread\"")) return 0;
    int64_t id = extract_json_int_field(topic, "message_thread_id");
    return id > 0 ? id : 0;
}

int32_t extract_message_reply_count(const std::string& text) {
    const std::string_view info = extract_json_object_field_view(text, "interaction_info");
    if (info.empty()) return 0;
    const std::string_view reply = extract_json_object_field_view(info, "reply_info");
    if (reply.empty()) return 0;
    int64_t n = extract_json_int_field(reply, "reply_count");
    if (n < 0) return 0;
    // Clamped to int32: negative gives 0, anything above 2147483647 gives 2147483647.
    if (n > 2147483647LL) return 2147483647;
    return static_cast<int32_t>(n);
}

bool extract_message_photo_best_file(const std::string& text, int64_t& file_id, int32_t& width, int32_t& height) {
    file_id = 0;
    width = 0;
    height = 0;
    size_t p = json_find(text, "\"@type\":\"messagePhoto\"");
    if (p == std::string::npos) return false;
    const std::string plain = "\"@type\":\"photoSize\"";
    const std::string progressive = "\"@type\":\"photoSizeProgressive\"";
    auto next_element = [&](size_t from) {
        // npos is the largest size_t, so min returns whichever element type comes first, or npos
        // when neither follows.
        return std::min(json_find(text, plain, from), json_find(text, progressive, from));
    };
    struct Candidate {
        bool set = false;
        int64_t id = 0, area = 0;
        int32_t w = 0, h = 0;
    } largest, fit;
    size_t start = next_element(p);
    while (start != std::string::npos) {
        size_t end = next_element(start + 1);
        // Each element spans from one size marker to the next, so width, height and file id are
        // read from that span alone; the last element runs to the end of the text.
        std::string element = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        int64_t w = extract_json_int_field(element, "width");
        int64_t h = extract_json_int_field(element, "height");
        if (w < 0 || w > 2147483647LL) w = 0;
        if (h < 0 || h > 2147483647LL) h = 0;
        int64_t id = int_after(element, "\"photo\":{\"@type\":\"file\",\"id\":");
        if (id >= 1) {
            // Area stays 0 when either side is below 1; both sides are at most 2147483647, so the
            // product fits in int64.
            int64_t area = (w >= 1 && h >= 1) ? w * h : 0;
            if (!largest.set || area > largest.area) {
                if (largest.set && area == 0) {
                    // a side below 1 never replaces an existing candidate
                } else {
                    largest = {true, id, area, static_cast<int32_t>(w), static_cast<int32_t>(h)};
                }
            }
            if (w >= 1 && w <= 1280 && h >= 1 && h <= 1280 && (!fit.set || area > fit.area))
                fit = {true, id, area, static_cast<int32_t>(w), static_cast<int32_t>(h)};
        }
        start = end;
    }
    // fit wins over largest: for sizes 320x320, 800x800 and 2560x2560, fit is 800x800 (area
    // 640000) and is returned; largest is used only when no size fits within 1280x1280.
    const Candidate* best = fit.set ? &fit : (largest.set ? &largest : nullptr);
    if (!best) return false;
    file_id = best->id;
    // A side the chosen size lacked stays 0.
    if (best->w) width = best->w;
    if (best->h) height = best->h;
    return true;
}

bool extract_message_voice_note_file(const std::string& text, int64_t& file_id, int32_t& duration) {
    file_id = 0;
    duration = 0;
    size_t p = json_find(text, "\"voice_note\":{\"@type\":\"voiceNote\"");
    if (p == std::string::npos) return false;
    // Duration is optional; only a missing voice file id fails the read.
    int64_t d = int_after(text, "\"duration\":", p);
    if (d >= 1 && d <= 86399) duration = static_cast<int32_t>(d);
    int64_t id = int_after(text, "\"voice\":{\"@type\":\"file\",\"id\":", p);
    if (id < 1) return false;
    file_id = id;
    return true;
}

bool extract_message_document_file(const std::string& text, int64_t& file_id, int64_t& size, std::string& name) {
    file_id = 0;
    size = 0;
    name.clear();
    size_t p = json_find(text, "\"@type\":\"messageDocument\"");
    if (p == std::string::npos) return false;
    // The name is read before the file id is checked, so it can be set even when false is
    // returned.
    name = string_after(text, "\"file_name\":\"", p);
    const std::string file_marker = "\"document\":{\"@type\":\"file\",\"id\":";
    size_t f = json_find(text, file_marker, p);
    if (f == std::string::npos) return false;
    int64_t id = -1;
    if (!read_int_at(text, f + file_marker.size(), id) || id < 1) return false;
    file_id = id;
    size_t s = json_find(text, "\"size\":", f + file_marker.size());
    size_t local = json_find(text, "\"local\":{", f + file_marker.size());
    // A size is taken only when it comes before the file's "local" object; 7 is the length of
    // "size":, so the digits start right after it.
    if (s != std::string::npos && (local == std::string::npos || s < local)) {
        int64_t v = 0;
        if (read_int_at(text, s + 7, v) && v >= 1) size = v;
    }
    return true;
}

int64_t extract_message_document_thumbnail_file_id(const std::string& text) {
    size_t p = json_find(text, "\"@type\":\"messageDocument\"");
    if (p == std::string::npos) return 0;
    return thumbnail_file_id_after(text, p);
}

bool is_message_document_video(const std::string& text) {
    size_t p = json_find(text, "\"@type\":\"messageDocument\"");
    if (p == std::string::npos) return false;
    // A video MIME type, or a file name ending in one of the listed extensions after lower-casing
    // (".MP4" matches), marks the document as video.
    if (json_find(text, "\"mime_type\":\"video/", p) != std::string::npos) return true;
    std::string name = to_lower_ascii(string_after(text, "\"file_name\":\"", p));
    for (const char* ext : {".mp4", ".mkv", ".webm", ".mov", ".avi", ".3gp"})
        if (ends_with_ci(name, ext)) return true;
    return false;
}

bool extract_message_video_file(const std::string& text, int64_t& file_id, int64_t& thumb_file_id, int32_t& duration,
                                int32_t& width, int32_t& height) {
    return extract_video_like(text, "\"@type\":\"messageVideo\"", "\"video\":{\"@type\":\"video\"", nullptr, file_id,
                              thumb_file_id, duration, width, height);
}

bool extract_message_video_note_file(const std::string& text, int64_t& file_id, int64_t& thumb_file_id,
                                     int32_t& duration, int32_t& length) {
    int32_t w = 0, h = 0;
    bool ok = extract_video_like(text, "\"@type\":\"messageVideoNote\"", "\"video_note\":{\"@type\":\"videoNote\"",
                                 "length", file_id, thumb_file_id, duration, w, h);
    // length takes w, which holds the single side.
    length = w;
    return ok;
}

std::string extract_message_reactions_event_json_array(const std::string& text) {
    // Reads interaction_info, then its reactions object, then the reactions array inside that.
    std::string info = extract_json_object_field_raw(text, "interaction_info");
    if (info.empty()) return std::string();
    std::string reactions = extract_json_object_field_raw(info, "reactions");
    if (reactions.empty()) return std::string();
    const std::string key = "\"reactions\":[";
    size_t p = json_find(reactions, key);
    if (p == std::string::npos) return std::string();
    p += key.size();
    std::string out;
    int examined = 0;
    const std::string emoji_marker = "\"@type\":\"reactionTypeEmoji\",\"emoji\":\"";
    // At most 32 array elements are examined, emoji or not; commas and whitespace are skipped, and
    // anything other than an object ends the scan.
    while (examined < 32 && p < reactions.size()) {
        char c = reactions[p];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') {
            ++p;
            continue;
        }
        if (c != '{') break;
        std::string element = extract_json_object_raw_at(reactions, p);
        if (element.empty()) break;
        p += element.size();
        ++examined;
        size_t e = json_find(element, emoji_marker);
        // Only emoji reactions are kept, but others still count toward the 32.
        if (e == std::string::npos) continue;
        std::string emoji = string_at(element, e + emoji_marker.size());
        if (emoji.empty()) continue;
        int64_t count = extract_json_int_field(element, "total_count");
        if (count < 1) continue;
        // Counts below 1 are dropped, and counts above 1000000000 are capped there.
        if (count > 1000000000LL) count = 1000000000LL;
        bool chosen = false;
        extract_json_bool_field(element, "is_chosen", chosen);
        out += out.empty() ? "[" : ",";
        // The emoji is escaped again because string_at returned it unescaped.
        out += "{\"emoji\":\"" + json_escape(emoji) + "\",\"count\":" + std::to_string(count) +
               ",\"chosen\":" + (chosen ? "true" : "false") + "}";
    }
    // No emoji reaction gives "", not "[]"; callers that need an array supply "[]" themselves.
    if (out.empty()) return std::string();
    out += "]";
    return out;
}

bool find_message_segment(const std::string& text, size_t from, size_t& begin, size_t& end, int64_t& message_id) {
    const std::string pattern = kMessagePattern;
    size_t p = json_find(text, pattern, from);
    if (p == std::string::npos) return false;
    size_t digits = p + pattern.size();
    int64_t id = 0;
    if (!read_int_at(text, digits, id)) return false;
    size_t after = digits;
    // Steps over the id's sign and digits so the next search starts past this marker; the segment
    // ends where the next marker begins, or at the end of the text.
    if (after < text.size() && (text[after] == '-' || text[after] == '+')) ++after;
    while (after < text.size() && text[after] >= '0' && text[after] <= '9') ++after;
    size_t next = json_find(text, pattern, after);
    begin = p;
    end = next == std::string::npos ? text.size() : next;
    message_id = id;
    return true;
}

void read_message_segment(EngineView st, const std::string& seg, int64_t chat_id, int64_t message_id,
                          MessagePreview& out) {
    // Every member of out is assigned below, including each media member, so a reused record
    // carries nothing over.
    out.chat_id = chat_id;
    out.id = message_id;
    int64_t date = extract_json_int_field(seg, "date");
    // A negative date is stored as 0.
    out.date = date < 0 ? 0 : date;
    out.outgoing = json_find(seg, "\"is_outgoing\":true") != std::string::npos;
    out.sending_state = extract_message_sending_state(seg);
    out.reply_to_message_id = extract_reply_to_message_id(seg);
    out.message_thread_id = extract_message_topic_thread_id(seg);
    out.reply_count = extract_message_reply_count(seg);
    out.forwarded = json_find(seg, "\"forward_info\":{") != std::string::npos;

    // Everything about text and media comes from the message's own content object.
    std::string content;
    size_t cpos = own_content_pos(seg);
    if (cpos != std::string::npos) {
        // 10 is the length of "content":, so the raw read starts at the opening brace.
        content = extract_json_object_raw_at(seg, cpos + 10);
    }
    out.content_type.clear();
    if (!content.empty()) {
        const std::string head = "{\"@type\":\"";
        // The type name is taken only when the content object starts with its @type; otherwise
        // content_type stays empty.
        if (content.compare(0, head.size(), head) == 0) {
            size_t q = content.find('"', head.size());
            if (q != std::string::npos) out.content_type = content.substr(head.size(), q - head.size());
        }
    }
    // Text messages hold their text in formattedText directly; other content holds it as a
    // caption.
    const std::string text_marker = out.content_type == "messageText"
                                        ? "\"@type\":\"formattedText\",\"text\":\""
                                        : "\"caption\":{\"@type\":\"formattedText\",\"text\":\"";
    out.text = string_after(content, text_marker);
    // With no text or caption found, the display text comes from format_message_preview_and_track;
    // the media readers below may still replace it.
    if (out.text.empty()) out.text = format_message_preview_and_track(st, chat_id, message_id, out.content_type, seg);

    out.media_type.clear();
    out.media_file_id = 0;
    out.media_thumb_file_id = 0;
    out.media_w = 0;
    out.media_h = 0;
    out.media_duration = 0;
    out.media_name.clear();
    out.media_size = 0;
    const std::string& ct = out.content_type;
    if (ct == "messagePhoto") {
        int64_t id = 0;
        int32_t w = 0, h = 0;
        if (extract_message_photo_best_file(content, id, w, h)) {
            out.media_type = "photo";
            out.media_file_id = id;
            out.media_w = w;
            out.media_h = h;
        }
    } else if (ct == "messageVoiceNote") {
        int64_t id = 0;
        int32_t d = 0;
        if (extract_message_voice_note_file(content, id, d)) {
            out.media_type = "voice";
            out.media_file_id = id;
            out.media_duration = d;
        }
    } else if (ct == "messageDocument") {
        int64_t id = 0, size = 0;
        std::string name;
        if (extract_message_document_file(content, id, size, name)) {
            // A document that counts as video gets a thumbnail but no name or size, and a text
            // that is empty, "[file]" or the file name becomes "[video]".
            if (is_message_document_video(content)) {
                out.media_type = "video";
                out.media_file_id = id;
                out.media_thumb_file_id = extract_message_document_thumbnail_file_id(content);
                if (out.text.empty() || out.text == "[file]" || out.text == name) out.text = "[video]";
            } else {
                out.media_type = "file";
                out.media_file_id = id;
                out.media_name = name;
                out.media_size = size;
                // Otherwise an empty or "[file]" text becomes the file name, or stays "[file]"
                // when there is no name.
                if (out.text.empty() || out.text == "[file]") out.text = name.empty() ? "[file]" : name;
            }
        }
    } else if (ct == "messageVideo") {
        int64_t id = 0, thumb = 0;
        int32_t d = 0, w = 0, h = 0;
        if (extract_message_video_file(content, id, thumb, d, w, h)) {
            out.media_type = "video";
            out.media_file_id = id;
            out.media_thumb_file_id = thumb;
            out.media_duration = d;
            out.media_w = w;
            out.media_h = h;
        }
    } else if (ct == "messageVideoNote") {
        int64_t id = 0, thumb = 0;
        int32_t d = 0, len = 0;
        if (extract_message_video_note_file(content, id, thumb, d, len)) {
            out.media_type = "video_note";
            out.media_file_id = id;
            out.media_thumb_file_id = thumb;
            out.media_duration = d;
            out.media_w = len;
            out.media_h = len;
            if (out.text.empty() || out.text == "[file]") out.text = "[video message]";
        }
    }
    // Reactions are read from the whole segment, not from the content object.
    out.reactions_json = extract_message_reactions_event_json_array(seg);
}

bool parse_first_message(EngineView st, const std::string& text, MessagePreview& out, TextLimit limit) {
    size_t begin = 0, end = 0;
    int64_t id = 0;
    if (!find_message_segment(text, 0, begin, end, id)) return false;
    std::string seg = text.substr(begin, end - begin);
    int64_t chat_id = own_chat_id(seg);
    // -1 (no chat_id found) becomes 0.
    if (chat_id == -1) chat_id = 0;
    MessagePreview rec;
    read_message_segment(st, seg, chat_id, id, rec);
    const bool cut =
        limit.counts_characters ? cut_text_to_characters(rec.text, limit.max) : cut_text_to_bytes(rec.text, limit.max);
    if (cut) rec.text += limit.cut_mark;
    // out is assigned only here, after the whole read, so every false return above leaves it
    // untouched.
    out = rec;
    return true;
}
