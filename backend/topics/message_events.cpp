#include "message_events.h"

#include "json_text.h"
#include "output_channels.h"

namespace {

// Present only when not empty.
void add_str(EventLine& e, const char* key, const std::string& v) {
    if (!v.empty()) e.str(key, v);
}

void add_sender(EventLine& e, std::int64_t id, const std::string& name, std::int64_t photo) {
    if (id >= 1) e.i64("sender_user_id", id);
    add_str(e, "sender_name", name);
    if (photo >= 1) e.i64("sender_photo_small_id", photo);
}

void add_reply_fields(EventLine& e, const MessagePreview& m) {
    if (m.reply_to_message_id >= 1) e.i64("reply_to_message_id", m.reply_to_message_id);
    if (m.message_thread_id >= 1) e.i64("message_thread_id", m.message_thread_id);
    if (m.reply_count > 0) e.i64("reply_count", m.reply_count);
    if (m.forwarded) e.boolean("forwarded", true);
}

void add_media_and_reactions(EventLine& e, const MessagePreview& m) {
    add_str(e, "media_type", m.media_type);
    if (m.media_file_id >= 1) e.i64("media_file_id", m.media_file_id);
    if (m.media_thumb_file_id >= 1) e.i64("media_thumb_file_id", m.media_thumb_file_id);
    if (m.media_w > 0) e.i64("media_w", m.media_w);
    if (m.media_h > 0) e.i64("media_h", m.media_h);
    if (m.media_duration > 0) e.i64("media_duration", m.media_duration);
    add_str(e, "media_name", m.media_name);
    if (m.media_size >= 1) e.i64("media_size", m.media_size);
    if (!m.reactions_json.empty()) e.raw("reactions", m.reactions_json);
}

EventLine message_event(std::int64_t chat_id, std::int64_t gen, const MessagePreview& m, std::int64_t sender_user_id,
                        const std::string& sender_name, std::int64_t sender_photo_small_id) {
    EventLine e(Event::Message);
    e.i64("chat_id", chat_id);
    if (gen >= 1) e.i64("gen", gen);
    e.i64("id", m.id).boolean("outgoing", m.outgoing);
    add_str(e, "sending_state", m.sending_state);
    if (m.date >= 1) e.i64("date", m.date);
    add_str(e, "content_type", m.content_type);
    add_str(e, "text", m.text);
    add_sender(e, sender_user_id, sender_name, sender_photo_small_id);
    add_reply_fields(e, m);
    add_media_and_reactions(e, m);
    return e;
}

EventLine message_new_event(const MessagePreview& m, std::int64_t sender_user_id, const std::string& sender_name,
                            std::int64_t sender_photo_small_id) {
    EventLine e(Event::MessageNew);
    e.i64("chat_id", m.chat_id).i64("id", m.id).boolean("outgoing", m.outgoing);
    add_str(e, "sending_state", m.sending_state);
    if (m.date >= 1) e.i64("date", m.date);
    add_reply_fields(e, m);
    add_str(e, "content_type", m.content_type);
    add_str(e, "text", m.text);
    add_sender(e, sender_user_id, sender_name, sender_photo_small_id);
    add_media_and_reactions(e, m);
    return e;
}

}  // namespace

std::string format_message_event(std::int64_t chat_id, std::int64_t gen, const MessagePreview& m,
                                 std::int64_t sender_user_id, const std::string& sender_name,
                                 std::int64_t sender_photo_small_id) {
    return message_event(chat_id, gen, m, sender_user_id, sender_name, sender_photo_small_id).line();
}

std::string format_message_new_event(const MessagePreview& m, std::int64_t sender_user_id,
                                     const std::string& sender_name, std::int64_t sender_photo_small_id) {
    return message_new_event(m, sender_user_id, sender_name, sender_photo_small_id).line();
}

void emit_message_event(std::int64_t chat_id, std::int64_t gen, const MessagePreview& m, std::int64_t sender_user_id,
                        const std::string& sender_name, std::int64_t sender_photo_small_id) {
    emit_event(message_event(chat_id, gen, m, sender_user_id, sender_name, sender_photo_small_id));
}

void emit_message_new_event(const MessagePreview& m, std::int64_t sender_user_id, const std::string& sender_name,
                            std::int64_t sender_photo_small_id) {
    emit_event(message_new_event(m, sender_user_id, sender_name, sender_photo_small_id));
}
