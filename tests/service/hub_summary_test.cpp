#include "service_main/hub_summary.h"

#include <gtest/gtest.h>

#include <algorithm>

using corvid::service::HubSummary;
using Kind = HubSummary::Decision::Kind;

namespace {

constexpr qint64 T0 = 1700000000000;

QVariantMap message(qint64 chat, const QString &title, const QString &text, const QString &sender = {},
                    qint64 date = 0) {
    QVariantMap m{{"type", "hub_notify_message"}, {"chat_id", chat}, {"chat_title", title}, {"text", text}};
    if (!sender.isEmpty()) m.insert("sender_name", sender);
    if (date) m.insert("date", date);
    return m;
}

QString ucs4(char32_t c) { return QString::fromUcs4(&c, 1); }

// Man, woman, girl, boy joined by ZWJ: 11 UTF-16 units, one character to the reader.
QString family() {
    return ucs4(0x1F468) + QChar(0x200D) + ucs4(0x1F469) + QChar(0x200D) + ucs4(0x1F467) + QChar(0x200D) +
           ucs4(0x1F466);
}

TEST(HubSummary, LineTextsFromTitleSenderAndText) {
    struct Case {
        QVariantMap event;
        QString line;
    } cases[] = {
        {message(1, "Team", "hi", "Alice"), "Team: Alice: hi"},
        {message(1, "Team", "hi", "Team"), "Team: hi"},
        {message(1, "", "", ""), "Chat: New message"},
        {message(1, " A\tB ", "x\r\ny  z", ""), "A B: x y z"},
        {message(1, "T", QString(177, 'a'), ""), "T: " + QString(177, 'a')},
        {message(1, "T", QString(178, 'a'), ""), "T: " + QString(177, 'a') + QChar(0x2026)},
        // The cut falls between characters as a reader sees them: never a lone surrogate, half a
        // ZWJ family or one regional indicator of a flag.
        {message(1, "T", QString(176, 'a') + ucs4(0x1F600), ""), "T: " + QString(176, 'a') + QChar(0x2026)},
        {message(1, "T", QString(170, 'a') + family() + "!", ""), "T: " + QString(170, 'a') + QChar(0x2026)},
        {message(1, "T", QString(166, 'a') + family() + "!", ""), "T: " + QString(166, 'a') + family() + QChar(0x2026)},
        {message(1, "T", QString(175, 'a') + ucs4(0x1F1EB) + ucs4(0x1F1F7), ""),
         "T: " + QString(175, 'a') + QChar(0x2026)},
        {message(1, "T", QString(175, 'a') + QStringLiteral("e\u0301\u0302"), ""),
         "T: " + QString(175, 'a') + QChar(0x2026)},
        {message(1, "T", QString(176, 'a') + QStringLiteral("\u6f22\u5b57"), ""),
         "T: " + QString(176, 'a') + QStringLiteral("\u6f22") + QChar(0x2026)},
    };
    for (const auto &c : cases) {
        HubSummary s;
        s.enqueueMessage(c.event, T0, true, false);
        ASSERT_EQ(s.lines().size(), 1);
        EXPECT_EQ(s.lines().first().text, c.line);
    }
}

TEST(HubSummary, BodyKeepsFiveLinesPerChatNewestFirstAndCountsChatlessMessages) {
    HubSummary s;
    for (int i = 1; i <= 6; ++i) s.enqueueMessage(message(1, "A", QString("a%1").arg(i)), T0, true, false);
    s.enqueueMessage(message(2, "B", "b1"), T0, true, false);
    s.enqueueMessage(message(2, "B", "b2"), T0, true, false);
    s.enqueueMessage(message(0, "Z", "no chat"), T0, true, false);
    EXPECT_EQ(s.lines().size(), 8);
    auto d = s.takeDue(T0 + 5000, true, false, false);
    ASSERT_EQ(d.kind, Kind::Post);
    EXPECT_EQ(d.body, "9 new messages from 2 chats\nB: b2\nB: b1\nA: a6\nA: a5\nA: a4\nA: a3\nA: a2");
}

TEST(HubSummary, StoredLinesAreCapped) {
    HubSummary s;
    for (int i = 0; i < 101; ++i) s.enqueueMessage(message(1 + i, "C", QString::number(i)), T0, true, false);
    EXPECT_EQ(s.lines().size(), HubSummary::kMaxStoredLines);
    EXPECT_EQ(s.lines().last().text, "C: 1");
}

TEST(HubSummary, IgnoredWhenDisabledOrInterfaceInFront) {
    HubSummary s;
    EXPECT_FALSE(s.enqueueMessage(message(1, "A", "x"), T0, false, false));
    EXPECT_FALSE(s.enqueueMessage(message(1, "A", "x"), T0, true, true));
    EXPECT_EQ(s.pendingCount(), 0);
    EXPECT_TRUE(s.enqueueMessage(message(1, "A", "x"), T0, true, false));
    EXPECT_EQ(s.takeDue(T0 + 5000, true, true, true).kind, Kind::Suppressed);
    EXPECT_EQ(s.pendingCount(), 0);
}

TEST(HubSummary, UnreadRisesAndFalls) {
    HubSummary s;
    struct Step {
        int count;
        qint64 total;
        qint64 pending;
    } steps[] = {{0, 0, 0}, {3, 3, 3}, {5, 5, 5}, {2, 2, 5}, {0, 0, 5}};
    for (const auto &st : steps) {
        s.applyChatUnread(7, st.count, 0, T0, true, false);
        EXPECT_EQ(s.pendingUnreadTotal(), st.total) << st.count;
        EXPECT_EQ(s.pendingCount(), st.pending) << st.count;
    }
    EXPECT_EQ(s.pendingUnreadChats(), 0);
    // A chat's first count is where it stood: its messages may all be older than the summary.
    HubSummary first;
    EXPECT_FALSE(first.applyChatUnread(8, 4, 0, T0, true, false));
    EXPECT_EQ(first.pendingUnreadTotal(), 0);
    EXPECT_EQ(first.takeDue(T0 + 5000, true, false, false).kind, Kind::Nothing);
    EXPECT_TRUE(first.applyChatUnread(8, 5, 0, T0, true, false));
    EXPECT_EQ(first.takeDue(T0 + 5000, true, false, false).body, "1 new message from 1 chat");
}

// Events in the order the backend writes them: a message's "hub_notify_message" (private
// chats only) comes before the "chat_unread" it raises.
struct Arrival {
    qint64 chat;
    int unread;         // the chat's count reported
    const char *title;  // the message's "hub_notify_message"; nullptr: none (a count alone, a group)
};

struct CountCase {
    const char *what;
    QList<Arrival> arrivals;
    const char *body;
};

TEST(HubSummary, CountsOnlyWhatArrivedWhileItWasKept) {
    const CountCase cases[] = {
        {"three messages into chats with 31, 0 and 5 unread",
         {{-100777, 31, nullptr},
          {1002, 0, nullptr},
          {1007, 5, nullptr},
          {1002, 1, "Liam"},
          {1007, 6, "Maria"},
          {-100777, 32, nullptr}},
         "3 new messages from 3 chats\nMaria: hi\nLiam: hi"},
        {"two messages into a chat first seen with the first of them",
         {{1001, 3, "Maya"}, {1001, 4, "Maya"}},
         "2 new messages from 1 chat\nMaya: hi\nMaya: hi"},
        {"a group's first count, with no message seen",
         {{-100777, 31, nullptr}, {1002, 1, "Liam"}},
         "1 new message from 1 chat\nLiam: hi"},
        {"a private chat first seen without its message",
         {{1002, 0, nullptr}, {1002, 2, nullptr}, {1001, 7, nullptr}},
         "2 new messages from 1 chat"},
    };
    for (const CountCase &c : cases) {
        HubSummary s;
        for (const Arrival &a : c.arrivals) {
            if (a.title) s.enqueueMessage(message(a.chat, a.title, "hi"), T0, true, false);
            s.applyChatUnread(a.chat, a.unread, 0, T0, true, false);
        }
        const auto d = s.takeDue(T0 + 5000, true, false, false);
        EXPECT_EQ(d.kind, Kind::Post) << c.what;
        EXPECT_EQ(d.body, QString::fromUtf8(c.body)) << c.what;
    }
}

// One report of the events file: a message's notice ("hub_notify_message", when `title` is
// set) or a chat's unread count.
struct Report {
    qint64 chat;
    int unread;
    const char *title = nullptr;
    int newUnread = 0;  // how many of the count the backend says have just arrived
};
Report notice(qint64 chat, const char *title) { return {chat, 0, title}; }
Report unread(qint64 chat, int count) { return {chat, count}; }
Report arrived(qint64 chat, int count, int newUnread) { return {chat, count, nullptr, newUnread}; }

// The posted summary's body (as UTF-8, so that a failure shows it as text).
std::string summaryOf(const QList<Report> &reports) {
    HubSummary s;
    for (const Report &r : reports) {
        if (r.title)
            s.enqueueMessage(message(r.chat, r.title, "hi"), T0, true, false);
        else
            s.applyChatUnread(r.chat, r.unread, r.newUnread, T0, true, false);
    }
    const auto d = s.takeDue(T0 + 5000, true, false, false);
    return d.kind == Kind::Post ? d.body.toStdString() : "(no post)";
}

// A message's notice and the count it raises come in either order: the backend holds a notice
// while it fetches a chat it did not know, and writes the chat's count at once.
TEST(HubSummary, EachNotifiedMessageCountsOnceInWhateverOrderItsReportsCome) {
    constexpr qint64 kHikers = -1000000000601, kLiam = 1002, kMaria = 1007;  // 12, 0 and 5 unread
    const std::string mixed = "3 new messages from 3 chats\nMaria: hi\nLiam: hi";
    const struct {
        const char *what;
        QList<Report> reports;
        std::string body;
    } cases[] = {
        {"each notice before its count",
         {notice(kHikers, "Weekend Hikers"), unread(kHikers, 13), notice(kLiam, "Liam"), unread(kLiam, 1),
          notice(kMaria, "Maria"), unread(kMaria, 6)},
         mixed},
        {"each count before its notice",
         {unread(kHikers, 13), notice(kHikers, "Weekend Hikers"), unread(kLiam, 1), notice(kLiam, "Liam"),
          unread(kMaria, 6), notice(kMaria, "Maria")},
         mixed},
        {"all counts, then all notices",
         {unread(kHikers, 13), unread(kLiam, 1), unread(kMaria, 6), notice(kHikers, "Weekend Hikers"),
          notice(kLiam, "Liam"), notice(kMaria, "Maria")},
         mixed},
        {"the counts known before, then notices and counts mixed",
         {unread(kHikers, 12), unread(kLiam, 0), unread(kMaria, 5), unread(kHikers, 13), notice(kLiam, "Liam"),
          notice(kHikers, "Weekend Hikers"), unread(kMaria, 6), unread(kLiam, 1), notice(kMaria, "Maria")},
         mixed},
        {"three private chats, counts first",
         {unread(1001, 1), unread(1002, 1), unread(1003, 6), notice(1001, "A"), notice(1002, "B"), notice(1003, "C")},
         "3 new messages from 3 chats\nC: hi\nB: hi\nA: hi"},
        {"two messages into a chat not fetched yet: count, notice, count, notice",
         {unread(1001, 1), notice(1001, "A"), unread(1001, 2), notice(1001, "A")},
         "2 new messages from 1 chat\nA: hi\nA: hi"},
        {"two messages into a chat not fetched yet: both counts, then both notices",
         {unread(1001, 1), unread(1001, 2), notice(1001, "A"), notice(1001, "A")},
         "2 new messages from 1 chat\nA: hi\nA: hi"},
        {"a notice of a message read before the chat's first count",
         {notice(1001, "A"), unread(1001, 0), unread(1001, 1), notice(1001, "A")},
         "1 new message from 1 chat\nA: hi\nA: hi"},
        {"a rise without a notice (a muted chat) and a notice of another chat",
         {unread(kHikers, 12), unread(kHikers, 13), unread(kLiam, 1), notice(kLiam, "Liam")},
         "2 new messages from 2 chats\nLiam: hi"},
    };
    for (const auto &c : cases) EXPECT_EQ(summaryOf(c.reports), c.body) << c.what;
}

TEST(HubSummary, BurstIntoChatsNotFetchedYetCountsEveryMessage) {
    QList<Report> burst;
    for (qint64 chat = 5001; chat <= 5500; ++chat) {
        // Each chat's first count comes before its first notice, which waits for the chat.
        burst << unread(chat, 1) << notice(chat, "C") << unread(chat, 2) << notice(chat, "C");
    }
    const std::string body = summaryOf(burst);
    EXPECT_EQ(body.substr(0, body.find('\n')), "1000 new messages from 500 chats");
}

// A burst as the backend reports it. Each chat is private (a positive id: its notices give
// lines) or a group (a negative id: its notices count without lines); a muted chat has no
// notices, only its count; a chat the backend has loaded is told of at once, so a message's
// notice comes before its count, while one it has not loaded comes after the count of the first
// message (the backend fetches the chat first). Every count tells how much of it has just
// arrived, as the backend knows the chat's count from when the library announced the chat.
struct BurstChat {
    qint64 id;
    bool muted;
    bool loaded;
    int before;    // unread messages the chat held before the summary began
    int messages;  // new messages into it
};

std::string burstHeader(const QList<BurstChat> &chats) {
    HubSummary s;
    int maxMessages = 0;
    for (const BurstChat &c : chats) maxMessages = std::max(maxMessages, c.messages);
    // Round by round, one message into each chat, as a burst spread over chats comes.
    for (int round = 1; round <= maxMessages; ++round) {
        for (const BurstChat &c : chats) {
            if (round > c.messages) continue;
            const bool notified = !c.muted;
            const bool noticeFirst = notified && (c.loaded || round > 1);
            if (noticeFirst) s.enqueueMessage(message(c.id, "C", "hi"), T0, true, false);
            s.applyChatUnread(c.id, c.before + round, 1, T0, true, false);
            if (notified && !noticeFirst) s.enqueueMessage(message(c.id, "C", "hi"), T0, true, false);
        }
    }
    const auto d = s.takeDue(T0 + 5000, true, false, false);
    if (d.kind != Kind::Post) return "(no post)";
    const std::string body = d.body.toStdString();
    return body.substr(0, body.find('\n'));
}

TEST(HubSummary, ABurstCountsEachNewMessageOnceMutedChatsToo) {
    constexpr bool kMuted = true, kLoaded = true;
    QList<BurstChat> issueBurst;  // 2,000 chats, 87 of them muted, two messages into each
    for (int i = 0; i < 2000; ++i)
        issueBurst.append({i % 2 ? 3001 + i : -1000000003001 - i, i % 23 == 0, i % 3 == 0, i % 4, 2});
    const struct {
        const char *what;
        QList<BurstChat> chats;
        std::string header;
    } cases[] = {
        {"one message into a muted private chat", {{2001, kMuted, !kLoaded, 0, 1}}, "1 new message from 1 chat"},
        {"one message into a muted group with unread messages from before",
         {{-1000000000701, kMuted, kLoaded, 31, 1}},
         "1 new message from 1 chat"},
        {"two messages into a muted group not loaded",
         {{-1000000000701, kMuted, !kLoaded, 0, 2}},
         "2 new messages from 1 chat"},
        {"two messages into a muted private chat with 4 unread from before",
         {{2001, kMuted, kLoaded, 4, 2}},
         "2 new messages from 1 chat"},
        {"private and group chats, loaded and not, with unread from before, none muted",
         {{2001, !kMuted, kLoaded, 0, 2},
          {2002, !kMuted, !kLoaded, 5, 2},
          {-1000000000701, !kMuted, kLoaded, 12, 1},
          {-1000000000702, !kMuted, !kLoaded, 0, 1}},
         "6 new messages from 4 chats"},
        {"muted and notified chats mixed, one and two messages each",
         {{2001, !kMuted, kLoaded, 0, 2},
          {2002, kMuted, !kLoaded, 7, 2},
          {2003, kMuted, kLoaded, 0, 1},
          {-1000000000701, kMuted, !kLoaded, 3, 1},
          {-1000000000702, !kMuted, !kLoaded, 2, 2}},
         "8 new messages from 5 chats"},
        {"4,000 messages into 2,000 chats, 87 of them muted", issueBurst, "4000 new messages from 2000 chats"},
    };
    int muted = 0;
    for (const BurstChat &c : issueBurst) muted += c.muted ? 1 : 0;
    ASSERT_EQ(muted, 87);
    for (const auto &c : cases) EXPECT_EQ(burstHeader(c.chats), c.header) << c.what;
}

// A chat's first count without a word of new messages is where it stood: nothing of it counts,
// whichever way it moved (messages read on another device, or a backend that did not know the
// chat's count before); a count the backend tells has just risen counts by no more than the
// count itself.
TEST(HubSummary, AFirstCountWithoutNewMessagesCountsNothing) {
    const struct {
        const char *what;
        QList<Report> reports;
        std::string body;
    } cases[] = {
        {"a muted chat read down to 3 on another device, then a message",
         {unread(2001, 3), arrived(2001, 4, 1)},
         "1 new message from 1 chat"},
        {"a first count of 5, none of it new", {unread(2001, 5)}, "(no post)"},
        {"a first count of 2 said to hold 9 new messages", {arrived(2001, 2, 9)}, "2 new messages from 1 chat"},
        {"a notice, then a first count of 0: the message was read",
         {notice(2001, "A"), unread(2001, 0), arrived(2001, 1, 1), notice(2001, "A")},
         "1 new message from 1 chat\nA: hi\nA: hi"},
        {"a notice, then its first count with 2 from before",
         {notice(2001, "A"), arrived(2001, 3, 1)},
         "1 new message from 1 chat\nA: hi"},
    };
    for (const auto &c : cases) EXPECT_EQ(summaryOf(c.reports), c.body) << c.what;
}

TEST(HubSummary, TimingRules) {
    HubSummary s;  // coalesce 5000, min interval 5000
    s.enqueueMessage(message(1, "A", "x"), T0, true, false);
    EXPECT_EQ(s.armDelayMs(T0), 5000);
    auto d = s.takeDue(T0 + 5000, true, false, false);
    ASSERT_EQ(d.kind, Kind::Post);
    s.markPosted(T0 + 5000, d.body);
    // The same text again within 2000 ms is skipped.
    corvid::service::HubSummaryTimings quick;
    quick.coalesceMs = 0;
    quick.minIntervalMs = 0;
    HubSummary q(quick);
    q.enqueueMessage(message(1, "A", "x"), T0, true, false);
    auto first = q.takeDue(T0, true, false, false);
    q.markPosted(T0, first.body);
    q.applyChatUnread(1, 0, 0, T0, true, false);  // seeds the chat
    q.enqueueMessage(message(0, "", ""), T0, true, false);
    EXPECT_EQ(q.takeDue(T0 + 100, true, false, false).kind, Kind::Post);  // body changed (count 2)
    // Minimum interval: an item 2 s after a post waits until 5 s after it.
    corvid::service::HubSummaryTimings noCoalesce;
    noCoalesce.coalesceMs = 0;
    HubSummary m(noCoalesce);
    m.enqueueMessage(message(1, "A", "x"), T0, true, false);
    m.markPosted(T0, m.takeDue(T0, true, false, false).body);
    m.enqueueMessage(message(1, "A", "y"), T0 + 2000, true, false);
    EXPECT_EQ(m.armDelayMs(T0 + 2000), 3000);
    EXPECT_EQ(m.takeDue(T0 + 2500, true, false, false).kind, Kind::Rearm);
}

TEST(HubSummary, DuplicateBodyWithinTwoSecondsIsSkipped) {
    corvid::service::HubSummaryTimings t;
    t.coalesceMs = 0;
    t.minIntervalMs = 0;
    HubSummary s(t);
    s.applyChatUnread(5, 0, 0, T0, true, false);
    s.applyChatUnread(5, 1, 0, T0, true, false);
    auto d = s.takeDue(T0, true, false, false);
    s.markPosted(T0, d.body);
    s.applyChatUnread(5, 0, 0, T0, true, false);
    s.applyChatUnread(5, 1, 0, T0, true, false);
    EXPECT_EQ(s.takeDue(T0 + 1000, true, false, false).kind, Kind::SkipDuplicate);
}

TEST(HubSummary, DetailWaitWhileInterfaceAliveAndOnlyUnreadPending) {
    HubSummary s;
    s.applyChatUnread(5, 0, 0, T0, true, false);
    s.applyChatUnread(5, 2, 0, T0, true, false);
    auto d = s.takeDue(T0 + 5000, true, false, true);
    EXPECT_EQ(d.kind, Kind::RecheckDetail);
    EXPECT_EQ(d.delayMs, 750);
    EXPECT_EQ(s.takeDue(T0 + 8000, true, false, true).kind, Kind::Post);
}

TEST(HubSummary, ClearEmptiesState) {
    HubSummary s;
    s.enqueueMessage(message(1, "A", "x"), T0, true, false);
    s.applyChatUnread(1, 3, 0, T0, true, false);
    s.clear();
    s.dropPending();
    EXPECT_TRUE(s.lines().isEmpty());
    EXPECT_EQ(s.pendingUnreadTotal(), 0);
    EXPECT_EQ(s.takeDue(T0, true, false, false).kind, Kind::Nothing);
}

}  // namespace
