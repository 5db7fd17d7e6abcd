// The two searches: the query as one Base64 argument, the local title matches, the chat
// dialog (local first, each chat once, at most 80), the message dialog's labels, and that
// only the newest search of the open chat on a visible chat page shows anything.
#include "info_search_test_support.h"

#include <gtest/gtest.h>

#include <bb/system/SystemListDialog>
#include <bb/system/SystemPrompt>
#include <corvid/platform/system_ui.h>

#include "search/chat_search.h"
#include "search/search_results.h"
#include "support/fake_part_context.h"

#include <bb/cascades/container.h>

using namespace info_test;

namespace {

// The id is stored as a string, as in the context's rows and in the results. Id 0 counts as no id.
QVariantMap chatRow(qint64 id, const QString &title) { return {{"id", QString::number(id)}, {"title", title}}; }

// Matching is a case-insensitive substring match on the title, keeping input order. "ABC no id" is
// skipped for its id 0, although its title matches.
TEST(SearchResults, LocalMatchesIgnoreCaseKeepOrderAndStopAtEighty) {
    QList<QVariantMap> rows{chatRow(1, "abc news"), chatRow(0, "ABC no id"), chatRow(2, "Other"),
                            chatRow(3, "  Xabcx  "), chatRow(4, "")};
    const QList<QVariantMap> found = local_chat_matches(rows, "ABC");
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].value("id"), "1");
    EXPECT_EQ(found[1].value("id"), "3");

    QList<QVariantMap> many;
    for (int i = 1; i <= 100; ++i) many << chatRow(i, QStringLiteral("Team %1").arg(i));
    const QList<QVariantMap> capped = local_chat_matches(many, "team");
    ASSERT_EQ(capped.size(), 80);
    EXPECT_EQ(capped.last().value("id"), "80");
    // With 80 local matches no server result has room.
    QMap<int, QVariantMap> server{{0, chatRow(500, "Team server")}};
    EXPECT_EQ(chat_search_entries(capped, server).labels.size(), 80);
    EXPECT_FALSE(chat_search_entries(capped, server).labels.contains("Team server"));
}

TEST(SearchResults, ChatEntriesLocalFirstEachChatOnceServerInIndexOrder) {
    // Local rows come first, then server rows in index order; a QMap orders by key, so the insert
    // order does not matter. Server id 8 is dropped as already listed. A blank title becomes "Chat
    // <id>", or just "Chat" without an id.
    QList<QVariantMap> local{chatRow(7, "Corvid Dev"), chatRow(8, "Corvid News")};
    QMap<int, QVariantMap> server;
    server.insert(2, server_chat_row(ev(R"({"id":9,"title":"Corvid Plugins","chat_type":"channel"})")));
    server.insert(0, server_chat_row(ev(R"({"id":8,"title":"Corvid News on the server"})")));
    server.insert(1, server_chat_row(ev(R"({"id":-42,"title":""})")));
    server.insert(3, server_chat_row(ev(R"({"title":"  "})")));
    const ChatSearchEntries e = chat_search_entries(local, server);
    EXPECT_EQ(e.labels, (QStringList{"Corvid Dev", "Corvid News", "Chat -42", "Corvid Plugins", "Chat"}));
    EXPECT_EQ(e.rows.at(3).toMap().value("chat_type"), "channel");
    // A zero photo_small_id is not carried into the row.
    EXPECT_FALSE(server_chat_row(ev(R"({"id":5,"photo_small_id":0})")).contains("photo_small_id"));
}

// Labels follow the index order. Line feeds become blanks, and text is cut at 80 units with an
// ellipsis. Without text the content_type is used, and with neither, "[message]". The ids come out
// as qint64.
TEST(SearchResults, MessageLabels) {
    QMap<int, QVariantMap> results;
    results.insert(3, message_search_row(ev(R"({"id":30,"text":"","content_type":""})")));
    results.insert(1, message_search_row(ev(R"({"id":10,"text":"line one\nline two"})")));
    results.insert(2, message_search_row(ev(R"({"id":20,"content_type":"photo"})")));
    results.insert(0, message_search_row(QVariantMap{{"id", 5}, {"text", QString(81, QLatin1Char('x'))}}));
    // A flag across the cut (two regional indicators, four units) goes whole.
    const char32_t flag[] = {0x1F1EB, 0x1F1F7};
    results.insert(4, message_search_row(QVariantMap{
                          {"id", 40}, {"text", QString(78, QLatin1Char('y')) + QString::fromUcs4(flag, 2)}}));
    // A row with id 0 yields an empty map.
    EXPECT_TRUE(message_search_row(ev(R"({"id":0,"text":"ghost"})")).isEmpty());
    const MessageSearchEntries e = message_search_entries(results);
    ASSERT_EQ(e.labels.size(), 5);
    EXPECT_EQ(e.labels[0], QString(80, QLatin1Char('x')) + QChar(0x2026));
    EXPECT_EQ(e.labels[1], "line one line two");
    EXPECT_EQ(e.labels[2], "photo");
    EXPECT_EQ(e.labels[3], "[message]");
    // A cut at 80 units would keep only the first regional indicator of the flag, so the flag goes
    // whole and 78 units remain before the ellipsis.
    EXPECT_EQ(e.labels[4], QString(78, QLatin1Char('y')) + QChar(0x2026));
    EXPECT_EQ(e.ids, (QVariantList{qint64(5), qint64(10), qint64(20), qint64(30), qint64(40)}));
}

class ChatSearchFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        // The screen's object name decides which search runs. showOnlyScreen makes one screen
        // visible, and opened and jumps collect the emitted signals.
        for (auto *screen : {&chatList, &chatPage, &otherPage}) *screen = std::make_unique<bb::cascades::Container>();
        chatList->setObjectName("chat_list_screen");
        chatPage->setObjectName("chat_screen");
        context.screens = {chatList.get(), chatPage.get(), otherPage.get()};
        show(chatList.get());
        search = std::make_unique<ChatSearch>(context);
        QObject::connect(search.get(), &ChatSearch::openChatRequested,
                         [this](const QVariantMap &row) { opened << row; });
        QObject::connect(search.get(), &ChatSearch::jumpRequested, [this](qint64 id) { jumps << id; });
    }
    void show(bb::cascades::Container *screen) { context.showOnlyScreen(screen); }
    void openChat(qint64 chatId) { context.chat.currentChatId = chatId; }
    void TearDown() override {
        search.reset();
        drainEvents();
    }
    // Opens the prompt, answers it with the given result and text, and drains events so the
    // command or toast follows.
    void query(const char *text, const char *result = "confirm") {
        search->onSearch();
        ASSERT_TRUE(search->prompt());
        ASSERT_EQ(corvid::platform::answerOpenUi({{"kind", "prompt"}, {"result", result}, {"text", text}}), QString());
        drainEvents();
    }
    QStringList openDialogItems() { return search->resultsDialog() ? search->resultsDialog()->items() : QStringList(); }
    void pick(int index) {
        ASSERT_EQ(corvid::platform::answerOpenUi({{"kind", "list_dialog"}, {"index", index}}), QString());
        drainEvents();
    }

    FakePartContext context;
    std::unique_ptr<bb::cascades::Container> chatList, chatPage, otherPage;
    std::unique_ptr<ChatSearch> search;
    QList<QVariantMap> opened;
    QList<qint64> jumps;
};

TEST_F(ChatSearchFixture, ChatSearchOffersLocalThenServerAndOpensThePick) {
    context.rows = {chatRow(7, "Corvid Dev"), chatRow(8, "Maya Patel"), chatRow(9, "corvid news")};
    // From the chat list the trimmed query goes out as search_server64 with request id 1.
    query("  corvid ");
    ASSERT_EQ(context.lines.size(), 1);
    EXPECT_EQ(context.lines[0], "search_server64 1 Y29ydmlk 30");
    EXPECT_EQ(context.toasts.last(), "Searching on server…");
    search->handleSearchBegin(ev(R"({"req":1})"));
    // Server items arrive out of index order. Id 7 is already a local match, so only Corvid
    // Plugins is added after the two local titles.
    search->handleSearchChat(ev(R"({"req":1,"idx":1,"id":11,"title":"Corvid Plugins"})"));
    search->handleSearchChat(ev(R"({"req":1,"idx":0,"id":7,"title":"Corvid Dev"})"));
    search->handleSearchEnd(ev(R"({"req":1})"));
    EXPECT_EQ(openDialogItems(), (QStringList{"Corvid Dev", "corvid news", "Corvid Plugins"}));
    EXPECT_TRUE(search->localMatches().isEmpty());
    // Index 2 is the server row, so openChatRequested carries id "11".
    pick(2);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].value("id"), "11");
}

// Blanks, quotes and line feeds stay inside one Base64 argument of one command line.
TEST_F(ChatSearchFixture, TheQueryTravelsAsOneBase64Argument) {
    const struct {
        const char *query, *expected;
    } cases[] = {
        {"meet", "bWVldA=="},
        {"a b\nc\"d", "YSBiCmMiZA=="},
        {"Grüße 🔥", "R3LDvMOfZSDwn5Sl"},
    };
    for (const auto &c : cases) {
        context.lines.clear();
        query(c.query);
        ASSERT_EQ(context.lines.size(), 1) << c.query;
        // Exactly four words prove that no blank leaks out of the encoding. Decoding the third
        // word gives the UTF-8 query back.
        const QStringList words = context.lines[0].split(' ');
        ASSERT_EQ(words.size(), 4) << c.query;
        EXPECT_EQ(words[2], QString::fromLatin1(c.expected));
        EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(words[2].toLatin1())), QString::fromUtf8(c.query));
    }
}

TEST_F(ChatSearchFixture, BlankOrCancelledQueriesSendNothing) {
    // A query that is blank after trimming sends nothing, and so does a cancel.
    query("   ");
    query("corvid", "cancel");
    EXPECT_TRUE(context.lines.isEmpty());
    // onSearch on a screen that is neither the chat list nor the chat page opens no prompt.
    show(otherPage.get());  // neither the chat list nor the chat page: no prompt at all
    search->onSearch();
    EXPECT_FALSE(search->prompt());
}

TEST_F(ChatSearchFixture, OnlyTheNewestSearchShowsResults) {
    show(chatPage.get());
    openChat(601);
    query("meet");
    query("lunch");
    ASSERT_EQ(context.lines.size(), 2);
    // Each query takes the next request id, so "lunch" goes as request 2 for chat 601 on the chat
    // page.
    EXPECT_EQ(context.lines[1], "chat_search64 2 601 bHVuY2g= 0 60");
    // The first search's answer arrives late: ignored.
    search->handleChatSearchBegin(ev(R"({"req":1,"chat_id":601})"));
    search->handleChatSearchItem(ev(R"({"req":1,"chat_id":601,"idx":0,"id":5,"text":"meet at 5"})"));
    search->handleChatSearchEnd(ev(R"({"req":1,"chat_id":601})"));
    EXPECT_FALSE(search->resultsDialog());
    // Items of another chat under the right request id are ignored too.
    search->handleChatSearchItem(ev(R"({"req":2,"chat_id":602,"idx":0,"id":6,"text":"lunch elsewhere"})"));
    // Only an item matching both the newest request and the open chat is kept. Picking it emits
    // jumpRequested with the message id.
    search->handleChatSearchItem(ev(R"({"req":2,"chat_id":601,"idx":0,"id":7,"text":"lunch today"})"));
    search->handleChatSearchEnd(ev(R"({"req":2,"chat_id":601})"));
    EXPECT_EQ(openDialogItems(), (QStringList{"lunch today"}));
    pick(0);
    EXPECT_EQ(jumps, (QList<qint64>{7}));
}

TEST_F(ChatSearchFixture, MessageResultsAreDroppedWhenTheChatPageIsHiddenOrEmpty) {
    show(chatPage.get());
    openChat(601);
    query("meet");
    search->handleChatSearchItem(ev(R"({"req":1,"chat_id":601,"idx":0,"id":5,"text":"meet"})"));
    // The item arrived while the chat page was visible, but the end comes after a switch to the
    // chat list. The results are dropped, with no dialog and no "No matches" toast.
    show(chatList.get());
    search->handleChatSearchEnd(ev(R"({"req":1,"chat_id":601})"));
    EXPECT_FALSE(search->resultsDialog());
    EXPECT_TRUE(search->messageResults().isEmpty());
    EXPECT_FALSE(context.toasts.contains("No matches"));

    show(chatPage.get());
    query("nothing");
    // An end with no items on the visible chat page gives "No matches".
    search->handleChatSearchEnd(ev(R"({"req":2,"chat_id":601})"));
    EXPECT_EQ(context.toasts.last(), "No matches");
    // With no open chat (id 0), a query shows "No chat".
    openChat(0);
    query("meet");
    EXPECT_EQ(context.toasts.last(), "No chat");
}

}  // namespace
