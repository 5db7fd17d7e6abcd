// Request tags: the "@extra" text the backend puts on a request to ZUVov, echoed
// back on the answer, and the code and message of a ZUVov error object.
//
// Every tag the backend sends is declared once in CORVID_REQUEST_TAGS below: the
// sender builds it with make_tag(), the dispatcher (dispatch.cpp) recognises it
// with tag_is(), and the handler reads its fields with tag_fields(). A tag is
// either a word and its fields, "<word>:<field>:<field>..." (the table holds the
// prefix with its colon), or a bare word ("getMe"). Because no word contains a
// colon, one prefix never starts another, so the order of tests never matters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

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
  /* proxies */                                                                                       \
  X(ProxyGet,          "proxyGet")           /* bare */                                               \
  X(ProxyDisable,      "proxyDisable")       /* bare */                                               \
  X(ProxyRemove,       "proxyRemove:")       /* proxy */                                              \
  X(ProxyTry,          "proxyTry:")          /* seq */                                                \
  X(ProxyPing,         "proxyPing:")         /* seq */
// clang-format on

enum class Tag : int {
#define CORVID_TAG_ENUM(name, text) name,
    CORVID_REQUEST_TAGS(CORVID_TAG_ENUM)
#undef CORVID_TAG_ENUM
        Count
};

constexpr std::size_t kTagCount = static_cast<std::size_t>(Tag::Count);

// The table's text: the prefix with its colon ("join:"), or the bare word ("getMe").
std::string_view tag_text(Tag t);
// "Join", "GetMe", ... for logs and tests.
const char* tag_name(Tag t);
// True for a tag that carries fields after its prefix.
bool tag_has_fields(Tag t);

// True when `tag` is of kind `t`: it starts with the prefix, or is exactly the bare word.
bool tag_is(Tag t, std::string_view tag);

namespace request_tag_detail {
inline void append_field(std::string& out, std::int64_t v) { out += std::to_string(v); }
inline void append_field(std::string& out, std::string_view s) { out.append(s.data(), s.size()); }
template <class T>
void append_any(std::string& out, const T& v) {
    if constexpr (std::is_integral_v<T>) {
        append_field(out, static_cast<std::int64_t>(v));
    } else {
        append_field(out, std::string_view(v));
    }
}
}  // namespace request_tag_detail

// The tag of kind `t` with its fields: make_tag(Tag::Join, 5) is "join:5",
// make_tag(Tag::History, 5, 2, "clear", 0, 30) is "history:5:2:clear:0:30", and
// make_tag(Tag::GetMe) is "getMe". Numbers are written in decimal, texts as they are.
template <class... Fields>
std::string make_tag(Tag t, const Fields&... fields) {
    std::string out(tag_text(t));
    if constexpr (sizeof...(Fields) > 0) {
        std::size_t n = 0;
        auto put = [&](const auto& field) {
            if (n++ != 0) out += ':';
            request_tag_detail::append_any(out, field);
        };
        (put(fields), ...);
    }
    return out;
}

// The ':'-separated fields of `tag` after the prefix of `t`, each trimmed. With
// `max_fields`, the last field is the whole remainder, colons and all. A tag
// shorter than its prefix gives one empty field.
std::vector<std::string> tag_fields(Tag t, std::string_view tag, std::size_t max_fields = SIZE_MAX);

// The whole text after the prefix of `t`, untrimmed ("" when the tag is shorter).
std::string tag_rest(Tag t, std::string_view tag);

// Field `i` read as a 64-bit integer; `fallback` when absent or not a number.
std::int64_t request_tag_number(const std::vector<std::string>& fields, std::size_t i, std::int64_t fallback = 0);

// The single number after the prefix of `t` (the whole rest, trimmed), 0 when it
// does not parse.
std::int64_t tag_single_number(Tag t, std::string_view tag);

struct TdErrorFields {
    std::int64_t code = -1;  // -1 when the error has none
    std::string message;
};

TdErrorFields read_td_error(const std::string& json);
