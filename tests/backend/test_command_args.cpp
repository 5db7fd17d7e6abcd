// Every catalog command's arguments as the frame reads them: a good line, one short of
// its arguments, one with an argument too many and one with a bad number, each answered
// as the table pins it (the reply lines, how many requests reach ZUVov, how many events).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "command_frame.h"
#include "engine_capture.h"
#include "json_text.h"

namespace {

// Joins reply or log lines into one string with " | " between them, so a table row can pin several
// reply lines in one field. For example {"OK open", "x"} gives "OK open | x", and an empty vector
// gives "".
std::string joined(const std::vector<std::string>& lines) {
    // Starts empty, and the loop's test on this string decides whether a separator goes in front
    // of the next line.
    std::string out;
    // The separator goes in only once out holds text, so the first line has none. An empty first
    // line leaves out empty, so {"", "b"} gives "b" with no separator at all.
    for (const std::string& l : lines) out += (out.empty() ? "" : " | ") + l;
    return out;
}

// FNV-1a over the requests and events, so the table pins what the handler did with
// the values it read without holding every request in full.
std::uint64_t digest(const EngineCapture& cap) {
    // The FNV-1a 64-bit offset basis. Each capture starts its chain from this value, so digests of
    // different captures can be compared directly.
    std::uint64_t h = 1469598103934665603ull;
    // Hashes one text into the running value h, captured by reference. The requests and the events
    // feed one chain in a fixed order.
    auto add = [&h](const std::string& text) {
        // FNV-1a order: XOR the byte first, then multiply by the 64-bit FNV prime. Bytes are read
        // as unsigned char so high bytes do not sign-extend before the XOR.
        for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
        // A 0xff byte goes in after each text as a boundary. Without it, the texts "ab" then "c"
        // would hash the same as "a" then "bc", and a row could not tell how the handler split its
        // output.
        h = (h ^ 0xffu) * 1099511628211ull;
    };
    // Requests are hashed before events. Moving a text from one list to the other changes the
    // digest only through position, which is why the row also pins both counts.
    for (const std::string& r : cap.requests()) add(r);
    // Events follow in the order the capture holds them, so a change in the order in which the
    // handler emits events shows up as a new digest.
    for (const std::string& e : cap.events()) add(e);
    // The value is compared with the digest column of a row, or extended with reply and log text
    // in OddLinesLogAndCountAsBefore.
    return h;
}

// One row of the main table: an input line and everything it is expected to produce when run alone
// on a fresh capture in the ready auth state.
struct ArgsCase {
    // The full command line as handed to run_command, including the command word, its arguments
    // and any odd spacing under test.
    const char* line;
    const char* reply;  // the reply lines, joined by " | "
    // How many requests the line must hand on. Zero means the line was refused, or answered
    // without a request, before anything reached the engine.
    std::size_t requests;
    // How many events the capture must hold after the line. Some refusals still emit one, as the
    // no_such_file rows show.
    std::size_t events;
    // Pins the content of those requests and events, not just their count. For example "chats 20"
    // and "chats" both send one request but carry different digests, while "chats x" and "chats 20
    // 30" match bare "chats", so a bad or extra limit is dropped.
    std::uint64_t digest;  // of the requests and events
};

// Per command: a good line (and one with its optional parts), one short, one long, one with a
// bad number. Where a line is answered by a check after the arguments (a missing file, a
// missing setting), the reply still shows the arguments were read.
const ArgsCase kCases[] = {
    {"phone +1 555 0100", "OK phone", 0, 0, 0x14650fb0739d0383ull},
    {"phone", "OK phone", 0, 0, 0x14650fb0739d0383ull},
    {"code 12345", "OK code", 0, 0, 0x14650fb0739d0383ull},
    {"code", "OK code", 0, 0, 0x14650fb0739d0383ull},
    {"password secret words", "OK password", 0, 0, 0x14650fb0739d0383ull},
    {"password", "OK password", 0, 0, 0x14650fb0739d0383ull},
    {"params", "OK params", 0, 0, 0x14650fb0739d0383ull},
    {"params extra", "OK params", 0, 0, 0x14650fb0739d0383ull},
    {"resend", "OK resend", 1, 0, 0xc70848bfaeca6f2dull},
    {"resend extra", "OK resend", 1, 0, 0xc70848bfaeca6f2dull},
    {"proxy_get", "OK proxy_get", 1, 0, 0xb12232234d973e2eull},
    {"proxy_get extra", "OK proxy_get", 1, 0, 0xb12232234d973e2eull},
    {"proxy_disable", "OK proxy_disable", 1, 0, 0xd35b7cf7bc94016aull},
    {"proxy_remove 3", "OK proxy_remove", 1, 0, 0x5934e60a6214d766ull},
    {"proxy_remove", "ERR bad_proxy_id", 0, 0, 0x14650fb0739d0383ull},
    {"proxy_remove 3 4", "ERR bad_proxy_id", 0, 0, 0x14650fb0739d0383ull},
    {"proxy_remove x", "ERR bad_proxy_id", 0, 0, 0x14650fb0739d0383ull},
    {"proxy_remove 0", "ERR bad_proxy_id", 0, 0, 0x14650fb0739d0383ull},
    {"proxy_test_mtproto 1.2.3.4 443 dd00", "OK proxy_test_mtproto", 1, 0, 0xc937d7350b7a05fdull},
    {"proxy_test_mtproto 7 1.2.3.4 443 dd00", "OK proxy_test_mtproto", 1, 0, 0x112b6f042cadba07ull},
    {"proxy_test_mtproto 1.2.3.4 443", "ERR bad_proxy_args", 0, 0, 0x14650fb0739d0383ull},
    {"proxy_test_mtproto x 1.2.3.4 443 dd00", "ERR bad_proxy_args", 0, 0, 0x14650fb0739d0383ull},
    {"proxy_test_mtproto 1.2.3.4 port dd00", "ERR bad_proxy_args", 0, 0, 0x14650fb0739d0383ull},
    {"proxy_try_mtproto 1.2.3.4 443 dd00", "OK proxy_try_mtproto", 1, 0, 0x7d5ca2badc81b49cull},
    {"proxy_try_mtproto 1.2.3.4", "ERR bad_proxy_args", 0, 0, 0x14650fb0739d0383ull},
    {"call_start 1001", "OK call_start", 1, 0, 0x064a55ab4b3767c3ull},
    {"call_start", "ERR bad_user_id", 0, 0, 0x14650fb0739d0383ull},
    {"call_start 1001 2", "ERR bad_user_id", 0, 0, 0x14650fb0739d0383ull},
    {"call_start abc", "ERR bad_user_id", 0, 0, 0x14650fb0739d0383ull},
    {"call_start 0", "ERR bad_user_id", 0, 0, 0x14650fb0739d0383ull},
    {"call_accept 7", "OK call_accept", 1, 0, 0x282a6d405b8e862dull},
    {"call_accept", "ERR bad_call_id", 0, 0, 0x14650fb0739d0383ull},
    {"call_accept 7 8", "ERR bad_call_id", 0, 0, 0x14650fb0739d0383ull},
    {"call_accept -7", "ERR bad_call_id", 0, 0, 0x14650fb0739d0383ull},
    {"call_mute 7 1", "ERR voip_disabled", 0, 0, 0x14650fb0739d0383ull},
    {"call_mute 7", "ERR usage call_mute <call_id> <0|1>", 0, 0, 0x14650fb0739d0383ull},
    {"call_mute 7 1 2", "ERR usage call_mute <call_id> <0|1>", 0, 0, 0x14650fb0739d0383ull},
    {"call_mute 7 x", "ERR usage call_mute <call_id> <0|1>", 0, 0, 0x14650fb0739d0383ull},
    {"call_mute x 1", "ERR bad_call_id", 0, 0, 0x14650fb0739d0383ull},
    {"call_discard 7", "OK call_discard", 1, 0, 0x4fa4b35737b15724ull},
    {"call_discard", "ERR bad_call_id", 0, 0, 0x14650fb0739d0383ull},
    {"call_discard 7 8", "ERR bad_call_id", 0, 0, 0x14650fb0739d0383ull},
    {"call_discard x", "ERR bad_call_id", 0, 0, 0x14650fb0739d0383ull},
    {"chats 20", "OK chats", 1, 1, 0x8510d5b57e837e19ull},
    {"chats", "OK chats", 1, 1, 0x5a12f543b3b1b554ull},
    {"chats 20 30", "OK chats", 1, 1, 0x5a12f543b3b1b554ull},
    {"chats x", "OK chats", 1, 1, 0x5a12f543b3b1b554ull},
    {"chats 0", "OK chats", 1, 1, 0xf07c04bd4328d166ull},
    {"chats 99999", "OK chats", 1, 1, 0x278b530611fb8d41ull},
    {"resolve some_name", "OK resolve", 1, 0, 0xe380b0282e6d6f93ull},
    {"resolve", "ERR usage resolve <username>", 0, 0, 0x14650fb0739d0383ull},
    {"resolve two words", "OK resolve", 1, 0, 0xd99abaf0a4d402a3ull},
    {"resolve @bad!name", "ERR bad_username", 0, 1, 0x8b33bfae34e69b58ull},
    {"chat_info -100", "OK chat_info", 1, 0, 0x37a74d006e53bf10ull},
    {"chat_info", "ERR usage chat_info <chat_id>", 0, 0, 0x14650fb0739d0383ull},
    {"chat_info -100 5", "ERR usage chat_info <chat_id>", 0, 0, 0x14650fb0739d0383ull},
    {"chat_info x", "ERR usage chat_info <chat_id>", 0, 0, 0x14650fb0739d0383ull},
    {"chat_info 0", "ERR usage chat_info <chat_id>", 0, 0, 0x14650fb0739d0383ull},
    {"user_info 42", "OK user_info", 2, 0, 0x503c4ff3513d6f01ull},
    {"user_info", "ERR usage user_info <user_id>", 0, 0, 0x14650fb0739d0383ull},
    {"user_info 42 43", "ERR usage user_info <user_id>", 0, 0, 0x14650fb0739d0383ull},
    {"user_info -42", "ERR usage user_info <user_id>", 0, 0, 0x14650fb0739d0383ull},
    {"open_user_chat 42", "OK open_user_chat", 1, 0, 0xcde3e4e4915e39e8ull},
    {"open_user_chat", "ERR usage open_user_chat <user_id>", 0, 0, 0x14650fb0739d0383ull},
    {"open_user_chat 42 43", "ERR usage open_user_chat <user_id>", 0, 0, 0x14650fb0739d0383ull},
    {"open_user_chat 0", "ERR usage open_user_chat <user_id>", 0, 0, 0x14650fb0739d0383ull},
    {"search_server64 1 Y29ydmlk", "OK search_server64", 1, 1, 0x05f00a2fe23352ddull},
    {"search_server64 1 Y29ydmlk 5", "OK search_server64", 1, 1, 0x05f00a2fe23352ddull},
    {"search_server64 1", "ERR usage search_server64 <req_id> <base64_utf8_query> [limit]", 0, 0,
     0x14650fb0739d0383ull},
    {"search_server64 1 Y29ydmlk 5 6", "OK search_server64", 1, 1, 0x05f00a2fe23352ddull},
    {"search_server64 x Y29ydmlk", "ERR usage search_server64 <req_id> <base64_utf8_query> [limit]", 0, 0,
     0x14650fb0739d0383ull},
    {"search_server64 1 Y29ydmlk x", "OK search_server64", 1, 1, 0x05f00a2fe23352ddull},
    {"chat_search64 1 -100 Y29ydmlk", "OK chat_search64", 1, 1, 0x8ec46726ee937382ull},
    {"chat_search64 1 -100 Y29ydmlk 10 5", "OK chat_search64", 1, 1, 0xfbc7406b2b1b0ea0ull},
    {"chat_search64 1 -100", "ERR usage chat_search64 <req_id> <chat_id> <base64_utf8_query> [from_message_id] [limit]",
     0, 0, 0x14650fb0739d0383ull},
    {"chat_search64 1 -100 Y29ydmlk 10 5 6", "OK chat_search64", 1, 1, 0x84793f665c98b765ull},
    {"chat_search64 1 x Y29ydmlk",
     "ERR usage chat_search64 <req_id> <chat_id> <base64_utf8_query> [from_message_id] [limit]", 0, 0,
     0x14650fb0739d0383ull},
    {"chat_search64 1 -100 Y29ydmlk x", "OK chat_search64", 1, 1, 0x8ec46726ee937382ull},
    {"shared64 1 -100 photo", "OK shared64", 1, 1, 0xdafbd2e08f0d26aaull},
    {"shared64 1 -100 photo 10 5", "OK shared64", 1, 1, 0x6385330398976846ull},
    {"shared64 1 -100", "ERR usage shared64 <req_id> <chat_id> <kind> [from_message_id] [limit]", 0, 0,
     0x14650fb0739d0383ull},
    {"shared64 1 -100 photo 10 5 6", "OK shared64", 1, 1, 0x2a123a8076e918b2ull},
    {"shared64 1 x photo", "ERR usage shared64 <req_id> <chat_id> <kind> [from_message_id] [limit]", 0, 0,
     0x14650fb0739d0383ull},
    {"shared64 1 -100 audio", "ERR shared64 bad_kind", 0, 0, 0x14650fb0739d0383ull},
    {"open 5", "OK open", 3, 1, 0xd1f45b3778fbb84dull},
    {"open 5 100", "OK open", 3, 1, 0xb800586faf2a3449ull},
    {"open", "ERR usage open <chat_id> [anchor_message_id]", 0, 0, 0x14650fb0739d0383ull},
    {"open 5 100 7", "OK open", 3, 1, 0xd1f45b3778fbb84dull},
    {"open x", "ERR usage open <chat_id> [anchor_message_id]", 0, 0, 0x14650fb0739d0383ull},
    {"open 5 x", "OK open", 3, 1, 0xd1f45b3778fbb84dull},
    {"open 0", "ERR usage open <chat_id> [anchor_message_id]", 0, 0, 0x14650fb0739d0383ull},
    {"close 5", "OK close", 1, 0, 0x0918757a81c25086ull},
    {"close", "ERR usage close <chat_id>", 0, 0, 0x14650fb0739d0383ull},
    {"close 5 6", "ERR usage close <chat_id>", 0, 0, 0x14650fb0739d0383ull},
    {"close x", "ERR usage close <chat_id>", 0, 0, 0x14650fb0739d0383ull},
    {"history 5", "OK history", 2, 1, 0xb3bff03db595c37eull},
    {"history 5 10", "OK history", 2, 1, 0x1b022d713215c870ull},
    {"history", "ERR usage history <chat_id> [limit]", 0, 0, 0x14650fb0739d0383ull},
    {"history 5 10 20", "OK history", 2, 1, 0xb3bff03db595c37eull},
    {"history x", "ERR usage history <chat_id> [limit]", 0, 0, 0x14650fb0739d0383ull},
    {"history 5 x", "OK history", 2, 1, 0xb3bff03db595c37eull},
    {"history_more 5 100", "OK history_more", 1, 1, 0x3f42198b8c697632ull},
    {"history_more 5 100 10", "OK history_more", 1, 1, 0xa27a537cc54fe796ull},
    {"history_more 5", "ERR usage history_more <chat_id> <from_message_id> [limit]", 0, 0, 0x14650fb0739d0383ull},
    {"history_more 5 100 10 20", "OK history_more", 1, 1, 0x3f42198b8c697632ull},
    {"history_more 5 0", "ERR usage history_more <chat_id> <from_message_id> [limit]", 0, 0, 0x14650fb0739d0383ull},
    {"history_more 5 x", "ERR usage history_more <chat_id> <from_message_id> [limit]", 0, 0, 0x14650fb0739d0383ull},
    {"history_jump 5 100", "OK history_jump", 1, 1, 0x041467dae16ffb5full},
    {"history_jump 5 100 3 4", "OK history_jump", 1, 1, 0x5092c2fb844d08feull},
    {"history_jump 5", "ERR usage history_jump <chat_id> <message_id> [before] [after]", 0, 0, 0x14650fb0739d0383ull},
    {"history_jump 5 100 3 4 5", "OK history_jump", 1, 1, 0x95863f6dc89577c0ull},
    {"history_jump 5 -1", "ERR usage history_jump <chat_id> <message_id> [before] [after]", 0, 0,
     0x14650fb0739d0383ull},
    {"history_jump 5 100 x 200", "OK history_jump", 1, 1, 0x3ee4e7f807e3fa7dull},
    {"history_jump 5 100 3 x", "OK history_jump", 1, 1, 0x95863f6dc89577c0ull},
    {"thread_open -100 7", "OK thread_open", 1, 0, 0x9a52a4e180782a3bull},
    {"thread_open -100 7 10", "OK thread_open", 1, 0, 0x8f11bea3d2ca57b2ull},
    {"thread_open -100", "ERR usage thread_open <channel_chat_id> <post_message_id> [limit]", 0, 0,
     0x14650fb0739d0383ull},
    {"thread_open -100 7 10 20", "OK thread_open", 1, 0, 0x9a52a4e180782a3bull},
    {"thread_open -100 0", "ERR usage thread_open <channel_chat_id> <post_message_id> [limit]", 0, 0,
     0x14650fb0739d0383ull},
    {"thread_more -100 7 1", "OK thread_more", 1, 1, 0x181777cebb46be0dull},
    {"thread_more -100 7 1 10", "OK thread_more", 1, 1, 0xd351219e5add7129ull},
    {"thread_more -100 7", "ERR usage thread_more <thread_chat_id> <message_thread_id> <from_message_id> [limit]", 0, 0,
     0x14650fb0739d0383ull},
    {"thread_more -100 7 1 10 20", "OK thread_more", 1, 1, 0x181777cebb46be0dull},
    {"thread_more -100 7 x", "ERR usage thread_more <thread_chat_id> <message_thread_id> <from_message_id> [limit]", 0,
     0, 0x14650fb0739d0383ull},
    {"pinned_list 5", "OK pinned_list", 1, 1, 0xe14a7f344a940fc1ull},
    {"pinned_list 5 10", "OK pinned_list", 1, 1, 0x24354ec4ac84aad1ull},
    {"pinned_list", "ERR usage pinned_list <chat_id> [limit]", 0, 0, 0x14650fb0739d0383ull},
    {"pinned_list 5 10 20", "OK pinned_list", 1, 1, 0xe14a7f344a940fc1ull},
    {"pinned_list 0", "ERR usage pinned_list <chat_id> [limit]", 0, 0, 0x14650fb0739d0383ull},
    {"props 5 7", "OK props", 1, 0, 0xb0905fa5dbd40d03ull},
    {"props 5", "ERR usage props <chat_id> <message_id>", 0, 0, 0x14650fb0739d0383ull},
    {"props 5 7 8", "ERR usage props <chat_id> <message_id>", 0, 0, 0x14650fb0739d0383ull},
    {"props 5 x", "ERR usage props <chat_id> <message_id>", 0, 0, 0x14650fb0739d0383ull},
    {"preview 5 7", "OK preview", 1, 0, 0x5a9e4eb0523ece0aull},
    {"preview 5", "ERR usage preview <chat_id> <message_id>", 0, 0, 0x14650fb0739d0383ull},
    {"preview 5 7 8", "ERR usage preview <chat_id> <message_id>", 0, 0, 0x14650fb0739d0383ull},
    {"preview 0 7", "ERR usage preview <chat_id> <message_id>", 0, 0, 0x14650fb0739d0383ull},
    {"read 5 7", "OK read", 1, 0, 0xc07e4efd461a7932ull},
    {"read 5", "ERR usage read <chat_id> <message_id>", 0, 0, 0x14650fb0739d0383ull},
    {"read 5 7 8", "ERR usage read <chat_id> <message_id>", 0, 0, 0x14650fb0739d0383ull},
    {"read 5 0", "ERR usage read <chat_id> <message_id>", 0, 0, 0x14650fb0739d0383ull},
    {"mute_toggle 5", "ERR mute_toggle_settings_missing", 0, 0, 0x14650fb0739d0383ull},
    {"mute_toggle", "ERR usage mute_toggle <chat_id>", 0, 0, 0x14650fb0739d0383ull},
    {"mute_toggle 5 6", "ERR usage mute_toggle <chat_id>", 0, 0, 0x14650fb0739d0383ull},
    {"mute_toggle x", "ERR usage mute_toggle <chat_id>", 0, 0, 0x14650fb0739d0383ull},
    {"clear_history 5", "OK clear_history", 1, 0, 0xd25bb345d2dff3e3ull},
    {"clear_history", "ERR usage clear_history <chat_id>", 0, 0, 0x14650fb0739d0383ull},
    {"clear_history 5 6", "ERR usage clear_history <chat_id>", 0, 0, 0x14650fb0739d0383ull},
    {"clear_history 0", "ERR usage clear_history <chat_id>", 0, 0, 0x14650fb0739d0383ull},
    {"join 5", "OK join", 1, 0, 0x0dcbcf588437ca24ull},
    {"join", "ERR usage join <chat_id>", 0, 0, 0x14650fb0739d0383ull},
    {"join 5 6", "ERR usage join <chat_id>", 0, 0, 0x14650fb0739d0383ull},
    {"join x", "ERR usage join <chat_id>", 0, 0, 0x14650fb0739d0383ull},
    {"leave 5", "OK leave", 1, 0, 0x8dde30d953f867f4ull},
    {"leave", "ERR usage leave <chat_id>", 0, 0, 0x14650fb0739d0383ull},
    {"leave 5 6", "ERR usage leave <chat_id>", 0, 0, 0x14650fb0739d0383ull},
    {"leave 0", "ERR usage leave <chat_id>", 0, 0, 0x14650fb0739d0383ull},
    {"delete_chat 5", "OK delete_chat", 1, 0, 0xd09e9029e825373cull},
    {"delete_chat", "ERR usage delete_chat <chat_id>", 0, 0, 0x14650fb0739d0383ull},
    {"delete_chat 5 6", "ERR usage delete_chat <chat_id>", 0, 0, 0x14650fb0739d0383ull},
    {"delete_chat x", "ERR usage delete_chat <chat_id>", 0, 0, 0x14650fb0739d0383ull},
    {"download 7", "OK download", 1, 0, 0x51eb82f7790b6295ull},
    {"download", "ERR usage download <file_id>", 0, 0, 0x14650fb0739d0383ull},
    {"download 7 8", "ERR usage download <file_id>", 0, 0, 0x14650fb0739d0383ull},
    {"download 0", "ERR usage download <file_id>", 0, 0, 0x14650fb0739d0383ull},
    {"downloadp 7", "OK downloadp", 1, 0, 0x51eb82f7790b6295ull},
    {"downloadp", "ERR usage downloadp <file_id>", 0, 0, 0x14650fb0739d0383ull},
    {"downloadp 7 8", "ERR usage downloadp <file_id>", 0, 0, 0x14650fb0739d0383ull},
    {"downloadp x", "ERR usage downloadp <file_id>", 0, 0, 0x14650fb0739d0383ull},
    {"sendfile64 5 L3RtcC9ub25l", "ERR sendfile64 no_such_file", 0, 1, 0x12e298f5316380ceull},
    {"sendfile64 5 3 L3RtcC9ub25l QUJD", "ERR sendfile64 no_such_file", 0, 1, 0x12e298f5316380ceull},
    {"sendfile64 5", "ERR usage sendfile64 <chat_id> [reply_to_message_id] <base64_utf8_path> [base64_utf8_caption]", 0,
     0, 0x14650fb0739d0383ull},
    {"sendfile64 x L3RtcC9ub25l",
     "ERR usage sendfile64 <chat_id> [reply_to_message_id] <base64_utf8_path> [base64_utf8_caption]", 0, 0,
     0x14650fb0739d0383ull},
    {"sendvoice64 5 L3RtcC9ub25l 3", "ERR sendvoice64 no_such_file", 0, 1, 0x47c675d6c39818acull},
    {"sendvoice64 5 3 L3RtcC9ub25l 3", "ERR sendvoice64 no_such_file", 0, 1, 0x47c675d6c39818acull},
    {"sendvoice64 5 L3RtcC9ub25l",
     "ERR usage sendvoice64 <chat_id> [reply_to_message_id] <base64_utf8_path> <duration_sec>", 0, 0,
     0x14650fb0739d0383ull},
    {"sendvoice64 5 L3RtcC9ub25l x", "ERR sendvoice64 bad_duration", 0, 0, 0x14650fb0739d0383ull},
    {"sendvoice64 5 x L3RtcC9ub25l 3",
     "ERR usage sendvoice64 <chat_id> [reply_to_message_id] <base64_utf8_path> <duration_sec>", 0, 0,
     0x14650fb0739d0383ull},
    {"sendvideonote64 5 L3RtcC9ub25l", "ERR sendvideonote64 no_such_file", 0, 1, 0x093d9e4e63d3d1d3ull},
    {"sendvideonote64 5", "ERR usage sendvideonote64 <chat_id> [reply_to_message_id] <base64_utf8_path>", 0, 0,
     0x14650fb0739d0383ull},
    {"sendvideonote64 0 L3RtcC9ub25l", "ERR usage sendvideonote64 <chat_id> [reply_to_message_id] <base64_utf8_path>",
     0, 0, 0x14650fb0739d0383ull},
    {"send64 5 QUJD", "OK send64", 1, 0, 0x8f84eb11f995b889ull},
    {"send64 5 3 QUJD", "OK send64", 1, 0, 0xffc6d5becf98713dull},
    {"send64 5", "ERR usage send64 <chat_id> [reply_to_message_id] <base64_utf8_text>", 0, 0, 0x14650fb0739d0383ull},
    {"send64 5 x QUJD", "ERR usage send64 <chat_id> [reply_to_message_id] <base64_utf8_text>", 0, 0,
     0x14650fb0739d0383ull},
    {"send64 x QUJD", "ERR usage send64 <chat_id> [reply_to_message_id] <base64_utf8_text>", 0, 0,
     0x14650fb0739d0383ull},
    {"send64 5 QUJD extra", "ERR usage send64 <chat_id> [reply_to_message_id] <base64_utf8_text>", 0, 0,
     0x14650fb0739d0383ull},
    {"send64 5 3 QUJD extra", "OK send64", 1, 0, 0xf3fa68100a9acbebull},
    {"send64 5  3 QUJD", "OK send64", 1, 0, 0xffc6d5becf98713dull},
    {"send64 5 3", "ERR send64 bad_base64", 0, 0, 0x14650fb0739d0383ull},
    {"send64 5 0 QUJD", "ERR usage send64 <chat_id> [reply_to_message_id] <base64_utf8_text>", 0, 0,
     0x14650fb0739d0383ull},
    {"send 5 hello there", "OK send", 1, 0, 0x8fcbf18b230fb2d7ull},
    {"send 5", "ERR usage send <chat_id> <text>", 0, 0, 0x14650fb0739d0383ull},
    {"send x hello", "ERR usage send <chat_id> <text>", 0, 0, 0x14650fb0739d0383ull},
    {"edit64 5 7 QUJD", "OK edit64", 1, 0, 0x0015f3a3004c99baull},
    {"edit64 5 7", "ERR usage edit64 <chat_id> <message_id> <base64_utf8_text>", 0, 0, 0x14650fb0739d0383ull},
    {"edit64 5 x QUJD", "ERR usage edit64 <chat_id> <message_id> <base64_utf8_text>", 0, 0, 0x14650fb0739d0383ull},
    {"edit64 5 7 QUJD extra", "OK edit64", 1, 0, 0x799c592d3c28f248ull},
    {"forward 5 6 7", "OK forward", 1, 0, 0xd08420f432231626ull},
    {"forward 5 6 7 8 9", "OK forward", 1, 0, 0xd463800da6790d75ull},
    {"forward 5 6", "ERR usage forward <chat_id> <from_chat_id> <message_id...>", 0, 0, 0x14650fb0739d0383ull},
    {"forward 5 6 7 x", "ERR usage forward <chat_id> <from_chat_id> <message_id...>", 0, 0, 0x14650fb0739d0383ull},
    {"forward 5 0 7", "ERR usage forward <chat_id> <from_chat_id> <message_id...>", 0, 0, 0x14650fb0739d0383ull},
    {"delete 5 all 7", "OK delete", 1, 0, 0x6510609c80e2a094ull},
    {"delete 5 7 8", "OK delete", 1, 0, 0xb77e885893b6cfb6ull},
    {"delete 5 all", "ERR usage delete <chat_id> <self|all> <message_id...>", 0, 0, 0x14650fb0739d0383ull},
    {"delete 5 all 7 x", "ERR usage delete <chat_id> <self|all> <message_id...>", 0, 0, 0x14650fb0739d0383ull},
    {"delete x all 7", "ERR usage delete <chat_id> <self|all> <message_id...>", 0, 0, 0x14650fb0739d0383ull},
    {"react 5 7 X add", "OK react", 1, 0, 0x1d2bb4be80a2cddfull},
    {"react 5 7 X", "OK react", 1, 0, 0x1d2bb4be80a2cddfull},
    {"react 5 7 X add more", "ERR usage react <chat_id> <message_id> <emoji> <add|remove>", 0, 0,
     0x14650fb0739d0383ull},
    {"react 5 x X add", "ERR usage react <chat_id> <message_id> <emoji> <add|remove>", 0, 0, 0x14650fb0739d0383ull},
    {"pin 5 7", "OK pin", 1, 0, 0xec8e72fad4ba368bull},
    {"pin 5 7 1 1", "OK pin", 1, 0, 0x6681b7eb57103225ull},
    {"pin 5", "ERR usage pin <chat_id> <message_id> [disable_notification] [only_for_self]", 0, 0,
     0x14650fb0739d0383ull},
    {"pin 5 7 1 1 1", "OK pin", 1, 0, 0xcf6032f5650fc260ull},
    {"pin 5 x", "ERR usage pin <chat_id> <message_id> [disable_notification] [only_for_self]", 0, 0,
     0x14650fb0739d0383ull},
    {"pin 5 7 x 1", "OK pin", 1, 0, 0x591afbba09e8d6d8ull},
    {"memtest 4096", "MEMTEST_DONE", 0, 0, 0x14650fb0739d0383ull},
    {"memtest", "MEMTEST_DONE", 0, 0, 0x14650fb0739d0383ull},
    // The lines whose arguments turn on their count or on a word: a reply id that is or is not
    // a number, an optional word in the middle, a default word at the end, a leading sequence.
    {"sendfile64 5 x L3RtcC9ub25l", "ERR sendfile64 bad_base64_path", 0, 0, 0x14650fb0739d0383ull},
    {"sendfile64 5 0 L3RtcC9ub25l", "ERR sendfile64 bad_base64_path", 0, 0, 0x14650fb0739d0383ull},
    {"sendfile64 5 L3RtcC9ub25l QUJD", "ERR sendfile64 no_such_file", 0, 1, 0x12e298f5316380ceull},
    {"sendfile64 5 3 L3RtcC9ub25l", "ERR sendfile64 no_such_file", 0, 1, 0x12e298f5316380ceull},
    {"sendfile64 5 3", "ERR sendfile64 bad_base64_path", 0, 0, 0x14650fb0739d0383ull},
    {"sendfile64 5 3 L3RtcC9ub25l QUJD QUJD", "ERR sendfile64 no_such_file", 0, 1, 0x12e298f5316380ceull},
    {"sendfile64 5 L3RtcC9ub25l !!", "ERR sendfile64 bad_base64_caption", 0, 0, 0x14650fb0739d0383ull},
    {"sendfile64 5 !! QUJD", "ERR sendfile64 bad_base64_path", 0, 0, 0x14650fb0739d0383ull},
    {"sendvoice64 5 L3RtcC9ub25l 3 4",
     "ERR usage sendvoice64 <chat_id> [reply_to_message_id] <base64_utf8_path> <duration_sec>", 0, 0,
     0x14650fb0739d0383ull},
    {"sendvoice64 5 3 L3RtcC9ub25l 3 4", "ERR sendvoice64 bad_duration", 0, 0, 0x14650fb0739d0383ull},
    {"sendvoice64 5 0 L3RtcC9ub25l 3",
     "ERR usage sendvoice64 <chat_id> [reply_to_message_id] <base64_utf8_path> <duration_sec>", 0, 0,
     0x14650fb0739d0383ull},
    {"sendvoice64 5 !! 3", "ERR sendvoice64 bad_base64_path", 0, 0, 0x14650fb0739d0383ull},
    {"sendvoice64 5 L3RtcC9ub25l -5", "ERR sendvoice64 no_such_file", 0, 1, 0x47c675d6c39818acull},
    {"sendvoice64 5 3 L3RtcC9ub25l", "ERR sendvoice64 bad_duration", 0, 0, 0x14650fb0739d0383ull},
    {"sendvoice64 x 3 L3RtcC9ub25l 3",
     "ERR usage sendvoice64 <chat_id> [reply_to_message_id] <base64_utf8_path> <duration_sec>", 0, 0,
     0x14650fb0739d0383ull},
    {"sendvideonote64 5 3 L3RtcC9ub25l", "ERR sendvideonote64 no_such_file", 0, 1, 0x093d9e4e63d3d1d3ull},
    {"sendvideonote64 5 x L3RtcC9ub25l", "ERR sendvideonote64 bad_base64_path", 0, 0, 0x14650fb0739d0383ull},
    {"sendvideonote64 5 L3RtcC9ub25l extra", "ERR sendvideonote64 no_such_file", 0, 1, 0x093d9e4e63d3d1d3ull},
    {"sendvideonote64 5 3 L3RtcC9ub25l extra", "ERR sendvideonote64 no_such_file", 0, 1, 0x4293d1ca070e2b8dull},
    {"sendvideonote64 5 0 L3RtcC9ub25l", "ERR sendvideonote64 bad_base64_path", 0, 0, 0x14650fb0739d0383ull},
    {"sendvideonote64 5 3", "ERR sendvideonote64 bad_base64_path", 0, 0, 0x14650fb0739d0383ull},
    {"delete 5 self 7", "OK delete", 1, 0, 0xc6855d391fe27d3aull},
    {"delete 5 7", "OK delete", 1, 0, 0xc6855d391fe27d3aull},
    {"delete 5", "ERR usage delete <chat_id> <self|all> <message_id...>", 0, 0, 0x14650fb0739d0383ull},
    {"delete 5 self", "ERR usage delete <chat_id> <self|all> <message_id...>", 0, 0, 0x14650fb0739d0383ull},
    {"delete 5 ALL 7", "ERR usage delete <chat_id> <self|all> <message_id...>", 0, 0, 0x14650fb0739d0383ull},
    {"delete 5 0", "ERR usage delete <chat_id> <self|all> <message_id...>", 0, 0, 0x14650fb0739d0383ull},
    {"delete 5 all all 7", "ERR usage delete <chat_id> <self|all> <message_id...>", 0, 0, 0x14650fb0739d0383ull},
    {"delete 5 self 7  8", "OK delete", 1, 0, 0xb77e885893b6cfb6ull},
    {"delete 0 7", "ERR usage delete <chat_id> <self|all> <message_id...>", 0, 0, 0x14650fb0739d0383ull},
    {"react 5 7 X remove", "OK react", 1, 0, 0x56690e68dc9e4cadull},
    {"react 5 7 X other", "ERR usage react <chat_id> <message_id> <emoji> <add|remove>", 0, 0, 0x14650fb0739d0383ull},
    {"react 5 7", "ERR usage react <chat_id> <message_id> <emoji> <add|remove>", 0, 0, 0x14650fb0739d0383ull},
    {"react 5 7 X  remove ", "OK react", 1, 0, 0x56690e68dc9e4cadull},
    {"react 5 7 X remove more", "ERR usage react <chat_id> <message_id> <emoji> <add|remove>", 0, 0,
     0x14650fb0739d0383ull},
    {"react 0 7 X", "ERR usage react <chat_id> <message_id> <emoji> <add|remove>", 0, 0, 0x14650fb0739d0383ull},
    {"proxy_test_mtproto 0 1.2.3.4 443 dd00", "ERR bad_proxy_args", 0, 0, 0x14650fb0739d0383ull},
    {"proxy_test_mtproto 7 1.2.3.4 443 dd 00", "OK proxy_test_mtproto", 1, 0, 0xb4cc6472f038d90eull},
    {"proxy_test_mtproto 1.2.3.4 70000 dd00", "ERR bad_proxy_args", 0, 0, 0x14650fb0739d0383ull},
    {"proxy_test_mtproto", "ERR bad_proxy_args", 0, 0, 0x14650fb0739d0383ull},
    {"proxy_try_mtproto 7 1.2.3.4 443 dd00", "OK proxy_try_mtproto", 1, 0, 0xdf37f2cb9be8adc6ull},
    {"proxy_try_mtproto x 1.2.3.4 443 dd00", "ERR bad_proxy_args", 0, 0, 0x14650fb0739d0383ull},
    {"proxy_try_mtproto 7 1.2.3.4 x dd00", "ERR bad_proxy_args", 0, 0, 0x14650fb0739d0383ull},
    {"memtest abc", "MEMTEST_DONE", 0, 0, 0x14650fb0739d0383ull},
    {"memtest 0", "MEMTEST_DONE", 0, 0, 0x14650fb0739d0383ull},
    {"memtest 4096 extra", "MEMTEST_DONE", 0, 0, 0x14650fb0739d0383ull},
    {"memtest -5", "MEMTEST_DONE", 0, 0, 0x14650fb0739d0383ull},
};

// Runs every table row and then checks that each command word in corvid::kCommandRows has at least
// one row. A command added to the catalog fails here until it gets rows.
TEST(CommandArgs, EveryCommandAnswersAsBefore) {
    // Collects the first word of every row's line, for the coverage check after the loop.
    std::set<std::string> covered;
    // Each row gets its own fresh EngineCapture, so no state carries from one row to the next. The
    // sequence-dependent proxy runs are tested separately in OddLinesLogAndCountAsBefore.
    for (const ArgsCase& c : kCases) {
        EngineCapture cap;
        // Sets the auth state to ready before each run. The last test shows that in a waiting
        // state the line is answered with "ERR not_ready" before its arguments are looked at.
        cap.st.auth.state = kAuthReady;
        run_command(cap.st, c.line);
        // Every status line is compared, joined with " | ", not just the first. An extra reply
        // line would fail here. The << c.line names the failing row.
        EXPECT_EQ(joined(cap.status()), c.reply) << c.line;
        // The count is checked separately from the digest, so a failure shows directly whether a
        // request was gained or lost rather than only a changed hash.
        EXPECT_EQ(cap.requests().size(), c.requests) << c.line;
        EXPECT_EQ(cap.events().size(), c.events) << c.line;
        // The digest covers requests and events only; replies and log lines are checked above or
        // in the later tests.
        EXPECT_EQ(digest(cap), c.digest) << c.line;
        // Copied into a std::string so find and substr can cut out the command word.
        const std::string line = c.line;
        // Takes the text before the first space. For "send64 5 QUJD" that is "send64". For a bare
        // "memtest", find returns npos and substr(0, npos) keeps the whole line.
        covered.insert(line.substr(0, line.find(' ')));
    }
    // Walks the catalog rows, so coverage is judged against the frame's own list of commands and
    // not against the words that happen to appear in the table.
    for (const corvid::CommandRow& row : corvid::kCommandRows) {
        const std::string word(row.word);
        if (word == "quit" || word == "ping" || word == "state") continue;  // the frame's own words
        // count returns 0 or 1 for a set, so this fails once for each catalog word with no row,
        // and names the word.
        EXPECT_TRUE(covered.count(word)) << word << " needs rows here";
    }
}

// A parameter's named error is logged with the command's word, as the handlers did; a
// usage reply is not logged. Blanks between list words are skipped.
TEST(CommandArgs, NamedErrorsAreLoggedAndListsSkipBlankWords) {
    // Each case pairs a refused line with a text that must appear somewhere in the log, or with ""
    // when the log must hold no "ERR " line at all.
    const struct {
        const char* line;
        const char* log;  // "" when nothing of the refusal is logged
    } cases[] = {
        {"call_start x", "ERR call_start bad_user_id"},
        {"call_mute 0 1", "ERR call_mute bad_call_id"},
        {"proxy_remove 0", "ERR proxy_remove bad_proxy_id"},
        {"close x", ""},
    };
    // Every case runs on its own capture in the ready state, so log lines from one case cannot
    // satisfy another.
    for (const auto& c : cases) {
        EngineCapture cap;
        cap.st.auth.state = kAuthReady;
        run_command(cap.st, c.line);
        // Set when any log line holds "ERR ". It is only checked for the case whose expected text
        // is empty, such as "close x", whose reply is a usage line.
        bool refused_logged = false;
        for (const std::string& line : cap.log())
            refused_logged = refused_logged || line.find("ERR ") != std::string::npos;
        // A non-empty expected text means its first character is not NUL; only then must that text
        // be found in the log.
        if (*c.log) {
            bool found = false;
            // A substring match, so the log line may carry other text around "ERR call_start
            // bad_user_id". The command word must still sit between "ERR" and the error name.
            for (const std::string& line : cap.log()) found = found || line.find(c.log) != std::string::npos;
            EXPECT_TRUE(found) << c.line;
        } else {
            // A usage refusal must leave no "ERR " anywhere in the log, even though its reply line
            // starts with "ERR usage".
            EXPECT_FALSE(refused_logged) << c.line;
        }
    }
    // A separate run for the list check. The line mixes runs of spaces and a tab between the
    // message ids.
    EngineCapture cap;
    cap.st.auth.state = kAuthReady;
    // "7   8\t 9" holds empty words between the ids. A reader that kept them would fail on a
    // non-number or add ids, so a single request carrying exactly 7, 8 and 9 shows the blanks are
    // skipped.
    run_command(cap.st, "forward 5 6 7   8\t 9");
    // ASSERT stops the test here if no request came out, so the index below never reads past an
    // empty vector.
    ASSERT_EQ(cap.requests().size(), 1u);
    // The exact JSON fragment pins both the order of the ids and that no extra entry came from the
    // blanks. The request text is printed on failure.
    EXPECT_NE(cap.requests()[0].find("\"message_ids\":[7,8,9]"), std::string::npos) << cap.requests()[0];
}

// The commands whose handlers log what they read, and a line's effect on the next one (a
// proxy line without a sequence number takes the next one, refused or not): the replies,
// requests, events and log lines of each run of lines, pinned as they were.
TEST(CommandArgs, OddLinesLogAndCountAsBefore) {
    // Each case is a run of lines on one shared capture, so what an earlier line leaves behind,
    // such as a proxy sequence number taken by a refused line, shows up in the later lines'
    // output.
    const struct {
        std::vector<const char*> lines;
        std::uint64_t digest;  // of the replies, requests, events and log lines
    } cases[] = {
        {{"memtest"}, 0xe6e073a8173e9b7eull},
        {{"memtest 4096"}, 0x66a5f57ba3572ec1ull},
        {{"memtest abc"}, 0x25d533e7eb7fa578ull},
        {{"memtest 4096 extra"}, 0xfc8dcfde29bd54d7ull},
        {{"memtest 99999999999"}, 0x1b2a47d97b642a37ull},
        {{"react 5 7 X"}, 0xbe73b2bcbc29e1a5ull},
        {{"react 5 7 X other"}, 0x1f4bfc3f972363d0ull},
        {{"react x 7 X add"}, 0x6ca697d7d2951e02ull},
        {{"react 5 7"}, 0xade79180fd7ae1feull},
        {{"delete 5 7 8"}, 0x5a82179f58e5f115ull},
        {{"delete 5 all"}, 0x0aafa7a41a8c5114ull},
        {{"proxy_test_mtproto 1.2.3.4 x dd00", "proxy_test_mtproto 1.2.3.4 443 dd00"}, 0x176e2bbd43bea0a1ull},
        {{"proxy_test_mtproto x 1.2.3.4 443 dd00", "proxy_try_mtproto 1.2.3.4 443 dd00"}, 0x89586f4719235394ull},
        {{"proxy_test_mtproto 1.2.3.4", "proxy_test_mtproto 9 1.2.3.4 443 dd00", "proxy_try_mtproto h 443 dd00"},
         0xb6a26e278b1e93a4ull},
        {{"proxy_test_mtproto 1.2.3.4 443 d\x01", "proxy_test_mtproto 1.2.3.4 443 dd00"}, 0x176e2bbd43bea0a1ull},
        {{"sendfile64 5 x L3RtcC9ub25l", "sendvoice64 5 3 L3RtcC9ub25l 3 4", "sendvideonote64 5 L3RtcC9ub25l extra"},
         0x7396ad5d44f22f70ull},
    };
    // A fresh capture per run keeps the runs apart, while lines within a run share it.
    for (const auto& c : cases) {
        EngineCapture cap;
        cap.st.auth.state = kAuthReady;
        // Collects the run's lines only for the failure message; it takes no part in the hash.
        std::string all;
        for (const char* line : c.lines) {
            // Lines run in the listed order. For example, a refused proxy line before a good one
            // changes what the good one sends, as the first proxy case expects.
            run_command(cap.st, line);
            all += std::string(line) + "; ";
        }
        // Starts from the request and event digest, then carries on the same FNV-1a chain over the
        // replies and the log.
        std::uint64_t h = digest(cap);
        // Hashes the joined status text and then the joined log text. Unlike the digest's helper,
        // no 0xff boundary goes after either text, so text moved between the end of the replies
        // and the start of the log would hash alike.
        for (const std::string& text : {joined(cap.status()), joined(cap.log())}) {
            // The same XOR-then-multiply step and prime as digest, applied byte by byte.
            for (unsigned char ch : text) h = (h ^ ch) * 1099511628211ull;
        }
        // On failure, prints the lines run, the replies and the log, so the change can be read
        // without recomputing the hash.
        EXPECT_EQ(h, c.digest) << all << "\n" << joined(cap.status()) << "\n" << joined(cap.log());
    }
}

// Every b64 argument reaches its handler decoded and checked by the reader, as its grammar
// says: a word that is no base64, a text that may not be empty and is, a NUL byte, a text
// that is no UTF-8; a query takes any text; a caption may be empty. The grammar's words are
// answered first, and before a login the gate comes before the decoding.
TEST(CommandArgs, Base64TextsAreCheckedAsTheirGrammarSays) {
    // Wraps base64_encode so each case builds its argument from the plain text it means to test. A
    // string_view keeps any embedded NUL when the argument is a std::string.
    const auto b64 = [](std::string_view text) { return base64_encode(text); };
    // A path the sendfile, sendvoice and sendvideonote cases expect to be missing, so a line whose
    // words all pass reaches the file check and answers no_such_file.
    const std::string none = b64("/tmp/none");
    using namespace std::string_literals;
    // Each case keeps its line as a std::string because most are built by concatenating encoded
    // parts at run time.
    const struct {
        std::string line;
        // Only status()[0] is compared, so these cases pin which check refuses first and not any
        // later reply lines.
        const char* reply;  // the first reply line
    } cases[] = {
        {"send64 5 " + b64("hi"), "OK send64"},
        {"send64 5 ====", "ERR send64 bad_base64"},
        {"send64 5 " + b64("a\0b"s), "ERR send64 bad_utf8"},
        {"send64 5 " + b64("\xC3("), "ERR send64 bad_utf8"},
        {"send64 5 3 ====", "ERR send64 bad_base64"},
        {"edit64 5 7 " + b64("x\0"s), "ERR edit64 bad_utf8"},
        {"edit64 5 7 ====", "ERR edit64 bad_base64"},
        {"sendfile64 5 " + b64("/tmp/a\0b"s), "ERR sendfile64 bad_base64_path"},
        {"sendfile64 5 ====", "ERR sendfile64 bad_base64_path"},
        {"sendfile64 5 " + b64("\xFF"), "ERR sendfile64 bad_base64_path"},
        {"sendfile64 5 " + none + " ====", "ERR sendfile64 no_such_file"},  // an empty caption
        {"sendfile64 5 " + none + " " + b64("c\0"s), "ERR sendfile64 bad_base64_caption"},
        {"sendfile64 5 " + none + " " + b64("\xC3("), "ERR sendfile64 bad_base64_caption"},
        {"sendfile64 5 !! !!", "ERR sendfile64 bad_base64_path"},  // in the grammar's order
        {"sendvoice64 5 " + b64("/tmp/a\0"s) + " 3", "ERR sendvoice64 bad_base64_path"},
        {"sendvoice64 5 ==== 3", "ERR sendvoice64 bad_base64_path"},
        {"sendvoice64 5 !! x", "ERR sendvoice64 bad_duration"},  // the words before the texts
        {"sendvideonote64 5 " + b64("a\0b"s), "ERR sendvideonote64 bad_base64_path"},
        {"sendvideonote64 5 " + none + " !!", "ERR sendvideonote64 no_such_file"},  // one word after no reply id
        {"search_server64 3 " + b64("a\0b"s), "OK search_server64"},
        {"search_server64 3 ====", "ERR search_server64 empty_query"},
        {"search_server64 3 " + b64("\xFF"), "ERR search_server64 bad_base64_query"},
        {"chat_search64 4 -100 " + b64("q\0"s), "OK chat_search64"},
        {"chat_search64 4 -100 /w==", "ERR chat_search64 bad_base64_query"},
    };
    // Every case runs alone on a fresh capture in the ready state, so the reply comes from the
    // argument checks and not from the login gate.
    for (const auto& c : cases) {
        EngineCapture cap;
        cap.st.auth.state = kAuthReady;
        run_command(cap.st, c.line);
        // ASSERT ends the test here if there is no reply at all, so indexing [0] below never reads
        // an empty vector; the remaining cases are then skipped.
        ASSERT_FALSE(cap.status().empty()) << c.line;
        EXPECT_EQ(cap.status()[0], c.reply) << c.line;
    }
    // The same malformed texts as above, run before login. The "s" suffix matters for the texts
    // above, not here: without it, "a\0b" would convert to a string_view that stops at the NUL and
    // encodes only "a".
    for (const char* line : {"send64 5 ====", "send64 5 !!", "edit64 5 7 ====", "search_server64 3 /w=="}) {
        EngineCapture cap;
        // A waiting auth state. The lines must be turned away before their base64 is decoded, so a
        // bad text gives no command-specific error.
        cap.st.auth.state = kAuthWaitCode;
        run_command(cap.st, line);
        // The whole status must be exactly one "ERR not_ready" line. A decode error such as "ERR
        // send64 bad_base64" appearing first or alongside would fail this.
        EXPECT_EQ(cap.status(), std::vector<std::string>({"ERR not_ready"})) << line;
    }
}

}  // namespace
