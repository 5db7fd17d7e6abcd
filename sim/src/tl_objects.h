// Builders for the library's objects. Each one lists its members in the schema's
// order and starts with "@type", because clients scan the text by position.
#pragma once

#include <string>
#include <vector>

#include "json_util.h"
#include "world.h"

namespace zsim {

Json tl_ok();
Json tl_error(int code, const std::string& message);

Json formatted_text(const std::string& text, Json entities = Json::array());
// URL entities for every http(s):// word, as the service marks them on its own.
Json url_entities(const std::string& text);
Json text_entity(int32_t offset, int32_t length, Json type);

// A file reference as messages store it; expanded by refresh_files on the way out.
Json file_stub(int32_t file_id);
Json file_object(const FileRecord& file);
// Replaces every file object inside `obj` by the current state of that file.
void refresh_files(const World& world, Json& obj);

Json user_status(const UserRecord& user);
Json user_object(const UserRecord& user);
Json user_full_info(const UserRecord& user);
Json member_status(const std::string& status);
Json basic_group_object(const GroupRecord& group);
Json supergroup_object(const GroupRecord& group);
Json basic_group_full_info(const GroupRecord& group, int64_t creator_user_id);
Json supergroup_full_info(const GroupRecord& group);

Json chat_type(const ChatRecord& chat);
Json chat_position(const World& world, const ChatRecord& chat);
Json chat_positions(const World& world, const ChatRecord& chat);
Json chat_notification_settings(const ChatRecord& chat);
Json scope_notification_settings(int32_t mute_for);
Json available_reactions(const ChatRecord& chat);
Json chat_object(const World& world, const ChatRecord& chat);
// The message object with its files brought up to date, or null.
Json last_message_object(const World& world, const ChatRecord& chat);
Json message_for_output(const World& world, const Json& stored);

Json sender_user(int64_t user_id);
Json sender_chat(int64_t chat_id);

// The common head of a message; content and the optional parts are set by callers.
struct MessageSpec {
    int64_t id = 0;
    int64_t chat_id = 0;
    Json sender_id;
    Json sending_state;  // null when sent
    bool is_outgoing = false;
    bool is_pinned = false;
    bool is_channel_post = false;
    int32_t date = 0;
    int32_t edit_date = 0;
    Json forward_info;
    Json interaction_info;
    Json reply_to;
    Json topic_id;
    std::string author_signature;
    Json content;
};
Json message_object(const MessageSpec& recipe);

Json interaction_info(int32_t views, int32_t forwards, Json reply_info, Json reactions);
Json reply_info(int32_t reply_count, int64_t last_message_id);
Json message_reactions(const Json& reaction_list);
Json message_reaction(const std::string& emoji, int32_t count, bool chosen);
Json reaction_type_emoji(const std::string& emoji);

Json content_text(const std::string& text, Json entities);
Json content_photo(const World& world, int32_t small_file, int32_t big_file, const std::string& caption);
Json content_video(const World& world, int32_t file, int32_t thumb, int32_t duration, const std::string& caption);
Json content_voice(int32_t file, int32_t duration, const std::string& caption);
Json content_video_note(int32_t file, int32_t thumb, int32_t duration, int32_t length);
Json content_document(const World& world, int32_t file, const std::string& mime, const std::string& caption);
Json content_audio(const World& world, int32_t file, int32_t duration, const std::string& title,
                   const std::string& performer);

Json auth_state_wait_code(const std::string& phone, const std::string& type, int32_t length,
                          const std::string& next_type, int32_t timeout);
Json auth_state_wait_password(const std::string& hint);
Json simple_object(const std::string& type);
Json update_option(const std::string& name, const Json& value);
Json option_string(const std::string& value);
Json option_integer(int64_t value);
Json option_boolean(bool value);

Json added_proxy(const ProxyRecord& proxy);
Json proxy_object(const ProxyRecord& proxy);
Json call_object(const CallRecord& call);

}  // namespace zsim
