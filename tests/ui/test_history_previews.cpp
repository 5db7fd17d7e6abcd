// Reply previews: the texts made from loaded rows, one request per missing message, the
// answers brought into the rows by one rebuild per batch of events, and a new chat starting
// without the previous chat's previews.
#include "history_test_support.h"
#include "support/case_names.h"

#include "conversation/history/reply_preview_text.h"

using namespace history_test;

namespace {

struct PreviewCase {
    const char *name;
    QVariantMap row;
    QString preview;
};
void PrintTo(const PreviewCase &c, std::ostream *os) { *os << c.name; }

class PreviewText : public ::testing::TestWithParam<PreviewCase> {};

// Runs with no history fixture, since replyPreviewTextFromMessageRow is a free function over a
// plain row map; each case checks only what it returns for that row.
TEST_P(PreviewText, StandsForTheRepliedMessage) {
    EXPECT_EQ(replyPreviewTextFromMessageRow(GetParam().row), GetParam().preview) << GetParam().name;
}

// A caption wins over the media label, and a file label gets the trimmed name appended. Each "\r"
// becomes "\n", so "a\r\nb" comes out as "a\n\nb". A video note and an empty row both give the
// same one-character placeholder rather than an empty string.
INSTANTIATE_TEST_SUITE_P(
    Table, PreviewText,
    ::testing::Values(
        PreviewCase{"text trimmed", {{"text", "  hello \n"}}, "hello"},
        PreviewCase{"carriage return becomes line feed", {{"text", "a\r\nb"}}, "a\n\nb"},
        PreviewCase{"photo without caption", {{"media_type", "photo"}}, "[Photo]"},
        PreviewCase{"photo with caption", {{"media_type", "photo"}, {"text", "sea"}}, "sea"},
        PreviewCase{"video", {{"media_type", "video"}}, "[Video]"},
        PreviewCase{"voice", {{"media_type", "voice"}}, "[Voice message]"},
        PreviewCase{"file name trimmed", {{"media_type", "file"}, {"media_name", "  a b.pdf "}}, "[File] a b.pdf"},
        PreviewCase{"file without name", {{"media_type", "file"}}, "[File]"},
        PreviewCase{"video note", {{"media_type", "video_note"}}, QString(QChar(0x2026))},
        PreviewCase{"nothing", {}, QString(QChar(0x2026))}),
    case_names::FromCaseName());

// Builds a "message_preview" event for kChat as it would come from the backend; the text goes in
// untouched so tests can check that the handler trims it and rewrites line ends.
QVariantMap preview(qint64 id, const char *text) {
    return {{"type", "message_preview"}, {"chat_id", kChat}, {"id", id}, {"text", QString::fromUtf8(text)}};
}

// Message 500 is not loaded, so each reply to it needs an answer from the backend; the test checks
// the requests are shared and the answer reaches both rows in one rebuild.
TEST_F(HistoryFixture, TwoRepliesToAMissingMessageAskOnceAndFillInOneRebuild) {
    firstPage(1, 1000, 1010);
    history->rowUpdates().handleMessageNew(messageNew(1011, {{"reply_to_message_id", 500}}));
    history->rowUpdates().handleMessageNew(messageNew(1012, {{"reply_to_message_id", 500}}));
    // The second reply finds 500 already among the requested ids and sends no second request.
    EXPECT_EQ(linesStartingWith("preview "), 1);
    EXPECT_EQ(lines.last(), "preview 100 500");
    EXPECT_FALSE(history->findMessageRowIndexById(1011) < 0);
    EXPECT_FALSE(row(1011).contains(rowkey::replyPreview));

    // An empty answer leaves the rows without a preview and asks nothing more.
    history->replyPreviews().handleMessagePreview(preview(500, "  \r\n "));
    // An all-blank answer trims to nothing: no rebuild is scheduled, and 500 stays marked as
    // requested, so no further request goes out for it.
    EXPECT_FALSE(history->replyPreviewsRebuildPending());
    EXPECT_TRUE(history->replyPreviewRequestedIds().contains(500));

    // Three events come before the event loop runs: a preview, an edit of an unrelated row, and a
    // preview for another id. Together they must add exactly one rebuild.
    const int rebuilds = history->replyPreviewRebuildCount();
    history->replyPreviews().handleMessagePreview(preview(500, " old\rtext "));
    history->rowUpdates().handleMessageUpdate(
        QVariantMap{{"type", "message_update"}, {"chat_id", kChat}, {"id", 1005}, {"text", "changed"}});
    history->replyPreviews().handleMessagePreview(preview(501, "other"));
    EXPECT_TRUE(history->replyPreviewsRebuildPending());
    EXPECT_FALSE(row(1011).contains(rowkey::replyPreview));  // not before the batch is over
    // The rebuild is deferred to the event loop; processEvents ends the batch and runs it once.
    QCoreApplication::processEvents();
    EXPECT_EQ(history->replyPreviewRebuildCount(), rebuilds + 1);
    EXPECT_EQ(rowText(row(1011), rowkey::replyPreview), "old\ntext");
    EXPECT_EQ(rowText(row(1012), rowkey::replyPreview), "old\ntext");
    // An answer with text fills the cache and takes 500 off the requested set.
    EXPECT_FALSE(history->replyPreviewRequestedIds().contains(500));
    EXPECT_EQ(linesStartingWith("preview "), 1);
}

TEST_F(HistoryFixture, ALoadedRepliedMessageGivesThePreviewAtOnce) {
    firstPage(1, 1000, 1010);
    history->rowUpdates().handleMessageNew(messageNew(1011, {{"reply_to_message_id", 1003}}));
    // The replied row 1003 is loaded, so its fixture text "m1003" is used at once and nothing is
    // requested.
    EXPECT_EQ(rowText(row(1011), rowkey::replyPreview), "m1003");
    EXPECT_EQ(linesStartingWith("preview "), 0);
    // Editing the replied message refreshes the reply through the deferred rebuild.
    history->rowUpdates().handleMessageUpdate(
        QVariantMap{{"type", "message_update"}, {"chat_id", kChat}, {"id", 1003}, {"text", " edited "}});
    QCoreApplication::processEvents();
    EXPECT_EQ(rowText(row(1011), rowkey::replyPreview), "edited");
    // Deleting it keeps the reply's preview.
    history->removeMessagesFromModel({1003});
    EXPECT_EQ(rowText(row(1011), rowkey::replyPreview), "edited");
}

TEST_F(HistoryFixture, AReplyWithinTheSamePageIsFilledAtThePagesEnd) {
    begin(1, true);
    clearEvent(1);
    // Rows of a page come newest first, so reply 1002 is handled before 1001 exists; the preview
    // request for 1001 goes out before its row arrives in the same page.
    history->paging().handleMessage(message(1002, 1, {{"reply_to_message_id", 1001}}));
    history->paging().handleMessage(message(1001, 1, {{"media_type", "voice"}, {"text", ""}}));
    EXPECT_EQ(lines.last(), "preview 100 1001");
    end(1, true, 2);
    // At the page's end the loaded row is used; a voice message with empty text gives its media
    // label.
    EXPECT_EQ(rowText(row(1002), rowkey::replyPreview), "[Voice message]");
    // A cached answer arriving later does not win over the loaded row.
    history->replyPreviews().handleMessagePreview(preview(1001, "cached"));
    QCoreApplication::processEvents();
    EXPECT_EQ(rowText(row(1002), rowkey::replyPreview), "[Voice message]");
}

TEST_F(HistoryFixture, AnotherChatStartsWithoutThePreviousPreviews) {
    firstPage(1, 1000, 1010);
    history->rowUpdates().handleMessageNew(messageNew(1011, {{"reply_to_message_id", 500}}));
    history->replyPreviews().handleMessagePreview(preview(500, "channel post"));
    QCoreApplication::processEvents();
    ASSERT_EQ(history->replyPreviewCache().value(500), "channel post");

    // A comment thread (or any chat) opens: message 500 there is another message.
    chat.currentChatId = kChat;
    // resetForOpenedChat clears both the cache and the requested ids even though the chat id is
    // unchanged. That is why the same request for 500 is sent again, making two in all.
    history->resetForOpenedChat();
    EXPECT_TRUE(history->replyPreviewCache().isEmpty());
    EXPECT_TRUE(history->replyPreviewRequestedIds().isEmpty());
    firstPage(1, 1000, 1010);
    history->rowUpdates().handleMessageNew(messageNew(1011, {{"reply_to_message_id", 500}}));
    EXPECT_FALSE(row(1011).contains(rowkey::replyPreview));
    EXPECT_EQ(linesStartingWith("preview 100 500"), 2);
}

// A reply whose replied message was not loaded asked for its preview; the message came in with
// an older page and was edited since: the answer in the cache is older than the row's text. When
// the row leaves the list, the replies keep its newest text, and a reply made later shows it
// too, without asking again.
enum class Leaves { Deleted, EditedAndDeletedInOneBatch, HistoryReloadedWithoutIt };

// One way the replied row leaves the list, with the preview text the replies must still show
// afterwards.
struct LeavingCase {
    const char *name;
    Leaves how;
    const char *kept;
};
void PrintTo(const LeavingCase &c, std::ostream *os) { *os << c.name; }

class RepliedRowLeaves : public HistoryFixture, public ::testing::WithParamInterface<LeavingCase> {};

TEST_P(RepliedRowLeaves, TheRepliesKeepItsNewestText) {
    const LeavingCase &c = GetParam();
    const auto edit = [this](const char *text) {
        history->rowUpdates().handleMessageUpdate(
            QVariantMap{{"type", "message_update"}, {"chat_id", kChat}, {"id", 1000}, {"text", text}});
    };
    const auto deleteIt = [this] {
        history->rowUpdates().handleMessagesDeleted(
            QVariantMap{{"type", "messages_deleted"}, {"chat_id", kChat}, {"message_ids", QVariantList{1000}}});
    };
    // Reply 1011 is made while 1000 is unloaded, so "first words" goes into the cache. The older
    // page then brings 1000 in just after 999, and its edit is a newer text than the cached
    // answer.
    firstPage(1, 1001, 1010);
    history->rowUpdates().handleMessageNew(messageNew(1011, {{"reply_to_message_id", 1000}}));
    ASSERT_EQ(lines.last(), "preview 100 1000");
    history->replyPreviews().handleMessagePreview(preview(1000, "first words"));
    QCoreApplication::processEvents();
    ASSERT_EQ(rowText(row(1011), rowkey::replyPreview), "first words");
    olderPage(2, 1001, 999, 1000);
    ASSERT_EQ(history->findMessageIndexById(1000), 1);
    edit("edited words");
    QCoreApplication::processEvents();
    ASSERT_EQ(rowText(row(1011), rowkey::replyPreview), "edited words");

    switch (c.how) {
        case Leaves::Deleted:
            deleteIt();
            break;
        case Leaves::EditedAndDeletedInOneBatch:
            // The edit and the delete land in one batch before any rebuild runs, so the kept text
            // must come from the edit and not from the earlier rebuild.
            edit("edited again");
            deleteIt();
            break;
        case Leaves::HistoryReloadedWithoutIt:
            // The reloaded page ends at 1010, so row 1011 leaves too; for this case only the later
            // reply is checked.
            firstPage(3, 1001, 1010);
            break;
    }
    QCoreApplication::processEvents();
    ASSERT_LT(history->findMessageIndexById(1000), 0);
    if (c.how != Leaves::HistoryReloadedWithoutIt) {
        EXPECT_EQ(rowText(row(1011), rowkey::replyPreview), QString::fromUtf8(c.kept));
    }
    // The new reply 1013 must read the kept text without another request. For that, the stale
    // "first words" answer must have been replaced by the row's newest text.
    const int asked = linesStartingWith("preview ");
    history->rowUpdates().handleMessageNew(messageNew(1013, {{"reply_to_message_id", 1000}}));
    EXPECT_EQ(rowText(row(1013), rowkey::replyPreview), QString::fromUtf8(c.kept));
    EXPECT_EQ(linesStartingWith("preview "), asked);
}

// The cases cover a plain delete, an edit followed by a delete in one batch, and a reload whose
// page no longer holds 1000.
INSTANTIATE_TEST_SUITE_P(Leaving, RepliedRowLeaves,
                         ::testing::Values(LeavingCase{"deleted", Leaves::Deleted, "edited words"},
                                           LeavingCase{"edited and deleted in one batch",
                                                       Leaves::EditedAndDeletedInOneBatch, "edited again"},
                                           LeavingCase{"the history reloaded without it",
                                                       Leaves::HistoryReloadedWithoutIt, "edited words"}),
                         case_names::FromCaseName());

}  // namespace
