/*
 * Builds the two event lines that carry whole messages, and the line that closes a list of message
 * rows. Both format_* and emit_* go through message_members. It writes chat id, optional gen, id
 * and the outgoing flag, then the other MessagePreview members in a fixed order, leaving out each
 * optional member that is empty, zero or below one. A MessageEventShape picks the event type, the
 * chat id, the gen and where the reply members stand. format_* return the line's text, while
 * emit_* pass the same EventLine to emit_event.
 */
#include "message_events.h"

#include "json_text.h"
#include "output_channels.h"

namespace {

// Present only when not empty.
void add_str(EventLine& e, EventMember member, const std::string& v) {
    // Empty strings are skipped, so a reader sees the member missing rather than "", which is how
    // the header's "" for no sender name takes effect.
    if (!v.empty()) e.str(member, v);
}

// Each sender member is written on its own, so a name without a user id, or an id without a photo,
// still gives whatever members are set.
void add_sender(EventLine& e, std::int64_t id, const std::string& name, std::int64_t photo) {
    if (id >= 1) e.i64(EventMember::SenderUserId, id);
    add_str(e, EventMember::SenderName, name);
    if (photo >= 1) e.i64(EventMember::SenderPhotoSmallId, photo);
}

// Reply id, thread id, reply count and forwarded flag always stand together; message_members calls
// this exactly once, before the content type or after the sender, as the shape says.
void add_reply_fields(EventLine& e, const MessagePreview& m) {
    if (m.reply_to_message_id >= 1) e.i64(EventMember::ReplyToMessageId, m.reply_to_message_id);
    if (m.message_thread_id >= 1) e.i64(EventMember::MessageThreadId, m.message_thread_id);
    if (m.reply_count > 0) e.i64(EventMember::ReplyCount, m.reply_count);
    if (m.forwarded) e.boolean(EventMember::Forwarded, true);
}

void add_media_and_reactions(EventLine& e, const MessagePreview& m) {
    add_str(e, EventMember::MediaType, m.media_type);
    if (m.media_file_id >= 1) e.i64(EventMember::MediaFileId, m.media_file_id);
    if (m.media_thumb_file_id >= 1) e.i64(EventMember::MediaThumbFileId, m.media_thumb_file_id);
    if (m.media_w > 0) e.i64(EventMember::MediaW, m.media_w);
    if (m.media_h > 0) e.i64(EventMember::MediaH, m.media_h);
    if (m.media_duration > 0) e.i64(EventMember::MediaDuration, m.media_duration);
    add_str(e, EventMember::MediaName, m.media_name);
    if (m.media_size >= 1) e.i64(EventMember::MediaSize, m.media_size);
    // Added raw, not as a quoted string, because reactions_json is already a JSON array built by
    // the message reader.
    if (!m.reactions_json.empty()) e.raw(EventMember::Reactions, m.reactions_json);
}

// "message" and "message_new" carry the same members of a message. They differ in their type,
// in "gen" (history pages only) and in where the reply members stand, an order the readers of
// both have always seen.
struct MessageEventShape {
    Event type;
    std::int64_t chat_id;
    // Written only when >= 1; message_new_event passes 0, so Gen never appears on a message_new
    // line.
    std::int64_t gen;
    // True for message_new, where reply members follow the date; false for message, where they
    // follow the sender.
    bool reply_before_content;
};

EventLine message_members(const MessageEventShape& shape, const MessagePreview& m, std::int64_t sender_user_id,
                          const std::string& sender_name, std::int64_t sender_photo_small_id) {
    EventLine e(shape.type);
    e.i64(EventMember::ChatId, shape.chat_id);
    if (shape.gen >= 1) e.i64(EventMember::Gen, shape.gen);
    // Id and outgoing are written in every case, even for id 0 or an incoming message.
    e.i64(EventMember::Id, m.id).boolean(EventMember::Outgoing, m.outgoing);
    add_str(e, EventMember::SendingState, m.sending_state);
    if (m.date >= 1) e.i64(EventMember::Date, m.date);
    if (shape.reply_before_content) add_reply_fields(e, m);
    add_str(e, EventMember::ContentType, m.content_type);
    add_str(e, EventMember::Text, m.text);
    add_sender(e, sender_user_id, sender_name, sender_photo_small_id);
    if (!shape.reply_before_content) add_reply_fields(e, m);
    add_media_and_reactions(e, m);
    return e;
}

EventLine message_event(std::int64_t chat_id, std::int64_t gen, const MessagePreview& m, std::int64_t sender_user_id,
                        const std::string& sender_name, std::int64_t sender_photo_small_id) {
    // The chat id is the caller's, not m.chat_id.
    return message_members({Event::Message, chat_id, gen, false}, m, sender_user_id, sender_name,
                           sender_photo_small_id);
}

EventLine message_new_event(const MessagePreview& m, std::int64_t sender_user_id, const std::string& sender_name,
                            std::int64_t sender_photo_small_id) {
    // Chat id is taken from the message itself, and gen 0 keeps Gen out.
    return message_members({Event::MessageNew, m.chat_id, 0, true}, m, sender_user_id, sender_name,
                           sender_photo_small_id);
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

void emit_message_list_end(EventLine end, const std::string& log_head, std::uint32_t count, std::int64_t total) {
    // The debug line goes out before the event. For example, log_head "pins", count 3 and total 10
    // log "pins emitted=3 total_count=10" and append Count 3 and TotalCount 10 to `end`.
    dbg(log_head + " emitted=" + num(count) + " total_count=" + num(total));
    emit_event(end.i64(EventMember::Count, count).i64(EventMember::TotalCount, total));
}
