#pragma once
// Every command word wirehost reads on its standard input, once, for the three programs:
// the backend's command frame looks words up here and its topics register their handlers
// by the enum, the interface and the service build their command lines from the same rows
// (src/event_link/command_lines.h). Plain C++ with no Qt, like the event catalog.
//
// One row per command: X(Name, "word", gate, "grammar").
// - gate: Ready when the command needs a finished login; before Ready the frame answers
//   "ERR not_ready" instead of running it. Open commands run in every state. Login
//   commands are the steps a user takes to log in: they run in every state like Open ones,
//   their arguments are the user's secrets (phone number, code, password), and the
//   interface holds such a line while no backend can take it and never logs its arguments.
// - grammar: the arguments that follow the word, the only place they are stated. The
//   backend reads a line by it before the handler runs (backend/protocol/command_args.h)
//   and answers a line that does not fit with one usage text made from it; the interface's
//   command-line builder takes from it how each argument is written (CommandArgs below).
//   Arguments are separated by blanks, each one written as
//     <name:kind>         required
//     [name:kind=value]   optional; a missing word or one that is no number reads as value
//                         (0 without "=value"). One before a required parameter is there
//                         only when the line has a word for it beyond the required ones,
//                         and then it must fit like a required one
//     <name:kind...>      one or more words to the end of the line (last only)
//     <name:kind!error>   a line whose word does not fit is answered "ERR error" rather
//                         than with the usage text
//     [name:kind?]        an optional number before a required parameter that takes its
//                         word only when the word fits; another word is left for the next
//                         parameter (the reply id of sendfile64: "5 3 path" and "5 path"),
//                         which then takes that one word even when it is the last
//                         ("sendvideonote64 5 path more" reads the path alone)
//     <name:b64~error>    a word whose text does not check out (below) is answered
//                         "ERR <word> <error>"; <name:b64~error~error2> answers a text that
//                         is no UTF-8 or holds a NUL byte with error2 ("bad_base64" without)
//     <a|b:pick>          one of the words a, b (shown as written in the usage text); the
//                         first when the line has none of them there: in the middle the
//                         word is then left for the next parameter, at the end the line
//                         must end there ("delete 5 7" deletes for self); not in a
//                         grammar with an optional parameter before a required one
//   kinds: id (a non-zero integer), pos (an integer of 1 or more), int (any integer), tok (a
//   blank-free word), b64 (the base64 of a text's UTF-8 bytes; the backend hands the handler
//   the text, which must be UTF-8 without NUL bytes and, unless the parameter is optional,
//   not empty; b64* takes any UTF-8 text), text (the rest of the line as it stands, trimmed;
//   last only), pick (see above). Every word but the last is one word; the last takes what
//   is left of the line. The usage text is "ERR usage <word>" and the names, each in its
//   brackets: "ERR usage history <chat_id> [limit]". The names of one row differ: the
//   backend's handlers read each argument by its name.
// A new command goes into this list and gets exactly one handler in its topic.
#include <cstddef>
#include <optional>
#include <string_view>

// clang-format off
//  name              word                  gate   grammar
#define CORVID_COMMANDS(X)                                                                                                                       \
    /* the frame's own words */                                                                                                                  \
    X(Quit,             "quit",               Open,  "")                                                                                         \
    X(Ping,             "ping",               Open,  "")                                                                                         \
    X(State,            "state",              Open,  "")                                                                                         \
    /* login */                                                                                                                                  \
    X(Phone,            "phone",              Login, "[phone_number:text]")                                                                      \
    X(Code,             "code",               Login, "[code:text]")                                                                              \
    X(Password,         "password",           Login, "[password:text]")                                                                          \
    X(Params,           "params",             Open,  "")                                                                                         \
    X(Resend,           "resend",             Login, "")                                                                                         \
    /* proxies */                                                                                                                                \
    X(ProxyGet,         "proxy_get",          Open,  "")                                                                                         \
    X(ProxyDisable,     "proxy_disable",      Open,  "")                                                                                         \
    X(ProxyRemove,      "proxy_remove",       Open,  "<proxy_id:pos!bad_proxy_id>")                                                              \
    X(ProxyTestMtproto, "proxy_test_mtproto", Open,  "[seq:pos] <server:tok> <port:int> <secret:tok>")                                           \
    X(ProxyTryMtproto,  "proxy_try_mtproto",  Open,  "[seq:pos] <server:tok> <port:int> <secret:tok>")                                           \
    /* diagnostics */                                                                                                                            \
    X(Memtest,          "memtest",            Open,  "[bytes:int]")                                                                              \
    /* calls */                                                                                                                                  \
    X(CallStart,        "call_start",         Ready, "<user_id:pos!bad_user_id>")                                                                \
    X(CallAccept,       "call_accept",        Ready, "<call_id:pos!bad_call_id>")                                                                \
    X(CallMute,         "call_mute",          Ready, "<call_id:pos!bad_call_id> <0|1:int>")                                                      \
    X(CallDiscard,      "call_discard",       Ready, "<call_id:pos!bad_call_id>")                                                                \
    /* chat list, chat and user info, search */                                                                                                  \
    X(Chats,            "chats",              Ready, "[limit:int=50]")                                                                           \
    X(Resolve,          "resolve",            Ready, "<username:text>")                                                                          \
    X(ChatInfo,         "chat_info",          Ready, "<chat_id:id>")                                                                             \
    X(UserInfo,         "user_info",          Ready, "<user_id:pos>")                                                                            \
    X(OpenUserChat,     "open_user_chat",     Ready, "<user_id:pos>")                                                                            \
    X(SearchServer64,   "search_server64",    Ready, "<req_id:pos> <base64_utf8_query:b64*~bad_base64_query> [limit:int]")                       \
    X(ChatSearch64,     "chat_search64",      Ready, "<req_id:pos> <chat_id:id> <base64_utf8_query:b64*~bad_base64_query> [from_message_id:int=0] [limit:int=60]") \
    X(Shared64,         "shared64",           Ready, "<req_id:pos> <chat_id:id> <kind:tok> [from_message_id:int=0] [limit:int=60]")                   \
    /* history, threads, pins */                                                                                                                 \
    X(Open,             "open",               Ready, "<chat_id:id> [anchor_message_id:int=0]")                                                   \
    X(Close,            "close",              Ready, "<chat_id:id>")                                                                             \
    X(History,          "history",            Ready, "<chat_id:id> [limit:int=30]")                                                              \
    X(HistoryMore,      "history_more",       Ready, "<chat_id:id> <from_message_id:pos> [limit:int=50]")                                        \
    X(HistoryJump,      "history_jump",       Ready, "<chat_id:id> <message_id:pos> [before:int=40] [after:int=40]")                             \
    X(ThreadOpen,       "thread_open",        Ready, "<channel_chat_id:id> <post_message_id:pos> [limit:int=60]")                                \
    X(ThreadMore,       "thread_more",        Ready, "<thread_chat_id:id> <message_thread_id:pos> <from_message_id:pos> [limit:int=50]")         \
    X(PinnedList,       "pinned_list",        Ready, "<chat_id:id> [limit:int=100]")                                                             \
    X(Props,            "props",              Ready, "<chat_id:id> <message_id:id>")                                                             \
    X(Preview,          "preview",            Ready, "<chat_id:id> <message_id:id>")                                                             \
    X(Read,             "read",               Ready, "<chat_id:id> <message_id:pos>")                                                            \
    /* chat actions */                                                                                                                           \
    X(MuteToggle,       "mute_toggle",        Ready, "<chat_id:id>")                                                                             \
    X(ClearHistory,     "clear_history",      Ready, "<chat_id:id>")                                                                             \
    X(Join,             "join",               Ready, "<chat_id:id>")                                                                             \
    X(Leave,            "leave",              Ready, "<chat_id:id>")                                                                             \
    X(DeleteChat,       "delete_chat",        Ready, "<chat_id:id>")                                                                             \
    /* files */                                                                                                                                  \
    X(Download,         "download",           Ready, "<file_id:id>")                                                                             \
    X(DownloadP,        "downloadp",          Ready, "<file_id:id>")                                                                             \
    /* sending and message actions */                                                                                                            \
    X(SendFile64,       "sendfile64",         Ready, "<chat_id:id> [reply_to_message_id:pos?] <base64_utf8_path:b64~bad_base64_path> [base64_utf8_caption:b64~bad_base64_caption]") \
    X(SendVoice64,      "sendvoice64",        Ready, "<chat_id:id> [reply_to_message_id:pos] <base64_utf8_path:b64~bad_base64_path> <duration_sec:int>") \
    X(SendVideoNote64,  "sendvideonote64",    Ready, "<chat_id:id> [reply_to_message_id:pos?] <base64_utf8_path:b64~bad_base64_path>")           \
    X(Send64,           "send64",             Ready, "<chat_id:id> [reply_to_message_id:pos] <base64_utf8_text:b64~bad_base64~bad_utf8>")        \
    X(Send,             "send",               Ready, "<chat_id:id> <text:text>")                                                                 \
    X(Edit64,           "edit64",             Ready, "<chat_id:id> <message_id:id> <base64_utf8_text:b64~bad_base64~bad_utf8>")                  \
    X(Forward,          "forward",            Ready, "<chat_id:id> <from_chat_id:id> <message_id:pos...>")                                       \
    X(Delete,           "delete",             Ready, "<chat_id:id> <self|all:pick> <message_id:pos...>")                                         \
    X(React,            "react",              Ready, "<chat_id:id> <message_id:id> <emoji:tok> <add|remove:pick>")                               \
    X(Pin,              "pin",                Ready, "<chat_id:id> <message_id:id> [disable_notification:int=0] [only_for_self:int=0]")
// clang-format on

namespace corvid {

enum class Command : unsigned char {
#define CORVID_COMMAND_ENUMERATOR(name, word, gate, grammar) name,
    CORVID_COMMANDS(CORVID_COMMAND_ENUMERATOR)
#undef CORVID_COMMAND_ENUMERATOR
};

// The login gate of a command: runs in every state (Open), is a step of the login itself and
// runs in every state (Login), or needs a finished login (Ready).
enum class CommandGate : unsigned char { Open, Login, Ready };

// How the arguments that follow a command's word are written, as its grammar's kinds say.
// Arguments are separated by one space.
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

// The way of writing that a grammar's kinds ask for: a text kind makes Text, else a base64
// kind Base64, else a token Tokens, else numbers only (or nothing at all).
constexpr CommandArgs command_args_of_grammar(std::string_view grammar) {
    if (grammar.empty()) return CommandArgs::None;
    if (grammar.find(":text") != std::string_view::npos) return CommandArgs::Text;
    if (grammar.find(":b64") != std::string_view::npos) return CommandArgs::Base64;
    if (grammar.find(":tok") != std::string_view::npos || grammar.find(":pick") != std::string_view::npos)
        return CommandArgs::Tokens;
    return CommandArgs::Numbers;
}

struct CommandRow {
    std::string_view word;
    CommandGate gate;
    std::string_view grammar;
    CommandArgs args;  // from the grammar
};

// The rows in catalog order, indexed by Command. Each word is a string literal.
inline constexpr CommandRow kCommandRows[] = {
#define CORVID_COMMAND_ROW(name, word, gate, grammar) \
    {word, CommandGate::gate, grammar, command_args_of_grammar(grammar)},
    CORVID_COMMANDS(CORVID_COMMAND_ROW)
#undef CORVID_COMMAND_ROW
};

inline constexpr std::size_t kCommandCount = sizeof kCommandRows / sizeof kCommandRows[0];

constexpr const CommandRow& command_row(Command c) { return kCommandRows[static_cast<std::size_t>(c)]; }
constexpr std::string_view command_word(Command c) { return command_row(c).word; }
constexpr bool command_needs_ready(Command c) { return command_row(c).gate == CommandGate::Ready; }
constexpr bool command_is_login_step(Command c) { return command_row(c).gate == CommandGate::Login; }
constexpr CommandArgs command_args(Command c) { return command_row(c).args; }
constexpr std::string_view command_grammar_text(Command c) { return command_row(c).grammar; }

// The catalog's command with this word (exact, case-sensitive); none for any other word.
constexpr std::optional<Command> command_from_word(std::string_view word) {
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        if (kCommandRows[i].word == word) return static_cast<Command>(i);
    }
    return std::nullopt;
}

}  // namespace corvid
