// The hook points through which the topic subsystems (login, users, chat list,
// history, sending, ...) plug into the spine: command handlers by the command
// catalog's enum (common/command_catalog.h), answer and update handlers by
// dispatch route, and the steps of each loop pass.
//
// A subsystem adds itself with one install_* call in install_topic_hooks()
// (backend/process/install_topics.cpp, the list above the topics; this header
// includes none of them). A route without a handler drops its object, except the
// error routes: an error nobody handles takes the generic error path, so
// errors are never silent.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "common/command_catalog.h"

struct EngineState;

using corvid::Command;

// Runs one command; `rest` is the trimmed text after the word. The command frame
// has already applied the login gate when the command's catalog row asks for it.
using CommandFn = void (*)(EngineState& st, const std::string& rest);
// Reads a command's usage (its grammar's words and its own check) and answers a line that
// does not fit; true when it fits. For a command whose usage is answered ahead of the login
// gate: the frame calls it instead of the command while the gate is closed.
using UsageFn = bool (*)(EngineState& st, const std::string& rest);
// Handles one ZUVov object; `tag` is its unescaped "@extra" ("" when absent).
using ObjectFn = void (*)(EngineState& st, const std::string& json, const std::string& tag);
// A recognised authorization state that differs from the current one (or, for
// `auth_state_repeated`, the current one again, which may carry other details).
using AuthStateFn = void (*)(EngineState& st, int new_state, const std::string& json);
// One step of a loop pass.
using PassStepFn = void (*)(EngineState& st);

// The hooks hand a topic's handler the engine state, which converts to the view of it the
// handler takes (its own part writable, the others read-only: engine/topic_state.h).
template <auto Handler>
void object_hook(EngineState& st, const std::string& json, const std::string& tag) {
    Handler(st, json, tag);
}
template <auto Handler>
void auth_state_hook(EngineState& st, int new_state, const std::string& json) {
    Handler(st, new_state, json);
}
template <auto Step>
void pass_step_hook(EngineState& st) {
    Step(st);
}

// clang-format off
#define CORVID_DISPATCH_ROUTES(X)                                                           \
  X(UpdateFile)                                                                             \
  /* error answers by tag */                                                                \
  X(ErrorThreadOpen) X(ErrorProxyTry) X(ErrorProxyPing) X(ErrorPinnedList) X(ErrorPinned)   \
  X(ErrorGetUser) X(ErrorResolve) X(ErrorChatInfo) X(ErrorOpenUserChat) X(ErrorUserInfo)    \
  X(ErrorProps) X(ErrorEdit) X(ErrorDelete) X(ErrorReact) X(ErrorPin) X(ErrorMuteToggle)    \
  X(ErrorChatAction) X(ErrorRead) X(ErrorSearch) X(ErrorCall) X(ErrorMember)               \
  X(ErrorGetChats) X(ErrorGetChat) X(ErrorHistory) X(ErrorShared) X(ErrorDownload)         \
  X(ErrorLiveGetChat) X(ErrorProxyGet) X(ErrorCallChat)                                     \
  /* ok answers by tag */                                                                   \
  X(OkClearHistory) X(OkJoin) X(OkRead) X(OkReact) X(OkPin) X(OkLeave)                     \
  X(OkDeleteChatHistory) X(OkMuteToggle)                                                    \
  /* proxy state, early tagged answers */                                                   \
  X(ProxyState) X(ProxyPingSeconds) X(ProxyTryAdded) X(CallCreated) X(MessageProperties)   \
  /* the account's own user */                                                              \
  X(GetMe)                                                                                  \
  /* tagged answers */                                                                      \
  X(GetUser) X(UserInfoUser) X(UserInfoUserFull) X(OpenUserChat) X(ChatInfoChat)           \
  X(ChatInfoUser) X(ChatInfoUserFull) X(ChatInfoBasic) X(ChatInfoBasicFull)                \
  X(ChatInfoSuper) X(ChatInfoSuperFull) X(DownloadFile) X(ScopeSettings)                   \
  X(SearchServerChats) X(GetChats) X(SearchChat) X(GetChat) X(ResolveChat) X(MemberGroup)  \
  X(LiveMemberGroup) X(LiveGetChat) X(History) X(ThreadOpen) X(Preview) X(ChatSearch)      \
  X(Shared) X(PinnedList) X(Pinned) X(SendMessage) X(CallChat)                              \
  /* updates */                                                                             \
  X(UpdateUser) X(UpdateCall) X(UpdateNewCallSignalingData) X(UpdateNewMessage)            \
  X(UpdateMessageInteractionInfo) X(UpdateMessageSendAcknowledged)                          \
  X(UpdateMessageSendSucceeded) X(UpdateMessageSendFailed) X(UpdateMessageContent)          \
  X(UpdateConnectionState) X(UpdateChatNotificationSettings)                                \
  X(UpdateScopeNotificationSettings) X(UpdateDeleteMessages) X(UpdateChatLastMessage)       \
  X(UpdateChatPosition) X(UpdateChatReadInbox) X(UpdateChatReadOutbox)                      \
  X(UpdateChatOnlineMemberCount) X(UpdateChatTitle) X(UpdateChatAddedToList)               \
  X(UpdateMessageIsPinned) X(UpdateNewChat)
// clang-format on

enum class Route : int {
#define CORVID_ROUTE_ENUM(name) name,
    CORVID_DISPATCH_ROUTES(CORVID_ROUTE_ENUM)
#undef CORVID_ROUTE_ENUM
        Count
};

constexpr std::size_t kRouteCount = static_cast<std::size_t>(Route::Count);

// "UpdateFile", "ErrorThreadOpen", ... for logs and tests.
const char* route_name(Route r);

struct CommandHook {
    CommandFn run = nullptr;
    UsageFn answer_usage_first = nullptr;  // CommandReading::answer_usage
};

struct TopicHooks {
    std::array<ObjectFn, kRouteCount> routes{};
    AuthStateFn auth_state_changed = nullptr;
    AuthStateFn auth_state_repeated = nullptr;
    PassStepFn login_step = nullptr;
    PassStepFn history_retry_step = nullptr;
    PassStepFn user_request_step = nullptr;
    PassStepFn search_timeout_step = nullptr;
    PassStepFn call_chat_wait_step = nullptr;
    std::array<CommandHook, corvid::kCommandCount> commands{};
    // How many times each command was registered; install_topic_hooks registers every
    // command the frame does not run itself exactly once (a test holds it to that).
    std::array<unsigned, corvid::kCommandCount> command_registrations{};

    void set_route(Route r, ObjectFn fn) { routes[static_cast<std::size_t>(r)] = fn; }
    // A topic's handler, which takes its view of the engine state.
    template <auto Handler>
    void set_route(Route r) {
        set_route(r, &object_hook<Handler>);
    }
    ObjectFn route(Route r) const { return routes[static_cast<std::size_t>(r)]; }
    void set_command(Command c, CommandFn fn, UsageFn answer_usage_first = nullptr) {
        commands[static_cast<std::size_t>(c)] = CommandHook{fn, answer_usage_first};
        ++command_registrations[static_cast<std::size_t>(c)];
    }
    const CommandHook& command(Command c) const { return commands[static_cast<std::size_t>(c)]; }
};
