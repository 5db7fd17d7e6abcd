// Builders of the ZUVov requests that several handlers send, or whose fixed values
// matter. Each returns one compact JSON object (no blanks), "@type" first, members
// in the library's schema order, texts escaped, numbers bare, the request tag
// ("@extra") last when present.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Appends ,"@extra":"<escaped tag>" inside the final closing brace. A request that
// is empty or does not end with '}' is returned unchanged.
std::string json_add_extra(const std::string& request, std::string_view tag);

// Appends "reply_to":<value>, (with the trailing comma) to a request under
// construction: null for an id below 1, else an inputMessageReplyToMessage.
void append_send_reply_to(std::string& request, std::int64_t reply_to_message_id);

// The messageSendOptions object every sendMessage and forwardMessages request carries:
// the library's defaults (notify, no schedule, no paid broadcast) and sending id 1.
std::string make_message_send_options();

// The history request tag: history:<chat>:<gen>:<clear|append>:<from>:<limit>.
std::string make_history_extra(std::int64_t chat_id, std::int64_t gen, bool clear, std::int64_t from_message_id,
                               int limit);

// {"@type":"reactionTypeEmoji","emoji":"..."} for embedding in reaction requests.
std::string make_reaction_type_emoji(std::string_view emoji);

// setAuthenticationPhoneNumber, untagged (the login step adds "setPhone").
std::string make_set_auth_phone_number(std::string_view phone_number);
// checkAuthenticationCode tagged "checkCode".
std::string make_check_auth_code(std::string_view code);
// checkAuthenticationPassword tagged "checkPassword".
std::string make_check_auth_password(std::string_view password);

// The library's initialisation request (setTdlibParameters), tagged "setParams".
// `database_encryption_key_base64` is the Base64 text of the database key; the
// engine passes a per-install random key so the database is not stored in the clear.
std::string make_set_zuvov_parameters(std::string_view database_directory, std::string_view files_directory,
                                      std::int64_t api_id, std::string_view api_hash, bool use_test_dc,
                                      bool use_file_database, bool use_chat_info_database, bool use_message_database,
                                      bool use_secret_chats, std::string_view database_encryption_key_base64);

// setOption with optionValueBoolean true; tagged with `tag` when it is non-empty.
std::string make_set_option_bool(std::string_view name, std::string_view tag);

// getScopeNotificationSettings for a scope type name such as
// "notificationSettingsScopePrivateChats".
std::string make_get_scope_notification_settings(std::string_view scope_type);

// sendMessage of a plain text (no entities); reply_to null when the id is below 1.
std::string make_send_message_text(std::int64_t chat_id, std::string_view text, std::int64_t reply_to_message_id);

std::string make_get_chat_history_with_offset(std::int64_t chat_id, std::int64_t from_message_id, int offset,
                                              int limit);
std::string make_get_chat_history(std::int64_t chat_id, std::int64_t from_message_id, int limit);
std::string make_get_message_thread_history(std::int64_t chat_id, std::int64_t message_id, std::int64_t from_message_id,
                                            int offset, int limit);
std::string make_get_chat_pinned_message(std::int64_t chat_id);
std::string make_open_chat(std::int64_t chat_id);
std::string make_get_chat(std::int64_t chat_id);
// createPrivateChat with force: the chat from what the library knows, without a network request.
std::string make_create_private_chat(std::int64_t user_id);
std::string make_get_user(std::int64_t user_id);
std::string make_get_user_full_info(std::int64_t user_id);
std::string make_get_basic_group(std::int64_t basic_group_id);
std::string make_get_supergroup(std::int64_t supergroup_id);
// downloadFile at priority 32, whole file, asynchronous.
std::string make_download_file(std::int64_t file_id);
// deleteChatHistory, never revoking for the other side.
std::string make_delete_chat_history(std::int64_t chat_id, bool remove_from_chat_list);
