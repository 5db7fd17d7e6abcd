// The composer's sending, reply and edit, and where it is shown.
#include "composer_test_support.h"

#include "conversation/composer/composer_text.h"

#include <bb/cascades/container.h>
#include <bb/cascades/label.h>

using namespace composer_test;

namespace {

// The text inside a "send64"/"edit64" line: its last token, decoded.
QString decodedText(const QString &line) {
    // Takes the last space-separated token, Base64-decodes it and reads the bytes as UTF-8. The
    // Base64 alphabet has no space, so that token is the whole payload even when the text itself
    // has spaces.
    return QString::fromUtf8(QByteArray::fromBase64(line.section(QLatin1Char(' '), -1).toLatin1()));
}

using ComposerSend = ComposerFixture;

// Each typed text must go out trimmed at both ends, with inner line breaks kept, as one line. The
// composer is emptied after each send.
TEST_F(ComposerSend, SendsTheTrimmedTextAsOneBase64Token) {
    struct Case {
        QString typed, sent;
    };
    // The emoji case checks that characters beyond the Basic Multilingual Plane and accented
    // letters survive the UTF-8 round trip. Trimming removes the leading tab and the trailing
    // space.
    const Case cases[] = {
        {QStringLiteral("  hello \n"), QStringLiteral("hello")},
        {QStringLiteral("first line\nsecond line\n\n"), QStringLiteral("first line\nsecond line")},
        {QStringLiteral("\t\U0001F355 pizza \u00E9t\u00E9 "), QStringLiteral("\U0001F355 pizza \u00E9t\u00E9")},
        // Long enough that a Base64 encoder breaking lines at 76 characters would break it.
        {QString(200, QLatin1Char('x')), QString(200, QLatin1Char('x'))},
    };
    for (const Case &c : cases) {
        // Cleared on each pass so that size 1 proves one send made one line and first() is this
        // case's line.
        part.lines.clear();
        text().setText(c.typed);
        composer->onSendMessage();
        ASSERT_EQ(part.lines.size(), 1) << c.typed.toStdString();
        const QString line = part.lines.first();
        // Three fields: command, chat 42 and payload. No reply id field appears because no target
        // or thread is set. The 200-character case gives a 268-character token (67 groups of 4),
        // past 76, yet it must stay one token.
        EXPECT_EQ(line.split(QLatin1Char(' ')).size(), 3) << line.toStdString();
        EXPECT_TRUE(line.startsWith(QStringLiteral("send64 42 ")));
        EXPECT_EQ(decodedText(line), c.sent);
        EXPECT_EQ(typed(), QString());
    }
    // The fixture's scroll counter rises once for each successful send, so four cases give four.
    EXPECT_EQ(scrolls, 4);
    EXPECT_TRUE(part.logLines.contains(QStringLiteral("ui: send message chat=42\n")));
}

// Two kinds of refusal. Whitespace-only text counts as empty and is dropped with no toast. With no
// chat selected, the text is kept and only a log line is written.
TEST_F(ComposerSend, BlankTextOrNoChatSendsNothing) {
    text().setText(QStringLiteral(" \n\t "));
    composer->onSendMessage();
    EXPECT_TRUE(part.lines.isEmpty());
    EXPECT_TRUE(part.toasts.isEmpty());

    // A default-constructed OpenChat is how the test leaves no chat selected.
    chat = OpenChat();
    text().setText(QStringLiteral("hello"));
    composer->onSendMessage();
    EXPECT_TRUE(part.lines.isEmpty());
    EXPECT_TRUE(part.logLines.contains(QStringLiteral("ui: select chat first\n")));
    EXPECT_EQ(typed(), QStringLiteral("hello"));
}

// In thread mode with no explicit target, the thread id 77 fills the reply field. An explicit
// target, here 12, takes its place.
TEST_F(ComposerSend, ReplyIdComesFromTheTargetOrTheThread) {
    chat.threadMode = true;
    chat.messageThreadId = 77;
    text().setText(QStringLiteral("a"));
    composer->onSendMessage();
    EXPECT_EQ(part.lines.last(), QStringLiteral("send64 42 77 YQ=="));

    // The target's row is put among the loaded rows before it is chosen as the reply.
    putRow(ownTextRow(12, QStringLiteral("target")));
    composer->setReplyToMessageId(12);
    text().setText(QStringLiteral("b"));
    composer->onSendMessage();
    // The expected payload is built with corvid::commandBase64 rather than written out.
    EXPECT_EQ(part.lines.last(), QStringLiteral("send64 42 12 ") + corvid::commandBase64(QStringLiteral("b")));
    // The target is used once.
    EXPECT_EQ(composer->replyToMessageId(), 0);
    // Sending also hides the reply bar once the target is used.
    EXPECT_FALSE(composer->area().replyBar->isVisible());
}

// A 90-character preview is shown whole. A 95-character one becomes "Reply: " plus its first 90
// characters plus U+2026.
TEST_F(ComposerSend, ReplyBarShowsThePreviewCutAtNinetyCharacters) {
    const QString ninety(90, QLatin1Char('a'));
    const QString ninetyFive(95, QLatin1Char('b'));
    putPreview(5, ninety);
    putPreview(6, ninetyFive);
    composer->setReplyToMessageId(5);
    EXPECT_TRUE(composer->area().replyBar->isVisible());
    EXPECT_EQ(composer->area().replyLabel->text(), QStringLiteral("Reply: ") + ninety);
    composer->setReplyToMessageId(6);
    EXPECT_EQ(composer->area().replyLabel->text(), QStringLiteral("Reply: ") + ninetyFive.left(90) + QChar(0x2026));
    // A character made of several (a letter with two accents) is never cut in half.
    putPreview(8, QString(89, QLatin1Char('c')) + QStringLiteral("e\u0301\u0302"));
    // The preview is 92 code units long: 89 'c', then 'e' with two combining marks. A cut at 90
    // units would split that letter, so the whole cluster is dropped and 89 'c' plus the ellipsis
    // remain.
    composer->setReplyToMessageId(8);
    EXPECT_EQ(composer->area().replyLabel->text(),
              QStringLiteral("Reply: ") + QString(89, QLatin1Char('c')) + QChar(0x2026));
    // Message 7 has no preview: the label holds only the prefix.
    composer->setReplyToMessageId(7);
    EXPECT_EQ(composer->area().replyLabel->text(), QStringLiteral("Reply: "));

    // Cancelling resets the target to 0, hides the bar and empties the label.
    composer->onReplyCancelTapped(nullptr);
    EXPECT_EQ(composer->replyToMessageId(), 0);
    EXPECT_FALSE(composer->area().replyBar->isVisible());
    EXPECT_EQ(composer->area().replyLabel->text(), QString());
}

// Typed text is never thrown away by choosing a reply, entering selection or hiding the
// composer; only an edit's own text is replaced by the draft.
TEST_F(ComposerSend, TypedTextSurvivesReplySelectionAndHiding) {
    text().setText(QStringLiteral("half written"));
    composer->setReplyToMessageId(9);
    EXPECT_EQ(typed(), QStringLiteral("half written"));

    composer->clearEdit(true);  // what entering selection mode does
    EXPECT_EQ(typed(), QStringLiteral("half written"));

    // A channel with no can_send information hides the composer. Hiding drops the reply target but
    // keeps the typed text.
    chat.currentChatType = QStringLiteral("channel");
    composer->updateComposerVisibilityForCurrentChat();
    EXPECT_FALSE(composer->composerShown());
    EXPECT_EQ(typed(), QStringLiteral("half written"));
    EXPECT_EQ(composer->replyToMessageId(), 0);
}

// Starting an edit stashes the draft and puts the message's text in the field. Choosing a reply
// ends the edit and gives the draft back.
TEST_F(ComposerSend, ReplyWhileEditingGivesTheDraftBack) {
    putRow(ownTextRow(5, QStringLiteral("old text")));
    text().setText(QStringLiteral("my draft"));
    composer->startEditMessage(5);
    EXPECT_EQ(typed(), QStringLiteral("old text"));
    composer->setReplyToMessageId(8);
    EXPECT_EQ(typed(), QStringLiteral("my draft"));
    EXPECT_FALSE(composer->area().editBar->isVisible());
    EXPECT_TRUE(composer->area().replyBar->isVisible());
    EXPECT_EQ(composer->editMessageId(), 0);
}

TEST_F(ComposerSend, EditFlowSendsEdit64AndKeepsTheFirstDraft) {
    putRow(ownTextRow(5, QStringLiteral("  five\nlines ")));
    putRow(ownTextRow(6, QStringLiteral("six")));
    text().setText(QStringLiteral("before"));
    composer->setReplyToMessageId(3);
    composer->startEditMessage(5);
    // Starting an edit clears the reply target 3 set just before.
    EXPECT_EQ(composer->replyToMessageId(), 0);
    EXPECT_EQ(editStarts, 1);
    EXPECT_TRUE(composer->area().editBar->isVisible());
    // The bar's label is trimmed, while the field gets the message's text untrimmed.
    EXPECT_EQ(composer->area().editLabel->text(), QStringLiteral("Edit: five\nlines"));
    EXPECT_EQ(typed(), QStringLiteral("  five\nlines "));

    // Starting a second edit while already editing does not overwrite the stash, so cancelling
    // gives back "before", not message 5's text.
    composer->startEditMessage(6);
    composer->onEditCancelTapped(nullptr);
    EXPECT_EQ(typed(), QStringLiteral("before"));
    EXPECT_EQ(composer->editMessageId(), 0);

    composer->startEditMessage(6);
    text().setText(QStringLiteral(" six, changed "));
    // The edit line carries command, chat 42, message id 6 and the Base64 text. Once it is handed
    // over, the first draft returns and the edit bar hides.
    composer->onSendMessage();
    EXPECT_EQ(part.lines.last(), QStringLiteral("edit64 42 6 c2l4LCBjaGFuZ2Vk"));
    EXPECT_TRUE(part.logLines.contains(QStringLiteral("ui: edit message chat=42 id=6\n")));
    EXPECT_EQ(part.toasts.last(), QStringLiteral("Editing\u2026"));
    EXPECT_EQ(typed(), QStringLiteral("before"));
    EXPECT_FALSE(composer->area().editBar->isVisible());
}

TEST(ComposerTexts, EditBarTrimsTurnsCarriageReturnsIntoLineFeedsAndCuts) {
    // Each carriage return becomes a line feed on its own, so "\r\n" turns into two line feeds, as
    // in "b\n\nc".
    EXPECT_EQ(composer_edit_bar_text(QStringLiteral(" a\rb\r\nc ")), QStringLiteral("Edit: a\nb\n\nc"));
    // 91 characters are cut to 90 plus the ellipsis.
    EXPECT_EQ(composer_edit_bar_text(QString(91, QLatin1Char('z'))),
              QStringLiteral("Edit: ") + QString(90, QLatin1Char('z')) + QChar(0x2026));
}

// Each refused case differs from an editable own text row in one key. Each gives exactly one toast
// and leaves no edit.
TEST_F(ComposerSend, OnlyOwnSentTextMessagesCanBeEdited) {
    struct Case {
        const char *key, *value;
    };
    const Case refused[] = {
        {"outgoing", "false"},
        {"sending_state", "pending"},
        {"sending_state", "failed"},
        {"content_type", "messagePhoto"},
    };
    for (const Case &c : refused) {
        QVariantMap row = ownTextRow(5, QStringLiteral("x"));
        // insert replaces any value already stored under that key.
        row.insert(QString::fromLatin1(c.key), QString::fromLatin1(c.value));
        putRow(row);
        part.toasts.clear();
        composer->startEditMessage(5);
        EXPECT_EQ(part.toasts, QStringList{QStringLiteral("Can't edit this message")}) << c.key << "=" << c.value;
        EXPECT_EQ(composer->editMessageId(), 0);
    }
    // Silent refusals: a message not loaded, no chat, a recording running.
    part.toasts.clear();
    // Id 99 is not among the loaded rows.
    composer->startEditMessage(99);
    putRow(ownTextRow(5, QStringLiteral("x")));
    composer->recording().startVoiceRecording();
    ASSERT_TRUE(composer->voiceRecording());
    part.toasts.clear();  // "Recording voice…"
    composer->startEditMessage(5);
    composer->stopVoiceRecording(false);
    chat = OpenChat();
    composer->startEditMessage(5);
    // None of the three silent cases leaves a toast or an edit.
    EXPECT_TRUE(part.toasts.isEmpty());
    EXPECT_EQ(composer->editMessageId(), 0);
}

// An empty edit toasts and sends nothing, and message 5 stays in edit mode.
TEST_F(ComposerSend, EmptyEditIsRefusedAndStaysInEditMode) {
    putRow(ownTextRow(5, QStringLiteral("text")));
    composer->startEditMessage(5);
    text().setText(QStringLiteral("  "));
    composer->onSendMessage();
    EXPECT_EQ(part.toasts.last(), QStringLiteral("Message can't be empty"));
    EXPECT_TRUE(part.lines.isEmpty());
    EXPECT_EQ(composer->editMessageId(), 5);
    EXPECT_TRUE(composer->area().editBar->isVisible());
}

// A line the backend link did not take keeps everything for another try.
TEST_F(ComposerSend, UndeliveredSendOrEditKeepsTheText) {
    // For every undelivered result, a plain send keeps the untrimmed " hello " and target 12. An
    // edit stays in edit mode with its text and records no pending edit.
    for (SendResult result : {SendResult::NotRunning, SendResult::Refused, SendResult::Failed}) {
        part.sendResult = result;
        part.toasts.clear();
        composer->setReplyToMessageId(12);
        text().setText(QStringLiteral(" hello "));
        composer->onSendMessage();
        EXPECT_EQ(part.toasts, QStringList{QStringLiteral("Not sent")});
        EXPECT_EQ(typed(), QStringLiteral(" hello "));
        EXPECT_EQ(composer->replyToMessageId(), 12);

        putRow(ownTextRow(5, QStringLiteral("old")));
        composer->startEditMessage(5);
        text().setText(QStringLiteral("new"));
        composer->onSendMessage();
        EXPECT_EQ(part.toasts.last(), QStringLiteral("Not sent"));
        EXPECT_EQ(composer->editMessageId(), 5);
        EXPECT_EQ(typed(), QStringLiteral("new"));
        EXPECT_TRUE(composer->pendingEdits().isEmpty());
        // Leaves edit mode so each pass starts outside an edit.
        composer->clearEdit(true);
    }
    // Held counts as delivered, so the composer is emptied.
    part.sendResult = SendResult::Held;
    text().setText(QStringLiteral("queued"));
    composer->onSendMessage();
    EXPECT_EQ(typed(), QString());
}

QVariantMap editError(qint64 chatId, qint64 id, const QString &message) {
    // The edit_error event shape, with the code always 400.
    return QVariantMap{{"type", "edit_error"}, {"chat_id", chatId}, {"id", id}, {"code", 400}, {"message", message}};
}

// The edit stays known until the backend answers; its failure brings edit mode back.
TEST_F(ComposerSend, FailedEditReturnsToEditModeWithTheEditedText) {
    putRow(ownTextRow(5, QStringLiteral("old")));
    text().setText(QStringLiteral("draft"));
    composer->startEditMessage(5);
    text().setText(QStringLiteral("new words"));
    // Handing over the edit records message 5 as pending and gives the draft back.
    composer->onSendMessage();
    EXPECT_EQ(typed(), QStringLiteral("draft"));
    ASSERT_TRUE(composer->pendingEdits().contains(5));

    // An error matching chat 42 and message 5 toasts the backend's message and logs it. It
    // restores edit mode, with the label from the row's old text and the field holding the words
    // that were sent.
    part.deliver(editError(42, 5, QStringLiteral("MESSAGE_NOT_MODIFIED")));
    EXPECT_EQ(part.toasts.last(), QStringLiteral("Edit failed: MESSAGE_NOT_MODIFIED"));
    EXPECT_TRUE(part.logLines.contains(QStringLiteral("[event] edit_error code=400 msg=MESSAGE_NOT_MODIFIED\n")));
    EXPECT_EQ(composer->editMessageId(), 5);
    EXPECT_TRUE(composer->area().editBar->isVisible());
    EXPECT_EQ(composer->area().editLabel->text(), QStringLiteral("Edit: old"));
    EXPECT_EQ(typed(), QStringLiteral("new words"));
    // Cancelling now gives back what the user had typed when the answer came.
    composer->onEditCancelTapped(nullptr);
    EXPECT_EQ(typed(), QStringLiteral("draft"));
    // Cancelling also forgets the pending edit.
    EXPECT_TRUE(composer->pendingEdits().isEmpty());
}

TEST_F(ComposerSend, EditAnswersOfOtherMessagesOrChatsChangeNothing) {
    putRow(ownTextRow(5, QStringLiteral("old")));
    composer->startEditMessage(5);
    text().setText(QStringLiteral("new"));
    composer->onSendMessage();

    part.deliver(editError(43, 5, QString()));  // another chat's message 5
    // With an empty message the toast has no ": " part. The chat mismatch leaves edit mode off.
    EXPECT_EQ(part.toasts.last(), QStringLiteral("Edit failed"));
    EXPECT_EQ(composer->editMessageId(), 0);

    // The update for chat 42 message 5 settles the pending edit, so the late error that follows
    // finds nothing to restore.
    part.deliver(QVariantMap{{"type", "message_update"}, {"chat_id", 42}, {"id", 5}, {"text", "new"}});
    EXPECT_TRUE(composer->pendingEdits().isEmpty());
    part.deliver(editError(42, 5, QStringLiteral("late")));
    EXPECT_EQ(composer->editMessageId(), 0);
    EXPECT_EQ(typed(), QString());
}

// When can_send is reported it decides. Otherwise the chat type does: channel hides, and every
// other type, including an empty one, shows.
TEST_F(ComposerSend, VisibilityFollowsCanSendThenTheChatType) {
    struct Case {
        const char *type;
        int canSend;  // -1: not reported
        bool thread;
        bool shown;
    };
    const Case cases[] = {
        {"private", -1, false, true},    {"secret", -1, false, true},   {"basic_group", -1, false, true},
        {"supergroup", -1, false, true}, {"channel", -1, false, false}, {"", -1, false, true},
        {"channel", 1, false, true},     {"private", 0, false, false},  {"supergroup", 0, true, false},
        {"supergroup", 1, true, true},
    };
    // "can_send" as text, as some events carry flags.
    putChatInfo(42, QVariantMap{{"can_send", "false"}});
    // can_send given as the text "false" counts as false, hiding even a private chat.
    chat.currentChatType = QStringLiteral("private");
    composer->updateComposerVisibilityForCurrentChat();
    EXPECT_FALSE(composer->composerShown());
    // Each case in a chat of its own, whose details are only the case's.
    qint64 chatId = 100;
    for (const Case &c : cases) {
        // A fresh chat id per case, so no earlier case's can_send information applies.
        chat.currentChatId = ++chatId;
        chat.currentChatType = QString::fromLatin1(c.type);
        chat.threadMode = c.thread;
        // -1 puts no information at all.
        if (c.canSend >= 0) putChatInfo(chatId, QVariantMap{{"can_send", c.canSend == 1}});
        composer->updateComposerVisibilityForCurrentChat();
        EXPECT_EQ(composer->composerShown(), c.shown) << c.type << " can_send=" << c.canSend;
    }
}

// A group missing from a loaded chat list is one the user is not in: no composer until its
// information says the user may write. An empty list tells nothing.
TEST_F(ComposerSend, GroupsMissingFromTheChatListHideTheComposer) {
    struct Case {
        const char *type;
        bool listed;
        bool listEmpty;
        int canSend;  // -1: not reported
        bool shown;
    };
    const Case cases[] = {
        {"supergroup", false, false, -1, false},
        {"basic_group", false, false, -1, false},
        {"supergroup", true, false, -1, true},
        {"basic_group", true, false, -1, true},
        {"supergroup", false, true, -1, true},
        {"private", false, false, -1, true},
        {"", false, false, -1, true},
        {"channel", true, false, -1, false},
        {"supergroup", false, false, 1, true},
        {"supergroup", true, false, 0, false},
    };
    // Cases use ids 201 upward, none matching the filler chat 7.
    qint64 chatId = 200;
    for (const Case &c : cases) {
        chat.currentChatId = ++chatId;
        chat.currentChatType = QString::fromLatin1(c.type);
        // Unless the list is to be empty, chat 7 is added so the list counts as loaded. A listed
        // case also adds its own id as a string.
        part.rows.clear();
        if (!c.listEmpty) part.rows.append(QVariantMap{{"id", "7"}});
        if (c.listed) part.rows.append(QVariantMap{{"id", QString::number(chatId)}});
        // Reported can_send overrides the list: 1 shows an unlisted supergroup, and 0 hides a
        // listed one.
        if (c.canSend >= 0) putChatInfo(chatId, QVariantMap{{"can_send", c.canSend == 1}});
        composer->updateComposerVisibilityForCurrentChat();
        EXPECT_EQ(composer->composerShown(), c.shown)
            << c.type << " listed=" << c.listed << " empty=" << c.listEmpty << " can_send=" << c.canSend;
    }
}

// Hiding because can_send turned false on chat 42 closes the emoji panel and the edit, giving back
// the draft.
TEST_F(ComposerSend, HidingClosesPanelReplyAndEdit) {
    putRow(ownTextRow(5, QStringLiteral("old")));
    text().setText(QStringLiteral("draft"));
    composer->startEditMessage(5);
    composer->setEmojiPanelVisible(true, false);
    putChatInfo(42, QVariantMap{{"can_send", false}});
    composer->updateComposerVisibilityForCurrentChat();
    EXPECT_FALSE(composer->area().emojiPanel->isVisible());
    EXPECT_EQ(composer->editMessageId(), 0);
    EXPECT_EQ(typed(), QStringLiteral("draft"));
}

}  // namespace
