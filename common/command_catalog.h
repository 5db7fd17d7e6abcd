#pragma once
// Every command word wirehost reads on its standard input, once, for the three programs:
// the backend's command frame looks words up here and its topics register their handlers
// by the enum, the interface and the service build their command lines from the same rows
// (src/event_link/command_lines.h). Plain C++ with no Qt, like the event catalog.
//
// One row per command: X(Name, "word", gate, args).
// - gate: Ready when the command needs a finished login; before Ready the frame answers
//   "ERR not_ready" instead of running it. Open commands run in every state.
// - args: what follows the word, as the command's handler reads it (see CommandArgs).
// A new command goes into this list and gets exactly one handler in its topic.
#include <cstddef>
#include <optional>
#include <string_view>

// clang-format off
//  name              word                  gate   args
#define CORVID_COMMANDS(X)                                                                                      \
    /* the frame's own words */                                                                                 \
    X(Quit,             "quit",               Open,  None)                                                      \
    X(Ping,             "ping",               Open,  None)                                                      \
    X(State,            "state",              Open,  None)                                                      \
    /* login */                                                                                                 \
    X(Phone,            "phone",              Open,  Text)      /* <phone number> */                            \
    X(Code,             "code",               Open,  Text)      /* <code> */                                    \
    X(Password,         "password",           Open,  Text)      /* <password> */                                \
    X(Params,           "params",             Open,  None)                                                      \
    X(Resend,           "resend",             Open,  None)                                                      \
    /* proxies */                                                                                               \
    X(ProxyGet,         "proxy_get",          Open,  None)                                                      \
    X(ProxyDisable,     "proxy_disable",      Open,  None)                                                      \
    X(ProxyRemove,      "proxy_remove",       Open,  Numbers)   /* <proxy_id> */                                \
    X(ProxyTestMtproto, "proxy_test_mtproto", Open,  Tokens)    /* [seq] <server> <port> <secret> */            \
    X(ProxyTryMtproto,  "proxy_try_mtproto",  Open,  Tokens)    /* [seq] <server> <port> <secret> */            \
    /* diagnostics */                                                                                           \
    X(Memtest,          "memtest",            Open,  Numbers)   /* [bytes] */                                   \
    /* calls */                                                                                                 \
    X(CallStart,        "call_start",         Ready, Numbers)   /* <user_id> */                                 \
    X(CallAccept,       "call_accept",        Ready, Numbers)   /* <call_id> */                                 \
    X(CallMute,         "call_mute",          Ready, Numbers)   /* <call_id> <0|1> */                           \
    X(CallDiscard,      "call_discard",       Ready, Numbers)   /* <call_id> */                                 \
    /* chat list, chat and user info, search */                                                                 \
    X(Chats,            "chats",              Ready, Numbers)   /* <limit> */                                   \
    X(Resolve,          "resolve",            Ready, Text)      /* <username> */                                \
    X(ChatInfo,         "chat_info",          Ready, Numbers)   /* <chat_id> */                                 \
    X(UserInfo,         "user_info",          Ready, Numbers)   /* <user_id> */                                 \
    X(OpenUserChat,     "open_user_chat",     Ready, Numbers)   /* <user_id> */                                 \
    X(SearchServer64,   "search_server64",    Ready, Base64)    /* <req> <query> [limit] */                     \
    X(ChatSearch64,     "chat_search64",      Ready, Base64)    /* <req> <chat> <query> [from] [limit] */       \
    X(Shared64,         "shared64",           Ready, Tokens)    /* <req> <chat> <kind> [from] [limit] */        \
    /* history, threads, pins */                                                                                \
    X(Open,             "open",               Ready, Numbers)   /* <chat_id> [anchor_message_id] */             \
    X(Close,            "close",              Ready, Numbers)   /* <chat_id> */                                 \
    X(History,          "history",            Ready, Numbers)   /* <chat_id> [limit] */                         \
    X(HistoryMore,      "history_more",       Ready, Numbers)   /* <chat_id> <from> [limit] */                  \
    X(HistoryJump,      "history_jump",       Ready, Numbers)   /* <chat_id> <message> [before] [after] */      \
    X(ThreadOpen,       "thread_open",        Ready, Numbers)   /* <channel> <post> [limit] */                  \
    X(ThreadMore,       "thread_more",        Ready, Numbers)   /* <chat> <thread> <from> [limit] */            \
    X(PinnedList,       "pinned_list",        Ready, Numbers)   /* <chat_id> [limit] */                         \
    X(Props,            "props",              Ready, Numbers)   /* <chat_id> <message_id> */                    \
    X(Preview,          "preview",            Ready, Numbers)   /* <chat_id> <message_id> */                    \
    X(Read,             "read",               Ready, Numbers)   /* <chat_id> <message_id> */                    \
    /* chat actions */                                                                                          \
    X(MuteToggle,       "mute_toggle",        Ready, Numbers)   /* <chat_id> */                                 \
    X(ClearHistory,     "clear_history",      Ready, Numbers)   /* <chat_id> */                                 \
    X(Join,             "join",               Ready, Numbers)   /* <chat_id> */                                 \
    X(Leave,            "leave",              Ready, Numbers)   /* <chat_id> */                                 \
    X(DeleteChat,       "delete_chat",        Ready, Numbers)   /* <chat_id> */                                 \
    /* files */                                                                                                 \
    X(Download,         "download",           Ready, Numbers)   /* <file_id> */                                 \
    X(DownloadP,        "downloadp",          Ready, Numbers)   /* <file_id>, the one waited for */             \
    /* sending and message actions */                                                                           \
    X(SendFile64,       "sendfile64",         Ready, Base64)    /* <chat> [reply] <path> [caption] */           \
    X(SendVoice64,      "sendvoice64",        Ready, Base64)    /* <chat> [reply] <path> <seconds> */           \
    X(SendVideoNote64,  "sendvideonote64",    Ready, Base64)    /* <chat> [reply] <path> */                     \
    X(Send64,           "send64",             Ready, Base64)    /* <chat> [reply] <text> */                     \
    X(Send,             "send",               Ready, Text)      /* <chat> <text> */                             \
    X(Edit64,           "edit64",             Ready, Base64)    /* <chat> <message> <text> */                   \
    X(Forward,          "forward",            Ready, Numbers)   /* <chat> <from_chat> <message...> */           \
    X(Delete,           "delete",             Ready, Tokens)    /* <chat> <self|all> <message...> */            \
    X(React,            "react",              Ready, Tokens)    /* <chat> <message> <emoji> <add|remove> */     \
    X(Pin,              "pin",                Ready, Numbers)   /* <chat> <message> [silent] [only_for_self] */
// clang-format on

namespace corvid {

enum class Command : unsigned char {
#define CORVID_COMMAND_ENUMERATOR(name, word, gate, args) name,
    CORVID_COMMANDS(CORVID_COMMAND_ENUMERATOR)
#undef CORVID_COMMAND_ENUMERATOR
};

// The login gate of a command.
enum class CommandGate : unsigned char { Open, Ready };

// What follows a command's word. Arguments are separated by one space.
enum class CommandArgs : unsigned char {
    // Nothing (the backend ignores anything after the word).
    None,
    // Decimal integers only: ids, limits, 0/1 flags; forward and delete end in a list of ids.
    Numbers,
    // Integers and blank-free tokens written as they stand: self|all, an emoji, add|remove, a
    // shared-media kind, a proxy host and secret (the backend reads the secret to the end).
    Tokens,
    // Integers and texts, each text as the base64 of its UTF-8 bytes, so blanks and any
    // character pass: a message text, a file path, a caption, a search query.
    Base64,
    // Integers, then one text to the end of the line as it stands (the backend trims it):
    // send's message, a phone number, a login code, a password, a username.
    Text,
};

struct CommandRow {
    std::string_view word;
    CommandGate gate;
    CommandArgs args;
};

// The rows in catalog order, indexed by Command. Each word is a string literal.
inline constexpr CommandRow kCommandRows[] = {
#define CORVID_COMMAND_ROW(name, word, gate, args) {word, CommandGate::gate, CommandArgs::args},
    CORVID_COMMANDS(CORVID_COMMAND_ROW)
#undef CORVID_COMMAND_ROW
};

inline constexpr std::size_t kCommandCount = sizeof kCommandRows / sizeof kCommandRows[0];

constexpr const CommandRow& command_row(Command c) { return kCommandRows[static_cast<std::size_t>(c)]; }
constexpr std::string_view command_word(Command c) { return command_row(c).word; }
constexpr bool command_needs_ready(Command c) { return command_row(c).gate == CommandGate::Ready; }
constexpr CommandArgs command_args(Command c) { return command_row(c).args; }

// The catalog's command with this word (exact, case-sensitive); none for any other word.
constexpr std::optional<Command> command_from_word(std::string_view word) {
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        if (kCommandRows[i].word == word) return static_cast<Command>(i);
    }
    return std::nullopt;
}

}  // namespace corvid
