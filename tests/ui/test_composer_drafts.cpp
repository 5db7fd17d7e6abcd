// Drafts that stay with their chat; sends whose text and reply target come back when the library
// or the backend refuses them or the backend goes away before their pending message; edits that
// come back in edit mode when refused, when the backend restarts or when it never answered.
#include "composer_test_support.h"

#include "conversation/composer/composer_drafts.h"
#include "conversation/composer/pending_sends.h"
#include "conversation/composer/send_errors.h"

#include <vector>

using namespace composer_test;

namespace {

const DraftKey kChat42{42, 0};

// The text inside a "send64"/"edit64" line: its last token, decoded.
QString decodedLast(const QString &line) {
    return QString::fromUtf8(QByteArray::fromBase64(line.section(QLatin1Char(' '), -1).toLatin1()));
}
const DraftKey kChat7{7, 0};

// -- The bookkeeping on its own.

TEST(ComposerDrafts, KeepsOneTextPerChatAndThreadAndDropsBlankOnes) {
    ComposerDrafts drafts;
    drafts.keep(kChat42, QStringLiteral("for Family"));
    drafts.keep(DraftKey{42, 77}, QStringLiteral("for the thread"));
    drafts.keep(kChat7, QStringLiteral("  \n "));
    drafts.keep(DraftKey{}, QStringLiteral("no chat"));
    EXPECT_EQ(drafts.size(), 2);
    EXPECT_EQ(drafts.draft(DraftKey{42, 77}), QStringLiteral("for the thread"));
    EXPECT_EQ(drafts.take(kChat42), QStringLiteral("for Family"));
    EXPECT_EQ(drafts.take(kChat42), QString());
    drafts.keep(DraftKey{42, 77}, QString());
    EXPECT_EQ(drafts.size(), 0);
}

TEST(ComposerDrafts, ReturnedTextGoesInFrontOfWhatWasTypedSince) {
    EXPECT_EQ(draft_with_returned_text(QStringLiteral("lost"), QString()), QStringLiteral("lost"));
    EXPECT_EQ(draft_with_returned_text(QStringLiteral("lost"), QStringLiteral(" \n")), QStringLiteral("lost"));
    EXPECT_EQ(draft_with_returned_text(QStringLiteral("lost"), QStringLiteral("new")), QStringLiteral("lost\nnew"));
}

TEST(PendingSends, AnswersAndPendingMessagesSettleSendsOfTheirChatInOrder) {
    PendingSends sends;
    sends.add(kChat42, QStringLiteral("one"));
    sends.add(kChat7, QStringLiteral("elsewhere"));
    sends.add(kChat42, QStringLiteral("two"));
    sends.add(kChat42, QStringLiteral("three"));

    // "one": its message shows first, then its answer names it.
    sends.messageSeen(42, 100);
    sends.accepted(42, 100);
    // "two": the answer overtakes the message; the late message is not taken for "three".
    sends.accepted(42, 101);
    sends.messageSeen(42, 101);
    ASSERT_EQ(sends.size(), 2);
    EXPECT_EQ(sends.sends().at(1).text, QStringLiteral("three"));
    EXPECT_EQ(sends.sends().at(1).messageId, 0);

    // A refusal is the oldest send of its chat without a message.
    const std::optional<PendingSend> refused = sends.refused(42);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->text, QStringLiteral("three"));
    EXPECT_FALSE(sends.refused(42).has_value());
    EXPECT_EQ(sends.size(), 1);
}

// A line refused as too long is refused when it is read, before the answers to earlier
// sends of its chat: it is the send whose line was over the cap, not the oldest one.
TEST(PendingSends, ATooLongRefusalTakesTheSendWhoseLineWasOverTheCap) {
    PendingSends sends;
    sends.add(kChat42, QStringLiteral("short, still unanswered"), 40);
    sends.add(kChat7, QStringLiteral("huge elsewhere"), 2000);
    sends.add(kChat42, QStringLiteral("huge"), 2000);
    EXPECT_FALSE(sends.refusedTooLong(42, 5000).has_value());
    const std::optional<PendingSend> refused = sends.refusedTooLong(42, 1000);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->text, QStringLiteral("huge"));
    EXPECT_FALSE(sends.refusedTooLong(42, 1000).has_value());
    ASSERT_EQ(sends.size(), 2);
    EXPECT_EQ(sends.sends().at(0).text, QStringLiteral("short, still unanswered"));
}

TEST(PendingSends, ABackendGoneLosesOnlyTheSendsWithoutAMessage) {
    PendingSends sends;
    sends.add(kChat42, QStringLiteral("has its pending row"));
    sends.add(kChat42, QStringLiteral("unread in the pipe"));
    sends.add(kChat7, QStringLiteral("also unread"));
    sends.messageSeen(42, 100);
    const QVector<PendingSend> lost = sends.takeLost();
    ASSERT_EQ(lost.size(), 2);
    EXPECT_EQ(lost.at(0).text, QStringLiteral("unread in the pipe"));
    EXPECT_EQ(lost.at(1).target, kChat7);
    EXPECT_EQ(sends.size(), 0);
    EXPECT_TRUE(sends.takeLost().isEmpty());
}

TEST(SendErrors, OnlyATextSendsErrorNamesItsChat) {
    struct Case {
        const char *json;
        qint64 chatId;
        const char *message;
    };
    const Case cases[] = {
        {R"({"@type":"error","code":403,"message":"CHAT_WRITE_FORBIDDEN","@extra":"send:-1000000000604:3"})",
         -1000000000604, "CHAT_WRITE_FORBIDDEN"},
        {R"({"@type":"error","code":400,"message":"Bad","@extra":"sendfile:42:3"})", 0, ""},
        {R"({"@type":"error","code":400,"message":"Bad","@extra":"edit:42:5"})", 0, ""},
        {R"({"@type":"error","code":400,"message":"Bad"})", 0, ""},
        {R"({"@type":"error","code":400,"message":"Bad","@extra":"send:x:1"})", 0, ""},
        {R"(not json)", 0, ""},
    };
    for (const Case &c : cases) {
        const TextSendError error = read_text_send_error(QString::fromUtf8(c.json));
        EXPECT_EQ(error.chatId, c.chatId) << c.json;
        if (c.chatId != 0) {
            EXPECT_EQ(error.message, QString::fromUtf8(c.message));
        }
    }
}

// -- The composer with them.

struct ComposerDraftsFixture : ComposerFixture {
    // The page turns to another chat (or a thread), as the conversation does it.
    void openChat(qint64 chatId, qint64 threadId = 0) {
        chat = OpenChat();
        chat.currentChatId = chatId;
        chat.currentChatType = QStringLiteral("supergroup");
        if (threadId != 0) {
            chat.threadMode = true;
            chat.threadChatId = chatId;
            chat.messageThreadId = threadId;
        }
        composer->resetForChat();
        composer->updateComposerVisibilityForCurrentChat();
    }
    // The login lost to a backend restart closes the chat page, as the conversation does it.
    void restartClosingTheChat() {
        part.fireLoginReset(false);
        chat = OpenChat();
        composer->resetForChat();
    }
    void deliverReady() { part.deliver(QVariantMap{{"type", "auth_state"}, {"state", "Ready"}}); }
    void send(const QString &body) {
        text().setText(body);
        composer->onSendMessage();
    }
    void deliverPendingRow(qint64 chatId, qint64 id) {
        part.deliver(QVariantMap{{"type", "message_new"},
                                 {"chat_id", chatId},
                                 {"id", id},
                                 {"outgoing", true},
                                 {"sending_state", "pending"},
                                 {"content_type", "messageText"},
                                 {"text", "x"}});
    }
    void deliverRefusal(qint64 chatId, const QString &message) {
        const QString json = QStringLiteral(R"({"@type":"error","code":403,"message":"%1","@extra":"send:%2:1"})")
                                 .arg(message)
                                 .arg(chatId);
        part.deliver(QVariantMap{{"type", "td_error"}, {"json", json}});
    }
    void deliverTooLong(qint64 chatId, qint64 limit, const char *command = "send64") {
        part.deliver(QVariantMap{{"type", "command_refused"},
                                 {"command", command},
                                 {"chat_id", chatId},
                                 {"error", "line_too_long"},
                                 {"limit", limit}});
    }
    void deliverBackendRun() { part.deliver(QVariantMap{{"type", "backend_run"}, {"pid", 99}, {"mono_ms", 1}}); }
};

TEST_F(ComposerDraftsFixture, ADraftStaysWithItsChatAndThread) {
    openChat(42);
    text().setText(QStringLiteral("for Family only"));
    openChat(7);
    EXPECT_EQ(typed(), QString());
    text().setText(QStringLiteral("for the news chat"));
    openChat(7, 77);
    EXPECT_EQ(typed(), QString()) << "a comment thread has its own draft";
    text().setText(QStringLiteral("a comment"));
    openChat(42);
    EXPECT_EQ(typed(), QStringLiteral("for Family only"));
    openChat(7, 77);
    EXPECT_EQ(typed(), QStringLiteral("a comment"));
    // Leaving every chat shows no chat's text.
    chat = OpenChat();
    composer->resetForChat();
    EXPECT_EQ(typed(), QString());
    openChat(7);
    EXPECT_EQ(typed(), QStringLiteral("for the news chat"));
}

TEST_F(ComposerDraftsFixture, AnEditUnderWayGivesTheTypedDraftBackBeforeTheChatChanges) {
    openChat(42);
    putRow(ownTextRow(5, QStringLiteral("old words")));
    text().setText(QStringLiteral("typed first"));
    composer->startEditMessage(5);
    EXPECT_EQ(typed(), QStringLiteral("old words"));
    openChat(7);
    EXPECT_EQ(typed(), QString());
    openChat(42);
    EXPECT_EQ(typed(), QStringLiteral("typed first"));
}

TEST_F(ComposerDraftsFixture, BackendRestartKeepsDraftsAndAnEndedAccountDropsThem) {
    openChat(42);
    text().setText(QStringLiteral("kept"));
    part.fireLoginReset(false);
    chat = OpenChat();
    composer->resetForChat();
    openChat(7);
    EXPECT_EQ(typed(), QString());
    openChat(42);
    EXPECT_EQ(typed(), QStringLiteral("kept"));

    openChat(7);
    text().setText(QStringLiteral("the old account's"));
    part.fireLoginReset(true);
    chat = OpenChat();
    composer->resetForChat();
    EXPECT_EQ(composer->drafts().size(), 0);
    openChat(42);
    EXPECT_EQ(typed(), QString());
    openChat(7);
    EXPECT_EQ(typed(), QString());
}

TEST_F(ComposerDraftsFixture, ARefusedSendGivesItsTextBackWithAToast) {
    openChat(42);
    send(QStringLiteral(" forbidden words "));
    EXPECT_EQ(typed(), QString());
    ASSERT_EQ(composer->pendingSends().size(), 1);
    text().setText(QStringLiteral("typed meanwhile"));
    deliverRefusal(42, QStringLiteral("CHAT_WRITE_FORBIDDEN"));
    EXPECT_EQ(typed(), QStringLiteral("forbidden words\ntyped meanwhile"));
    EXPECT_EQ(part.toasts.last(), QStringLiteral("Message not sent: CHAT_WRITE_FORBIDDEN"));
    EXPECT_EQ(composer->pendingSends().size(), 0);

    // A refused send of a chat with nothing pending (a share) gives nothing back but is still
    // told; refusals of other requests change nothing.
    part.toasts.clear();
    deliverRefusal(7, QStringLiteral("CHAT_WRITE_FORBIDDEN"));
    EXPECT_EQ(typed(), QStringLiteral("forbidden words\ntyped meanwhile"));
    EXPECT_EQ(part.toasts, QStringList{QStringLiteral("Message not sent: CHAT_WRITE_FORBIDDEN")});
    part.toasts.clear();
    part.deliver(
        QVariantMap{{"type", "td_error"}, {"json", R"({"@type":"error","message":"x","@extra":"edit:42:5"})"}});
    EXPECT_TRUE(part.toasts.isEmpty());
}

TEST_F(ComposerDraftsFixture, ATextTooLongForTheBackendComesBackWithAToast) {
    openChat(42);
    send(QStringLiteral("a short one first"));
    const QString huge(3000, QLatin1Char('w'));
    send(huge);
    EXPECT_EQ(typed(), QString());
    part.toasts.clear();
    // Other refusals, and a cap no line of the chat passed, change nothing.
    deliverTooLong(42, 1000, "edit64");
    deliverTooLong(7, 1000);
    deliverTooLong(42, 100000);
    EXPECT_TRUE(part.toasts.isEmpty());
    EXPECT_EQ(composer->pendingSends().size(), 2);

    deliverTooLong(42, 1000);
    EXPECT_EQ(typed(), huge);
    EXPECT_EQ(part.toasts, QStringList{QStringLiteral("Message not sent: too long")});
    ASSERT_EQ(composer->pendingSends().size(), 1);
    EXPECT_EQ(composer->pendingSends().sends().at(0).text, QStringLiteral("a short one first"));
}

TEST_F(ComposerDraftsFixture, ARefusedSendOfAChatLeftGoesToThatChatsDraft) {
    openChat(42);
    send(QStringLiteral("to Family"));
    openChat(7);
    text().setText(QStringLiteral("news text"));
    deliverRefusal(42, QStringLiteral("CHAT_WRITE_FORBIDDEN"));
    EXPECT_EQ(typed(), QStringLiteral("news text"));
    EXPECT_EQ(part.toasts.last(), QStringLiteral("Message not sent: CHAT_WRITE_FORBIDDEN"));
    openChat(42);
    EXPECT_EQ(typed(), QStringLiteral("to Family"));
}

TEST_F(ComposerDraftsFixture, ARestartedBackendGivesBackTheSendsItNeverShowed) {
    openChat(42);
    send(QStringLiteral("went out"));
    deliverPendingRow(42, 1000);
    send(QStringLiteral("stuck in the pipe"));
    part.toasts.clear();
    deliverBackendRun();
    EXPECT_EQ(typed(), QStringLiteral("stuck in the pipe"));
    EXPECT_EQ(part.toasts, QStringList{QStringLiteral("Message not sent")});
    EXPECT_EQ(composer->pendingSends().size(), 0);
    // A second start has nothing left to give back.
    deliverBackendRun();
    EXPECT_EQ(part.toasts.size(), 1);
}

// A send made while the backend is started again waits with the link for the new one: that
// backend's start is no loss of it, and once logged in the backend has it like any other.
TEST_F(ComposerDraftsFixture, ASendHeldForARestartingBackendIsNotGivenBackByItsStart) {
    openChat(42);
    part.sendResult = SendResult::Held;
    send(QStringLiteral("held for the new backend"));
    part.sendResult = SendResult::Sent;
    EXPECT_EQ(typed(), QString());
    part.toasts.clear();
    deliverBackendRun();
    EXPECT_EQ(typed(), QString());
    EXPECT_TRUE(part.toasts.isEmpty());
    ASSERT_EQ(composer->pendingSends().size(), 1);
    // Its Ready alone is no hand-over (it may be the Ready of a backend that ended since).
    deliverReady();
    deliverBackendRun();
    EXPECT_EQ(typed(), QString());
    EXPECT_TRUE(part.toasts.isEmpty());
    // The link passes the held lines on.
    composer->onHeldLinesHandedOver();
    // That backend ends before it showed the message: now it was lost with it.
    deliverBackendRun();
    EXPECT_EQ(typed(), QStringLiteral("held for the new backend"));
    EXPECT_EQ(part.toasts, QStringList{QStringLiteral("Message not sent")});
}

TEST_F(ComposerDraftsFixture, ATextReturnedDuringAnEditWaitsInTheEditsDraft) {
    openChat(42);
    send(QStringLiteral("refused"));
    putRow(ownTextRow(5, QStringLiteral("old words")));
    composer->startEditMessage(5);
    deliverRefusal(42, QStringLiteral("CHAT_WRITE_FORBIDDEN"));
    EXPECT_EQ(typed(), QStringLiteral("old words"));
    composer->onEditCancelTapped(nullptr);
    EXPECT_EQ(typed(), QStringLiteral("refused"));
}

// A reply refused on any road comes back with its reply bar, and sending again answers the same
// message; a reply target chosen since is the user's and stays.
TEST_F(ComposerDraftsFixture, ARefusedReplyComesBackWithItsReplyTarget) {
    const QString huge(3000, QLatin1Char('w'));
    const struct {
        const char *road;
        QString text;
        std::function<void(ComposerDraftsFixture &)> refuse;
        const char *toast;
    } roads[] = {
        {"the library refuses it", QStringLiteral("the answer"),
         [](ComposerDraftsFixture &f) { f.deliverRefusal(42, QStringLiteral("CHAT_WRITE_FORBIDDEN")); },
         "Message not sent: CHAT_WRITE_FORBIDDEN"},
        {"the line is too long", huge, [](ComposerDraftsFixture &f) { f.deliverTooLong(42, 1000); },
         "Message not sent: too long"},
        {"the backend went away", QStringLiteral("the answer"), [](ComposerDraftsFixture &f) { f.deliverBackendRun(); },
         "Message not sent"},
    };
    for (const auto &road : roads) {
        SCOPED_TRACE(road.road);
        openChat(7);
        openChat(42);
        putPreview(12, QStringLiteral("the question"));
        composer->setReplyToMessageId(12);
        send(road.text);
        EXPECT_EQ(composer->replyToMessageId(), 0);
        EXPECT_FALSE(composer->area().replyBar->isVisible());
        part.toasts.clear();
        road.refuse(*this);
        EXPECT_EQ(part.toasts, QStringList{QString::fromUtf8(road.toast)});
        EXPECT_EQ(typed(), road.text);
        EXPECT_EQ(composer->replyToMessageId(), 12);
        EXPECT_TRUE(composer->area().replyBar->isVisible());
        EXPECT_EQ(composer->area().replyLabel->text(), QStringLiteral("Reply: the question"));
        part.lines.clear();
        composer->onSendMessage();
        ASSERT_EQ(part.lines.size(), 1);
        EXPECT_TRUE(part.lines.first().startsWith(QStringLiteral("send64 42 12 "))) << qPrintable(part.lines.first());
        deliverPendingRow(42, 500);
        part.deliver(QVariantMap{{"type", "send_ok"}, {"chat_id", 42}, {"message_id", 500}});
    }
    // Another target chosen meanwhile stays; the text still comes back.
    composer->setReplyToMessageId(12);
    send(QStringLiteral("first answer"));
    composer->setReplyToMessageId(13);
    deliverRefusal(42, QStringLiteral("CHAT_WRITE_FORBIDDEN"));
    EXPECT_EQ(composer->replyToMessageId(), 13);
    EXPECT_EQ(typed(), QStringLiteral("first answer"));
}

// An edit whose line is over the backend's cap comes back like a send: told, and in edit mode
// with its text; an edit of a chat left meanwhile waits for that chat.
TEST_F(ComposerDraftsFixture, AnEditTooLongForTheBackendComesBackInEditMode) {
    openChat(42);
    putRow(ownTextRow(5, QStringLiteral("old words")));
    putRow(ownTextRow(6, QStringLiteral("other words")));
    text().setText(QStringLiteral("typed first"));
    composer->startEditMessage(5);
    const QString huge(3000, QLatin1Char('e'));
    text().setText(huge);
    composer->onSendMessage();
    composer->startEditMessage(6);
    text().setText(QStringLiteral("a short edit"));
    composer->onSendMessage();
    EXPECT_EQ(composer->editMessageId(), 0);
    EXPECT_EQ(typed(), QStringLiteral("typed first"));
    part.toasts.clear();
    // Refusals of another chat or command, and a cap neither line passed, change nothing.
    deliverTooLong(7, 1000, "edit64");
    deliverTooLong(42, 1000, "send64");
    deliverTooLong(42, 100000, "edit64");
    EXPECT_TRUE(part.toasts.isEmpty());
    EXPECT_EQ(composer->pendingEdits().size(), 2);

    deliverTooLong(42, 1000, "edit64");
    EXPECT_EQ(part.toasts, QStringList{QStringLiteral("Edit failed: too long")});
    EXPECT_EQ(composer->editMessageId(), 5);
    EXPECT_EQ(typed(), huge);
    EXPECT_TRUE(composer->area().editBar->isVisible());
    EXPECT_EQ(composer->area().editLabel->text(), QStringLiteral("Edit: old words"));
    EXPECT_EQ(composer->pendingEdits().keys(), QList<qint64>{6});
    composer->onEditCancelTapped(nullptr);
    EXPECT_EQ(typed(), QStringLiteral("typed first"));

    // Refused after the user went to another chat: that chat is left alone, and the edit is back
    // when its own chat opens.
    composer->startEditMessage(5);
    text().setText(huge);
    composer->onSendMessage();
    openChat(7);
    text().setText(QStringLiteral("news text"));
    deliverTooLong(42, 1000, "edit64");
    EXPECT_EQ(typed(), QStringLiteral("news text"));
    EXPECT_EQ(composer->editMessageId(), 0);
    openChat(42);
    EXPECT_EQ(composer->editMessageId(), 5);
    EXPECT_EQ(typed(), huge);
    composer->onEditCancelTapped(nullptr);
    EXPECT_EQ(typed(), QStringLiteral("typed first"));
}

// An edit typed while the backend restarts (its send not taken) is kept: back in edit mode when
// its chat opens again, or at once when the page kept the chat; an ended account drops it.
TEST_F(ComposerDraftsFixture, AnEditTypedWhileTheBackendRestartsIsKept) {
    for (const bool chatKept : {false, true}) {
        SCOPED_TRACE(chatKept ? "the chat stays on screen" : "the restart closes the chat");
        openChat(7);
        openChat(42);
        putRow(ownTextRow(5, QStringLiteral("old words")));
        text().setText(QStringLiteral("typed first"));
        composer->startEditMessage(5);
        text().setText(QStringLiteral("new words"));
        part.sendResult = SendResult::NotRunning;
        composer->onSendMessage();
        part.sendResult = SendResult::Sent;
        EXPECT_EQ(part.toasts.last(), QStringLiteral("Not sent"));
        if (chatKept) {
            part.fireLoginReset(false);
            EXPECT_EQ(composer->editMessageId(), 0);
            deliverReady();
        } else {
            restartClosingTheChat();
            deliverReady();
            openChat(7);
            EXPECT_EQ(composer->editMessageId(), 0) << "not in another chat";
            EXPECT_EQ(typed(), QString());
            openChat(42);
        }
        EXPECT_EQ(composer->editMessageId(), 5);
        EXPECT_EQ(typed(), QStringLiteral("new words"));
        EXPECT_EQ(composer->area().editLabel->text(), QStringLiteral("Edit: old words"));
        part.lines.clear();
        composer->onSendMessage();
        ASSERT_EQ(part.lines.size(), 1);
        EXPECT_TRUE(part.lines.first().startsWith(QStringLiteral("edit64 42 5 ")));
        EXPECT_EQ(decodedLast(part.lines.first()), QStringLiteral("new words"));
        EXPECT_EQ(typed(), QStringLiteral("typed first"));
        part.deliver(QVariantMap{{"type", "message_update"}, {"chat_id", 42}, {"id", 5}, {"text", "new words"}});
        text().setText(QString());
    }

    // An account that ended takes the edit along.
    composer->startEditMessage(5);
    text().setText(QStringLiteral("private words"));
    part.fireLoginReset(true);
    chat = OpenChat();
    composer->resetForChat();
    deliverReady();
    openChat(42);
    EXPECT_EQ(composer->editMessageId(), 0);
    EXPECT_EQ(typed(), QString());
}

// An edit sent to a backend that went away before answering comes back to be sent again.
TEST_F(ComposerDraftsFixture, AnEditTheBackendNeverAnsweredComesBack) {
    openChat(42);
    putRow(ownTextRow(5, QStringLiteral("old words")));
    composer->startEditMessage(5);
    text().setText(QStringLiteral("new words"));
    composer->onSendMessage();
    EXPECT_EQ(part.toasts.last(), QStringLiteral("Editing\u2026"));
    part.toasts.clear();
    deliverBackendRun();
    EXPECT_EQ(part.toasts, QStringList{QStringLiteral("Edit not sent")});
    EXPECT_EQ(composer->editMessageId(), 5);
    EXPECT_EQ(typed(), QStringLiteral("new words"));
    EXPECT_TRUE(composer->pendingEdits().isEmpty());
    // An answered edit is not given back.
    composer->onSendMessage();
    part.deliver(QVariantMap{{"type", "message_update"}, {"chat_id", 42}, {"id", 5}, {"text", "new words"}});
    part.toasts.clear();
    deliverBackendRun();
    EXPECT_TRUE(part.toasts.isEmpty());
    EXPECT_EQ(composer->editMessageId(), 0);
}

// An edit the link holds for a backend being started again is either sent (the link passes it
// on) or given back, never both, whatever order the backends' ends and starts, the Ready, the
// hand-over and the answer come in.
TEST_F(ComposerDraftsFixture, AnEditHeldForARestartingBackendIsSentOrGivenBackNeverBoth) {
    enum Step { Gone, Run, Ready, HandOver, Answer };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        bool givenBack;
    };
    const Case cases[] = {
        {"the ended backend's report, the new one's start, its Ready, the hand-over",
         {Gone, Run, Ready, HandOver},
         false},
        {"a Ready with no hand-over, then another backend starts", {Run, Ready, Run}, false},
        {"the next backend ends before its Ready too", {Run, Gone, Run, Ready, HandOver}, false},
        {"handed over, then that backend ends without answering", {Run, Ready, HandOver, Gone}, true},
        {"handed over, answered, then that backend ends", {Run, HandOver, Answer, Gone, Run}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openChat(7);
        openChat(42);
        putRow(ownTextRow(5, QStringLiteral("old words")));
        composer->startEditMessage(5);
        text().setText(QStringLiteral("new words"));
        part.sendResult = SendResult::Held;
        composer->onSendMessage();
        part.sendResult = SendResult::Sent;
        ASSERT_EQ(composer->editMessageId(), 0);
        part.toasts.clear();
        for (const Step step : c.steps) {
            switch (step) {
                case Gone:
                    composer->onBackendGone();
                    break;
                case Run:
                    deliverBackendRun();
                    break;
                case Ready:
                    deliverReady();
                    break;
                case HandOver:
                    composer->onHeldLinesHandedOver();
                    break;
                case Answer:
                    part.deliver(
                        QVariantMap{{"type", "message_update"}, {"chat_id", 42}, {"id", 5}, {"text", "new words"}});
                    break;
            }
        }
        if (c.givenBack) {
            EXPECT_EQ(part.toasts, QStringList{QStringLiteral("Edit not sent")});
            EXPECT_EQ(composer->editMessageId(), 5);
            EXPECT_EQ(typed(), QStringLiteral("new words"));
            EXPECT_TRUE(composer->pendingEdits().isEmpty());
            composer->onEditCancelTapped(nullptr);
        } else {
            EXPECT_TRUE(part.toasts.isEmpty()) << part.toasts.join(" | ").toStdString();
            EXPECT_EQ(composer->editMessageId(), 0);
            EXPECT_NE(typed(), QStringLiteral("new words"));
        }
        // Whatever is still unanswered is settled before the next case.
        part.deliver(QVariantMap{{"type", "message_update"}, {"chat_id", 42}, {"id", 5}, {"text", "new words"}});
        text().setText(QString());
    }
}

}  // namespace
