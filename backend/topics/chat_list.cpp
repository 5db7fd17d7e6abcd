#include "chat_list.h"

#include <algorithm>
#include <vector>

#include "chat_notify_cache.h"
#include "dispatch.h"
#include "engine_state.h"
#include "hub_decisions.h"
#include "json_fields.h"
#include "json_text.h"
#include "message_reader.h"
#include "output_channels.h"
#include "request_tags.h"
#include "td_requests.h"
#include "topic_hooks.h"

// Only the chat list's own file opens its part of the engine state (topic_state.h).
template <>
struct WriteKey<ChatListState> {};

namespace {

// The chat list's own view, from the view of the topic that asks.
ChatListView opened(EngineView asking) { return ChatListView(asking, WriteKey<ChatListState>{}); }

constexpr std::size_t kMaxChatListIds = 200;

bool is_group_type(const std::string& t) { return t == "basic_group" || t == "supergroup" || t == "channel"; }

// Chats that returned to the main list during the load are asked for once it is over.
void ask_for_chats_back_after_load(ChatListView st) {
    std::vector<std::int64_t> back;
    back.swap(st.chats.back_after_load);
    for (std::int64_t chat_id : back) request_live_chat(st, chat_id);
}

void emit_chats_end(ChatListView st) {
    emit_event(EventLine(Event::ChatsEnd).i64(EventMember::Gen, st.chats.list_gen));
    ask_for_chats_back_after_load(st);
}

bool live_fetch_running(const EngineState& st, std::int64_t chat_id) {
    return st.chats.live_requested.count(chat_id) != 0 || st.chats.live_member_checks.count(chat_id) != 0;
}

void send_load_get_chat(ChatListView st, std::int64_t chat_id) {
    td_send_request(st, json_add_extra(make_get_chat(chat_id), make_tag(Tag::GetChat, st.chats.list_gen, chat_id)));
}

// Asks for the load's next chat. A chat this load has reported already counts as finished;
// one whose live fetch is under way is finished by that fetch. Either way the chat is asked
// for once and reported once.
void send_next_chat_list_chat(ChatListView st) {
    while (st.chats.remaining >= 1 && st.chats.next_index < st.chats.list_ids.size()) {
        const std::int64_t id = st.chats.list_ids[st.chats.next_index++];
        if (st.chats.load_reported.count(id) != 0) {
            if (--st.chats.remaining == 0) {
                emit_chats_end(st);
                return;
            }
            continue;
        }
        if (live_fetch_running(st, id)) {
            st.chats.load_waits_for_live = id;
            return;
        }
        send_load_get_chat(st, id);
        return;
    }
}

void finish_chat_list_chat(ChatListView st) {
    std::int64_t r = st.chats.remaining;
    if (r >= 1) {
        st.chats.remaining = r - 1;
        if (r > 1) {
            send_next_chat_list_chat(st);
            return;
        }
    }
    emit_chats_end(st);
}

// A live fetch decided the chat's row (written or filtered). When the load waits for that
// chat, the decision is the load's too and the load goes on.
void note_live_chat_reported(ChatListView st, std::int64_t chat_id) {
    st.chats.load_reported.insert(chat_id);
    if (st.chats.load_waits_for_live == 0 || st.chats.load_waits_for_live != chat_id) return;
    st.chats.load_waits_for_live = 0;
    finish_chat_list_chat(st);
}

std::string filtered_line(const ChatFields& c, const char* reason) {
    return "CHAT_FILTERED chat_id=" + std::to_string(c.chat_id) + " chat_type=" + c.chat_type + " title=" + c.title +
           " reason=" + reason;
}

// The group kind field of the member tags.
const char* group_kind(bool basic) { return basic ? "bg" : "sg"; }

// A group or channel whose membership is unknown and not yet settled: no row decided for it,
// or its membership check still running.
bool membership_in_question(const ChatListState& chats, std::int64_t chat_id) {
    if (!chats.announced_groups.count(chat_id) || chats.is_member.count(chat_id)) return false;
    return !chats.shown.count(chat_id) || chats.live_member_checks.count(chat_id) ||
           (chats.load_member_check && chats.load_member_check->chat.chat_id == chat_id);
}

// The chat's membership is settled (answered, or a failed check shows it as a member's): its
// held count goes out, and what arrived meanwhile counts as new only for a member.
void settle_held_unread(ChatListView st, std::int64_t chat_id) {
    auto it = st.chats.held_unread.find(chat_id);
    if (it == st.chats.held_unread.end() || membership_in_question(st.chats, chat_id)) return;
    const HeldUnreadCount held = it->second;
    st.chats.held_unread.erase(it);
    emit_event(format_chat_unread_event(chat_id, held.count, known_not_member(st.chats, chat_id) ? 0 : held.arrived));
}

void send_member_request(ChatListView st, const std::string& tag, bool basic, std::int64_t group_id) {
    td_send_request(st, json_add_extra(basic ? make_get_basic_group(group_id) : make_get_supergroup(group_id), tag));
}

// Ends the load's membership check of a chat: row when a member, then the next chat.
void finish_member_check(ChatListView st, std::int64_t gen, std::int64_t chat_id, bool member) {
    std::optional<PendingMemberCheck>& p = st.chats.load_member_check;
    if (!p || p->gen != gen || p->chat.chat_id != chat_id) return;
    if (member) emit_chat_event(st, p->chat);
    st.chats.shown.insert(chat_id);
    st.chats.live_requested.erase(chat_id);
    st.chats.load_reported.insert(chat_id);
    p.reset();
    settle_held_unread(st, chat_id);
    settle_hub_notifications_of_chat(st, chat_id);
    finish_chat_list_chat(st);
}

void finish_live_member_check(ChatListView st, std::int64_t chat_id, bool member, bool log_filtered) {
    auto it = st.chats.live_member_checks.find(chat_id);
    if (it == st.chats.live_member_checks.end()) return;
    const ChatFields& c = it->second.chat;
    if (member)
        emit_chat_event(st, c);
    else if (log_filtered)
        dbg(filtered_line(c, "not_member_live"));
    st.chats.shown.insert(chat_id);
    st.chats.live_requested.erase(chat_id);
    st.chats.live_member_checks.erase(it);
    settle_held_unread(st, chat_id);
    settle_hub_notifications_of_chat(st, chat_id);
    note_live_chat_reported(st, chat_id);
}

}  // namespace

std::string chat_text_without_last_message(const std::string& chat_json) {
    const std::string key = "\"last_message\":";
    std::size_t k = chat_json.find(key);
    if (k == std::string::npos) return chat_json;
    std::size_t v = k + key.size();
    if (v >= chat_json.size() || chat_json[v] != '{') return chat_json;
    std::string raw = extract_json_object_raw_at(chat_json, v);
    if (raw.empty()) return chat_json;
    return chat_json.substr(0, v) + "null" + chat_json.substr(v + raw.size());
}

std::string parse_chat_type(const std::string& json) {
    if (json_contains(json, "\"@type\":\"chatTypePrivate\"")) return "private";
    if (json_contains(json, "\"@type\":\"chatTypeSecret\"")) return "secret";
    if (json_contains(json, "\"@type\":\"chatTypeBasicGroup\"")) return "basic_group";
    if (json_contains(json, "\"@type\":\"chatTypeSupergroup\""))
        return json_contains(json, "\"is_channel\":true") ? "channel" : "supergroup";
    return "unknown";
}

std::int64_t extract_chat_id_from_chat_object(const std::string& json) {
    const std::string prefix = "{\"@type\":\"chat\",\"id\":";
    if (!json_starts_with(json, prefix)) return 0;
    std::size_t end = prefix.size();
    if (end < json.size() && json[end] == '-') ++end;
    while (end < json.size() && json[end] >= '0' && json[end] <= '9') ++end;
    std::int64_t v = 0;
    if (!parse_i64(std::string_view(json).substr(prefix.size(), end - prefix.size()), v)) return 0;
    return v;
}

bool extract_chat_main_order_known(const std::string& json, std::int64_t& order) {
    std::size_t p = json.find("\"@type\":\"chatListMain\"");
    if (p == std::string::npos) return false;
    std::int64_t v = extract_json_int64_field_loose(std::string_view(json).substr(p), "order");
    if (v == -1 && json.find("\"order\":", p) == std::string::npos) return false;
    if (v == -1) {
        // -1 is also the scanner's "absent"; only a literal -1 counts as a value.
        std::size_t o = json.find("\"order\":", p) + 8;
        if (json.compare(o, 2, "-1") != 0 && json.compare(o, 3, "\"-1") != 0) return false;
    }
    order = v;
    return true;
}

std::int64_t extract_chat_main_order(const std::string& json) {
    std::int64_t order = 0;
    return extract_chat_main_order_known(json, order) ? order : 0;
}

std::int64_t extract_chat_photo_small_file_id(const std::string& json) {
    std::size_t a = json.find("\"photo\":{");
    if (a == std::string::npos) return 0;
    std::size_t b = json.find("\"small\":{", a);
    if (b == std::string::npos) return 0;
    std::int64_t v = extract_json_int_field(std::string_view(json).substr(b + 8), "id");
    return v < 0 ? 0 : v;
}

bool chat_member_status_is_member(const std::string& json) {
    if (json_contains(json, "\"@type\":\"chatMemberStatusLeft\"") ||
        json_contains(json, "\"@type\":\"chatMemberStatusBanned\""))
        return false;
    if (json_contains(json, "\"@type\":\"chatMemberStatusRestricted\"") && json_contains(json, "\"is_member\":false"))
        return false;
    return true;
}

std::string chat_member_status_kind(const std::string& json) {
    if (json_contains(json, "\"@type\":\"chatMemberStatusCreator\"")) return "creator";
    if (json_contains(json, "\"@type\":\"chatMemberStatusAdministrator\"")) return "administrator";
    if (json_contains(json, "\"@type\":\"chatMemberStatusMember\"")) return "member";
    if (json_contains(json, "\"@type\":\"chatMemberStatusRestricted\""))
        return json_contains(json, "\"is_member\":false") ? "restricted_non_member" : "restricted";
    if (json_contains(json, "\"@type\":\"chatMemberStatusLeft\"")) return "left";
    if (json_contains(json, "\"@type\":\"chatMemberStatusBanned\"")) return "banned";
    return "unknown";
}

ChatFields read_chat_fields(ChatListView st, std::int64_t tag_chat_id, const std::string& chat_json) {
    ChatFields c;
    const std::string own = chat_text_without_last_message(chat_json);
    c.chat_id = tag_chat_id;
    std::int64_t object_id = extract_chat_id_from_chat_object(chat_json);
    if (object_id != 0) c.chat_id = object_id;
    const JsonMembers members(
        own, {"title", "type", "unread_count", "last_read_outbox_message_id", "basic_group_id", "supergroup_id"});
    c.title = members.string_field("title");
    c.chat_type = parse_chat_type(std::string(members.object_field_view("type")));
    c.unread_count = members.int_field("unread_count");
    if (c.unread_count < 0) c.unread_count = 0;
    c.last_read_outbox_message_id = members.int_field("last_read_outbox_message_id");
    if (c.last_read_outbox_message_id < 0) c.last_read_outbox_message_id = 0;
    c.order = extract_chat_main_order(own);
    c.photo_small_id = extract_chat_photo_small_file_id(own);
    std::string last = extract_json_object_field_raw(chat_json, "last_message");
    c.has_last_message = !last.empty() && parse_first_message(st, last, c.last_message, kPreviewTextLimit);
    if (c.chat_type == "basic_group")
        c.group_id = members.int_field("basic_group_id");
    else
        c.group_id = members.int_field("supergroup_id");
    return c;
}

EventLine format_chat_event(std::int64_t chat_id, const std::string& title, const std::string& chat_type,
                            std::int64_t unread_count, std::int64_t last_read_outbox_message_id,
                            const MessagePreview* last, std::int64_t photo_small_id, std::int64_t order,
                            bool muted_known, bool muted) {
    EventLine e(Event::Chat);
    e.i64(EventMember::Id, chat_id).str(EventMember::Title, title);
    if (!chat_type.empty()) e.str(EventMember::ChatType, chat_type);
    if (photo_small_id >= 1) e.i64(EventMember::PhotoSmallId, photo_small_id);
    if (order != 0) e.i64(EventMember::Order, order);
    if (unread_count >= 0) e.i64(EventMember::UnreadCount, unread_count);
    if (last_read_outbox_message_id >= 0) e.i64(EventMember::LastReadOutboxMessageId, last_read_outbox_message_id);
    if (last && last->id != 0) {
        e.i64(EventMember::LastMessageId, last->id);
        if (last->date >= 1) e.i64(EventMember::LastDate, last->date);
        if (!last->content_type.empty()) e.str(EventMember::LastContentType, last->content_type);
        if (!last->text.empty()) e.str(EventMember::LastText, last->text);
        e.boolean(EventMember::LastOutgoing, last->outgoing);
    }
    e.boolean(EventMember::MutedKnown, muted_known).boolean(EventMember::Muted, muted);
    return e;
}

void emit_chat_event(ChatListView st, const ChatFields& c) {
    st.chats.awaiting_main_order.erase(c.chat_id);
    bool muted = false;
    bool known = chat_mute_state(st, c.chat_id, muted);
    emit_event(format_chat_event(c.chat_id, c.title, c.chat_type, c.unread_count, c.last_read_outbox_message_id,
                                 c.has_last_message ? &c.last_message : nullptr, c.photo_small_id, c.order, known,
                                 muted));
}

void set_membership(const EngineView& asking, std::int64_t chat_id, bool member) {
    ChatListView st = opened(asking);
    st.chats.is_member[chat_id] = member;
    settle_held_unread(st, chat_id);
}

void remember_chat(EngineView asking, std::int64_t chat_id, const std::string& title, const std::string& chat_type,
                   const std::string& chat_json) {
    ChatListView st = opened(asking);
    remember_chat_notify_fields(st, chat_id, title, chat_type, chat_json);
    // Messages that waited for this chat's settings can be decided now.
    flush_pending_hub_notifications(st);
}

void note_chat_shown(EngineView asking, std::int64_t chat_id) {
    ChatListView st = opened(asking);
    st.chats.shown.insert(chat_id);
    st.chats.live_requested.erase(chat_id);
}

void request_live_chat(EngineView asking, std::int64_t chat_id) {
    ChatListView st = opened(asking);
    if (chat_id == 0 || st.chats.remaining >= 1) return;
    if (known_not_member(st.chats, chat_id)) return;
    if (st.chats.shown.count(chat_id) || st.chats.live_requested.count(chat_id)) return;
    st.chats.live_requested.insert(chat_id);
    td_send_request(st, json_add_extra(make_get_chat(chat_id), make_tag(Tag::LiveGetChat, chat_id)));
}

void note_announced_chat(EngineView asking, std::int64_t chat_id, const std::string& chat_type,
                         std::int64_t unread_count) {
    ChatListView st = opened(asking);
    if (chat_id == 0) return;
    if (unread_count >= 0) st.chats.unread_counts[chat_id] = unread_count;
    if (is_group_type(chat_type)) st.chats.announced_groups.insert(chat_id);
}

EventLine format_chat_unread_event(std::int64_t chat_id, std::int64_t unread_count, std::int64_t arrived) {
    EventLine e(Event::ChatUnread);
    e.i64(EventMember::ChatId, chat_id).i64(EventMember::UnreadCount, unread_count);
    if (arrived >= 1) e.i64(EventMember::NewUnread, arrived);
    return e;
}

void report_unread_count(EngineView asking, std::int64_t chat_id, std::int64_t count) {
    ChatListView st = opened(asking);
    std::int64_t arrived = 0;
    auto known = st.chats.unread_counts.find(chat_id);
    if (known != st.chats.unread_counts.end()) {
        if (count > known->second) arrived = count - known->second;
        known->second = count;
    } else {
        st.chats.unread_counts.emplace(chat_id, count);
    }
    if (membership_in_question(st.chats, chat_id)) {
        // A held count waits for the chat's fetch, which the next update asks again if this fails.
        HeldUnreadCount& held = st.chats.held_unread[chat_id];
        held.count = count;
        held.arrived += arrived;
        return;
    }
    emit_event(format_chat_unread_event(chat_id, count, arrived));
}

void run_chats(ChatListView st, const ArgsOf<Command::Chats>& args) {
    std::int64_t limit = COMMAND_ARG(args, "limit");
    if (limit < 1) limit = 1;
    if (limit > static_cast<std::int64_t>(kMaxChatListIds)) limit = kMaxChatListIds;
    st.chats.list_gen += 1;
    st.chats.remaining = 0;
    st.chats.load_reported.clear();
    st.chats.load_waits_for_live = 0;
    emit_event(EventLine(Event::ChatsBegin).i64(EventMember::Gen, st.chats.list_gen));
    td_send_request(st, json_add_extra("{\"@type\":\"getChats\",\"chat_list\":{\"@type\":\"chatListMain\"},\"limit\":" +
                                           std::to_string(limit) + "}",
                                       make_tag(Tag::GetChats, st.chats.list_gen)));
    print_line("OK chats");
    dbg("SEND getChats");
}

void handle_get_chats_error(ChatListView st, const std::string& json, const std::string& tag) {
    handle_generic_td_error(json);
    std::int64_t gen = 0;
    if (!parse_i64(tag_rest(Tag::GetChats, tag), gen) || gen != st.chats.list_gen) return;
    // The load ends here, carrying the error, so the interface keeps its rows and asks again;
    // without an end it would wait for rows that never come.
    const std::int64_t code = extract_json_int_field(json, "code");
    const std::string message = extract_json_string_field(json, "message");
    dbg("CHAT_LIST_ERROR gen=" + std::to_string(gen) + " code=" + std::to_string(code) + " msg=" + message);
    st.chats.list_ids.clear();
    st.chats.next_index = 0;
    st.chats.remaining = 0;
    EventLine end(Event::ChatsEnd);
    end.i64(EventMember::Gen, gen).i64(EventMember::Code, code);
    if (!message.empty()) end.str(EventMember::Message, message);
    emit_event(end);
    ask_for_chats_back_after_load(st);
}

void note_main_list_order(EngineView asking, std::int64_t chat_id, std::int64_t order) {
    ChatListView st = opened(asking);
    if (chat_id == 0) return;
    if (order == 0) {
        // The interface drops the row; only a chat it was shown has one to lose.
        if (st.chats.shown.count(chat_id)) st.chats.awaiting_main_order.insert(chat_id);
        return;
    }
    if (st.chats.awaiting_main_order.erase(chat_id) == 0) return;
    // Back in the main list: reported again, whole, as a chat first seen.
    st.chats.shown.erase(chat_id);
    if (st.chats.remaining >= 1) {
        auto& back = st.chats.back_after_load;
        if (std::find(back.begin(), back.end(), chat_id) == back.end()) back.push_back(chat_id);
        return;
    }
    request_live_chat(st, chat_id);
}

void note_added_to_main_list(EngineView asking, std::int64_t chat_id) {
    ChatListView st = opened(asking);
    if (chat_id != 0) st.chats.awaiting_main_order.insert(chat_id);
}

void handle_get_chats_answer(ChatListView st, const std::string& json, const std::string& tag) {
    std::int64_t gen = 0;
    if (!parse_i64(tag_rest(Tag::GetChats, tag), gen) || gen != st.chats.list_gen) return;
    st.chats.list_ids = extract_json_int64_array_field(json, "chat_ids", kMaxChatListIds);
    st.chats.remaining = static_cast<std::int64_t>(st.chats.list_ids.size());
    st.chats.next_index = 0;
    st.chats.load_member_check.reset();
    st.chats.load_waits_for_live = 0;
    if (st.chats.list_ids.empty()) {
        emit_chats_end(st);
        return;
    }
    send_next_chat_list_chat(st);
}

void handle_get_chat_answer(ChatListView st, const std::string& json, const std::string& tag) {
    std::vector<std::string> f = tag_fields(Tag::GetChat, tag);
    std::int64_t gen = 0;
    if (f.empty() || !parse_i64(f[0], gen) || gen != st.chats.list_gen) return;
    ChatFields c = read_chat_fields(st, request_tag_number(f, 1), json);
    if (c.chat_id == 0) {
        finish_chat_list_chat(st);
        return;
    }
    remember_chat(st, c.chat_id, c.title, c.chat_type, chat_text_without_last_message(json));
    auto m = st.chats.is_member.find(c.chat_id);
    if (m != st.chats.is_member.end() && !m->second) {
        dbg(filtered_line(c, "not_member"));
    } else if (m != st.chats.is_member.end()) {
        emit_chat_event(st, c);
    } else if (is_group_type(c.chat_type) && c.group_id >= 1 && !st.chats.load_member_check) {
        st.chats.load_member_check = PendingMemberCheck{gen, c};
        dbg("MEMBER_CHECK chat_id=" + std::to_string(c.chat_id) + " chat_type=" + c.chat_type +
            " group_id=" + std::to_string(c.group_id) + " title=" + c.title);
        const bool basic = c.chat_type == "basic_group";
        send_member_request(st, make_tag(Tag::Member, gen, c.chat_id, group_kind(basic), c.group_id), basic,
                            c.group_id);
        return;
    } else {
        emit_chat_event(st, c);
        st.chats.is_member[c.chat_id] = true;
    }
    st.chats.shown.insert(c.chat_id);
    st.chats.live_requested.erase(c.chat_id);
    st.chats.load_reported.insert(c.chat_id);
    settle_held_unread(st, c.chat_id);
    // Deferred messages of a group waited for its membership, known now.
    flush_pending_hub_notifications(st);
    finish_chat_list_chat(st);
}

void handle_get_chat_error(ChatListView st, const std::string& json, const std::string& tag) {
    // The error is reported as any other; the load goes on with the next chat instead
    // of stalling, so one unreadable chat cannot hide the rest of the list.
    handle_generic_td_error(json);
    std::vector<std::string> f = tag_fields(Tag::GetChat, tag);
    std::int64_t gen = 0;
    if (f.empty() || !parse_i64(f[0], gen) || gen != st.chats.list_gen || st.chats.remaining < 1) return;
    dbg("CHAT_LOAD_ERROR chat_id=" + std::to_string(request_tag_number(f, 1)) + " code=" +
        std::to_string(extract_json_int_field(json, "code")) + " msg=" + extract_json_string_field(json, "message"));
    finish_chat_list_chat(st);
}

void handle_live_get_chat_error(ChatListView st, const std::string& json, const std::string& tag) {
    handle_generic_td_error(json);
    // Free the chat to be asked for again by its next update: one failed answer must not
    // keep a chat's row away for the rest of the run.
    std::int64_t chat_id = 0;
    if (!parse_i64(tag_rest(Tag::LiveGetChat, tag), chat_id)) return;
    st.chats.live_requested.erase(chat_id);
    // The load that waited for this fetch asks for the chat itself.
    if (chat_id != 0 && st.chats.load_waits_for_live == chat_id) {
        st.chats.load_waits_for_live = 0;
        send_load_get_chat(st, chat_id);
    }
}

void handle_member_answer(ChatListView st, const std::string& json, const std::string& tag) {
    std::vector<std::string> f = tag_fields(Tag::Member, tag);
    std::int64_t gen = request_tag_number(f, 0), chat_id = request_tag_number(f, 1);
    if (gen == 0 || chat_id == 0 || gen != st.chats.list_gen) return;
    bool member = chat_member_status_is_member(json);
    dbg("MEMBER_STATUS chat_id=" + std::to_string(chat_id) + " status=" + chat_member_status_kind(json) +
        " member=" + (member ? "1" : "0"));
    st.chats.is_member[chat_id] = member;
    finish_member_check(st, gen, chat_id, member);
}

void handle_live_member_answer(ChatListView st, const std::string& json, const std::string& tag) {
    std::vector<std::string> f = tag_fields(Tag::LiveMember, tag);
    std::int64_t chat_id = request_tag_number(f, 0);
    if (chat_id == 0 || !st.chats.live_member_checks.count(chat_id)) return;
    bool member = chat_member_status_is_member(json);
    dbg("LIVE_MEMBER_STATUS chat_id=" + std::to_string(chat_id) + " status=" + chat_member_status_kind(json) +
        " member=" + (member ? "1" : "0"));
    st.chats.is_member[chat_id] = member;
    finish_live_member_check(st, chat_id, member, true);
}

void handle_member_error(ChatListView st, const std::string& json, const std::string& tag) {
    const bool live = tag_is(Tag::LiveMember, tag);
    std::vector<std::string> f = tag_fields(live ? Tag::LiveMember : Tag::Member, tag);
    std::int64_t gen = live ? 0 : request_tag_number(f, 0);
    std::int64_t chat_id = request_tag_number(f, live ? 0 : 1);
    if (chat_id == 0) return;
    if (live ? !st.chats.live_member_checks.count(chat_id) : (gen == 0 || gen != st.chats.list_gen)) return;
    dbg(std::string(live ? "LIVE_MEMBER_ERROR" : "MEMBER_CHECK_ERROR") + " chat_id=" + std::to_string(chat_id) +
        " code=" + std::to_string(extract_json_int_field(json, "code")) +
        " msg=" + extract_json_string_field(json, "message") + " fallback=show");
    // The chat is shown, but its membership stays unknown so that a later load asks
    // again instead of trusting one failed answer for the life of the process.
    if (live)
        finish_live_member_check(st, chat_id, true, false);
    else
        finish_member_check(st, gen, chat_id, true);
}

void handle_live_get_chat_answer(ChatListView st, const std::string& json, const std::string& tag) {
    std::int64_t tag_id = 0;
    parse_i64(tag_rest(Tag::LiveGetChat, tag), tag_id);
    ChatFields c = read_chat_fields(st, tag_id, json);
    if (c.chat_id == 0) return;
    remember_chat(st, c.chat_id, c.title, c.chat_type, chat_text_without_last_message(json));
    st.chats.live_requested.erase(c.chat_id);
    auto m = st.chats.is_member.find(c.chat_id);
    bool decided = true;
    if (m != st.chats.is_member.end() && !m->second) {
        dbg(filtered_line(c, "not_member_live_cached"));
        st.chats.shown.insert(c.chat_id);
    } else if (m != st.chats.is_member.end()) {
        emit_chat_event(st, c);
        st.chats.shown.insert(c.chat_id);
    } else if (is_group_type(c.chat_type) && c.group_id >= 1) {
        st.chats.shown.insert(c.chat_id);
        st.chats.live_member_checks[c.chat_id] = PendingMemberCheck{0, c};
        dbg("LIVE_MEMBER_CHECK chat_id=" + std::to_string(c.chat_id) + " chat_type=" + c.chat_type +
            " group_id=" + std::to_string(c.group_id) + " title=" + c.title);
        const bool basic = c.chat_type == "basic_group";
        send_member_request(st, make_tag(Tag::LiveMember, c.chat_id, group_kind(basic), c.group_id), basic, c.group_id);
        decided = false;  // the membership answer decides
    } else {
        emit_chat_event(st, c);
        st.chats.is_member[c.chat_id] = true;
        st.chats.shown.insert(c.chat_id);
    }
    settle_held_unread(st, c.chat_id);
    flush_pending_hub_notifications(st);
    if (decided) note_live_chat_reported(st, c.chat_id);
}

void install_chat_list_hooks(TopicHooks& hooks) {
    hooks.set_command(Command::Chats, cmd_chats);
    hooks.set_route<handle_get_chats_answer>(Route::GetChats);
    hooks.set_route<handle_get_chat_answer>(Route::GetChat);
    hooks.set_route<handle_member_answer>(Route::MemberGroup);
    hooks.set_route<handle_live_member_answer>(Route::LiveMemberGroup);
    hooks.set_route<handle_member_error>(Route::ErrorMember);
    hooks.set_route<handle_get_chat_error>(Route::ErrorGetChat);
    hooks.set_route<handle_get_chats_error>(Route::ErrorGetChats);
    hooks.set_route<handle_live_get_chat_error>(Route::ErrorLiveGetChat);
    hooks.set_route<handle_live_get_chat_answer>(Route::LiveGetChat);
}
