#pragma once
// Request tags: the "@extra" text wirehost puts on a request to ZUVov, which ZUVov echoes
// back on the answer (and on an error answer, which the backend passes on whole in a
// "td_error" event). Plain C++ with no Qt, so the backend builds and reads its tags from
// this table (backend/protocol/request_tags.h) and the interface recognises a tag in a
// "td_error" event's "@extra" by the same enum (src/event_link/extra_tags.h).
//
// A tag is either a word and its fields, "<word>:<field>:<field>..." (the table holds the
// prefix with its colon), or a bare word ("getMe"). Because no word contains a colon, one
// prefix never starts another, so the order of tests never matters.
#include <cstddef>
#include <string_view>

// clang-format off
//  name                  wire text              fields after the prefix
#define CORVID_REQUEST_TAGS(X)                                                                        \
  /* login */                                                                                         \
  X(SetParams,         "setParams")          /* bare */                                               \
  X(SetPhone,          "setPhone")           /* bare */                                               \
  X(Resend,            "resend")             /* bare */                                               \
  X(CheckCode,         "checkCode")          /* bare */                                               \
  X(CheckPassword,     "checkPassword")      /* bare */                                               \
  X(GetMe,             "getMe")              /* bare */                                               \
  X(Scope,             "scope:")             /* private|group|channel */                              \
  X(Option,            "opt:")               /* option: bg_updates */                                 \
  /* users */                                                                                         \
  X(GetUser,           "getUser:")           /* user */                                               \
  X(UserInfoUser,      "userInfoUser:")      /* user */                                               \
  X(UserInfoUserFull,  "userInfoUserFull:")  /* user */                                               \
  X(OpenUserChat,      "openUserChat:")      /* user */                                               \
  /* chat list and chat info */                                                                       \
  X(GetChats,          "getChats:")          /* gen */                                                \
  X(GetChat,           "getChat:")           /* gen:chat */                                           \
  X(Member,            "member:")            /* gen:chat:bg|sg:group */                               \
  X(LiveGetChat,       "liveGetChat:")       /* chat */                                               \
  X(LiveMember,        "liveMember:")        /* chat:bg|sg:group */                                   \
  X(ChatInfo,          "chatInfo:")          /* chat */                                               \
  X(ChatInfoUser,      "chatInfoUser:")      /* chat:user */                                          \
  X(ChatInfoUserFull,  "chatInfoUserFull:")  /* chat:user */                                          \
  X(ChatInfoBasic,     "chatInfoBasic:")     /* chat:group */                                         \
  X(ChatInfoBasicFull, "chatInfoBasicFull:") /* chat:group */                                         \
  X(ChatInfoSuper,     "chatInfoSuper:")     /* chat:group */                                         \
  X(ChatInfoSuperFull, "chatInfoSuperFull:") /* chat:group */                                         \
  X(Resolve,           "resolve:")           /* username (the whole rest, untrimmed) */               \
  /* history, threads, pins */                                                                        \
  X(Open,              "open:")              /* chat */                                               \
  X(Close,             "close:")             /* chat */                                               \
  X(History,           "history:")           /* chat:gen:clear|append:from:limit */                   \
  X(Pinned,            "pinned:")            /* chat:seq */                                           \
  X(PinnedList,        "pinned_list:")       /* chat:gen */                                           \
  X(ThreadOpen,        "threadOpen:")        /* chat:post:gen:limit */                                \
  X(Props,             "props:")             /* chat:message */                                       \
  X(Preview,           "preview:")           /* chat:message */                                       \
  X(Read,              "read:")              /* chat:message */                                       \
  /* chat actions */                                                                                  \
  X(MuteToggle,        "muteToggle:")        /* chat:mute_for */                                      \
  X(ClearHistory,      "clearHistory:")      /* chat */                                               \
  X(Join,              "join:")              /* chat */                                               \
  X(Leave,             "leave:")             /* chat */                                               \
  X(DeleteChatHistory, "deleteChatHistory:") /* chat */                                               \
  /* sending and message actions */                                                                   \
  X(Send,              "send:")              /* chat:gen */                                           \
  X(SendFile,          "sendfile:")          /* chat:gen */                                           \
  X(SendVoice,         "sendvoice:")         /* chat:gen */                                           \
  X(SendVideoNote,     "sendvideonote:")     /* chat:gen */                                           \
  X(Edit,              "edit:")              /* chat:message */                                       \
  X(Forward,           "forward:")           /* to_chat:from_chat */                                  \
  X(Delete,            "delete:")            /* chat:self|all */                                      \
  X(React,             "react:")             /* chat:message:add|remove */                            \
  X(Pin,               "pin:")               /* chat:message */                                       \
  X(Download,          "download:")          /* file */                                               \
  /* search */                                                                                        \
  X(SearchServer,      "searchServer:")      /* req */                                                \
  X(SearchChat,        "searchChat:")        /* req:idx:chat */                                       \
  X(ChatSearch,        "chatSearch:")        /* req:chat */                                           \
  X(Shared,            "shared:")            /* req:chat:kind */                                      \
  /* calls */                                                                                         \
  X(CallStart,         "callStart:")         /* user */                                               \
  X(CallAccept,        "callAccept:")        /* call */                                               \
  X(CallDiscard,       "callDiscard:")       /* call */                                               \
  X(CallChat,          "callChat:")          /* user */                                               \
  /* proxies */                                                                                       \
  X(ProxyGet,          "proxyGet")           /* bare */                                               \
  X(ProxyDisable,      "proxyDisable")       /* bare */                                               \
  X(ProxyRemove,       "proxyRemove:")       /* proxy */                                              \
  X(ProxyTry,          "proxyTry:")          /* seq */                                                \
  X(ProxyPing,         "proxyPing:")         /* seq */
// clang-format on

namespace corvid {

enum class RequestTag : int {
#define CORVID_REQUEST_TAG_ENUMERATOR(name, text) name,
    CORVID_REQUEST_TAGS(CORVID_REQUEST_TAG_ENUMERATOR)
#undef CORVID_REQUEST_TAG_ENUMERATOR
};

struct RequestTagRow {
    const char* name;       // "Join", "GetMe", ... for logs and tests
    std::string_view text;  // the prefix with its colon ("join:"), or the bare word ("getMe")
};

inline constexpr RequestTagRow kRequestTagRows[] = {
#define CORVID_REQUEST_TAG_ROW(name, text) {#name, text},
    CORVID_REQUEST_TAGS(CORVID_REQUEST_TAG_ROW)
#undef CORVID_REQUEST_TAG_ROW
};

inline constexpr std::size_t kRequestTagCount = sizeof kRequestTagRows / sizeof kRequestTagRows[0];

// The table's text of a tag kind: "join:" or "getMe".
constexpr std::string_view request_tag_prefix(RequestTag t) {
    return kRequestTagRows[static_cast<std::size_t>(t)].text;
}

// True for a kind that carries fields after its prefix.
constexpr bool request_tag_has_fields(RequestTag t) {
    const std::string_view text = request_tag_prefix(t);
    return !text.empty() && text.back() == ':';
}

// True when `tag` is of kind `t`: it starts with the prefix, or is exactly the bare word.
constexpr bool request_tag_matches(RequestTag t, std::string_view tag) {
    const std::string_view text = request_tag_prefix(t);
    return request_tag_has_fields(t) ? tag.substr(0, text.size()) == text : tag == text;
}

}  // namespace corvid
