/*
 * Builds the "@type"-tagged JSON objects the simulator hands out, such as files, users, groups,
 * chats, messages and their contents, auth states, options, proxies and calls, from the records
 * held in a World. Small builders nest inside larger ones: chat_object pulls in the chat's type,
 * positions, notification settings, reactions and last message, and the content builders embed
 * file stubs that carry only an id. refresh_files, reached through message_for_output, later swaps
 * each stub for a full file object read from world.files, so a stored message shows the file's
 * current download state when it is sent out. Fields that no record backs are filled with fixed
 * values. Nothing here changes the World; refresh_files only rewrites the Json it is given.
 */
#include "tl_objects.h"

namespace zsim {

namespace {

// Every object in this file starts here, so "@type" is set before any other key and callers only
// add the remaining fields.
Json object_of(const char* type) {
    Json o = Json::object();
    o["@type"] = type;
    return o;
}

// The returned pointer points into world.files and stays valid only while that map is left
// unchanged. An unknown id gives nullptr.
const FileRecord* find_file(const World& world, int32_t id) {
    auto it = world.files.find(id);
    return it == world.files.end() ? nullptr : &it->second;
}

// An unknown id yields JSON null, not a stub, so the caller never gets a file object without a
// backing record.
Json file_or_null(const World& world, int32_t id) {
    const FileRecord* f = find_file(world, id);
    return f ? file_object(*f) : Json(nullptr);
}

// A file id of 0 means no thumbnail, and the result is JSON null. Otherwise the thumbnail holds
// only a file stub, which refresh_files can fill in later.
Json thumbnail(int32_t file, int32_t width, int32_t height) {
    if (file == 0) return nullptr;
    Json t = object_of("thumbnail");
    t["format"] = object_of("thumbnailFormatJpeg");
    t["width"] = width;
    t["height"] = height;
    t["file"] = file_stub(file);
    return t;
}

}  // namespace

Json tl_ok() { return object_of("ok"); }

// The code and message are copied as given. call_object also nests this object inside a call's
// error state.
Json tl_error(int code, const std::string& message) {
    Json e = object_of("error");
    e["code"] = code;
    e["message"] = message;
    return e;
}

// Any entities value that is not an array is replaced by an empty array, so the "entities" field
// of the result is always a list.
Json formatted_text(const std::string& text, Json entities) {
    Json t = object_of("formattedText");
    t["text"] = text;
    t["entities"] = entities.is_array() ? std::move(entities) : Json::array();
    return t;
}

Json text_entity(int32_t offset, int32_t length, Json type) {
    Json e = object_of("textEntity");
    e["offset"] = offset;
    e["length"] = length;
    e["type"] = std::move(type);
    return e;
}

Json url_entities(const std::string& text) {
    Json list = Json::array();
    size_t pos = 0;
    while (pos < text.size()) {
        size_t http = text.find("http", pos);
        if (http == std::string::npos) break;
        bool at_word_start = http == 0 || text[http - 1] == ' ' || text[http - 1] == '\n' || text[http - 1] == '(';
        bool scheme = text.compare(http, 7, "http://") == 0 || text.compare(http, 8, "https://") == 0;
        if (!at_word_start || !scheme) {
            pos = http + 4;
            continue;
        }
        // The first loop extends the link to the next delimiter. The second trims trailing
        // punctuation, but never past the scheme's '/' characters. So end always stays past http +
        // 7 and each pass of the outer loop moves pos forward.
        size_t end = http;
        while (end < text.size() && text[end] != ' ' && text[end] != '\n' && text[end] != ')') ++end;
        while (end > http && (text[end - 1] == '.' || text[end - 1] == ',' || text[end - 1] == '!')) --end;
        // Offsets and lengths are measured with utf16_length over byte substrings, not as byte
        // counts, so they match the units the entities are expected to use.
        int32_t offset = utf16_length(text.substr(0, http));
        int32_t length = utf16_length(text.substr(http, end - http));
        list.push_back(text_entity(offset, length, object_of("textEntityTypeUrl")));
        pos = end;
    }
    return list;
}

// A stub carries only "@type" and "id". refresh_files replaces it with a full file_object when the
// id is found in world.files.
Json file_stub(int32_t file_id) {
    Json f = object_of("file");
    f["id"] = file_id;
    return f;
}

// Builds the full file view from its record. The local path is exposed only once the download is
// complete, and expected_size is the same as size. Both downloaded sizes report downloaded_size.
// The remote side always reports a finished upload of the whole size.
Json file_object(const FileRecord& file) {
    Json f = object_of("file");
    f["id"] = file.id;
    f["size"] = file.size;
    f["expected_size"] = file.size;
    Json local = object_of("localFile");
    local["path"] = file.completed ? file.local_path : std::string();
    local["can_be_downloaded"] = true;
    local["can_be_deleted"] = file.completed;
    local["is_downloading_active"] = file.downloading;
    local["is_downloading_completed"] = file.completed;
    local["download_offset"] = 0;
    local["downloaded_prefix_size"] = file.downloaded_size;
    local["downloaded_size"] = file.downloaded_size;
    f["local"] = std::move(local);
    Json remote = object_of("remoteFile");
    // The remote ids are built from the record's numbers. For example, id 5 with seed 9 gives
    // "SIMFILE5x9", with unique_id "SIMU5".
    remote["id"] = "SIMFILE" + std::to_string(file.id) + "x" + std::to_string(file.seed);
    remote["unique_id"] = "SIMU" + std::to_string(file.id);
    remote["is_uploading_active"] = false;
    remote["is_uploading_completed"] = true;
    remote["uploaded_size"] = file.size;
    f["remote"] = std::move(remote);
    return f;
}

// Walks any JSON value depth-first. Arrays are refreshed element by element. An object whose
// "@type" is "file" is replaced whole by file_object when its id is known, and it is not searched
// further either way. Any other object is searched through all its array and object members.
void refresh_files(const World& world, Json& obj) {
    if (obj.is_array()) {
        for (auto& item : obj) refresh_files(world, item);
        return;
    }
    if (!obj.is_object()) return;
    auto type = obj.find("@type");
    if (type != obj.end() && type->is_string() && type->get_ref<const std::string&>() == "file") {
        // The stub's id is read as a 64-bit value with json_i64 and narrowed to int32_t, the key
        // type of world.files.
        const FileRecord* f = find_file(world, static_cast<int32_t>(json_i64(obj, "id")));
        // A stub whose id has no record is left as it is, still holding only its id.
        if (f) obj = file_object(*f);
        return;
    }
    for (auto& [key, value] : obj.items()) {
        (void)key;
        if (value.is_structured()) refresh_files(world, value);
    }
}

// Maps the record's status string to a status object. Any string other than the five handled here,
// including an empty one, gives userStatusEmpty.
Json user_status(const UserRecord& user) {
    if (user.status == "online") {
        Json s = object_of("userStatusOnline");
        // This is a fixed expiry value, not one worked out from the current time.
        s["expires"] = 2000000000;
        return s;
    }
    if (user.status == "offline") {
        Json s = object_of("userStatusOffline");
        // was_online depends only on the user id, so each user always shows the same value. Ids 1
        // and 86401 both give the base plus 1.
        s["was_online"] = 1717000000 + static_cast<int32_t>(user.id % 86400);
        return s;
    }
    // These three statuses share the same shape and differ only in "@type". The
    // by_my_privacy_settings field is always false.
    if (user.status == "last_week" || user.status == "last_month" || user.status == "recently") {
        const char* type = user.status == "last_week"    ? "userStatusLastWeek"
                           : user.status == "last_month" ? "userStatusLastMonth"
                                                         : "userStatusRecently";
        Json s = object_of(type);
        s["by_my_privacy_settings"] = false;
        return s;
    }
    return object_of("userStatusEmpty");
}

// Flattens a user record into a user object. Fields the record does not hold are fixed to null,
// false, 0 or "0".
Json user_object(const UserRecord& user) {
    Json u = object_of("user");
    u["id"] = user.id;
    u["first_name"] = user.first_name;
    u["last_name"] = user.last_name;
    // An empty username gives null usernames. Otherwise the single username is both the only
    // active one and the editable one.
    if (user.username.empty()) {
        u["usernames"] = nullptr;
    } else {
        Json names = object_of("usernames");
        names["active_usernames"] = Json::array({user.username});
        names["disabled_usernames"] = Json::array();
        names["editable_username"] = user.username;
        names["collectible_usernames"] = Json::array();
        u["usernames"] = std::move(names);
    }
    u["phone_number"] = user.phone;
    u["status"] = user_status(user);
    // Whether a photo exists is decided by photo_small alone. photo_big is stubbed even when it is
    // 0. These stubs are not looked up here, unlike in chat_object.
    if (user.photo_small != 0) {
        Json p = object_of("profilePhoto");
        // The photo id is built from the user id. For example, user 42 gives int64_text(42001).
        p["id"] = int64_text(user.id * 1000 + 1);
        p["small"] = file_stub(user.photo_small);
        p["big"] = file_stub(user.photo_big);
        p["minithumbnail"] = nullptr;
        p["has_animation"] = false;
        p["is_personal"] = false;
        u["profile_photo"] = std::move(p);
    } else {
        u["profile_photo"] = nullptr;
    }
    // For example, user 10 gives accent colour 3.
    u["accent_color_id"] = static_cast<int32_t>(user.id % 7);
    u["background_custom_emoji_id"] = "0";
    u["upgraded_gift_colors"] = nullptr;
    u["profile_accent_color_id"] = -1;
    u["profile_background_custom_emoji_id"] = "0";
    u["emoji_status"] = nullptr;
    u["is_contact"] = user.is_contact;
    // Mutual contact simply mirrors is_contact. No separate record field is consulted.
    u["is_mutual_contact"] = user.is_contact;
    u["is_close_friend"] = false;
    u["verification_status"] = nullptr;
    u["is_premium"] = false;
    u["is_support"] = false;
    u["restriction_info"] = nullptr;
    u["active_story_state"] = nullptr;
    u["restricts_new_chats"] = false;
    u["paid_message_star_count"] = 0;
    u["have_access"] = true;
    // Bots get a userTypeBot with fixed capabilities. Every other user is userTypeRegular.
    if (user.is_bot) {
        Json bot = object_of("userTypeBot");
        bot["can_be_edited"] = false;
        bot["can_join_groups"] = true;
        bot["can_read_all_group_messages"] = false;
        bot["has_main_web_app"] = false;
        bot["has_topics"] = false;
        bot["allows_users_to_create_topics"] = false;
        bot["is_inline"] = false;
        bot["inline_query_placeholder"] = "";
        bot["need_location"] = false;
        bot["can_connect_to_business"] = false;
        bot["can_be_added_to_attachment_menu"] = false;
        bot["active_user_count"] = 0;
        u["type"] = std::move(bot);
    } else {
        u["type"] = object_of("userTypeRegular");
    }
    u["language_code"] = "";
    u["added_to_attachment_menu"] = false;
    return u;
}

// Only bio and the bot flag come from the record. Calls are offered only to non-bots, and links in
// the bio become URL entities through url_entities.
Json user_full_info(const UserRecord& user) {
    Json f = object_of("userFullInfo");
    f["personal_photo"] = nullptr;
    f["photo"] = nullptr;
    f["public_photo"] = nullptr;
    f["block_list"] = nullptr;
    f["can_be_called"] = !user.is_bot;
    f["supports_video_calls"] = !user.is_bot;
    f["has_private_calls"] = false;
    f["has_private_forwards"] = false;
    f["has_restricted_voice_and_video_note_messages"] = false;
    f["has_posted_to_profile_stories"] = false;
    f["has_sponsored_messages_enabled"] = false;
    f["need_phone_number_privacy_exception"] = false;
    f["set_chat_background"] = false;
    f["bio"] = formatted_text(user.bio, url_entities(user.bio));
    f["birthdate"] = nullptr;
    f["personal_chat_id"] = 0;
    f["gift_count"] = 0;
    f["group_in_common_count"] = 0;
    f["incoming_paid_message_star_count"] = 0;
    f["outgoing_paid_message_star_count"] = 0;
    return f;
}

// Turns a status string into a member status object. Any unknown string, including "member"
// itself, falls through to chatMemberStatusMember with no end date.
Json member_status(const std::string& status) {
    if (status == "creator") {
        Json s = object_of("chatMemberStatusCreator");
        s["is_anonymous"] = false;
        s["is_member"] = true;
        return s;
    }
    if (status == "administrator") {
        Json s = object_of("chatMemberStatusAdministrator");
        s["can_be_edited"] = false;
        s["rights"] = nullptr;
        return s;
    }
    if (status == "restricted") {
        Json s = object_of("chatMemberStatusRestricted");
        s["is_member"] = true;
        s["restricted_until_date"] = 0;
        s["permissions"] = nullptr;
        return s;
    }
    if (status == "left") return object_of("chatMemberStatusLeft");
    if (status == "banned") {
        Json s = object_of("chatMemberStatusBanned");
        s["banned_until_date"] = 0;
        return s;
    }
    Json s = object_of("chatMemberStatusMember");
    s["member_until_date"] = 0;
    return s;
}

// Upgrades are never reported: is_active is always true and the group points to no supergroup.
Json basic_group_object(const GroupRecord& g) {
    Json o = object_of("basicGroup");
    o["id"] = g.id;
    o["member_count"] = g.member_count;
    o["status"] = member_status(g.status);
    o["is_active"] = true;
    o["upgraded_to_supergroup_id"] = 0;
    return o;
}

// Usernames follow the same rule as user_object. has_linked_chat is true exactly when
// linked_chat_id is nonzero.
Json supergroup_object(const GroupRecord& g) {
    Json o = object_of("supergroup");
    o["id"] = g.id;
    if (g.username.empty()) {
        o["usernames"] = nullptr;
    } else {
        Json names = object_of("usernames");
        names["active_usernames"] = Json::array({g.username});
        names["disabled_usernames"] = Json::array();
        names["editable_username"] = g.username;
        names["collectible_usernames"] = Json::array();
        o["usernames"] = std::move(names);
    }
    o["date"] = g.date;
    o["status"] = member_status(g.status);
    o["member_count"] = g.member_count;
    o["boost_level"] = 0;
    o["has_automatic_translation"] = false;
    o["has_linked_chat"] = g.linked_chat_id != 0;
    o["has_location"] = false;
    o["sign_messages"] = false;
    o["show_message_sender"] = false;
    o["join_to_send_messages"] = false;
    o["join_by_request"] = false;
    o["is_slow_mode_enabled"] = false;
    o["is_channel"] = g.is_channel;
    o["is_broadcast_group"] = false;
    o["is_forum"] = false;
    o["is_direct_messages_group"] = false;
    o["is_administered_direct_messages_group"] = false;
    o["verification_status"] = nullptr;
    o["has_direct_messages_group"] = false;
    o["has_forum_tabs"] = false;
    o["restriction_info"] = nullptr;
    o["paid_message_star_count"] = 0;
    o["active_story_state"] = nullptr;
    return o;
}

// Lists one chatMember for each entry in g.members, in stored order, and repeats any duplicate. A
// member whose id equals creator_user_id is marked as creator and all others as plain members,
// whatever g.status says. Each entry reports the creator as its inviter and the group's date as
// its join date.
Json basic_group_full_info(const GroupRecord& g, int64_t creator_user_id) {
    Json o = object_of("basicGroupFullInfo");
    o["photo"] = nullptr;
    o["description"] = g.description;
    o["creator_user_id"] = creator_user_id;
    Json members = Json::array();
    for (int64_t uid : g.members) {
        Json m = object_of("chatMember");
        m["member_id"] = sender_user(uid);
        m["tag"] = "";
        m["inviter_user_id"] = creator_user_id;
        m["joined_chat_date"] = g.date;
        m["status"] = member_status(uid == creator_user_id ? "creator" : "member");
        members.push_back(std::move(m));
    }
    o["members"] = std::move(members);
    o["can_hide_members"] = false;
    o["can_toggle_aggressive_anti_spam"] = false;
    o["invite_link"] = nullptr;
    o["bot_commands"] = Json::array();
    return o;
}

// Members can be fetched only when the group is not a channel. The administrator count is fixed at
// 1 rather than counted.
Json supergroup_full_info(const GroupRecord& g) {
    Json o = object_of("supergroupFullInfo");
    o["photo"] = nullptr;
    o["description"] = g.description;
    o["member_count"] = g.member_count;
    o["administrator_count"] = 1;
    o["restricted_count"] = 0;
    o["banned_count"] = 0;
    o["linked_chat_id"] = g.linked_chat_id;
    o["direct_messages_chat_id"] = 0;
    o["slow_mode_delay"] = 0;
    o["slow_mode_delay_expires_in"] = 0.0;
    o["can_enable_paid_messages"] = false;
    o["can_enable_paid_reaction"] = false;
    o["can_get_members"] = !g.is_channel;
    o["has_hidden_members"] = false;
    o["can_hide_members"] = false;
    o["can_set_sticker_set"] = false;
    o["can_set_location"] = false;
    o["can_get_statistics"] = false;
    o["can_get_revenue_statistics"] = false;
    o["can_get_star_revenue_statistics"] = false;
    o["can_send_gift"] = false;
    o["can_toggle_aggressive_anti_spam"] = false;
    o["is_all_history_available"] = true;
    o["can_have_sponsored_messages"] = false;
    o["has_aggressive_anti_spam_enabled"] = false;
    o["has_paid_media_allowed"] = false;
    o["has_pinned_stories"] = false;
    o["gift_count"] = 0;
    o["my_boost_count"] = 0;
    o["unrestrict_boost_count"] = 0;
    o["outgoing_paid_message_star_count"] = 0;
    o["sticker_set_id"] = "0";
    o["custom_emoji_sticker_set_id"] = "0";
    o["location"] = nullptr;
    o["invite_link"] = nullptr;
    o["bot_commands"] = Json::array();
    return o;
}

// Any kind other than "private", "secret" or "basic" is treated as a supergroup, and it is flagged
// as a channel only when the kind is exactly "channel".
Json chat_type(const ChatRecord& c) {
    if (c.kind == "private") {
        Json t = object_of("chatTypePrivate");
        t["user_id"] = c.user_id;
        return t;
    }
    if (c.kind == "secret") {
        Json t = object_of("chatTypeSecret");
        t["secret_chat_id"] = c.secret_id;
        t["user_id"] = c.user_id;
        return t;
    }
    if (c.kind == "basic") {
        Json t = object_of("chatTypeBasicGroup");
        t["basic_group_id"] = c.group_id;
        return t;
    }
    Json t = object_of("chatTypeSupergroup");
    t["supergroup_id"] = c.group_id;
    t["is_channel"] = c.kind == "channel";
    return t;
}

// The order comes from chat_order and is written as text through int64_text. A pinned chat counts
// as pinned only while it is in the main list.
Json chat_position(const World& world, const ChatRecord& c) {
    Json p = object_of("chatPosition");
    p["list"] = object_of("chatListMain");
    p["order"] = int64_text(chat_order(world, c));
    p["is_pinned"] = c.is_pinned && c.in_main_list;
    p["source"] = nullptr;
    return p;
}

// Only the main list is modelled, so the result holds either one position or none.
Json chat_positions(const World& world, const ChatRecord& c) {
    Json list = Json::array();
    if (c.in_main_list) list.push_back(chat_position(world, c));
    return list;
}

// Only the two mute fields come from the chat record. Every sound, preview and mention setting
// uses defaults.
Json chat_notification_settings(const ChatRecord& c) {
    Json s = object_of("chatNotificationSettings");
    s["use_default_mute_for"] = c.use_default_mute_for;
    s["mute_for"] = c.mute_for;
    s["use_default_sound"] = true;
    s["sound_id"] = "0";
    s["use_default_show_preview"] = true;
    s["show_preview"] = true;
    s["use_default_mute_stories"] = true;
    s["mute_stories"] = false;
    s["use_default_story_sound"] = true;
    s["story_sound_id"] = "0";
    s["use_default_show_story_poster"] = true;
    s["show_story_poster"] = true;
    s["use_default_disable_pinned_message_notifications"] = true;
    s["disable_pinned_message_notifications"] = false;
    s["use_default_disable_mention_notifications"] = true;
    s["disable_mention_notifications"] = false;
    return s;
}

Json scope_notification_settings(int32_t mute_for) {
    Json s = object_of("scopeNotificationSettings");
    s["mute_for"] = mute_for;
    s["sound_id"] = "0";
    s["show_preview"] = true;
    s["use_default_mute_stories"] = true;
    s["mute_stories"] = false;
    s["story_sound_id"] = "0";
    s["show_story_poster"] = true;
    s["disable_pinned_message_notifications"] = false;
    s["disable_mention_notifications"] = false;
    return s;
}

Json reaction_type_emoji(const std::string& emoji) {
    Json r = object_of("reactionTypeEmoji");
    r["emoji"] = emoji;
    return r;
}

// Three cases. With no emoji list and reactions on, every reaction is allowed. With reactions_off,
// the result is a "some" list that is empty, so none are allowed. Otherwise the stored emojis are
// listed in order.
Json available_reactions(const ChatRecord& c) {
    if (c.reactions.empty() && !c.reactions_off) {
        Json r = object_of("chatAvailableReactionsAll");
        r["max_reaction_count"] = 11;
        return r;
    }
    Json r = object_of("chatAvailableReactionsSome");
    Json list = Json::array();
    if (!c.reactions_off) {
        for (const auto& e : c.reactions) list.push_back(reaction_type_emoji(e));
    }
    r["reactions"] = std::move(list);
    r["max_reaction_count"] = 11;
    return r;
}

// The stored message is copied, so it keeps its stubs, and only the copy gets full, current file
// objects.
Json message_for_output(const World& world, const Json& stored) {
    Json copy = stored;
    refresh_files(world, copy);
    return copy;
}

// The last message is the entry with the greatest key in the ordered messages container. An empty
// chat gives null.
Json last_message_object(const World& world, const ChatRecord& c) {
    if (c.messages.empty()) return nullptr;
    return message_for_output(world, c.messages.rbegin()->second);
}

// Combines the chat's parts into one object. Each call rebuilds the last message and position, so
// a chat object reflects the World as it is at the moment it is built.
Json chat_object(const World& world, const ChatRecord& c) {
    Json o = object_of("chat");
    o["id"] = c.id;
    o["type"] = chat_type(c);
    o["title"] = c.title;
    // As in user_object, whether a photo exists depends on photo_small alone. Here both files are
    // looked up in full, and an unknown id becomes null.
    if (c.photo_small != 0) {
        Json p = object_of("chatPhotoInfo");
        p["small"] = file_or_null(world, c.photo_small);
        p["big"] = file_or_null(world, c.photo_big);
        p["minithumbnail"] = nullptr;
        p["has_animation"] = false;
        p["is_personal"] = false;
        o["photo"] = std::move(p);
    } else {
        o["photo"] = nullptr;
    }
    // The absolute value of the id is taken before the modulo, so negative group ids still give 0
    // to 6. For example, -1005 gives 1005 % 7 = 4.
    o["accent_color_id"] = static_cast<int32_t>((c.id < 0 ? -c.id : c.id) % 7);
    o["background_custom_emoji_id"] = "0";
    o["upgraded_gift_colors"] = nullptr;
    o["profile_accent_color_id"] = -1;
    o["profile_background_custom_emoji_id"] = "0";
    Json perms = object_of("chatPermissions");
    // Every listed permission is true, except in a channel, where all of them are false.
    for (const char* name : {"can_send_basic_messages", "can_send_audios", "can_send_documents", "can_send_photos",
                             "can_send_videos", "can_send_video_notes", "can_send_voice_notes", "can_send_polls",
                             "can_send_other_messages", "can_add_link_previews", "can_edit_tag", "can_change_info",
                             "can_invite_users", "can_pin_messages", "can_create_topics"}) {
        perms[name] = c.kind != "channel";
    }
    o["permissions"] = std::move(perms);
    o["last_message"] = last_message_object(world, c);
    o["positions"] = chat_positions(world, c);
    // The chat lists mirror chat_positions: the main list appears only when in_main_list is set.
    o["chat_lists"] = c.in_main_list ? Json::array({object_of("chatListMain")}) : Json::array();
    o["message_sender_id"] = nullptr;
    o["block_list"] = nullptr;
    o["has_protected_content"] = false;
    o["is_translatable"] = false;
    o["is_marked_as_unread"] = false;
    o["view_as_topics"] = false;
    o["has_scheduled_messages"] = false;
    o["can_be_deleted_only_for_self"] = true;
    // Deleting for everyone is allowed only in private chats, and reporting only in chats that are
    // not private.
    o["can_be_deleted_for_all_users"] = c.kind == "private";
    o["can_be_reported"] = c.kind != "private";
    o["default_disable_notification"] = false;
    o["unread_count"] = c.unread_count;
    o["last_read_inbox_message_id"] = c.last_read_inbox;
    o["last_read_outbox_message_id"] = c.last_read_outbox;
    o["unread_mention_count"] = 0;
    o["unread_reaction_count"] = 0;
    o["notification_settings"] = chat_notification_settings(c);
    o["available_reactions"] = available_reactions(c);
    o["message_auto_delete_time"] = 0;
    o["emoji_status"] = nullptr;
    o["background"] = nullptr;
    o["theme"] = nullptr;
    o["action_bar"] = nullptr;
    o["business_bot_manage_bar"] = nullptr;
    Json video_chat = object_of("videoChat");
    video_chat["group_call_id"] = 0;
    video_chat["has_participants"] = false;
    video_chat["default_participant_id"] = nullptr;
    o["video_chat"] = std::move(video_chat);
    o["pending_join_requests"] = nullptr;
    o["reply_markup_message_id"] = 0;
    o["draft_message"] = nullptr;
    o["client_data"] = "";
    return o;
}

Json sender_user(int64_t user_id) {
    Json s = object_of("messageSenderUser");
    s["user_id"] = user_id;
    return s;
}

Json sender_chat(int64_t chat_id) {
    Json s = object_of("messageSenderChat");
    s["chat_id"] = chat_id;
    return s;
}

// Copies the spec's prepared JSON parts, such as sender, state, forward info, interaction info,
// reply and content, as they are. File stubs inside the content stay stubs until
// message_for_output refreshes a copy.
Json message_object(const MessageSpec& m) {
    Json o = object_of("message");
    // Room for every member up front: growing the member list copies the members built so far
    // (their keys are const), and a generated history builds thousands of these.
    o.get_ref<Json::object_t&>().reserve(48);
    o["id"] = m.id;
    o["sender_id"] = m.sender_id;
    o["chat_id"] = m.chat_id;
    o["sending_state"] = m.sending_state;
    o["scheduling_state"] = nullptr;
    o["is_outgoing"] = m.is_outgoing;
    o["is_pinned"] = m.is_pinned;
    o["is_from_offline"] = false;
    o["can_be_saved"] = true;
    o["has_timestamped_media"] = true;
    o["is_channel_post"] = m.is_channel_post;
    o["is_paid_star_suggested_post"] = false;
    o["is_paid_ton_suggested_post"] = false;
    o["contains_unread_mention"] = false;
    o["date"] = m.date;
    o["edit_date"] = m.edit_date;
    o["forward_info"] = m.forward_info;
    o["import_info"] = nullptr;
    o["interaction_info"] = m.interaction_info;
    o["unread_reactions"] = Json::array();
    o["fact_check"] = nullptr;
    o["suggested_post_info"] = nullptr;
    o["reply_to"] = m.reply_to;
    o["topic_id"] = m.topic_id;
    o["self_destruct_type"] = nullptr;
    o["self_destruct_in"] = 0.0;
    o["auto_delete_in"] = 0.0;
    o["via_bot_user_id"] = 0;
    o["sender_business_bot_user_id"] = 0;
    o["sender_boost_count"] = 0;
    o["sender_tag"] = "";
    o["paid_message_star_count"] = 0;
    o["author_signature"] = m.author_signature;
    o["media_album_id"] = "0";
    o["effect_id"] = "0";
    o["restriction_info"] = nullptr;
    o["summary_language_code"] = "";
    o["content"] = m.content;
    o["reply_markup"] = nullptr;
    return o;
}

// Recent repliers and read positions are always empty or zero. Only the count and the last message
// id vary.
Json reply_info(int32_t reply_count, int64_t last_message_id) {
    Json r = object_of("messageReplyInfo");
    r["reply_count"] = reply_count;
    r["recent_replier_ids"] = Json::array();
    r["last_read_inbox_message_id"] = 0;
    r["last_read_outbox_message_id"] = 0;
    r["last_message_id"] = last_message_id;
    return r;
}

// Only the emoji, count and chosen flag vary. Sender lists are always empty.
Json message_reaction(const std::string& emoji, int32_t count, bool chosen) {
    Json r = object_of("messageReaction");
    r["type"] = reaction_type_emoji(emoji);
    r["total_count"] = count;
    r["is_chosen"] = chosen;
    r["used_sender_id"] = nullptr;
    r["recent_sender_ids"] = Json::array();
    return r;
}

// A non-array input becomes an empty reaction list instead of being stored as it is.
Json message_reactions(const Json& reaction_list) {
    Json r = object_of("messageReactions");
    r["reactions"] = reaction_list.is_array() ? reaction_list : Json::array();
    r["are_tags"] = false;
    r["paid_reactors"] = Json::array();
    r["can_get_added_reactions"] = false;
    return r;
}

// reply and reactions are moved in whole, so they can be null or the objects built by reply_info
// and message_reactions.
Json interaction_info(int32_t views, int32_t forwards, Json reply, Json reactions) {
    Json i = object_of("messageInteractionInfo");
    i["view_count"] = views;
    i["forward_count"] = forwards;
    i["reply_info"] = std::move(reply);
    i["reactions"] = std::move(reactions);
    return i;
}

// The given entities are used as they are. Unlike the photo, video and document captions, no links
// are detected here.
Json content_text(const std::string& text, Json entities) {
    Json c = object_of("messageText");
    c["text"] = formatted_text(text, std::move(entities));
    c["link_preview"] = nullptr;
    c["link_preview_options"] = nullptr;
    return c;
}

// The world argument is not used. The result has one or two sizes: "m" at 320x240 only when
// small_file is nonzero, then "y" at 1280x960, which is added even when big_file is 0. Both sizes
// hold stubs.
Json content_photo(const World& world, int32_t small_file, int32_t big_file, const std::string& caption) {
    (void)world;
    int32_t width = 1280, height = 960;
    Json sizes = Json::array();
    auto size = [](const char* type, int32_t file, int32_t w, int32_t h) {
        Json s = object_of("photoSize");
        s["type"] = type;
        s["photo"] = file_stub(file);
        s["width"] = w;
        s["height"] = h;
        s["progressive_sizes"] = Json::array();
        return s;
    };
    if (small_file != 0) sizes.push_back(size("m", small_file, 320, 240));
    sizes.push_back(size("y", big_file, width, height));
    Json photo = object_of("photo");
    photo["has_stickers"] = false;
    photo["minithumbnail"] = nullptr;
    photo["sizes"] = std::move(sizes);
    Json c = object_of("messagePhoto");
    c["photo"] = std::move(photo);
    c["caption"] = formatted_text(caption, url_entities(caption));
    c["show_caption_above_media"] = false;
    c["has_spoiler"] = false;
    c["is_secret"] = false;
    return c;
}

// The file name comes from the file record when one exists and falls back to "video.mp4"
// otherwise. A thumb of 0 gives a null thumbnail through thumbnail().
Json content_video(const World& world, int32_t file, int32_t thumb, int32_t duration, const std::string& caption) {
    const FileRecord* f = find_file(world, file);
    Json v = object_of("video");
    v["duration"] = duration;
    v["width"] = 640;
    v["height"] = 360;
    v["file_name"] = f ? f->name : std::string("video.mp4");
    v["mime_type"] = "video/mp4";
    v["has_stickers"] = false;
    v["supports_streaming"] = true;
    v["minithumbnail"] = nullptr;
    v["thumbnail"] = thumbnail(thumb, 320, 180);
    v["video"] = file_stub(file);
    Json c = object_of("messageVideo");
    c["video"] = std::move(v);
    c["alternative_videos"] = Json::array();
    c["storyboards"] = Json::array();
    c["cover"] = nullptr;
    c["start_timestamp"] = 0;
    c["caption"] = formatted_text(caption, url_entities(caption));
    c["show_caption_above_media"] = false;
    c["has_spoiler"] = false;
    c["is_secret"] = false;
    return c;
}

// The caption is built without link detection, using formatted_text with its remaining argument
// left at its default.
Json content_voice(int32_t file, int32_t duration, const std::string& caption) {
    Json v = object_of("voiceNote");
    v["duration"] = duration;
    v["waveform"] = "";
    v["mime_type"] = "audio/ogg";
    v["speech_recognition_result"] = nullptr;
    v["voice"] = file_stub(file);
    Json c = object_of("messageVoiceNote");
    c["voice_note"] = std::move(v);
    c["caption"] = formatted_text(caption);
    c["is_listened"] = false;
    return c;
}

// The thumbnail is square and half the note's length. For example, length 240 gives a 120x120
// thumbnail, and a thumb of 0 gives null.
Json content_video_note(int32_t file, int32_t thumb, int32_t duration, int32_t length) {
    Json v = object_of("videoNote");
    v["duration"] = duration;
    v["waveform"] = "";
    v["length"] = length;
    v["minithumbnail"] = nullptr;
    v["thumbnail"] = thumbnail(thumb, length / 2, length / 2);
    v["speech_recognition_result"] = nullptr;
    v["video"] = file_stub(file);
    Json c = object_of("messageVideoNote");
    c["video_note"] = std::move(v);
    c["is_viewed"] = false;
    c["is_secret"] = false;
    return c;
}

// The mime type is taken from the caller, while the file name falls back to "file.bin" when the
// file has no record.
Json content_document(const World& world, int32_t file, const std::string& mime, const std::string& caption) {
    const FileRecord* f = find_file(world, file);
    Json d = object_of("document");
    d["file_name"] = f ? f->name : std::string("file.bin");
    d["mime_type"] = mime;
    d["minithumbnail"] = nullptr;
    d["thumbnail"] = nullptr;
    d["document"] = file_stub(file);
    Json c = object_of("messageDocument");
    c["document"] = std::move(d);
    c["caption"] = formatted_text(caption, url_entities(caption));
    return c;
}

// Audio never carries a caption: the caption is always empty text.
Json content_audio(const World& world, int32_t file, int32_t duration, const std::string& title,
                   const std::string& performer) {
    const FileRecord* f = find_file(world, file);
    Json a = object_of("audio");
    a["duration"] = duration;
    a["title"] = title;
    a["performer"] = performer;
    a["file_name"] = f ? f->name : std::string("audio.mp3");
    a["mime_type"] = "audio/mpeg";
    a["album_cover_minithumbnail"] = nullptr;
    a["album_cover_thumbnail"] = nullptr;
    a["external_album_covers"] = Json::array();
    a["audio"] = file_stub(file);
    Json c = object_of("messageAudio");
    c["audio"] = std::move(a);
    c["caption"] = formatted_text("");
    return c;
}

Json simple_object(const std::string& type) { return object_of(type.c_str()); }

namespace {
// An empty type gives null, which lets the caller leave out next_type. "flash_call" and
// "missed_call" get fixed patterns. Any other unknown string falls through to the last type in the
// chain, as "sms" and "call" map to their own types.
Json code_type(const std::string& type, int32_t length) {
    if (type.empty()) return nullptr;
    if (type == "flash_call") {
        Json t = object_of("authenticationCodeTypeFlashCall");
        t["pattern"] = "+1555*";
        return t;
    }
    if (type == "missed_call") {
        Json t = object_of("authenticationCodeTypeMissedCall");
        t["phone_number_prefix"] = "+1555";
        t["length"] = length;
        return t;
    }
    const char* name = type == "sms"    ? "authenticationCodeTypeSms"
                       : type == "call" ? "authenticationCodeTypeCall"
                                        : "authenticationCodeTypeTelegramMessage";
    Json t = object_of(name);
    t["length"] = length;
    return t;
}
}  // namespace

// The same code length is applied to both the current and the next code type.
Json auth_state_wait_code(const std::string& phone, const std::string& type, int32_t length,
                          const std::string& next_type, int32_t timeout) {
    Json info = object_of("authenticationCodeInfo");
    info["phone_number"] = phone;
    info["type"] = code_type(type, length);
    info["next_type"] = code_type(next_type, length);
    info["timeout"] = timeout;
    Json s = object_of("authorizationStateWaitCode");
    s["code_info"] = std::move(info);
    return s;
}

// Only the hint varies. Recovery and passport details are always absent.
Json auth_state_wait_password(const std::string& hint) {
    Json s = object_of("authorizationStateWaitPassword");
    s["password_hint"] = hint;
    s["has_recovery_email_address"] = false;
    s["has_passport_data"] = false;
    s["recovery_email_address_pattern"] = "";
    return s;
}

Json update_option(const std::string& name, const Json& value) {
    Json u = object_of("updateOption");
    u["name"] = name;
    u["value"] = value;
    return u;
}

Json option_string(const std::string& value) {
    Json o = object_of("optionValueString");
    o["value"] = value;
    return o;
}

// The integer is stored as text through int64_text, not as a JSON number.
Json option_integer(int64_t value) {
    Json o = object_of("optionValueInteger");
    o["value"] = int64_text(value);
    return o;
}

Json option_boolean(bool value) {
    Json o = object_of("optionValueBoolean");
    o["value"] = value;
    return o;
}

// Every proxy is presented as the Mtproto type and carries the record's secret.
Json proxy_object(const ProxyRecord& p) {
    Json o = object_of("proxy");
    o["server"] = p.server;
    o["port"] = p.port;
    Json type = object_of("proxyTypeMtproto");
    type["secret"] = p.secret;
    o["type"] = std::move(type);
    return o;
}

Json added_proxy(const ProxyRecord& p) {
    Json o = object_of("addedProxy");
    o["id"] = p.id;
    o["last_used_date"] = p.last_used_date;
    o["is_enabled"] = p.enabled;
    o["proxy"] = proxy_object(p);
    return o;
}

// Maps the record's state string to a call state. Any string other than the five named ones gives
// a discarded, hung-up call. unique_id is int64_text(7000000 + id), so call 3 gives "7000003".
Json call_object(const CallRecord& call) {
    Json o = object_of("call");
    o["id"] = call.id;
    o["unique_id"] = int64_text(int64_t{7000000} + call.id);
    o["user_id"] = call.user_id;
    o["is_outgoing"] = call.is_outgoing;
    o["is_video"] = false;
    Json state;
    if (call.state == "pending") {
        state = object_of("callStatePending");
        state["is_created"] = true;
        // A pending call is shown as received only when it is incoming.
        state["is_received"] = !call.is_outgoing;
    } else if (call.state == "exchanging") {
        state = object_of("callStateExchangingKeys");
    } else if (call.state == "ready") {
        // A ready call always reports the same protocol, a single reflector server on the loopback
        // address, and a fixed set of four emojis. Nothing in it comes from the record.
        state = object_of("callStateReady");
        Json protocol = object_of("callProtocol");
        protocol["udp_p2p"] = true;
        protocol["udp_reflector"] = true;
        protocol["min_layer"] = 65;
        protocol["max_layer"] = 92;
        protocol["library_versions"] = Json::array({"2.4.4"});
        state["protocol"] = std::move(protocol);
        Json server = object_of("callServer");
        server["id"] = "1";
        server["ip_address"] = "127.0.0.1";
        server["ipv6_address"] = "";
        server["port"] = 5000;
        Json server_type = object_of("callServerTypeTelegramReflector");
        server_type["peer_tag"] = "";
        server_type["is_tcp"] = false;
        server["type"] = std::move(server_type);
        state["servers"] = Json::array({std::move(server)});
        state["config"] = "{}";
        state["encryption_key"] = "";
        state["emojis"] = Json::array({"\xF0\x9F\x90\xB1", "\xF0\x9F\x8C\xB5", "\xF0\x9F\x8E\xB2", "\xF0\x9F\x9A\x80"});
        state["allow_p2p"] = true;
        state["is_group_call_supported"] = false;
        state["custom_parameters"] = "";
    } else if (call.state == "hanging_up") {
        state = object_of("callStateHangingUp");
    } else if (call.state == "error") {
        state = object_of("callStateError");
        // The error carries the record's own code and message through tl_error.
        state["error"] = tl_error(call.error_code, call.error_message);
    } else {
        state = object_of("callStateDiscarded");
        state["reason"] = object_of("callDiscardReasonHungUp");
        state["need_rating"] = false;
        state["need_debug_information"] = false;
        state["need_log"] = false;
    }
    o["state"] = std::move(state);
    return o;
}

}  // namespace zsim
