// The command catalog's grammar column: every row reads, its kinds give the way of writing
// the interface's builder uses, and a grammar that breaks the rules is refused.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "common/command_grammar.h"

namespace {

using corvid::CommandArgs;
using corvid::ParamKind;

// How each command's arguments were written before the grammar said it; the grammar's
// kinds must keep every command line the interface builds as it was.
const std::map<std::string, CommandArgs> kWrittenAs = {
    {"quit", CommandArgs::None},
    {"ping", CommandArgs::None},
    {"state", CommandArgs::None},
    {"phone", CommandArgs::Text},
    {"code", CommandArgs::Text},
    {"password", CommandArgs::Text},
    {"params", CommandArgs::None},
    {"resend", CommandArgs::None},
    {"proxy_get", CommandArgs::None},
    {"proxy_disable", CommandArgs::None},
    {"proxy_remove", CommandArgs::Numbers},
    {"proxy_test_mtproto", CommandArgs::Tokens},
    {"proxy_try_mtproto", CommandArgs::Tokens},
    {"memtest", CommandArgs::Numbers},
    {"call_start", CommandArgs::Numbers},
    {"call_accept", CommandArgs::Numbers},
    {"call_mute", CommandArgs::Numbers},
    {"call_discard", CommandArgs::Numbers},
    {"chats", CommandArgs::Numbers},
    {"resolve", CommandArgs::Text},
    {"chat_info", CommandArgs::Numbers},
    {"user_info", CommandArgs::Numbers},
    {"open_user_chat", CommandArgs::Numbers},
    {"search_server64", CommandArgs::Base64},
    {"chat_search64", CommandArgs::Base64},
    {"shared64", CommandArgs::Tokens},
    {"open", CommandArgs::Numbers},
    {"close", CommandArgs::Numbers},
    {"history", CommandArgs::Numbers},
    {"history_more", CommandArgs::Numbers},
    {"history_jump", CommandArgs::Numbers},
    {"thread_open", CommandArgs::Numbers},
    {"thread_more", CommandArgs::Numbers},
    {"pinned_list", CommandArgs::Numbers},
    {"props", CommandArgs::Numbers},
    {"preview", CommandArgs::Numbers},
    {"read", CommandArgs::Numbers},
    {"mute_toggle", CommandArgs::Numbers},
    {"clear_history", CommandArgs::Numbers},
    {"join", CommandArgs::Numbers},
    {"leave", CommandArgs::Numbers},
    {"delete_chat", CommandArgs::Numbers},
    {"download", CommandArgs::Numbers},
    {"downloadp", CommandArgs::Numbers},
    {"sendfile64", CommandArgs::Base64},
    {"sendvoice64", CommandArgs::Base64},
    {"sendvideonote64", CommandArgs::Base64},
    {"send64", CommandArgs::Base64},
    {"send", CommandArgs::Text},
    {"edit64", CommandArgs::Base64},
    {"forward", CommandArgs::Numbers},
    {"delete", CommandArgs::Tokens},
    {"react", CommandArgs::Tokens},
    {"pin", CommandArgs::Numbers},
};

TEST(CommandGrammar, EveryRowReadsAndKeepsHowItsArgumentsAreWritten) {
    ASSERT_EQ(kWrittenAs.size(), corvid::kCommandCount);
    for (std::size_t i = 0; i < corvid::kCommandCount; ++i) {
        const auto command = static_cast<corvid::Command>(i);
        const std::string word(corvid::command_word(command));
        const corvid::CommandGrammar& g = corvid::command_grammar(command);
        EXPECT_TRUE(g.ok) << word << ": " << corvid::command_grammar_text(command);
        auto written = kWrittenAs.find(word);
        ASSERT_NE(written, kWrittenAs.end()) << word;
        EXPECT_EQ(corvid::command_args(command), written->second) << word;
        EXPECT_EQ(g.usage.rfind("ERR usage " + word, 0), 0u) << g.usage;
    }
}

TEST(CommandGrammar, ReadsKindsOptionalPartsListsAndErrors) {
    const corvid::CommandGrammar g =
        corvid::read_command_grammar("w", "<a:id!bad_a> <b|c:tok> [d:int=-7] [e:pos] <f:b64> <g:pos...>");
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.usage, "ERR usage w <a> <b|c> [d] [e] <f> <g...>");
    ASSERT_EQ(g.params.size(), 6u);
    EXPECT_EQ(g.params[0].kind, ParamKind::NonZero);
    EXPECT_EQ(g.params[0].error, "bad_a");
    EXPECT_EQ(g.params[1].name, "b|c");
    EXPECT_EQ(g.params[1].kind, ParamKind::Token);
    EXPECT_TRUE(g.params[2].optional);
    EXPECT_EQ(g.params[2].fallback, -7);
    EXPECT_EQ(g.params[3].kind, ParamKind::Positive);
    EXPECT_EQ(g.params[3].fallback, 0);
    EXPECT_EQ(g.params[4].kind, ParamKind::Base64);
    EXPECT_TRUE(g.params[5].list);
    // An optional before a required one takes a word only when the line has one to spare.
    EXPECT_TRUE(g.params[2].before_required);
    const corvid::CommandGrammar send = corvid::read_command_grammar("w", "<a:id> [b:pos] <c:b64> [d:int]");
    ASSERT_TRUE(send.ok);
    EXPECT_TRUE(send.params[1].before_required);
    EXPECT_FALSE(send.params[3].before_required);
    EXPECT_TRUE(corvid::read_command_grammar("w", "").ok);
    EXPECT_EQ(corvid::read_command_grammar("w", "").usage, "ERR usage w");
}

// A pick offers the words its name lists, shown as written; "?" lets an optional number
// before a required parameter leave a word that does not fit to the next one.
TEST(CommandGrammar, ReadsPicksAndNumbersThatLeaveTheirWord) {
    const corvid::CommandGrammar g = corvid::read_command_grammar("w", "<a:id> [b:pos?] <f:b64> [g:b64]");
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.usage, "ERR usage w <a> [b] <f> [g]");
    EXPECT_TRUE(g.params[1].leave_unfit);
    EXPECT_TRUE(g.params[1].before_required);
    EXPECT_FALSE(g.params[3].leave_unfit);
    const corvid::CommandGrammar pick = corvid::read_command_grammar("w", "<a:id> <c|d|e:pick> <f:pos...>");
    ASSERT_TRUE(pick.ok);
    EXPECT_EQ(pick.usage, "ERR usage w <a> <c|d|e> <f...>");
    EXPECT_EQ(pick.params[1].kind, ParamKind::Pick);
    EXPECT_EQ(corvid::pick_index(pick.params[1].name, "c"), 0);
    EXPECT_EQ(corvid::pick_index(pick.params[1].name, "e"), 2);
    for (const char* other : {"", "x", "c|d", "cd", "C"}) EXPECT_EQ(corvid::pick_index(pick.params[1].name, other), -1);
    EXPECT_EQ(corvid::command_args_of_grammar("<a:id> <b|c:pick>"), CommandArgs::Tokens);
}

// A b64 parameter names the replies to a text that does not check out (one for a word that
// is no base64, one for a text that is no UTF-8), and "*" lets it take any text; no other
// kind has either. The reading is the same while the backend builds as when it runs.
TEST(CommandGrammar, ReadsTheRefusalsOfBase64Texts) {
    constexpr std::string_view kGrammar = "<a:id> <t:b64~bad_t~bad_t_utf8> <q:b64*~bad_q> <p:b64> [c:b64~bad_c]";
    const corvid::CommandGrammar g = corvid::read_command_grammar("w", kGrammar);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.usage, "ERR usage w <a> <t> <q> <p> [c]");
    ASSERT_EQ(g.params.size(), 5u);
    EXPECT_EQ(g.params[1].kind, ParamKind::Base64);
    EXPECT_EQ(g.params[1].refusal, "bad_t");
    EXPECT_EQ(g.params[1].text_refusal, "bad_t_utf8");
    EXPECT_FALSE(g.params[1].any_text);
    EXPECT_EQ(g.params[2].refusal, "bad_q");
    EXPECT_EQ(g.params[2].text_refusal, "bad_q");
    EXPECT_TRUE(g.params[2].any_text);
    EXPECT_EQ(g.params[3].refusal, "bad_base64");
    EXPECT_EQ(g.params[3].text_refusal, "bad_base64");
    EXPECT_TRUE(g.params[4].optional);
    EXPECT_EQ(g.params[4].refusal, "bad_c");
    EXPECT_EQ(corvid::command_args_of_grammar(kGrammar), CommandArgs::Base64);
    constexpr corvid::GrammarParams built = corvid::read_grammar_params(kGrammar);
    static_assert(built.ok && built.count == 5 && built.params[2].any_text && built.params[1].name == "t");
    EXPECT_EQ(built.params[1].text_refusal, g.params[1].text_refusal);
    for (const char* bad : {"<a:int~x>", "<a:tok*>", "[a:int*=3]", "<a:b64~>", "<a:b64~x~>", "<a:b64~~x>",
                            "<a:b64~x~y~z>", "<a:b64!e~x>", "<a:text*>", "<a:pos...*>"}) {
        EXPECT_FALSE(corvid::read_command_grammar("w", bad).ok) << bad;
        EXPECT_FALSE(corvid::read_grammar_params(bad).ok) << bad;
    }
}

TEST(CommandGrammar, RefusesGrammarsTheReaderCannotFollow) {
    for (const char* bad : {"<a>", "<a:number>", "a:int", "<a:int", "[a:int>", "<a:int=5>", "[a:int=x]", "<a:int!>",
                            "<a:text> <b:int>", "<a:pos...> <b:int>", "[a:pos...]", "<a:tok...>", "<:int>",
                            "<a:int> <b:int> <c:int> <d:int> <e:int> <f:int> <g:int>",
                            // "?" only on an optional number before a required parameter
                            "[a:pos?]", "<a:pos?> <b:int>", "[a:tok?] <b:int>", "<a:int> [b:pos?] [c:int]",
                            // a pick lists two words or more, none empty, and has no fallback
                            "<a:pick>", "[a|b:pick]", "<a|b:pick...>", "<|a:pick>", "<a|:pick>", "<a||b:pick>",
                            "[a|b:pick=1]", "[a:pos] <b|c:pick> <d:int>"}) {
        EXPECT_FALSE(corvid::read_command_grammar("w", bad).ok) << bad;
    }
}

}  // namespace
