/*
 * Expands two X-macro lists, one of member rows and one of type rows, into parallel compile-time
 * tables: two enums, a wire-name array, a member row table with kinds, and one member set per
 * type. Every expansion walks the rows in the same order, so an enumerator cast to size_t is its
 * index in each table of its kind. Name lookups scan a table and return an optional, while enum
 * lookups index straight in and expect a declared enumerator. Each type's allowed members become a
 * 128-bit EventMemberSet at compile time, and event_carries answers with one bit test.
 */
#pragma once
// Every event type wirehost writes to the events file, once, for the three programs,
// with the members each type may carry: the backend builds its lines only from these
// types and members (EventLine), the interface knows them as its event types and reads
// members by the member enum, and corvid-service does the same (src/event_link/). Plain
// C++ with no Qt, so the backend and the sanitizer build include it as they are.
//
// Members: X(Name, "wire_name", kind), one row per member name, whatever the type. The
// kind is how the backend writes the value: Int64 (ids, dates, sizes), Int32 (counts,
// limits, dimensions, codes), Bool, Text (a JSON string) or List (a JSON array).
//
// Types: X(Name, "wire_name", (members...)), the members in the order the backend writes
// them (many only when they have a value; the type's writer says when). The order of
// types is the one the interface has always listed its known types in; the types it
// writes no handler for (backend_run, backend_fatal, call_created, call_error,
// call_discard_gone) sit beside their kin. A new type or member goes into
// these lists and nowhere else; EventLine counts a member that the type's row does not
// list, or one written as another kind, and the backend tests fail on any.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// clang-format off
#define CORVID_EVENT_MEMBERS(X)                                      \
    /* ids, positions and request numbers */                         \
    X(Id, "id", Int64)                                               \
    X(ChatId, "chat_id", Int64)                                      \
    X(MessageId, "message_id", Int64)                                \
    X(UserId, "user_id", Int64)                                      \
    X(CallId, "call_id", Int64)                                      \
    X(ProxyId, "proxy_id", Int32)                                    \
    X(PhotoSmallId, "photo_small_id", Int64)                         \
    X(SenderUserId, "sender_user_id", Int64)                         \
    X(SenderPhotoSmallId, "sender_photo_small_id", Int64)            \
    X(ReplyToMessageId, "reply_to_message_id", Int64)                \
    X(MessageThreadId, "message_thread_id", Int64)                   \
    X(MediaFileId, "media_file_id", Int64)                           \
    X(MediaThumbFileId, "media_thumb_file_id", Int64)                \
    X(LastMessageId, "last_message_id", Int64)                       \
    X(LastReadOutboxMessageId, "last_read_outbox_message_id", Int64) \
    X(LinkedChatId, "linked_chat_id", Int64)                         \
    X(ChannelChatId, "channel_chat_id", Int64)                       \
    X(PostMessageId, "post_message_id", Int64)                       \
    X(ThreadChatId, "thread_chat_id", Int64)                         \
    X(FromMessageId, "from_message_id", Int64)                       \
    X(NextFromMessageId, "next_from_message_id", Int64)              \
    X(OldId, "old_id", Int64)                                        \
    X(NewId, "new_id", Int64)                                        \
    X(Order, "order", Int64)                                         \
    X(Gen, "gen", Int64)                                             \
    X(Req, "req", Int64)                                             \
    X(Seq, "seq", Int64)                                             \
    X(Idx, "idx", Int32)                                             \
    /* times, sizes, counts, codes */                                \
    X(Date, "date", Int64)                                           \
    X(LastDate, "last_date", Int64)                                  \
    X(WasOnline, "was_online", Int64)                                \
    X(Expires, "expires", Int64)                                     \
    X(MonoMs, "mono_ms", Int64)                                      \
    X(Downloaded, "downloaded", Int64)                               \
    X(Total, "total", Int64)                                         \
    X(Size, "size", Int64)                                           \
    X(MediaSize, "media_size", Int64)                                \
    X(B64Len, "b64_len", Int64)                                      \
    X(ClientId, "client_id", Int32)                                  \
    X(Pid, "pid", Int32)                                             \
    X(Code, "code", Int32)                                           \
    X(Length, "length", Int32)                                       \
    X(Timeout, "timeout", Int32)                                     \
    X(Limit, "limit", Int32)                                         \
    X(Count, "count", Int32)                                         \
    X(TotalCount, "total_count", Int32)                              \
    X(UnreadCount, "unread_count", Int32)                            \
    X(NewUnread, "new_unread", Int32)                                \
    X(MemberCount, "member_count", Int32)                            \
    X(ReplyCount, "reply_count", Int32)                              \
    X(W, "w", Int32)                                                 \
    X(H, "h", Int32)                                                 \
    X(Duration, "duration", Int32)                                   \
    X(MediaW, "media_w", Int32)                                      \
    X(MediaH, "media_h", Int32)                                      \
    X(MediaDuration, "media_duration", Int32)                        \
    X(MuteFor, "mute_for", Int32)                                    \
    X(Port, "port", Int32)                                           \
    X(Sig, "sig", Int32)                                             \
    /* flags */                                                      \
    X(Outgoing, "outgoing", Bool)                                    \
    X(LastOutgoing, "last_outgoing", Bool)                           \
    X(Forwarded, "forwarded", Bool)                                  \
    X(Pinned, "pinned", Bool)                                        \
    X(Clear, "clear", Bool)                                          \
    X(Active, "active", Bool)                                        \
    X(Enabled, "enabled", Bool)                                      \
    X(Muted, "muted", Bool)                                          \
    X(MutedKnown, "muted_known", Bool)                               \
    X(UseDefaultMuteFor, "use_default_mute_for", Bool)               \
    X(IsMember, "is_member", Bool)                                   \
    X(CanSend, "can_send", Bool)                                     \
    X(AvailableReactionsAll, "available_reactions_all", Bool)        \
    X(CanBeDeletedOnlyForSelf, "can_be_deleted_only_for_self", Bool) \
    X(CanBeDeletedForAllUsers, "can_be_deleted_for_all_users", Bool) \
    X(CanBeEdited, "can_be_edited", Bool)                            \
    X(CanBeForwarded, "can_be_forwarded", Bool)                      \
    X(CanBeReplied, "can_be_replied", Bool)                          \
    X(CanBeCopied, "can_be_copied", Bool)                            \
    X(CanBePinned, "can_be_pinned", Bool)                            \
    /* texts */                                                      \
    X(State, "state", Text)                                          \
    X(What, "what", Text)                                            \
    X(Delivery, "delivery", Text)                                    \
    X(Json, "json", Text)                                            \
    X(Message, "message", Text)                                      \
    X(Error, "error", Text)                                          \
    X(Extra, "extra", Text)                                          \
    X(Action, "action", Text)                                        \
    X(Mode, "mode", Text)                                            \
    X(Scope, "scope", Text)                                          \
    X(Kind, "kind", Text)                                            \
    X(Text, "text", Text)                                            \
    X(Title, "title", Text)                                          \
    X(ChatTitle, "chat_title", Text)                                 \
    X(ChatType, "chat_type", Text)                                   \
    X(ContentType, "content_type", Text)                             \
    X(SendingState, "sending_state", Text)                           \
    X(LastContentType, "last_content_type", Text)                    \
    X(LastText, "last_text", Text)                                   \
    X(MediaType, "media_type", Text)                                 \
    X(MediaName, "media_name", Text)                                 \
    X(Name, "name", Text)                                            \
    X(FirstName, "first_name", Text)                                 \
    X(LastName, "last_name", Text)                                   \
    X(Username, "username", Text)                                    \
    X(UserName, "user_name", Text)                                   \
    X(SenderName, "sender_name", Text)                               \
    X(Phone, "phone", Text)                                          \
    X(About, "about", Text)                                          \
    X(StatusType, "status_type", Text)                               \
    X(Path, "path", Text)                                            \
    X(Url, "url", Text)                                              \
    X(Server, "server", Text)                                        \
    X(Command, "command", Text)                                      \
    /* backend_fatal's addresses, hexadecimal texts */               \
    X(Addr, "addr", Text)                                            \
    X(Pc, "pc", Text)                                                \
    X(Lr, "lr", Text)                                                \
    X(Sp, "sp", Text)                                                \
    X(BackendBase, "backend_base", Text)                             \
    X(PcRelBackend, "pc_rel_backend", Text)                          \
    X(TdjsonBase, "tdjson_base", Text)                               \
    X(PcRelTdjson, "pc_rel_tdjson", Text)                            \
    /* arrays */                                                     \
    X(Reactions, "reactions", List)                                  \
    X(MessageIds, "message_ids", List)                               \
    X(AvailableReactions, "available_reactions", List)

// Each row's third argument is a parenthesised list of bare member names that kTypeMembers pastes
// after member_set, so (Pid, MonoMs) becomes the call member_set(Pid, MonoMs) and the names
// resolve to the aliases in event_catalog_detail. A name not declared in CORVID_EVENT_MEMBERS
// therefore stops the build, and td_closed's () yields an empty set. The resulting set records
// which members are allowed, not their order and not whether they are written.
#define CORVID_EVENT_TYPES(X)                                                                                 \
    X(BackendRun, "backend_run", (Pid, MonoMs))                                                               \
    X(BackendReady, "backend_ready", (ClientId))                                                              \
    X(AuthState, "auth_state", (State))                                                                       \
    X(Need, "need", (What))                                                                                   \
    X(CodeInfo, "code_info", (Delivery, Length, Timeout))                                                     \
    X(TdError, "td_error", (Json))                                                                            \
    X(BackendFatal, "backend_fatal", (Kind, Sig, Code, Addr, Pc, Lr, Sp, BackendBase, PcRelBackend,           \
        TdjsonBase, PcRelTdjson))                                                                             \
    X(ReactionOk, "reaction_ok", (ChatId, Id, Mode))                                                          \
    X(ReactionError, "reaction_error", (ChatId, Id, Mode, Code, Message))                                     \
    X(PinOk, "pin_ok", (ChatId, Id))                                                                          \
    X(PinError, "pin_error", (ChatId, Id, Code, Message))                                                     \
    X(CallUpdate, "call_update", (CallId, UserId, ChatId, ChatTitle, UserName, Outgoing, State, Code,         \
        Message))                                                                                             \
    X(CallSignaling, "call_signaling", (CallId, B64Len))                                                      \
    X(CallCreated, "call_created", (UserId, CallId))                                                          \
    X(CallError, "call_error", (Extra, Code, Message))                                                        \
    X(CallDiscardGone, "call_discard_gone", (CallId))                                                         \
    X(MessageProperties, "message_properties", (ChatId, Id, CanBeDeletedOnlyForSelf, CanBeDeletedForAllUsers, \
        CanBeEdited, CanBeForwarded, CanBeReplied, CanBeCopied, CanBePinned))                                 \
    X(MessagePropertiesError, "message_properties_error", (ChatId, Id, Code, Message))                        \
    X(EditError, "edit_error", (ChatId, Id, Code, Message))                                                   \
    X(DeleteError, "delete_error", (ChatId, Scope, Code, Message))                                            \
    X(Me, "me", (Id, Username, Phone, PhotoSmallId, FirstName, LastName))                                     \
    X(User, "user", (Id, Name, PhotoSmallId, StatusType, WasOnline, Expires))                                 \
    X(UserInfo, "user_info", (UserId, Name, Username, Phone, About))                                          \
    X(OpenUserChat, "open_user_chat", (UserId, ChatId, Title))                                                \
    X(OpenUserChatError, "open_user_chat_error", (UserId, Code, Message))                                     \
    X(ThreadInfo, "thread_info", (ChannelChatId, PostMessageId, ThreadChatId, MessageThreadId, Gen))          \
    X(ThreadOpenError, "thread_open_error", (ChannelChatId, PostMessageId, Gen, Code, Message))               \
    X(ChatsBegin, "chats_begin", (Gen))                                                                       \
    X(Chat, "chat", (Id, Title, ChatType, PhotoSmallId, Order, UnreadCount, LastReadOutboxMessageId,          \
        LastMessageId, LastDate, LastContentType, LastText, LastOutgoing, MutedKnown, Muted))                 \
    X(TgResolveError, "tg_resolve_error", (Username, Code, Message))                                          \
    X(TgResolve, "tg_resolve", (Username, ChatId, Title, ChatType, PhotoSmallId))                             \
    X(FileProgress, "file_progress", (Id, Downloaded, Total, Active))                                         \
    X(File, "file", (Id, Path))                                                                               \
    X(FileFailed, "file_failed", (Id, Code, Message))                                                         \
    X(HubNotifyMessage, "hub_notify_message", (ChatId, MessageId, Date, ChatTitle, SenderName, Text))         \
    X(ChatTitle, "chat_title", (ChatId, Title))                                                               \
    X(ChatLastMessage, "chat_last_message", (ChatId, MessageId, Outgoing, Date, ContentType, Text))           \
    X(ChatPosition, "chat_position", (ChatId, Order, Pinned))                                                 \
    X(ChatUnread, "chat_unread", (ChatId, UnreadCount, NewUnread))                                            \
    X(ChatOnlineCount, "chat_online_count", (ChatId, Count))                                                  \
    X(ChatReadOutbox, "chat_read_outbox", (ChatId, LastReadOutboxMessageId))                                  \
    X(ChatNotify, "chat_notify", (ChatId, MutedKnown, Muted, MuteFor, UseDefaultMuteFor))                     \
    X(ChatInfo, "chat_info", (ChatId, ChatType, Title, AvailableReactionsAll, AvailableReactions, UserId,     \
        Username, Phone, About, MemberCount, IsMember, CanSend, LinkedChatId))                                \
    X(ChatInfoError, "chat_info_error", (ChatId, Code, Message))                                              \
    X(ChatMuteToggled, "chat_mute_toggled", (ChatId, Muted))                                                  \
    X(HistoryCleared, "history_cleared", (ChatId))                                                            \
    X(ChatLeft, "chat_left", (ChatId))                                                                        \
    X(ChatJoined, "chat_joined", (ChatId))                                                                    \
    X(ChatDeleted, "chat_deleted", (ChatId))                                                                  \
    X(ActionError, "action_error", (Action, ChatId, Code, Message))                                           \
    X(SharedBegin, "shared_begin", (Req, ChatId, Kind, FromMessageId, Limit))                                 \
    X(SharedItem, "shared_item", (Req, ChatId, Kind, Idx, Id, Date, Outgoing, MediaFileId, MediaThumbFileId,  \
        W, H, Duration, Size, Name, Text, Url))                                                               \
    X(SharedEnd, "shared_end", (Req, ChatId, Kind, Count, TotalCount, NextFromMessageId, Error))              \
    X(SearchBegin, "search_begin", (Req))                                                                     \
    X(SearchChat, "search_chat", (Req, Idx, Id, Title, ChatType, PhotoSmallId))                               \
    X(SearchEnd, "search_end", (Req, Error))                                                                  \
    X(ChatSearchBegin, "chat_search_begin", (Req, ChatId))                                                    \
    X(ChatSearchItem, "chat_search_item", (Req, ChatId, Idx, Id, Outgoing, Date, ContentType, Text))          \
    X(ChatSearchEnd, "chat_search_end", (Req, ChatId, Count, TotalCount))                                     \
    X(ProxyState, "proxy_state", (Enabled, Count, ProxyId, Server, Port))                                     \
    X(ProxyStateError, "proxy_state_error", (Code, Message))                                                  \
    X(ProxyTestOk, "proxy_test_ok", (Seq))                                                                    \
    X(ProxyTestError, "proxy_test_error", (Seq, Code, Message))                                               \
    X(ProxyTryAdded, "proxy_try_added", (Seq, ProxyId))                                                       \
    X(ProxyTryError, "proxy_try_error", (Seq, Code, Message))                                                 \
    X(ConnectionState, "connection_state", (State))                                                           \
    X(PinnedMessage, "pinned_message", (ChatId, Id, Outgoing, Date, ContentType, Text))                       \
    X(PinnedNone, "pinned_none", (ChatId))                                                                    \
    X(PinnedListBegin, "pinned_list_begin", (ChatId, Gen))                                                    \
    X(PinnedListItem, "pinned_list_item", (ChatId, Id, Outgoing, Date, ContentType, Text))                    \
    X(PinnedListEnd, "pinned_list_end", (ChatId, Gen, Count, TotalCount))                                     \
    X(MessagePreview, "message_preview", (ChatId, Id, Text))                                                  \
    X(ChatsEnd, "chats_end", (Gen, Code, Message))                                                            \
    X(HistoryBegin, "history_begin", (ChatId, Gen, Clear, FromMessageId, Limit))                              \
    X(HistoryClear, "history_clear", (ChatId, Gen))                                                           \
    X(Message, "message", (ChatId, Gen, Id, Outgoing, SendingState, Date, ContentType, Text, SenderUserId,    \
        SenderName, SenderPhotoSmallId, ReplyToMessageId, MessageThreadId, ReplyCount, Forwarded, MediaType,  \
        MediaFileId, MediaThumbFileId, MediaW, MediaH, MediaDuration, MediaName, MediaSize, Reactions))       \
    X(MessageUpdate, "message_update", (ChatId, Id, Text))                                                    \
    X(MessageReactions, "message_reactions", (ChatId, Id, Reactions))                                         \
    X(MessageReplyCount, "message_reply_count", (ChatId, Id, ReplyCount))                                     \
    X(MessagesDeleted, "messages_deleted", (ChatId, MessageIds))                                              \
    X(MessageSendAcked, "message_send_acked", (ChatId, Id))                                                   \
    X(MessageSendFailed, "message_send_failed", (ChatId, OldId, Error))                                       \
    X(MessageSendSucceeded, "message_send_succeeded", (ChatId, OldId, NewId, Date))                           \
    X(MessageNew, "message_new", (ChatId, Id, Outgoing, SendingState, Date, ContentType, Text, SenderUserId,  \
        SenderName, SenderPhotoSmallId, ReplyToMessageId, MessageThreadId, ReplyCount, Forwarded, MediaType,  \
        MediaFileId, MediaThumbFileId, MediaW, MediaH, MediaDuration, MediaName, MediaSize, Reactions))       \
    X(HistoryEnd, "history_end", (ChatId, Gen, Clear, FromMessageId, Limit, Count, TotalCount))               \
    X(SendOk, "send_ok", (ChatId, MessageId))                                                                 \
    X(CommandRefused, "command_refused", (Command, ChatId, Error, Limit))                                     \
    X(SendRefused, "send_refused", (Action, ChatId, Path, Error))                                             \
    X(TdClosed, "td_closed", ())
// clang-format on

namespace corvid {

// Enumerators are numbered from 0 in row order, so BackendRun is 0, BackendReady 1 and Need 3, and
// that number indexes kEventTypeNames and event_catalog_detail::kTypeMembers. With unsigned char
// underneath, a row past the 256th would give an enumerator the type cannot hold, and the build
// would fail.
enum class Event : unsigned char {
// Keeps only each row's first argument; the wire name and member list are dropped in this
// expansion.
#define CORVID_EVENT_ENUMERATOR(name, wire, members) name,
    // Each expansion here is followed by an #undef of its helper, so no helper name leaks out of
    // this header or collides with the next expansion's helper.
    CORVID_EVENT_TYPES(CORVID_EVENT_ENUMERATOR)
#undef CORVID_EVENT_ENUMERATOR
};

// The wire names in catalog order. Each is a string literal, so data() is also a
// NUL-terminated C string (the crash handlers write it without allocating).
inline constexpr std::string_view kEventTypeNames[] = {
#define CORVID_EVENT_WIRE_NAME(name, wire, members) wire,
    CORVID_EVENT_TYPES(CORVID_EVENT_WIRE_NAME)
#undef CORVID_EVENT_WIRE_NAME
};

// Counted from the name array, which has one entry per type row, so it equals the number of Event
// enumerators and any index below it casts to a declared Event. A new type row raises this count,
// the enum, the names and the member sets together, since all four come from the same list.
inline constexpr std::size_t kEventTypeCount = sizeof kEventTypeNames / sizeof kEventTypeNames[0];

// The argument must be a declared enumerator, because the cast indexes the array with no bounds
// check; Event::Need gives "need". The view points at a string literal, so it stays valid for the
// whole run.
constexpr std::string_view event_type_name(Event type) { return kEventTypeNames[static_cast<std::size_t>(type)]; }

// The catalog's type with this wire name; none for a name outside the catalog.
constexpr std::optional<Event> event_type_from_name(std::string_view name) {
    // A linear scan comparing contents, one comparison per type until a match; the first row with
    // an equal name wins.
    for (std::size_t i = 0; i < kEventTypeCount; ++i) {
        // i stays below kEventTypeCount, so the cast always produces a declared enumerator.
        if (kEventTypeNames[i] == name) return static_cast<Event>(i);
    }
    // No fallback type is chosen, so a caller has to test the optional before using it.
    return std::nullopt;
}

// How the backend writes a member's value.
enum class MemberKind : unsigned char { Int64, Int32, Bool, Text, List };

// Numbered like Event but in member row order: Id is 0, ChatId 1, MessageId 2. The value selects
// the row in kEventMemberRows and, through index(), the bit in EventMemberSet; the static_assert
// below caps the count at 128, well within unsigned char.
enum class EventMember : unsigned char {
// Keeps the bare name and drops the wire name and kind.
#define CORVID_EVENT_MEMBER_ENUMERATOR(name, wire, kind) name,
    CORVID_EVENT_MEMBERS(CORVID_EVENT_MEMBER_ENUMERATOR)
#undef CORVID_EVENT_MEMBER_ENUMERATOR
};

// Holds the per-member data the enum cannot carry; a member's position in the row table is its
// enumerator value, so no id is stored.
struct EventMemberRow {
    std::string_view name;  // a string literal, like the type names
    // Taken from the row's third argument: X(Port, "port", Int32) stores MemberKind::Int32.
    MemberKind kind;
};

// Each X row becomes a brace initializer of wire name and kind; the kind token is pasted after
// MemberKind::, so a token that names no MemberKind enumerator stops the build.
inline constexpr EventMemberRow kEventMemberRows[] = {
#define CORVID_EVENT_MEMBER_ROW(name, wire, kind) {wire, MemberKind::kind},
    CORVID_EVENT_MEMBERS(CORVID_EVENT_MEMBER_ROW)
#undef CORVID_EVENT_MEMBER_ROW
};

// Serves as the bound of the name lookup and is checked below against the capacity of
// EventMemberSet; like kEventTypeCount, it grows with every row added to the list.
inline constexpr std::size_t kEventMemberCount = sizeof kEventMemberRows / sizeof kEventMemberRows[0];

// Both accessors index the row table directly and expect m to be a declared enumerator;
// EventMember::Sig gives "sig" and MemberKind::Int32.
constexpr std::string_view event_member_name(EventMember m) {
    return kEventMemberRows[static_cast<std::size_t>(m)].name;
}
// Uses the same index as event_member_name, so a member's name and kind always come from the same
// row.
constexpr MemberKind event_member_kind(EventMember m) { return kEventMemberRows[static_cast<std::size_t>(m)].kind; }

// The catalog's member with this wire name; none for a name outside the catalog.
constexpr std::optional<EventMember> event_member_from_name(std::string_view name) {
    // Scans only member rows, so a wire name shared with a type, such as "chat_title" or
    // "message", resolves here to the member even though a type of that name exists as well.
    for (std::size_t i = 0; i < kEventMemberCount; ++i) {
        // The loop bound keeps the cast within the declared enumerators, and the first matching
        // row wins.
        if (kEventMemberRows[i].name == name) return static_cast<EventMember>(i);
    }
    return std::nullopt;
}

// A set of members, one bit each.
class EventMemberSet {
public:
    // Both words start zeroed by their member initializer, so a default set carries no member.
    constexpr EventMemberSet() = default;
    // Returns a changed copy and leaves *this alone, which lets a set be built by chained calls
    // inside constant expressions; adding a member already present changes nothing.
    constexpr EventMemberSet with(EventMember m) const {
        // The change is made to this local copy, which a constexpr function may modify.
        EventMemberSet s = *this;
        // The word is index / 64 and the bit is index % 64, so index 70 sets bit 6 of words_[1];
        // the shift starts from a 64-bit one, so bits 32 to 63 are reachable.
        s.words_[index(m) / 64] |= std::uint64_t{1} << (index(m) % 64);
        return s;
    }
    // Reads the same word and bit that with() sets, masking with 1 after the shift; a member never
    // added reads false.
    constexpr bool has(EventMember m) const { return ((words_[index(m) / 64] >> (index(m) % 64)) & 1u) != 0; }

private:
    // The enumerator's value, the same number that indexes kEventMemberRows.
    static constexpr std::size_t index(EventMember m) { return static_cast<std::size_t>(m); }
    // Two 64-bit words give one bit for each of up to 128 members.
    std::uint64_t words_[2] = {0, 0};
};
// Guards the indexing in with() and has(): a member numbered 128 or more would pick words_[2],
// past the end of the array, so the build stops first.
static_assert(kEventMemberCount <= 128, "EventMemberSet holds 128 members");

namespace event_catalog_detail {

// Each member's enumerator under its bare name, so the type table above can list them so.
#define CORVID_EVENT_MEMBER_ALIAS(name, wire, kind) inline constexpr EventMember name = EventMember::name;
// Declares each member's enumerator under its bare name inside this namespace, where kTypeMembers
// is also expanded, so the unqualified names in the type rows find them. Names such as Message,
// Text and ChatTitle are event types too, but Event and EventMember are scoped enums, so the
// aliases never clash with Event's enumerators.
CORVID_EVENT_MEMBERS(CORVID_EVENT_MEMBER_ALIAS)
#undef CORVID_EVENT_MEMBER_ALIAS

template <class... Members>
constexpr EventMemberSet member_set(Members... members) {
    // The comma fold calls with() once per argument, left to right, and reassigns s each time
    // because with() returns a new set; with no arguments, as for td_closed, s stays empty.
    EventMemberSet s;
    ((s = s.with(members)), ...);
    return s;
}

// One set per type row, in the same order as Event, so the enumerator indexes it; backend_run's
// entry holds only Pid and MonoMs and td_closed's holds none.
inline constexpr EventMemberSet kTypeMembers[] = {
#define CORVID_EVENT_TYPE_MEMBERS(name, wire, members) member_set members,
    CORVID_EVENT_TYPES(CORVID_EVENT_TYPE_MEMBERS)
#undef CORVID_EVENT_TYPE_MEMBERS
};

}  // namespace event_catalog_detail

// The members an event of this type may carry.
constexpr EventMemberSet event_members(Event type) {
    // Indexes directly like event_type_name and has the same precondition; the set is returned by
    // value, so a caller can test it repeatedly without going back to the table.
    return event_catalog_detail::kTypeMembers[static_cast<std::size_t>(type)];
}

// A single bit test on the type's set: event_carries(Event::File, EventMember::Path) is true,
// while the same call with EventMember::Code is false, since file lists only Id and Path.
constexpr bool event_carries(Event type, EventMember member) { return event_members(type).has(member); }

}  // namespace corvid
