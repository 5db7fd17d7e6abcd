// The message menu: its entries from the properties or from the row alone, the wait for the
// properties (bounded), what a pick does, and picks that arrive too late or twice.
#include "actions_test_support.h"
#include "conversation/actions/message_menu_entries.h"

#include <bb/system/Clipboard>
#include <bb/system/SystemListDialog.h>

using namespace actions_test;

namespace {

// Tests the message menu in two layers. Table cases give properties_menu_entries or
// heuristic_menu_entries a set of granted flags and a row, then compare the entry texts in order.
// Fixture tests drive onMessageMenuRequested, feed backend answers and errors, and answer the list
// dialog. A request sends one props request and arms a single-shot timer. The menu opens on the
// answer for the open chat and the latest requested id, or falls back to the row-only menu on
// timeout or error. Each pick is judged by the recorded backend lines, callback calls and toasts.
QStringList texts(const QList<MenuEntry> &entries) {
    QStringList out;
    for (const MenuEntry &e : entries) out << e.text;
    return out;
}

// Builds properties through message_properties_from_event, the same conversion that backend
// answers go through, so the tables test the flag names as the event carries them.
MessageProperties grant(const QStringList &flags) { return message_properties_from_event(propsEvent(1, 1, flags)); }

// The name becomes the test's suffix through the lambda at the end of the instantiation.
// reactionsOpen is passed unchanged to either builder. expected is compared in order, so entry
// order is part of each case.
struct EntryCase {
    const char *name;
    QStringList flags;  // granted properties; "heuristic" builds the row-only menu
    QVariantMap row;
    bool reactionsOpen;
    QStringList expected;
};

// Every value is a string, as rows store them. outgoing becomes "true" or "false", and fileId 0
// becomes "0", which is how the cases without media are built. The id is always "11".
QVariantMap row(const char *content, const char *state, bool outgoing, const char *text, const char *mediaType = "",
                qint64 fileId = 0) {
    return {{"id", "11"},
            {"content_type", content},
            {"sending_state", state},
            {"outgoing", outgoing ? "true" : "false"},
            {"text", text},
            {"media_type", mediaType},
            {"media_file_id", QString::number(fileId)}};
}

// Grants each flag these tables use. With an outgoing, sent text row and reactions open, it yields
// the full eight-entry menu of everything_allowed.
const QStringList kAll{"self", "all", "edit", "forward", "reply", "copy", "pin"};
// The entry texts end in the single ellipsis character U+2026, so comparisons must use these
// constants rather than three dots.
const QString kReactions = QStringLiteral("Reactions\u2026");
const QString kSaveAs = QStringLiteral("Save as\u2026");

class MenuEntries : public ::testing::TestWithParam<EntryCase> {};

// The flag list {"heuristic"} selects the row-only builder. Any other list, the empty one
// included, goes through grant and the properties builder.
TEST_P(MenuEntries, FollowPropertiesAndRow) {
    const EntryCase c = GetParam();
    const MenuRowValues values = menu_row_values(c.row);
    const QList<MenuEntry> entries = c.flags == QStringList{"heuristic"}
                                         ? heuristic_menu_entries(values, c.reactionsOpen)
                                         : properties_menu_entries(grant(c.flags), values, c.reactionsOpen);
    EXPECT_EQ(texts(entries), c.expected);
}

// The cases show one fixed order: Reply, Reactions…, Forward, Pin message, Save as…, Delete, Edit,
// Copy, Select. Select appears in every case. Reactions… follows reactionsOpen alone, as
// nothing_allowed shows. A padded " pending " state counts as pending. An empty row still pins on
// the properties path but not on the row-only path. Copy depends on whether the text is a media
// placeholder or a caption, and on the content type, not on the word itself.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuEntries,
    ::testing::Values(
        EntryCase{"everything_allowed",
                  kAll,
                  row("messageText", "", true, "hi"),
                  true,
                  {"Reply", kReactions, "Forward", "Pin message", "Delete", "Edit", "Copy", "Select"}},
        EntryCase{
            "nothing_allowed", {}, row("messageText", "", false, "hi"), true, {kReactions, "Pin message", "Select"}},
        EntryCase{"reactions_closed", {}, row("messageText", "", false, "hi"), false, {"Pin message", "Select"}},
        // A sent message is offered "Pin message" whatever can_be_pinned says.
        EntryCase{"sent_without_pin_right",
                  {"reply", "forward"},
                  row("messageText", "", false, "hi"),
                  false,
                  {"Reply", "Forward", "Pin message", "Select"}},
        EntryCase{"row_missing_still_pins", {"reply"}, QVariantMap(), false, {"Reply", "Pin message", "Select"}},
        EntryCase{"failed_never_pins",
                  kAll,
                  row("messageText", "failed", true, "hi"),
                  true,
                  {"Reply", "Forward", "Delete", "Edit", "Copy", "Select"}},
        EntryCase{"pending_never_pins_or_reacts",
                  kAll,
                  row("messageText", " pending ", true, "hi"),
                  true,
                  {"Reply", "Forward", "Delete", "Edit", "Copy", "Select"}},
        EntryCase{"edit_only_for_text",
                  {"edit"},
                  row("messagePhoto", "", true, "cap", "photo", 0),
                  false,
                  {"Pin message", "Select"}},
        EntryCase{"photo_saves",
                  {},
                  row("messagePhoto", "", false, "", "photo", 7),
                  false,
                  {"Pin message", kSaveAs, "Select"}},
        EntryCase{"file_saves",
                  {},
                  row("messageDocument", "", false, "", "file", 7),
                  false,
                  {"Pin message", kSaveAs, "Select"}},
        EntryCase{
            "video_never_saves", {}, row("messageVideo", "", false, "", "video", 7), false, {"Pin message", "Select"}},
        EntryCase{
            "blank_text_no_copy", {"copy"}, row("messageText", "", false, " \n "), false, {"Pin message", "Select"}},
        // A media message's placeholder word is no text of the user's: Copy is offered only
        // for a caption.
        EntryCase{"photo_placeholder_no_copy",
                  {"copy"},
                  row("messagePhoto", "", false, "[photo]", "photo", 7),
                  false,
                  {"Pin message", kSaveAs, "Select"}},
        EntryCase{"photo_caption_copies",
                  {"copy"},
                  row("messagePhoto", "", false, "Our garden", "photo", 7),
                  false,
                  {"Pin message", kSaveAs, "Copy", "Select"}},
        EntryCase{"voice_placeholder_no_copy",
                  {"copy"},
                  row("messageVoiceNote", "", false, " Voice ", "voice", 7),
                  false,
                  {"Pin message", "Select"}},
        EntryCase{"video_message_placeholder_no_copy",
                  {"heuristic"},
                  row("messageVideoNote", "", false, "[video message]", "video_note", 7),
                  false,
                  {"Reply", "Forward", "Pin message", "Delete", "Select"}},
        EntryCase{"file_name_no_copy",
                  {"heuristic"},
                  QVariantMap{{"content_type", "messageDocument"},
                              {"text", "report.pdf"},
                              {"media_type", "file"},
                              {"media_file_id", "7"},
                              {"media_name", "report.pdf"}},
                  false,
                  {"Reply", "Forward", "Pin message", kSaveAs, "Delete", "Select"}},
        // The same word in a text message is the user's own.
        EntryCase{"word_photo_in_a_text_copies",
                  {"copy"},
                  row("messageText", "", false, "[photo]"),
                  false,
                  {"Pin message", "Copy", "Select"}},
        EntryCase{"delete_for_self_only",
                  {"self"},
                  row("messageText", "", false, "x"),
                  false,
                  {"Pin message", "Delete", "Select"}},
        EntryCase{"heuristic_incoming",
                  {"heuristic"},
                  row("messageText", "", false, "hi"),
                  true,
                  {"Reply", kReactions, "Forward", "Pin message", "Delete", "Copy", "Select"}},
        EntryCase{"heuristic_own_sent_text",
                  {"heuristic"},
                  row("messageText", "", true, "hi"),
                  false,
                  {"Reply", "Forward", "Pin message", "Delete", "Edit", "Copy", "Select"}},
        EntryCase{"heuristic_own_failed",
                  {"heuristic"},
                  row("messageText", "failed", true, "hi"),
                  true,
                  {"Reply", "Forward", "Delete", "Copy", "Select"}},
        // Without a row nothing says the message was sent: no "Pin message".
        EntryCase{"heuristic_row_missing",
                  {"heuristic"},
                  QVariantMap(),
                  true,
                  {"Reply", kReactions, "Forward", "Delete", "Select"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Two requests for the same id while one is outstanding send only one props request. The wait is
// the single-shot timer with kPendingMenuTimeoutMs as its interval.
TEST_F(ActionsTest, MenuWaitsForPropertiesAndOpensOnTheAnswerForTheOpenChat) {
    putRow(textRow(11, "hello"));
    actions->onMessageMenuRequested(11);
    actions->onMessageMenuRequested(11);
    EXPECT_EQ(context.lines, QStringList{"props 100 11"}) << "one request while it is outstanding";
    EXPECT_TRUE(openUis().isEmpty());
    EXPECT_TRUE(actions->menu().pendingTimer().isActive());
    EXPECT_EQ(actions->menu().pendingTimer().interval(), MessageActions::kPendingMenuTimeoutMs);
    EXPECT_TRUE(actions->menu().pendingTimer().isSingleShot());

    // The message id matches but the chat does not, so the answer is ignored and the request stays
    // pending for 11.
    feed(propsEvent(200, 11, kAll));  // another chat
    EXPECT_TRUE(openUis().isEmpty());
    EXPECT_EQ(actions->menu().pendingMessageId(), 11);

    feed(propsEvent(100, 11, {"reply", "copy"}));
    const QJsonObject menu = newestOfKind("list_dialog");
    EXPECT_EQ(menu.value("title").toString(), "Message");
    // Reactions… and Pin message appear although neither was granted, as in the table's
    // nothing_allowed case. The matching answer also stops the timer.
    EXPECT_EQ(itemsOf(menu), (QStringList{"Reply", kReactions, "Pin message", "Copy", "Select"}));
    EXPECT_FALSE(actions->menu().pendingTimer().isActive());
}

// Both taps send a request. The answer for the superseded 11 is only cached, and only the answer
// for 12 opens a menu, even though it grants nothing.
TEST_F(ActionsTest, OnlyTheLatestTappedMessageOpensItsMenu) {
    actions->onMessageMenuRequested(11);
    actions->onMessageMenuRequested(12);
    EXPECT_EQ(context.lines, (QStringList{"props 100 11", "props 100 12"}));
    feed(propsEvent(100, 11, kAll));
    EXPECT_TRUE(openUis().isEmpty());
    EXPECT_TRUE(actions->messagePropertiesCache().contains(11));
    feed(propsEvent(100, 12, {}));
    EXPECT_EQ(openUis().size(), 1);
}

// A silent backend: after the wait the row-based menu opens; the late answer is kept quietly.
TEST_F(ActionsTest, NoAnswerInTimeOpensTheHeuristicMenu) {
    // The true marks this row as the user's own, which is why Edit appears in the fallback menu
    // below. Compare the error test, whose row has no such flag.
    putRow(textRow(11, "hello", true));
    actions->onMessageMenuRequested(11);
    ASSERT_TRUE(actions->menu().pendingTimer().isActive());
    // Calls the timeout slot directly, so the test never waits out kPendingMenuTimeoutMs.
    actions->menu().onPendingMenuTimeout();
    EXPECT_EQ(itemsOf(newestOfKind("list_dialog")),
              (QStringList{"Reply", kReactions, "Forward", "Pin message", "Delete", "Edit", "Copy", "Select"}));
    // The late answer still lands in the properties cache, but the open count stays at one.
    feed(propsEvent(100, 11, {}));
    EXPECT_EQ(openUis().size(), 1) << "the late answer opens no second menu";
    EXPECT_TRUE(actions->messagePropertiesCache().contains(11));
}

// An error answer opens the row-only menu at once, without waiting for the timer. This row is not
// marked as the user's own, so there is no Edit, as in heuristic_incoming. The error is also
// written to the log with its id, code and message.
TEST_F(ActionsTest, PropertiesErrorOpensTheHeuristicMenu) {
    putRow(textRow(11, "hello"));
    actions->onMessageMenuRequested(11);
    feed(propsError(100, 11));
    EXPECT_EQ(itemsOf(newestOfKind("list_dialog")),
              (QStringList{"Reply", kReactions, "Forward", "Pin message", "Delete", "Copy", "Select"}));
    EXPECT_TRUE(context.logLines.contains("[event] message_properties_error id=11 code=400 msg=MESSAGE_NOT_FOUND\n"));
}

// The long press on 12 enters selection mode. While the mode is on, a menu request opens nothing,
// even with properties already cached.
TEST_F(ActionsTest, NoMenuInSelectionMode) {
    cacheProps(11, kAll);
    actions->onMessageLongPressed(12);
    actions->onMessageMenuRequested(11);
    EXPECT_TRUE(openUis().isEmpty());
}

// lines holds the backend requests recorded after the clear in the test body. calls holds the
// callback names the pick triggers. toasts holds the toast texts.
struct PickCase {
    const char *name;
    QString item;
    QStringList lines;  // beyond the props request
    QStringList calls;
    QStringList toasts;
};

class MenuPicks : public ActionsTest, public ::testing::WithParamInterface<PickCase> {};

// The row combines text with photo media and file id 5. Under kAll the assertion requires the
// picked entry to be present, so both Edit and Save as… appear here. Picks use the looked-up
// index, so a change in entry order does not break them.
TEST_P(MenuPicks, RunTheirEffect) {
    const PickCase c = GetParam();
    QVariantMap r = textRow(11, "  exact text ", true);
    r.insert("media_type", "photo");
    r.insert("media_file_id", "5");
    putRow(r);
    cacheProps(11, kAll);
    // The properties are cached, so opening the menu records no props request, as the empty lines
    // of most cases show. After this clear only the pick's own requests remain.
    context.lines.clear();
    actions->onMessageMenuRequested(11);
    const QStringList items = itemsOf(newestOfKind("list_dialog"));
    ASSERT_TRUE(items.contains(c.item)) << items.join(",").toStdString();
    answer({{"kind", "list_dialog"}, {"index", int(items.indexOf(c.item))}});
    EXPECT_EQ(context.lines, c.lines);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(context.toasts, c.toasts);
}

// Pin is the only pick that sends a backend line, "pin 100 11" (chat and message), and toasts
// "Pinning…". Copy records no call, only a toast. Every other pick records one call and no line.
INSTANTIATE_TEST_SUITE_P(Picks, MenuPicks,
                         ::testing::Values(PickCase{"reply", "Reply", {}, {"reply 11"}, {}},
                                           PickCase{"reactions", kReactions, {}, {"reactions 11"}, {}},
                                           PickCase{"pin", "Pin message", {"pin 100 11"}, {}, {"Pinning\u2026"}},
                                           PickCase{"save_as", kSaveAs, {}, {"save_as 11"}, {}},
                                           PickCase{"edit", "Edit", {}, {"edit 11"}, {}},
                                           PickCase{"copy", "Copy", {}, {}, {"Copied"}},
                                           PickCase{"select", "Select", {}, {"selection entered"}, {}}),
                         [](const auto &info) { return std::string(info.param.name); });

// The leading and trailing spaces and the inner newline must reach the clipboard unchanged, with
// no trimming.
TEST_F(ActionsTest, CopyPutsTheExactTextOnTheClipboard) {
    putRow(textRow(11, "  line one\nline two  "));
    cacheProps(11, {"copy"});
    actions->onMessageMenuRequested(11);
    answer({{"kind", "list_dialog"}, {"index", 2}});  // Reactions…, Pin message, Copy, Select
    bb::system::Clipboard clipboard;
    EXPECT_EQ(QString::fromUtf8(clipboard.value("text/plain")), "  line one\nline two  ");
    EXPECT_EQ(context.toasts, QStringList{"Copied"});
}

// Copy on a captioned photo copies the caption, never the placeholder of one without.
TEST_F(ActionsTest, CopyOnMediaCopiesTheCaption) {
    QVariantMap r = textRow(11, "Our garden in May");
    r.insert("media_type", "photo");
    r.insert("media_file_id", "5");
    putRow(r);
    cacheProps(11, {"copy"});
    actions->onMessageMenuRequested(11);
    const QStringList items = itemsOf(newestOfKind("list_dialog"));
    ASSERT_TRUE(items.contains("Copy")) << items.join(",").toStdString();
    answer({{"kind", "list_dialog"}, {"index", int(items.indexOf("Copy"))}});
    bb::system::Clipboard clipboard;
    EXPECT_EQ(QString::fromUtf8(clipboard.value("text/plain")), "Our garden in May");
    // A menu opened while the caption was there, picked once the row has lost it, copies
    // nothing.
    actions->onMessageMenuRequested(11);
    const QStringList again = itemsOf(newestOfKind("list_dialog"));
    ASSERT_TRUE(again.contains("Copy"));
    clipboard.clear();
    clipboard.insert("text/plain", "before");
    r.insert("text", "[photo]");
    putRow(r);
    answer({{"kind", "list_dialog"}, {"index", int(again.indexOf("Copy"))}});
    // The placeholder is not copied, so the clipboard keeps the value set just before the pick.
    EXPECT_EQ(QString::fromUtf8(clipboard.value("text/plain")), "before");
    // Only the first pick toasted, so the second pick showed no "Copied".
    EXPECT_EQ(context.toasts, QStringList{"Copied"});
}

// The menu belongs to the chat it was opened in: a pick after another chat was opened sends
// nothing into that chat.
TEST_F(ActionsTest, PickAfterTheChatChangedDoesNothing) {
    putRow(textRow(11, "hi"));
    cacheProps(11, kAll);
    context.lines.clear();
    actions->onMessageMenuRequested(11);
    const QStringList items = itemsOf(newestOfKind("list_dialog"));
    // The open chat changes after the menu opened, so the pin that follows sends nothing and shows
    // no toast.
    chat.currentChatId = 300;
    answer({{"kind", "list_dialog"}, {"index", int(items.indexOf("Pin message"))}});
    EXPECT_TRUE(context.lines.isEmpty());
    EXPECT_TRUE(context.toasts.isEmpty());
}

// A cancel result records no line and no call. The dialog is released through a deferred delete:
// once the posted DeferredDelete events are processed, the QPointer reads null.
TEST_F(ActionsTest, CancelledMenuDoesNothingAndIsReleased) {
    cacheProps(11, kAll);
    context.lines.clear();
    actions->onMessageMenuRequested(11);
    QPointer<bb::system::SystemListDialog> dialog = actions->menu().dialog();
    answer({{"kind", "list_dialog"}, {"result", "cancel"}});
    EXPECT_TRUE(context.lines.isEmpty());
    EXPECT_TRUE(calls.isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

// The list dialog reports its end twice (by result and by number); both reach the handler
// when a caller connects both: the pick acts once.
TEST_F(ActionsTest, TwoFinishedReportsActOnce) {
    cacheProps(11, kAll);
    context.lines.clear();
    actions->onMessageMenuRequested(11);
    bb::system::SystemListDialog *dialog = actions->menu().dialog();
    ASSERT_NE(dialog, nullptr);
    QObject::connect(dialog, qOverload<int>(&bb::system::SystemListDialog::finished), &actions->menu(),
                     [this](int r) { actions->menu().onDialogFinished(bb::system::SystemUiResult::Type(r)); });
    const QStringList items = itemsOf(newestOfKind("list_dialog"));
    answer({{"kind", "list_dialog"}, {"index", int(items.indexOf("Pin message"))}});
    EXPECT_EQ(context.lines, QStringList{"pin 100 11"});
}

// When the send reports NotRunning, the pin pick toasts "Pin failed" instead of "Pinning…".
TEST_F(ActionsTest, PinNotSentIsNotReportedAsPinning) {
    cacheProps(11, kAll);
    context.sendResult = SendResult::NotRunning;
    actions->onMessageMenuRequested(11);
    const QStringList items = itemsOf(newestOfKind("list_dialog"));
    answer({{"kind", "list_dialog"}, {"index", int(items.indexOf("Pin message"))}});
    EXPECT_EQ(context.toasts, QStringList{"Pin failed"});
}

}  // namespace
