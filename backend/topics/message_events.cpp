#include "message_events.h"

#include "json_text.h"
#include "output_channels.h"

namespace {

void add_int(std::string& e, const char* key, std::int64_t v) {
    e += ",\"";
    e += key;
    e += "\":";
    e += std::to_string(v);
}

void add_str(std::string& e, const char* key, const std::string& v) {
    if (v.empty()) return;
    e += ",\"";
    e += key;
    e += "\":\"";
    e += json_escape(v);
    e += '"';
}

void add_sender(std::string& e, std::int64_t id, const std::string& name, std::int64_t photo) {
    if (id >= 1) add_int(e, "sender_user_id", id);
    add_str(e, "sender_name", name);
    if (photo >= 1) add_int(e, "sender_photo_small_id", photo);
}

void add_reply_fields(std::string& e, const MessagePreview& m) {
    if (m.reply_to_message_id >= 1) add_int(e, "reply_to_message_id", m.reply_to_message_id);
    if (m.message_thread_id >= 1) add_int(e, "message_thread_id", m.message_thread_id);
    if (m.reply_count > 0) add_int(e, "reply_count", m.reply_count);
    if (m.forwarded) e += ",\"forwarded\":true";
}

void add_media_and_reactions(std::string& e, const MessagePreview& m) {
    add_str(e, "media_type", m.media_type);
    if (m.media_file_id >= 1) add_int(e, "media_file_id", m.media_file_id);
    if (m.media_thumb_file_id >= 1) add_int(e, "media_thumb_file_id", m.media_thumb_file_id);
    if (m.media_w > 0) add_int(e, "media_w", m.media_w);
    if (m.media_h > 0) add_int(e, "media_h", m.media_h);
    if (m.media_duration > 0) add_int(e, "media_duration", m.media_duration);
    add_str(e, "media_name", m.media_name);
    if (m.media_size >= 1) add_int(e, "media_size", m.media_size);
    if (!m.reactions_json.empty()) e += ",\"reactions\":" + m.reactions_json;
}

}  // namespace

std::string format_message_event(std::int64_t chat_id, std::int64_t gen, const MessagePreview& m,
                                 std::int64_t sender_user_id, const std::string& sender_name,
                                 std::int64_t sender_photo_small_id) {
    std::string e;
    e.reserve(m.content_type.size() + m.text.size() + sender_name.size() + 260);
    e += "{\"type\":\"message\",\"chat_id\":" + std::to_string(chat_id);
    if (gen >= 1) add_int(e, "gen", gen);
    add_int(e, "id", m.id);
    e += std::string(",\"outgoing\":") + (m.outgoing ? "true" : "false");
    add_str(e, "sending_state", m.sending_state);
    if (m.date >= 1) add_int(e, "date", m.date);
    add_str(e, "content_type", m.content_type);
    add_str(e, "text", m.text);
    add_sender(e, sender_user_id, sender_name, sender_photo_small_id);
    add_reply_fields(e, m);
    add_media_and_reactions(e, m);
    e += '}';
    return e;
}

std::string format_message_new_event(const MessagePreview& m, std::int64_t sender_user_id,
                                     const std::string& sender_name, std::int64_t sender_photo_small_id) {
    std::string e;
    e.reserve(m.content_type.size() + m.text.size() + sender_name.size() + 240);
    e += "{\"type\":\"message_new\",\"chat_id\":" + std::to_string(m.chat_id);
    add_int(e, "id", m.id);
    e += std::string(",\"outgoing\":") + (m.outgoing ? "true" : "false");
    add_str(e, "sending_state", m.sending_state);
    if (m.date >= 1) add_int(e, "date", m.date);
    add_reply_fields(e, m);
    add_str(e, "content_type", m.content_type);
    add_str(e, "text", m.text);
    add_sender(e, sender_user_id, sender_name, sender_photo_small_id);
    add_media_and_reactions(e, m);
    e += '}';
    return e;
}

void emit_message_event(std::int64_t chat_id, std::int64_t gen, const MessagePreview& m, std::int64_t sender_user_id,
                        const std::string& sender_name, std::int64_t sender_photo_small_id) {
    emit_event_json_line(format_message_event(chat_id, gen, m, sender_user_id, sender_name, sender_photo_small_id));
}

void emit_message_new_event(const MessagePreview& m, std::int64_t sender_user_id, const std::string& sender_name,
                            std::int64_t sender_photo_small_id) {
    emit_event_json_line(format_message_new_event(m, sender_user_id, sender_name, sender_photo_small_id));
}
