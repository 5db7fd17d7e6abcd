/*
 * Answers the chat_info, user_info, open_user_chat and resolve commands by sending ZUVov requests
 * whose tags carry the ids needed to route and label the answers. A chat answer for chat_info fans
 * out into a second pair of requests for the user, basic group or supergroup behind it. Each
 * answer emits its own partial chat_info event keyed by chat id, so one command produces several
 * events. Answers also feed the shared chat, user and membership caches. Usernames and reaction
 * lists are parsed here by small text helpers.
 */
#include "chat_info.h"

#include <algorithm>

#include "chat_list.h"
#include "chat_notify_cache.h"
#include "engine_state.h"
#include "json_fields.h"
#include "json_text.h"
#include "output_channels.h"
#include "request_tags.h"
#include "service_texts.h"
#include "td_requests.h"
#include "topic_hooks.h"
#include "user_cache.h"

namespace {

// Most reaction markers read from one reaction list; later ones are ignored.
constexpr std::size_t kMaxReactionsLooked = 64;
// Longest username that is_valid_public_username accepts, in bytes.
constexpr std::size_t kMaxPublicUsernameBytes = 64;

std::string make_search_public_chat(const std::string& username) {
    return "{\"@type\":\"searchPublicChat\",\"username\":" + json_quoted(username) + "}";
}

std::string make_get_basic_group_full_info(std::int64_t id) {
    return "{\"@type\":\"getBasicGroupFullInfo\",\"basic_group_id\":" + num(id) + "}";
}

std::string make_get_supergroup_full_info(std::int64_t id) {
    return "{\"@type\":\"getSupergroupFullInfo\",\"supergroup_id\":" + num(id) + "}";
}

// Membership from a group object: its "status" object, or the whole answer.
bool group_membership(const std::string& json, std::string& status) {
    // status is written back so the caller can reuse it for the member kind; when it is empty, the
    // whole object is examined.
    status = extract_json_object_field_raw(json, "status");
    return chat_member_status_is_member(status.empty() ? json : status);
}

}  // namespace

// Reports "all" for chatAvailableReactionsAll, or the distinct non-empty emoji of
// chatAvailableReactionsSome in first-seen order. Any other or empty type leaves all false and the
// list empty. The list is scanned as text: each emoji-reaction marker is paired with the next
// emoji member after it.
void read_available_reactions(const std::string& raw, bool& all, std::vector<std::string>& emoji) {
    all = false;
    emoji.clear();
    if (raw.empty()) return;
    const std::string type = extract_json_string_field(raw, "@type");
    if (type == "chatAvailableReactionsAll") {
        all = true;
        return;
    }
    if (type != "chatAvailableReactionsSome") return;
    static const std::string kMarker = "\"@type\":\"reactionTypeEmoji\"";
    static const std::string kEmoji = "\"emoji\":\"";
    std::vector<std::string> seen;
    std::size_t pos = 0;
    // Stops at 64 values, at the first marker without a following emoji member, or at an
    // unreadable string. For example, emoji A, B, A become [A, B] after the duplicate pass below.
    while (seen.size() < kMaxReactionsLooked) {
        std::size_t m = raw.find(kMarker, pos);
        if (m == std::string::npos) break;
        std::size_t e = raw.find(kEmoji, m + kMarker.size());
        if (e == std::string::npos) break;
        std::string value;
        if (!extract_json_string_from_pos(raw, e + kEmoji.size(), value)) break;
        seen.push_back(value);
        // The scan resumes just after the emoji member, so the same marker is not matched twice.
        pos = e + kEmoji.size();
    }
    for (std::string& s : seen) {
        if (s.empty() || std::find(emoji.begin(), emoji.end(), s) != emoji.end()) continue;
        emoji.push_back(std::move(s));
    }
}

// Takes the text of a formatted-text object under member, or the member as a plain string when it
// is not an object; a missing member gives an empty text.
std::string read_about_text(const std::string& json, const char* member) {
    const std::string formatted = extract_json_object_field_raw(json, member);
    if (!formatted.empty()) return extract_json_string_field(formatted, "text");
    return extract_json_string_field(json, member);
}

// Strips surrounding blanks and one leading '@', then keeps only what comes before the first
// blank. For example, "  @name rest" gives "name".
std::string clean_public_username(const std::string& arg) {
    std::string name = trim(arg);
    if (!name.empty() && name[0] == '@') name.erase(0, 1);
    std::size_t blank = 0;
    while (blank < name.size() && !is_blank_byte(static_cast<unsigned char>(name[blank]))) ++blank;
    return trim(name.substr(0, blank));
}

// Accepts 1 to 64 ASCII letters, digits or underscores. Anything else is rejected, including dots,
// hyphens and non-ASCII bytes.
bool is_valid_public_username(const std::string& name) {
    if (name.empty() || name.size() > kMaxPublicUsernameBytes) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// ---- commands ----

void run_chat_info(EngineView st, const ArgsOf<Command::ChatInfo>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "chat_id");
    // The tag carries the chat id, so on_chat_info_chat and its error handler know which chat they
    // answer.
    td_send_request(st, json_add_extra(make_get_chat(chat_id), make_tag(Tag::ChatInfo, chat_id)));
    print_line("OK chat_info");
    dbg("SEND getChat (chat_info)");
}

void run_user_info(EngineView st, const ArgsOf<Command::UserInfo>& args) {
    const std::int64_t user_id = COMMAND_ARG(args, "user_id");
    // Sends two requests, each answered by its own user_info event: the basic fields and the bio.
    td_send_request(st, json_add_extra(make_get_user(user_id), make_tag(Tag::UserInfoUser, user_id)));
    td_send_request(st, json_add_extra(make_get_user_full_info(user_id), make_tag(Tag::UserInfoUserFull, user_id)));
    print_line("OK user_info");
    dbg("SEND getUser + getUserFullInfo (user_info)");
}

void run_open_user_chat(EngineView st, const ArgsOf<Command::OpenUserChat>& args) {
    const std::int64_t user_id = COMMAND_ARG(args, "user_id");
    // A cached private chat with a non-zero id is reported at once with no request; otherwise
    // createPrivateChat is sent and on_open_user_chat reports the result.
    auto it = st.notify.peer_user_chat_id.find(user_id);
    if (it != st.notify.peer_user_chat_id.end() && it->second != 0) {
        emit_event(
            EventLine(Event::OpenUserChat).i64(EventMember::UserId, user_id).i64(EventMember::ChatId, it->second));
        print_line("OK open_user_chat");
        dbg("HIT peer_user_chat_id_cache (open_user_chat)");
        return;
    }
    td_send_request(st, json_add_extra(make_create_private_chat(user_id), make_tag(Tag::OpenUserChat, user_id)));
    print_line("OK open_user_chat");
    dbg("SEND createPrivateChat (open_user_chat)");
}

void run_resolve(EngineView st, const ArgsOf<Command::Resolve>& args) {
    const std::string name = clean_public_username(COMMAND_ARG(args, "username"));
    // An empty name after cleaning gets only the usage reply, while an invalid name also gets an
    // error event.
    if (name.empty()) {
        reply_command_usage(Command::Resolve);
        return;
    }
    if (!is_valid_public_username(name)) {
        // The name comes from links in messages: it never reaches a request or a
        // log line; the interface still gets its answer.
        emit_event(EventLine(Event::TgResolveError).str(EventMember::Username, name).error(400, "USERNAME_INVALID"));
        print_line("ERR bad_username");
        dbg("ERR resolve bad_username");
        return;
    }
    // The tag carries the name itself, which tag_rest reads back whole so the event can repeat it.
    td_send_request(st, json_add_extra(make_search_public_chat(name), make_tag(Tag::Resolve, name)));
    print_line("OK resolve");
    dbg("SEND searchPublicChat");
}

// ---- answers ----

namespace {

// When the tag carries no chat id, the id is taken from the answer; without either, nothing
// happens. The last message is cut out before any field is read, and the cut text is what
// remember_chat stores.
void on_chat_info_chat(EngineView st, const std::string& json, const std::string& tag) {
    std::int64_t chat_id = tag_single_number(Tag::ChatInfo, tag);
    if (chat_id == 0) chat_id = extract_chat_id_from_chat_object(json);
    if (chat_id == 0) return;
    const std::string own = chat_text_without_last_message(json);
    const std::string title = extract_json_string_field(own, "title");
    const std::string chat_type = parse_chat_type(own);
    remember_chat(st, chat_id, title, chat_type, own);

    EventLine ev(Event::ChatInfo);
    ev.i64(EventMember::ChatId, chat_id);
    if (!chat_type.empty()) ev.str(EventMember::ChatType, chat_type);
    if (!title.empty()) ev.str(EventMember::Title, title);
    const std::string reactions = extract_json_object_field_raw(own, "available_reactions");
    // Reaction members appear only when the chat has an available_reactions object.
    if (!reactions.empty()) {
        bool all = false;
        std::vector<std::string> emoji;
        read_available_reactions(reactions, all, emoji);
        ev.boolean(EventMember::AvailableReactionsAll, all)
            .raw(EventMember::AvailableReactions, make_json_string_array(emoji));
    }
    emit_event(ev);

    const std::string type = extract_json_object_field_raw(own, "type");
    // Each chat kind asks for its object and its full info. The tags carry both the chat id and
    // the object's id, so the answers can be labelled with the chat. A missing or non-positive id
    // stops here, after the first event has been sent.
    if (chat_type == "private" || chat_type == "secret") {
        std::int64_t user_id = extract_json_int_field(type, "user_id");
        if (user_id < 1) return;
        td_send_request(st, json_add_extra(make_get_user(user_id), make_tag(Tag::ChatInfoUser, chat_id, user_id)));
        td_send_request(
            st, json_add_extra(make_get_user_full_info(user_id), make_tag(Tag::ChatInfoUserFull, chat_id, user_id)));
    } else if (chat_type == "basic_group") {
        std::int64_t group_id = extract_json_int_field(type, "basic_group_id");
        if (group_id < 1) return;
        td_send_request(
            st, json_add_extra(make_get_basic_group(group_id), make_tag(Tag::ChatInfoBasic, chat_id, group_id)));
        td_send_request(st, json_add_extra(make_get_basic_group_full_info(group_id),
                                           make_tag(Tag::ChatInfoBasicFull, chat_id, group_id)));
    } else if (chat_type == "supergroup" || chat_type == "channel") {
        std::int64_t group_id = extract_json_int_field(type, "supergroup_id");
        if (group_id < 1) return;
        td_send_request(st,
                        json_add_extra(make_get_supergroup(group_id), make_tag(Tag::ChatInfoSuper, chat_id, group_id)));
        td_send_request(st, json_add_extra(make_get_supergroup_full_info(group_id),
                                           make_tag(Tag::ChatInfoSuperFull, chat_id, group_id)));
    }
}

// Caches the user object, then reports the username and phone under the chat id taken from the
// tag's first field.
void on_chat_info_user(EngineView st, const std::string& json, const std::string& tag) {
    const std::vector<std::string> f = tag_fields(Tag::ChatInfoUser, tag);
    const std::int64_t chat_id = request_tag_number(f, 0);
    const std::int64_t user_id = request_tag_number(f, 1);
    take_user_object(st, json);
    const std::string username = extract_username_guess(json);
    const std::string phone = extract_json_string_field(json, "phone_number");
    EventLine ev(Event::ChatInfo);
    ev.i64(EventMember::ChatId, chat_id);
    if (user_id >= 1) ev.i64(EventMember::UserId, user_id);
    if (!username.empty()) ev.str(EventMember::Username, username);
    if (!phone.empty()) ev.str(EventMember::Phone, phone);
    emit_event(ev);
}

void on_chat_info_user_full(EngineView, const std::string& json, const std::string& tag) {
    const std::int64_t chat_id = request_tag_number(tag_fields(Tag::ChatInfoUserFull, tag), 0);
    const std::string about = read_about_text(json, "bio");
    EventLine ev(Event::ChatInfo);
    ev.i64(EventMember::ChatId, chat_id);
    if (!about.empty()) ev.str(EventMember::About, about);
    emit_event(ev);
}

// Membership is stored whenever the chat id is known, even when member_count is missing and no
// event is emitted. In a basic group, CanSend always equals membership.
void on_chat_info_basic(EngineView st, const std::string& json, const std::string& tag) {
    const std::int64_t chat_id = request_tag_number(tag_fields(Tag::ChatInfoBasic, tag), 0);
    const std::int64_t member_count = extract_json_int_field(json, "member_count");
    std::string status;
    const bool member = group_membership(json, status);
    if (chat_id != 0) set_membership(st, chat_id, member);
    if (member_count < 0) return;
    emit_event(EventLine(Event::ChatInfo)
                   .i64(EventMember::ChatId, chat_id)
                   .i64(EventMember::MemberCount, member_count)
                   .boolean(EventMember::IsMember, member)
                   .boolean(EventMember::CanSend, member));
}

void on_chat_info_basic_full(EngineView, const std::string& json, const std::string& tag) {
    const std::int64_t chat_id = request_tag_number(tag_fields(Tag::ChatInfoBasicFull, tag), 0);
    const std::string about = read_about_text(json, "description");
    EventLine ev(Event::ChatInfo);
    ev.i64(EventMember::ChatId, chat_id);
    if (!about.empty()) ev.str(EventMember::About, about);
    emit_event(ev);
}

void on_chat_info_super(EngineView st, const std::string& json, const std::string& tag) {
    const std::int64_t chat_id = request_tag_number(tag_fields(Tag::ChatInfoSuper, tag), 0);
    const std::int64_t member_count = extract_json_int_field(json, "member_count");
    const std::string username = extract_username_guess(json);
    std::string status;
    const bool member = group_membership(json, status);
    bool is_channel = false;
    extract_json_bool_field(json, "is_channel", is_channel);
    // In a channel only the creator or an administrator may send; in any other supergroup every
    // member may.
    bool can_send = member;
    if (is_channel) {
        const std::string kind = chat_member_status_kind(status.empty() ? json : status);
        can_send = kind == "creator" || kind == "administrator";
    }
    if (chat_id != 0) set_membership(st, chat_id, member);
    EventLine ev(Event::ChatInfo);
    ev.i64(EventMember::ChatId, chat_id);
    if (member_count >= 0) ev.i64(EventMember::MemberCount, member_count);
    if (!username.empty()) ev.str(EventMember::Username, username);
    ev.boolean(EventMember::IsMember, member).boolean(EventMember::CanSend, can_send);
    emit_event(ev);
}

void on_chat_info_super_full(EngineView, const std::string& json, const std::string& tag) {
    const std::int64_t chat_id = request_tag_number(tag_fields(Tag::ChatInfoSuperFull, tag), 0);
    const std::string about = read_about_text(json, "description");
    const std::int64_t linked = extract_json_int_field(json, "linked_chat_id");
    // A linked id of -1 is taken as absent, and with neither a description nor a link no event is
    // sent. A linked id of 0 is still reported.
    if (about.empty() && linked == -1) return;
    EventLine ev(Event::ChatInfo);
    ev.i64(EventMember::ChatId, chat_id);
    if (!about.empty()) ev.str(EventMember::About, about);
    if (linked != -1) ev.i64(EventMember::LinkedChatId, linked);
    emit_event(ev);
}

// Falls back to the answer's id when the tag has none. The display name comes from the user cache
// after take_user_object has updated it. Username and phone are written even when empty.
void on_user_info_user(EngineView st, const std::string& json, const std::string& tag) {
    std::int64_t user_id = tag_single_number(Tag::UserInfoUser, tag);
    if (user_id < 1) user_id = extract_json_int_field(json, "id");
    take_user_object(st, json);
    std::string name;
    auto it = st.users.users.find(user_id);
    if (it != st.users.users.end()) name = user_display_name(it->second);
    EventLine ev(Event::UserInfo);
    ev.i64(EventMember::UserId, user_id);
    if (!name.empty()) ev.str(EventMember::Name, name);
    ev.str(EventMember::Username, extract_username_guess(json))
        .str(EventMember::Phone, extract_json_string_field(json, "phone_number"));
    emit_event(ev);
}

void on_user_info_user_full(EngineView, const std::string& json, const std::string& tag) {
    std::int64_t user_id = tag_single_number(Tag::UserInfoUserFull, tag);
    if (user_id < 1) user_id = extract_json_int_field(json, "user_id");
    // About is written even when the bio is empty.
    emit_event(EventLine(Event::UserInfo)
                   .i64(EventMember::UserId, user_id)
                   .str(EventMember::About, read_about_text(json, "bio")));
}

void on_open_user_chat(EngineView st, const std::string& json, const std::string& tag) {
    const std::int64_t user_id = tag_single_number(Tag::OpenUserChat, tag);
    const std::int64_t chat_id = extract_chat_id_from_chat_object(json);
    // An answer without a chat id is dropped without any event.
    if (chat_id == 0) return;
    const std::string own = chat_text_without_last_message(json);
    const std::string title = extract_json_string_field(own, "title");
    remember_chat(st, chat_id, title, parse_chat_type(own), own);
    EventLine ev(Event::OpenUserChat);
    ev.i64(EventMember::UserId, user_id).i64(EventMember::ChatId, chat_id);
    if (!title.empty()) ev.str(EventMember::Title, title);
    emit_event(ev);
}

// Remembers the chat only when its id is non-zero, but reports the event even with chat id 0; the
// small photo id is reported only when positive.
void on_resolve_chat(EngineView st, const std::string& json, const std::string& tag) {
    const std::string username = tag_rest(Tag::Resolve, tag);
    const std::int64_t chat_id = extract_chat_id_from_chat_object(json);
    const std::string own = chat_text_without_last_message(json);
    const std::string title = extract_json_string_field(own, "title");
    const std::string chat_type = parse_chat_type(own);
    const std::int64_t photo = extract_chat_photo_small_file_id(own);
    if (chat_id != 0) remember_chat(st, chat_id, title, chat_type, own);
    EventLine ev(Event::TgResolve);
    ev.str(EventMember::Username, username).i64(EventMember::ChatId, chat_id);
    if (!title.empty()) ev.str(EventMember::Title, title);
    if (!chat_type.empty()) ev.str(EventMember::ChatType, chat_type);
    if (photo >= 1) ev.i64(EventMember::PhotoSmallId, photo);
    emit_event(ev);
    dbg("RESOLVE ok");
}

void on_resolve_error(EngineView, const std::string& json, const std::string& tag) {
    const TdErrorFields e = read_td_error(json);
    emit_event(EventLine(Event::TgResolveError)
                   .str(EventMember::Username, tag_rest(Tag::Resolve, tag))
                   .error(e.code, e.message));
    dbg("TD_ERROR resolve");
}

void on_chat_info_error(EngineView, const std::string& json, const std::string& tag) {
    const TdErrorFields e = read_td_error(json);
    // The event carries the chat id from the tag.
    emit_event(EventLine(Event::ChatInfoError)
                   .i64(EventMember::ChatId, tag_single_number(Tag::ChatInfo, tag))
                   .error(e.code, e.message));
    dbg("TD_ERROR getChat (chat_info)");
}

void on_open_user_chat_error(EngineView, const std::string& json, const std::string& tag) {
    const TdErrorFields e = read_td_error(json);
    emit_event(EventLine(Event::OpenUserChatError)
                   .i64(EventMember::UserId, tag_single_number(Tag::OpenUserChat, tag))
                   .error(e.code, e.message));
    dbg("TD_ERROR createPrivateChat (open_user_chat)");
}

// user_info errors only reach the log; no event is sent for them.
void on_user_info_error(EngineView, const std::string&, const std::string&) { dbg("TD_ERROR user_info"); }

}  // namespace

// Registers the four commands and a handler for every answer route. Error routes are installed
// only for chat_info, resolve, open_user_chat and user_info, none for the follow-up requests of
// chat_info.
void install_chat_info_hooks(TopicHooks& hooks) {
    hooks.set_command(Command::ChatInfo, cmd_chat_info);
    hooks.set_command(Command::UserInfo, cmd_user_info);
    hooks.set_command(Command::OpenUserChat, cmd_open_user_chat);
    hooks.set_command(Command::Resolve, cmd_resolve);
    hooks.set_route<on_chat_info_chat>(Route::ChatInfoChat);
    hooks.set_route<on_chat_info_user>(Route::ChatInfoUser);
    hooks.set_route<on_chat_info_user_full>(Route::ChatInfoUserFull);
    hooks.set_route<on_chat_info_basic>(Route::ChatInfoBasic);
    hooks.set_route<on_chat_info_basic_full>(Route::ChatInfoBasicFull);
    hooks.set_route<on_chat_info_super>(Route::ChatInfoSuper);
    hooks.set_route<on_chat_info_super_full>(Route::ChatInfoSuperFull);
    hooks.set_route<on_user_info_user>(Route::UserInfoUser);
    hooks.set_route<on_user_info_user_full>(Route::UserInfoUserFull);
    hooks.set_route<on_open_user_chat>(Route::OpenUserChat);
    hooks.set_route<on_resolve_chat>(Route::ResolveChat);
    hooks.set_route<on_resolve_error>(Route::ErrorResolve);
    hooks.set_route<on_chat_info_error>(Route::ErrorChatInfo);
    hooks.set_route<on_open_user_chat_error>(Route::ErrorOpenUserChat);
    hooks.set_route<on_user_info_error>(Route::ErrorUserInfo);
}
