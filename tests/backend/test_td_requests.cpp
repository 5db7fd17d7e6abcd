// Request builders: golden texts for the fixed values, a real JSON parser for
// well-formedness, and the library's schema checker for every builder's output.
#include "td_requests.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using ordered = nlohmann::ordered_json;

namespace {

// Each entry is a label, shown through SCOPED_TRACE when a check fails, and the exact request text
// one builder produced.
struct Built {
    const char* what;
    std::string text;
};

// One request from every builder, with awkward arguments where they take text.
std::vector<Built> every_builder() {
    // The text holds a line feed, double quotes, a backslash, a control byte, a tab and non-ASCII
    // bytes, so every kind of JSON escaping is exercised.
    const std::string nasty = "line1\nline2 \"quoted\" back\\slash \x01 tab\t \xF0\x9F\x98\x80";
    // Entries include a request without a tag and tagged ones added by json_add_extra. Each entry
    // becomes one line of the checker's input, so the count checked in the report is this list's
    // size.
    return {
        {"phone", make_set_auth_phone_number("+15551234567")},
        {"code", make_check_auth_code("12345")},
        {"password", make_check_auth_password(nasty)},
        {"params", make_set_zuvov_parameters("/data/zuvov-db", "/data/cache/zuvov-files\"x", 12345, "0123abcd", false,
                                             true, true, true, false, "c2VjcmV0")},
        {"option", make_set_option_bool("ignore_background_updates", "opt:bg_updates")},
        {"option untagged", make_set_option_bool("online", "")},
        {"scope", make_get_scope_notification_settings("notificationSettingsScopePrivateChats")},
        {"send", make_send_message_text(-1001234567890, nasty, 0)},
        {"send reply", make_send_message_text(42, "hi", 77)},
        {"history offset", make_get_chat_history_with_offset(5, 100, -10, 30)},
        {"history", make_get_chat_history(5, 0, 30)},
        {"thread", make_get_message_thread_history(-100, 5, 0, 0, 50)},
        {"pinned", make_get_chat_pinned_message(-100)},
        {"open", make_open_chat(9)},
        {"chat", make_get_chat(-42)},
        {"user", make_get_user(7)},
        {"user full", make_get_user_full_info(7)},
        {"basic group", make_get_basic_group(3)},
        {"supergroup", make_get_supergroup(4)},
        {"download", make_download_file(7)},
        {"delete history", make_delete_chat_history(-5, true)},
        {"tagged", json_add_extra(make_get_chat(-42), "chatInfo:-42")},
        {"tag with quote", json_add_extra(make_get_user(1), "odd\"tag")},
    };
}

// An unset variable and a set-but-empty one both come back as "", so a caller needs only one
// emptiness check.
std::string env_or_empty(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

TEST(TdRequests, EveryBuilderPassesTheLibrarySchema) {
    const std::string checker = env_or_empty("CORVID_TL_CHECK");
    const std::string schema = env_or_empty("CORVID_SCHEMA");
    // CTest always provides both; a missing one means the test set-up is broken.
    ASSERT_FALSE(checker.empty() || schema.empty()) << "CORVID_TL_CHECK and CORVID_SCHEMA must be set";
    ASSERT_EQ(access(checker.c_str(), R_OK), 0) << checker;
    ASSERT_EQ(access(schema.c_str(), R_OK), 0) << schema;

    // The requests go into a temporary file one per line, and the inner block closes the stream so
    // the checker reads a flushed file.
    TempDir dir;
    const std::string in = dir.file("requests.jsonl");
    const std::string out = dir.file("report.txt");
    const auto built = every_builder();
    {
        std::ofstream f(in);
        for (const auto& b : built) f << b.text << "\n";
    }
    // Each path is wrapped in single quotes so paths with spaces stay one argument. Stderr is
    // folded into the report so the checker's own errors appear in the failure message.
    const std::string cmd = "python3 '" + checker + "' '" + schema + "' --requests '" + in + "' > '" + out + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    std::ifstream rf(out);
    const std::string report((std::istreambuf_iterator<char>(rf)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rc, 0) << report;
    // The checker skips lines that are not JSON, so insist that it saw them all.
    EXPECT_NE(report.find("checked " + std::to_string(built.size()) + " objects, 0 with errors"), std::string::npos)
        << report;
}

// ordered_json keeps members in the order they were written, so checking the first key and,
// through --end(), the last key tests the builder's own order.
TEST(TdRequests, EveryBuilderWritesCompactJsonWithTypeFirstAndTagLast) {
    for (const auto& b : every_builder()) {
        SCOPED_TRACE(b.what);
        ordered j;
        // A parse exception stops this builder's checks and prints the text that failed.
        ASSERT_NO_THROW(j = ordered::parse(b.text)) << b.text;
        ASSERT_TRUE(j.is_object());
        EXPECT_EQ(j.begin().key(), "@type");
        if (j.contains("@extra")) {
            EXPECT_EQ((--j.end()).key(), "@extra");
        }
        // The library's compact form: re-serialising changes nothing, so there are
        // no blanks between tokens (non-ASCII bytes are written raw by both).
        EXPECT_EQ(j.dump(), b.text);
    }
}

// The password, the tag and the nested input_message_content.text.text must all come back byte for
// byte. The raw search shows a line feed is written as the two characters \n, not as a real line
// feed.
TEST(TdRequests, TextArgumentsSurviveTheRoundTrip) {
    const std::string nasty = "line1\nline2 \"quoted\" back\\slash \x01 tab\t \xF0\x9F\x98\x80";
    const ordered send = ordered::parse(make_send_message_text(1, nasty, 0));
    EXPECT_EQ(send["input_message_content"]["text"]["text"], nasty);
    const std::string raw = make_send_message_text(1, "a\nb", 0);
    EXPECT_NE(raw.find(R"("text":"a\nb")"), std::string::npos);
    EXPECT_EQ(ordered::parse(make_check_auth_password(nasty))["password"], nasty);
    EXPECT_EQ(ordered::parse(json_add_extra(make_get_user(1), "odd\"tag"))["@extra"], "odd\"tag");
}

// These texts fix the defaults: downloadFile always uses priority 32, offset 0, limit 0,
// synchronous false; getChatHistory uses only_local false; deleteChatHistory always sends revoke
// false; the code and password requests carry fixed tags; setOption always sends true; an empty
// tag adds no @extra. The int64 extremes show ids are printed exactly.
TEST(TdRequests, GoldenTexts) {
    struct Case {
        std::string got, want;
    };
    const Case cases[] = {
        {make_download_file(7),
         R"({"@type":"downloadFile","file_id":7,"priority":32,"offset":0,"limit":0,"synchronous":false})"},
        {json_add_extra(make_download_file(7), "download:7"),
         R"({"@type":"downloadFile","file_id":7,"priority":32,"offset":0,"limit":0,"synchronous":false,"@extra":"download:7"})"},
        {json_add_extra(make_get_chat(-42), "chatInfo:-42"),
         R"({"@type":"getChat","chat_id":-42,"@extra":"chatInfo:-42"})"},
        {make_get_chat_history(5, 100, 30),
         R"({"@type":"getChatHistory","chat_id":5,"from_message_id":100,"offset":0,"limit":30,"only_local":false})"},
        {make_get_chat_history_with_offset(5, 100, -4, 30),
         R"({"@type":"getChatHistory","chat_id":5,"from_message_id":100,"offset":-4,"limit":30,"only_local":false})"},
        {make_get_message_thread_history(-1, 2, 3, -4, 5),
         R"({"@type":"getMessageThreadHistory","chat_id":-1,"message_id":2,"from_message_id":3,"offset":-4,"limit":5})"},
        {make_delete_chat_history(-5, true),
         R"({"@type":"deleteChatHistory","chat_id":-5,"remove_from_chat_list":true,"revoke":false})"},
        {make_delete_chat_history(-5, false),
         R"({"@type":"deleteChatHistory","chat_id":-5,"remove_from_chat_list":false,"revoke":false})"},
        {make_check_auth_code("12345"), R"({"@type":"checkAuthenticationCode","code":"12345","@extra":"checkCode"})"},
        {make_check_auth_password("p\"w"),
         R"({"@type":"checkAuthenticationPassword","password":"p\"w","@extra":"checkPassword"})"},
        {make_set_option_bool("online", ""),
         R"({"@type":"setOption","name":"online","value":{"@type":"optionValueBoolean","value":true}})"},
        {make_set_option_bool("ignore_background_updates", "opt:bg_updates"),
         R"({"@type":"setOption","name":"ignore_background_updates","value":{"@type":"optionValueBoolean","value":true},"@extra":"opt:bg_updates"})"},
        {make_get_scope_notification_settings("notificationSettingsScopeGroupChats"),
         R"({"@type":"getScopeNotificationSettings","scope":{"@type":"notificationSettingsScopeGroupChats"}})"},
        {make_reaction_type_emoji("\xF0\x9F\x91\x8D"),
         "{\"@type\":\"reactionTypeEmoji\",\"emoji\":\"\xF0\x9F\x91\x8D\"}"},
        {make_set_auth_phone_number("+4912"),
         R"({"@type":"setAuthenticationPhoneNumber","phone_number":"+4912","settings":{"@type":"phoneNumberAuthenticationSettings","allow_flash_call":false,"allow_missed_call":false,"is_current_phone_number":false,"allow_sms_retriever_api":false}})"},
        {make_get_user_full_info(-1), R"({"@type":"getUserFullInfo","user_id":-1})"},
        {make_get_supergroup(9223372036854775807LL),
         R"({"@type":"getSupergroup","supergroup_id":9223372036854775807})"},
        {make_get_basic_group(-9223372036854775807LL - 1),
         R"({"@type":"getBasicGroup","basic_group_id":-9223372036854775808})"},
        {make_open_chat(0), R"({"@type":"openChat","chat_id":0})"},
        {make_get_chat_pinned_message(3), R"({"@type":"getChatPinnedMessage","chat_id":3})"},
        {make_history_extra(5, 2, true, 0, 30), "history:5:2:clear:0:30"},
        {make_history_extra(-100123, 7, false, 555, 50), "history:-100123:7:append:555:50"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// The tag is inserted before a final '}' only. An empty text, a trailing blank after the brace, or
// an array all come back unchanged. The insertion does not check whether the object already has
// members, which is why "{}" gains a leading comma.
TEST(TdRequests, AddExtraOnlyTouchesATrailingBrace) {
    EXPECT_EQ(json_add_extra("", "t"), "");
    EXPECT_EQ(json_add_extra("{\"@type\":\"x\"} ", "t"), "{\"@type\":\"x\"} ");
    EXPECT_EQ(json_add_extra("[1]", "t"), "[1]");
    EXPECT_EQ(json_add_extra("{}", "t"), "{,\"@extra\":\"t\"}");  // no builder produces an empty object
}

// Ids of 0 or less give a null reply_to; 1 and above give a reply object. The fragment ends with a
// comma, so appending it leaves room for the fields that follow. The same fragment must also
// appear in a full send request.
TEST(TdRequests, ReplyToNullBelowOne) {
    struct Case {
        std::int64_t id;
        std::string want;
    };
    const Case cases[] = {
        {0, R"("reply_to":null,)"},
        {-5, R"("reply_to":null,)"},
        {1, R"("reply_to":{"@type":"inputMessageReplyToMessage","message_id":1},)"},
        {1048576, R"("reply_to":{"@type":"inputMessageReplyToMessage","message_id":1048576},)"},
    };
    for (const auto& c : cases) {
        std::string r = "prefix,";
        append_send_reply_to(r, c.id);
        EXPECT_EQ(r, "prefix," + c.want) << c.id;
        EXPECT_NE(make_send_message_text(1, "x", c.id).find(c.want), std::string::npos) << c.id;
    }
}

// The five booleans are passed as true, false, true, false, true and must land in that order on
// use_test_dc, use_file_database, use_chat_info_database, use_message_database and
// use_secret_chats. The key is passed through as given, and the language and version are fixed
// values.
TEST(TdRequests, ParametersUseTheLibrarysInitialisationRequestAndRealBooleans) {
    const std::string p =
        make_set_zuvov_parameters("/db", "/files", 94575, "hash", true, false, true, false, true, "a2V5");
    const ordered j = ordered::parse(p);
    EXPECT_EQ(j["@type"], "setTdlibParameters");
    EXPECT_EQ(j["@extra"], "setParams");
    EXPECT_EQ(j["database_encryption_key"], "a2V5");
    EXPECT_EQ(j["use_test_dc"], true);
    EXPECT_EQ(j["use_file_database"], false);
    EXPECT_EQ(j["use_chat_info_database"], true);
    EXPECT_EQ(j["use_message_database"], false);
    EXPECT_EQ(j["use_secret_chats"], true);
    EXPECT_EQ(j["api_id"], 94575);
    EXPECT_EQ(j["system_language_code"], "en");
    EXPECT_EQ(j["application_version"], "0.0.1");
    // is_boolean rejects 0/1 numbers or quoted strings that would still compare equal in looser
    // checks.
    for (const auto& member :
         {"use_test_dc", "use_file_database", "use_chat_info_database", "use_message_database", "use_secret_chats"})
        EXPECT_TRUE(j[member].is_boolean()) << member;
}

}  // namespace
