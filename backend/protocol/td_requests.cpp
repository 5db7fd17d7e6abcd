/*
 * Builds the JSON text of outgoing client-library requests by appending fragments to a string,
 * with no JSON writer. begin_request opens the object with its "@type" member and leaves it open;
 * each builder appends ',"name":value' pairs and closes with '}', and json_add_extra can then
 * splice an "@extra" tag in before that closing brace. Texts go through json_escape inside quotes,
 * numbers are written in decimal, and fixed fragments are appended verbatim, so any edit to them
 * must stay valid JSON. The tags written here are what dispatch_td_object later reads back from
 * "@extra".
 */
#include "td_requests.h"

#include "json_text.h"
#include "request_tags.h"

namespace {

// Small appenders so each builder reads like the request it writes.
void put_raw(std::string& r, std::string_view s) { r.append(s.data(), s.size()); }

// Adds the quotes itself, so callers pass bare, unescaped text.
void put_text(std::string& r, std::string_view s) {
    r.push_back('"');
    r += json_escape(s);
    r.push_back('"');
}

void put_int(std::string& r, std::int64_t v) { r += std::to_string(v); }

void put_bool(std::string& r, bool v) { put_raw(r, v ? "true" : "false"); }

// {"@type":"<type>" with room for `size` bytes.
std::string begin_request(std::string_view type, std::size_t size) {
    std::string r;
    // Only a capacity hint; a longer request still grows the string.
    r.reserve(size);
    put_raw(r, "{\"@type\":\"");
    put_raw(r, type);
    r.push_back('"');
    return r;
}

// A request whose only member after "@type" is one id.
std::string single_id_request(std::string_view type, std::string_view member, std::int64_t id) {
    // Example: ("getChat", "chat_id", 5) gives {"@type":"getChat","chat_id":5}.
    std::string r = begin_request(type, 96);
    put_raw(r, ",\"");
    put_raw(r, member);
    put_raw(r, "\":");
    put_int(r, id);
    r.push_back('}');
    return r;
}

}  // namespace

std::string json_add_extra(const std::string& request, std::string_view tag) {
    // Only an object ending in '}' can take the extra; an empty or otherwise shaped request comes
    // back unchanged.
    if (request.empty() || request.back() != '}') return request;
    std::string r;
    r.reserve(request.size() + tag.size() + 16);
    // Drops the closing brace and re-adds it after the new member:
    // {"@type":"openChat","chat_id":5} with tag "join:5" becomes
    // {"@type":"openChat","chat_id":5,"@extra":"join:5"}, the tag escaped by put_text.
    r.append(request, 0, request.size() - 1);
    put_raw(r, ",\"@extra\":");
    put_text(r, tag);
    r.push_back('}');
    return r;
}

void append_send_reply_to(std::string& request, std::int64_t reply_to_message_id) {
    // Writes the member with a trailing comma, so the caller must append another member after it,
    // as make_send_message_text does with "options".
    put_raw(request, "\"reply_to\":");
    // Ids below 1, zero and negatives included, mean no reply and are written as null.
    if (reply_to_message_id < 1) {
        put_raw(request, "null,");
        return;
    }
    put_raw(request, "{\"@type\":\"inputMessageReplyToMessage\",\"message_id\":");
    put_int(request, reply_to_message_id);
    put_raw(request, "},");
}

// Fixed defaults; no caller value reaches these options.
std::string make_message_send_options() {
    return "{\"@type\":\"messageSendOptions\",\"suggested_post_info\":null,\"disable_notification\":false,"
           "\"from_background\":false,\"protect_content\":false,\"allow_paid_broadcast\":false,"
           "\"paid_message_star_count\":0,\"update_order_of_installed_sticker_sets\":false,\"scheduling_state\":null,"
           "\"effect_id\":0,\"sending_id\":1,\"only_preview\":false}";
}

std::string make_history_extra(std::int64_t chat_id, std::int64_t gen, bool clear, std::int64_t from_message_id,
                               int limit) {
    // With chat 5, generation 2, clear set, message 0 and limit 30 this yields
    // "history:5:2:clear:0:30", the field order the handler reads back with tag_fields.
    return make_tag(Tag::History, chat_id, gen, clear ? "clear" : "append", from_message_id, limit);
}

std::string make_reaction_type_emoji(std::string_view emoji) {
    std::string r = begin_request("reactionTypeEmoji", emoji.size() + 64);
    put_raw(r, ",\"emoji\":");
    put_text(r, emoji);
    r.push_back('}');
    return r;
}

std::string make_set_auth_phone_number(std::string_view phone_number) {
    // No "@extra" is added here, unlike the code and password requests.
    std::string r = begin_request("setAuthenticationPhoneNumber", 256 + phone_number.size());
    put_raw(r, ",\"phone_number\":");
    put_text(r, phone_number);
    put_raw(r,
            ",\"settings\":{\"@type\":\"phoneNumberAuthenticationSettings\",\"allow_flash_call\":false,"
            "\"allow_missed_call\":false,\"is_current_phone_number\":false,\"allow_sms_retriever_api\":false}}");
    return r;
}

std::string make_check_auth_code(std::string_view code) {
    std::string r = begin_request("checkAuthenticationCode", 96 + code.size());
    put_raw(r, ",\"code\":");
    put_text(r, code);
    r.push_back('}');
    // Tagged with the CheckCode text so the dispatcher's ok step can log the answer through
    // kLoggedOkTags.
    return json_add_extra(r, tag_text(Tag::CheckCode));
}

std::string make_check_auth_password(std::string_view password) {
    std::string r = begin_request("checkAuthenticationPassword", 96 + password.size());
    put_raw(r, ",\"password\":");
    put_text(r, password);
    r.push_back('}');
    return json_add_extra(r, tag_text(Tag::CheckPassword));
}

std::string make_set_zuvov_parameters(std::string_view database_directory, std::string_view files_directory,
                                      std::int64_t api_id, std::string_view api_hash, bool use_test_dc,
                                      bool use_file_database, bool use_chat_info_database, bool use_message_database,
                                      bool use_secret_chats, std::string_view database_encryption_key_base64) {
    std::string r = begin_request("setTdlibParameters", 1024);
    put_raw(r, ",\"use_test_dc\":");
    put_bool(r, use_test_dc);
    put_raw(r, ",\"database_directory\":");
    put_text(r, database_directory);
    put_raw(r, ",\"files_directory\":");
    put_text(r, files_directory);
    put_raw(r, ",\"database_encryption_key\":");
    // The key is written as the text it is given, escaped; no base64 encoding happens here.
    put_text(r, database_encryption_key_base64);
    put_raw(r, ",\"use_file_database\":");
    put_bool(r, use_file_database);
    put_raw(r, ",\"use_chat_info_database\":");
    put_bool(r, use_chat_info_database);
    put_raw(r, ",\"use_message_database\":");
    put_bool(r, use_message_database);
    put_raw(r, ",\"use_secret_chats\":");
    put_bool(r, use_secret_chats);
    put_raw(r, ",\"api_id\":");
    put_int(r, api_id);
    put_raw(r, ",\"api_hash\":");
    put_text(r, api_hash);
    put_raw(r,
            ",\"system_language_code\":\"en\",\"device_model\":\"BB10\",\"system_version\":\"10.3\","
            "\"application_version\":\"0.0.1\"}");
    // Tagged with SetParams so its ok answer is recognised by the logged-ok step.
    return json_add_extra(r, tag_text(Tag::SetParams));
}

std::string make_set_option_bool(std::string_view name, std::string_view tag) {
    std::string r = begin_request("setOption", 128 + name.size() + tag.size());
    put_raw(r, ",\"name\":");
    put_text(r, name);
    // The value is always true, whatever the name.
    put_raw(r, ",\"value\":{\"@type\":\"optionValueBoolean\",\"value\":true}}");
    // An empty tag means no "@extra" member at all.
    return tag.empty() ? r : json_add_extra(r, tag);
}

std::string make_get_scope_notification_settings(std::string_view scope_type) {
    std::string r = begin_request("getScopeNotificationSettings", 96 + scope_type.size());
    put_raw(r, ",\"scope\":{\"@type\":");
    // scope_type becomes the nested object's "@type" value, so it must be a scope type name.
    put_text(r, scope_type);
    put_raw(r, "}}");
    return r;
}

std::string make_send_message_text(std::int64_t chat_id, std::string_view text, std::int64_t reply_to_message_id) {
    std::string r = begin_request("sendMessage", text.size() + 512);
    put_raw(r, ",\"chat_id\":");
    put_int(r, chat_id);
    // topic_id ends with a comma because append_send_reply_to writes the next member and supplies
    // its own trailing comma.
    put_raw(r, ",\"topic_id\":null,");
    append_send_reply_to(r, reply_to_message_id);
    put_raw(r, "\"options\":");
    put_raw(r, make_message_send_options());
    put_raw(r,
            ",\"reply_markup\":null,\"input_message_content\":{\"@type\":\"inputMessageText\",\"text\":{\"@type\":"
            "\"formattedText\",\"text\":");
    // The message text is escaped once here; entities stay empty, so no formatting is sent.
    put_text(r, text);
    put_raw(r, ",\"entities\":[]},\"link_preview_options\":null,\"clear_draft\":false}}");
    return r;
}

std::string make_get_chat_history_with_offset(std::int64_t chat_id, std::int64_t from_message_id, int offset,
                                              int limit) {
    std::string r = begin_request("getChatHistory", 160);
    put_raw(r, ",\"chat_id\":");
    put_int(r, chat_id);
    put_raw(r, ",\"from_message_id\":");
    put_int(r, from_message_id);
    put_raw(r, ",\"offset\":");
    put_int(r, offset);
    put_raw(r, ",\"limit\":");
    put_int(r, limit);
    put_raw(r, ",\"only_local\":false}");
    return r;
}

std::string make_get_chat_history(std::int64_t chat_id, std::int64_t from_message_id, int limit) {
    // Same request as the offset form, with offset fixed at 0.
    return make_get_chat_history_with_offset(chat_id, from_message_id, 0, limit);
}

std::string make_get_message_thread_history(std::int64_t chat_id, std::int64_t message_id, std::int64_t from_message_id,
                                            int offset, int limit) {
    std::string r = begin_request("getMessageThreadHistory", 192);
    put_raw(r, ",\"chat_id\":");
    put_int(r, chat_id);
    put_raw(r, ",\"message_id\":");
    put_int(r, message_id);
    put_raw(r, ",\"from_message_id\":");
    put_int(r, from_message_id);
    put_raw(r, ",\"offset\":");
    put_int(r, offset);
    put_raw(r, ",\"limit\":");
    put_int(r, limit);
    r.push_back('}');
    return r;
}

std::string make_get_chat_pinned_message(std::int64_t chat_id) {
    return single_id_request("getChatPinnedMessage", "chat_id", chat_id);
}
std::string make_open_chat(std::int64_t chat_id) { return single_id_request("openChat", "chat_id", chat_id); }
std::string make_get_chat(std::int64_t chat_id) { return single_id_request("getChat", "chat_id", chat_id); }
std::string make_create_private_chat(std::int64_t user_id) {
    // Built by concatenation rather than single_id_request because it needs the force member after
    // the id.
    return "{\"@type\":\"createPrivateChat\",\"user_id\":" + std::to_string(user_id) + ",\"force\":true}";
}
std::string make_get_user(std::int64_t user_id) { return single_id_request("getUser", "user_id", user_id); }
std::string make_get_user_full_info(std::int64_t user_id) {
    return single_id_request("getUserFullInfo", "user_id", user_id);
}
std::string make_get_basic_group(std::int64_t basic_group_id) {
    return single_id_request("getBasicGroup", "basic_group_id", basic_group_id);
}
std::string make_get_supergroup(std::int64_t supergroup_id) {
    return single_id_request("getSupergroup", "supergroup_id", supergroup_id);
}

std::string make_download_file(std::int64_t file_id) {
    std::string r = begin_request("downloadFile", 128);
    put_raw(r, ",\"file_id\":");
    put_int(r, file_id);
    // Priority, offset and limit are fixed; progress arrives as separate updateFile objects, which
    // the dispatcher routes first whatever their tag.
    put_raw(r, ",\"priority\":32,\"offset\":0,\"limit\":0,\"synchronous\":false}");
    return r;
}

std::string make_delete_chat_history(std::int64_t chat_id, bool remove_from_chat_list) {
    std::string r = begin_request("deleteChatHistory", 128);
    put_raw(r, ",\"chat_id\":");
    put_int(r, chat_id);
    put_raw(r, ",\"remove_from_chat_list\":");
    put_bool(r, remove_from_chat_list);
    // revoke is always false; only remove_from_chat_list is the caller's choice.
    put_raw(r, ",\"revoke\":false}");
    return r;
}
