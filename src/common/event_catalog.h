#pragma once
// Every event type wirehost writes to the events file, once, for the three programs:
// the backend builds its lines only from these types (EventLine), the interface knows
// them as its event types and corvid-service compares against them. Plain C++ with no
// Qt, so the backend and the sanitizer build include it as they are.
//
// One row per type: X(Name, "wire_name"). The order is the one the interface has always
// listed its known types in; the types it writes no handler for (backend_run,
// backend_fatal, call_created, call_error, call_discard_gone) sit beside their kin. A
// new type goes into this list and nowhere else.
#include <cstddef>
#include <optional>
#include <string_view>

#define CORVID_EVENT_TYPES(X)                             \
    X(BackendRun, "backend_run")                          \
    X(BackendReady, "backend_ready")                      \
    X(AuthState, "auth_state")                            \
    X(Need, "need")                                       \
    X(CodeInfo, "code_info")                              \
    X(TdError, "td_error")                                \
    X(BackendFatal, "backend_fatal")                      \
    X(ReactionOk, "reaction_ok")                          \
    X(ReactionError, "reaction_error")                    \
    X(PinOk, "pin_ok")                                    \
    X(PinError, "pin_error")                              \
    X(CallUpdate, "call_update")                          \
    X(CallSignaling, "call_signaling")                    \
    X(CallCreated, "call_created")                        \
    X(CallError, "call_error")                            \
    X(CallDiscardGone, "call_discard_gone")               \
    X(MessageProperties, "message_properties")            \
    X(MessagePropertiesError, "message_properties_error") \
    X(EditError, "edit_error")                            \
    X(DeleteError, "delete_error")                        \
    X(Me, "me")                                           \
    X(User, "user")                                       \
    X(UserInfo, "user_info")                              \
    X(OpenUserChat, "open_user_chat")                     \
    X(OpenUserChatError, "open_user_chat_error")          \
    X(ThreadInfo, "thread_info")                          \
    X(ThreadOpenError, "thread_open_error")               \
    X(ChatsBegin, "chats_begin")                          \
    X(Chat, "chat")                                       \
    X(TgResolveError, "tg_resolve_error")                 \
    X(TgResolve, "tg_resolve")                            \
    X(FileProgress, "file_progress")                      \
    X(File, "file")                                       \
    X(HubNotifyMessage, "hub_notify_message")             \
    X(ChatTitle, "chat_title")                            \
    X(ChatLastMessage, "chat_last_message")               \
    X(ChatPosition, "chat_position")                      \
    X(ChatUnread, "chat_unread")                          \
    X(ChatOnlineCount, "chat_online_count")               \
    X(ChatReadOutbox, "chat_read_outbox")                 \
    X(ChatNotify, "chat_notify")                          \
    X(ChatInfo, "chat_info")                              \
    X(ChatInfoError, "chat_info_error")                   \
    X(ChatMuteToggled, "chat_mute_toggled")               \
    X(HistoryCleared, "history_cleared")                  \
    X(ChatLeft, "chat_left")                              \
    X(ChatJoined, "chat_joined")                          \
    X(ChatDeleted, "chat_deleted")                        \
    X(ActionError, "action_error")                        \
    X(SharedBegin, "shared_begin")                        \
    X(SharedItem, "shared_item")                          \
    X(SharedEnd, "shared_end")                            \
    X(SearchBegin, "search_begin")                        \
    X(SearchChat, "search_chat")                          \
    X(SearchEnd, "search_end")                            \
    X(ChatSearchBegin, "chat_search_begin")               \
    X(ChatSearchItem, "chat_search_item")                 \
    X(ChatSearchEnd, "chat_search_end")                   \
    X(ProxyState, "proxy_state")                          \
    X(ProxyStateError, "proxy_state_error")               \
    X(ProxyTestOk, "proxy_test_ok")                       \
    X(ProxyTestError, "proxy_test_error")                 \
    X(ProxyTryAdded, "proxy_try_added")                   \
    X(ProxyTryError, "proxy_try_error")                   \
    X(ConnectionState, "connection_state")                \
    X(PinnedMessage, "pinned_message")                    \
    X(PinnedNone, "pinned_none")                          \
    X(PinnedListBegin, "pinned_list_begin")               \
    X(PinnedListItem, "pinned_list_item")                 \
    X(PinnedListEnd, "pinned_list_end")                   \
    X(MessagePreview, "message_preview")                  \
    X(ChatsEnd, "chats_end")                              \
    X(HistoryBegin, "history_begin")                      \
    X(HistoryClear, "history_clear")                      \
    X(Message, "message")                                 \
    X(MessageUpdate, "message_update")                    \
    X(MessageReactions, "message_reactions")              \
    X(MessageReplyCount, "message_reply_count")           \
    X(MessagesDeleted, "messages_deleted")                \
    X(MessageSendAcked, "message_send_acked")             \
    X(MessageSendFailed, "message_send_failed")           \
    X(MessageSendSucceeded, "message_send_succeeded")     \
    X(MessageNew, "message_new")                          \
    X(HistoryEnd, "history_end")                          \
    X(SendOk, "send_ok")                                  \
    X(TdClosed, "td_closed")

namespace corvid {

enum class Event : unsigned char {
#define CORVID_EVENT_ENUMERATOR(name, wire) name,
    CORVID_EVENT_TYPES(CORVID_EVENT_ENUMERATOR)
#undef CORVID_EVENT_ENUMERATOR
};

// The wire names in catalog order. Each is a string literal, so data() is also a
// NUL-terminated C string (the crash handlers write it without allocating).
inline constexpr std::string_view kEventTypeNames[] = {
#define CORVID_EVENT_WIRE_NAME(name, wire) wire,
    CORVID_EVENT_TYPES(CORVID_EVENT_WIRE_NAME)
#undef CORVID_EVENT_WIRE_NAME
};

inline constexpr std::size_t kEventTypeCount = sizeof kEventTypeNames / sizeof kEventTypeNames[0];

constexpr std::string_view event_type_name(Event type) { return kEventTypeNames[static_cast<std::size_t>(type)]; }

// The catalog's type with this wire name; none for a name outside the catalog.
constexpr std::optional<Event> event_type_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kEventTypeCount; ++i) {
        if (kEventTypeNames[i] == name) return static_cast<Event>(i);
    }
    return std::nullopt;
}

}  // namespace corvid
