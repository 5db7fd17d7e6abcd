// System toasts, dialogs, list dialogs and prompts: answered in-process or
// through the probe, finished arrives later on the event loop, a programmatic
// cancel emits nothing, and each showing leaves one trace line.

#include <bb/system/SystemDialog.h>
#include <bb/system/SystemListDialog.h>
#include <bb/system/SystemPrompt.h>
#include <bb/system/SystemToast.h>
#include <corvid/platform/system_ui.h>
#include <corvid/probe/probe_registry.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "support/case_names.h"

using namespace bb::system;

namespace {

// Creates the one QApplication that every test in the process shares, and never deletes it. argc
// and argv are static because QApplication keeps references to them for as long as it lives. Later
// calls find an instance and create nothing.
void ensureApp() {
    static int argc = 1;
    static char name[] = "test_system_dialogs";
    static char* argv[] = {name, nullptr};
    // Tests never need a display, whoever starts them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// Runs three passes of processEvents, because an event posted while one pass runs can be left for
// the next. Tests call this to let finished signals that an answer queued reach their spies.
void drainEvents() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Parses the trace as JSON Lines, one object per newline-separated line. Blank pieces are skipped,
// including the empty one after the final newline. A missing or unreadable file gives an empty
// list, so a test expecting no lines passes when nothing was written. A line that is not a JSON
// object becomes an empty QJsonObject rather than an error.
QList<QJsonObject> readTrace(const QString& path) {
    QList<QJsonObject> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.isEmpty()) out.append(QJsonDocument::fromJson(line).object());
    }
    return out;
}

// Each test gets its own temporary folder and trace file, so trace lines never mix between tests.
// The toast time-out is 0 here. The tests that rely on it expect a toast to finish only through an
// answer or a cancel; ToastTimesOutByItselfWhenATimeoutIsSet sets 1 ms to see the other case.
class SystemUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        ASSERT_TRUE(dir.isValid());
        tracePath = dir.filePath("trace.jsonl");
        // Set in SetUp, so it is in place before any UI in the test is shown and the show lines
        // land in this test's file.
        qputenv("CORVID_PLATFORM_TRACE", tracePath.toLocal8Bit());
        qputenv("CORVID_TOAST_TIMEOUT_MS", "0");
    }
    // Both variables are removed so that later tests, including ones outside this fixture, see
    // neither.
    void TearDown() override {
        qunsetenv("CORVID_PLATFORM_TRACE");
        qunsetenv("CORVID_TOAST_TIMEOUT_MS");
    }
    // Keeps the trace lines whose kind and event both match exactly, in the order they were
    // written to the file.
    QList<QJsonObject> traceOf(const QString& kind, const QString& event) {
        QList<QJsonObject> out;
        for (const QJsonObject& o : readTrace(tracePath)) {
            if (o.value("kind").toString() == kind && o.value("event").toString() == event) out.append(o);
        }
        return out;
    }
    // QTemporaryDir removes itself and the trace file in it when the fixture is destroyed.
    QTemporaryDir dir;
    QString tracePath;
};

// answer goes unchanged to answerOpenUi. accepted says whether an empty error string is expected.
// result is checked only for accepted cases, so None in the refused ones is never compared.
struct DialogCase {
    const char* name;
    QJsonObject answer;
    bool accepted;
    SystemUiResult::Type result;
};

class SystemDialogAnswers : public SystemUiTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(SystemDialogAnswers, DeliverFinishedLaterWithTheResult) {
    const DialogCase c = GetParam();
    SystemDialog dialog(QStringLiteral("Answer"), QStringLiteral("Decline"));
    dialog.setTitle("Skylark");
    dialog.setBody("Incoming call");
    QSignalSpy spy(&dialog, SIGNAL(finished(bb::system::SystemUiResult::Type)));
    dialog.show();
    ASSERT_TRUE(dialog.isShowing());

    // An empty string means the answer was taken; any other text is the reason it was refused.
    const QString error = corvid::platform::answerOpenUi(c.answer);
    EXPECT_EQ(error.isEmpty(), c.accepted) << error.toStdString();
    if (!c.accepted) {
        // A refused answer leaves the dialog open, and draining the loop shows that no finished
        // was queued either.
        EXPECT_TRUE(dialog.isShowing());
        drainEvents();
        EXPECT_EQ(spy.count(), 0);
        return;
    }
    EXPECT_FALSE(dialog.isShowing());
    // The dialog is already hidden, but finished is queued to the event loop. A slot that shows
    // another UI therefore never runs inside answerOpenUi.
    EXPECT_EQ(spy.count(), 0) << "finished must not be emitted inside the answer";
    drainEvents();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<SystemUiResult::Type>(), c.result);
    EXPECT_EQ(dialog.result(), c.result);
}

// Without a result the answer confirms. A bare number without a kind is accepted when it is in
// range; 99 is refused, and so is an unknown word. An answer of kind prompt is refused while only
// a dialog is open.
INSTANTIATE_TEST_SUITE_P(
    Answers, SystemDialogAnswers,
    ::testing::Values(
        DialogCase{
            "confirm", {{"kind", "dialog"}, {"result", "confirm"}}, true, SystemUiResult::ConfirmButtonSelection},
        DialogCase{"cancel", {{"kind", "dialog"}, {"result", "cancel"}}, true, SystemUiResult::CancelButtonSelection},
        DialogCase{"default is confirm", {{"kind", "dialog"}}, true, SystemUiResult::ConfirmButtonSelection},
        DialogCase{"numeric", {{"result", 3}}, true, SystemUiResult::CancelButtonSelection},
        DialogCase{"unknown word", {{"kind", "dialog"}, {"result", "maybe"}}, false, SystemUiResult::None},
        DialogCase{"number out of range", {{"kind", "dialog"}, {"result", 99}}, false, SystemUiResult::None},
        DialogCase{"other kind", {{"kind", "prompt"}}, false, SystemUiResult::None}),
    case_names::FromCaseName());

// The remember-me check box: described while shown, set by an answer, read after finished;
// a dialog without the box refuses an answer that sets it.
struct RememberCase {
    // Whether the dialog has the check box at all.
    const char* name;
    bool include;
    // The box's state set before the dialog is shown.
    bool initially;
    QJsonObject answer;
    bool accepted;
    // What rememberMeSelection returns once events have drained.
    bool checkedAfter;
};

class SystemDialogRememberMe : public SystemUiTest, public ::testing::WithParamInterface<RememberCase> {};

TEST_P(SystemDialogRememberMe, AnswerSetsTheCheckBox) {
    const RememberCase c = GetParam();
    SystemDialog dialog(QStringLiteral("Delete"), QStringLiteral("Cancel"));
    dialog.setTitle("Delete");
    dialog.setIncludeRememberMe(c.include);
    dialog.setRememberMeText("Delete for everyone");
    dialog.setRememberMeChecked(c.initially);
    dialog.show();
    const QJsonArray open = corvid::platform::describeOpenUis();
    ASSERT_FALSE(open.isEmpty());
    // The open list is ordered oldest first, so last() is this dialog. The remember_me member
    // appears only when the box is included.
    const QJsonObject shown = open.last().toObject();
    EXPECT_EQ(shown.contains("remember_me"), c.include);
    if (c.include) {
        EXPECT_EQ(shown.value("remember_me").toObject().value("text").toString(), "Delete for everyone");
        EXPECT_EQ(shown.value("remember_me").toObject().value("checked").toBool(), c.initially);
    }
    const QString error = corvid::platform::answerOpenUi(c.answer);
    EXPECT_EQ(error.isEmpty(), c.accepted) << error.toStdString();
    // A refused answer leaves the dialog open, so it is cancelled instead. The box is still read
    // afterwards: in "no box" it reads false although setRememberMeChecked(true) was called.
    if (!c.accepted) dialog.cancel();
    drainEvents();
    EXPECT_EQ(dialog.rememberMeSelection(), c.checkedAfter);
}

// "kept ticked" shows that an answer without remember leaves the box as it was. "no box reads
// false" shows that a dialog without the box accepts an answer that does not touch it.
INSTANTIATE_TEST_SUITE_P(
    RememberMe, SystemDialogRememberMe,
    ::testing::Values(RememberCase{"kept ticked", true, true, {{"kind", "dialog"}, {"result", "confirm"}}, true, true},
                      RememberCase{"cleared", true, true, {{"kind", "dialog"}, {"remember", false}}, true, false},
                      RememberCase{"ticked", true, false, {{"kind", "dialog"}, {"remember", true}}, true, true},
                      RememberCase{"not a bool", true, false, {{"kind", "dialog"}, {"remember", "yes"}}, false, false},
                      RememberCase{"no box", false, true, {{"kind", "dialog"}, {"remember", true}}, false, false},
                      RememberCase{"no box reads false", false, true, {{"kind", "dialog"}}, true, false}),
    case_names::FromCaseName());

// multiple picks Multiple rather than Single selection mode. indices is what selectedIndices
// returns after finished, in the order the answer gave them.
struct ListCase {
    const char* name;
    bool multiple;
    QJsonObject answer;
    bool accepted;
    SystemUiResult::Type result;
    QList<int> indices;
};

class SystemListDialogAnswers : public SystemUiTest, public ::testing::WithParamInterface<ListCase> {};

// Items 0 to 2 are enabled and item 3 is appended disabled, so four indices exist. Only single
// mode dismisses automatically. Both finished overloads must fire exactly once, the int one
// carrying int(result).
TEST_P(SystemListDialogAnswers, ReportSelectedIndicesAndBothFinishedSignals) {
    const ListCase c = GetParam();
    SystemListDialog dialog;
    dialog.setTitle("Forward to");
    dialog.appendItems({"Alice", "Bob", "Carol"});
    dialog.appendItem("Archived", false);
    dialog.setSelectionMode(c.multiple ? ListSelectionMode::Multiple : ListSelectionMode::Single);
    dialog.setDismissAutomatically(!c.multiple);
    QSignalSpy byType(&dialog, SIGNAL(finished(bb::system::SystemUiResult::Type)));
    QSignalSpy byInt(&dialog, SIGNAL(finished(int)));
    dialog.show();

    // The kind is inserted here, so the cases leave it out; insert replaces any kind a case might
    // carry.
    QJsonObject answer = c.answer;
    answer.insert("kind", "list_dialog");
    const QString error = corvid::platform::answerOpenUi(answer);
    EXPECT_EQ(error.isEmpty(), c.accepted) << error.toStdString();
    drainEvents();
    if (!c.accepted) {
        EXPECT_EQ(byType.count(), 0);
        EXPECT_TRUE(dialog.isShowing());
        return;
    }
    ASSERT_EQ(byType.count(), 1);
    ASSERT_EQ(byInt.count(), 1);
    EXPECT_EQ(byType.at(0).at(0).value<SystemUiResult::Type>(), c.result);
    EXPECT_EQ(byInt.at(0).at(0).toInt(), int(c.result));
    EXPECT_EQ(dialog.selectedIndices(), c.indices);
}

// A cancel clears the selection even when an index is given. Two indices are refused in single
// mode. Index 4 is past the four items, -1 is negative, and 3 is the disabled item.
INSTANTIATE_TEST_SUITE_P(
    Answers, SystemListDialogAnswers,
    ::testing::Values(
        ListCase{"pick_one", false, {{"index", 1}}, true, SystemUiResult::ConfirmButtonSelection, {1}},
        ListCase{"pick_first", false, {{"indices", QJsonArray{0}}}, true, SystemUiResult::ConfirmButtonSelection, {0}},
        ListCase{
            "cancel_without_choice", false, {{"result", "cancel"}}, true, SystemUiResult::CancelButtonSelection, {}},
        ListCase{"cancel_drops_choice",
                 false,
                 {{"result", "cancel"}, {"index", 2}},
                 true,
                 SystemUiResult::CancelButtonSelection,
                 {}},
        ListCase{"several_in_multi",
                 true,
                 {{"indices", QJsonArray{2, 0}}, {"result", "confirm"}},
                 true,
                 SystemUiResult::ConfirmButtonSelection,
                 {2, 0}},
        ListCase{"several_in_single", false, {{"indices", QJsonArray{0, 1}}}, false, SystemUiResult::None, {}},
        ListCase{"index_past_end", false, {{"index", 4}}, false, SystemUiResult::None, {}},
        ListCase{"negative_index", false, {{"index", -1}}, false, SystemUiResult::None, {}},
        ListCase{"disabled_item", false, {{"index", 3}}, false, SystemUiResult::None, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The field holds at most 10 characters. An over-long answer is cut, not refused: "0123456789abc"
// becomes "0123456789". A cancelled prompt reports empty text although the answer carried some.
TEST_F(SystemUiTest, PromptKeepsTheConfirmedTextOnly) {
    struct Case {
        QJsonObject answer;
        SystemUiResult::Type result;
        QString text;
    };
    const Case cases[] = {
        {{{"text", "kitten"}}, SystemUiResult::ConfirmButtonSelection, "kitten"},
        {{{"result", "cancel"}, {"text", "kitten"}}, SystemUiResult::CancelButtonSelection, ""},
        {{{"text", "0123456789abc"}}, SystemUiResult::ConfirmButtonSelection, "0123456789"},
    };
    for (const Case& c : cases) {
        // A fresh prompt for each case, so one case's entry or result cannot leak into the next.
        SystemPrompt prompt;
        prompt.setTitle("Search chats");
        prompt.inputField()->setMaximumLength(10);
        QSignalSpy spy(&prompt, SIGNAL(finished(bb::system::SystemUiResult::Type)));
        prompt.show();
        QJsonObject answer = c.answer;
        answer.insert("kind", "prompt");
        // Every case here must be accepted, including the text longer than the field.
        ASSERT_TRUE(corvid::platform::answerOpenUi(answer).isEmpty());
        drainEvents();
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(prompt.result(), c.result);
        EXPECT_EQ(prompt.inputFieldTextEntry(), c.text);
    }
    // The entered text never reaches the trace, only its length.
    for (const QJsonObject& line : traceOf("prompt", "answer")) {
        EXPECT_FALSE(line.contains("text"));
        EXPECT_TRUE(line.contains("text_length"));
    }
}

// On a toast with a button, "button" gives ButtonSelection. A toast answer without a result gives
// TimeOut, as the second toast shows.
TEST_F(SystemUiTest, ToastButtonAndTimeout) {
    SystemToast toast;
    toast.setBody("Call in progress");
    toast.button()->setLabel("End");
    QSignalSpy spy(&toast, SIGNAL(finished(bb::system::SystemUiResult::Type)));
    toast.show();
    ASSERT_TRUE(corvid::platform::answerOpenUi({{"kind", "toast"}, {"result", "button"}}).isEmpty());
    drainEvents();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<SystemUiResult::Type>(), SystemUiResult::ButtonSelection);

    SystemToast plain;
    plain.setBody("Copied");
    QSignalSpy plainSpy(&plain, SIGNAL(finished(bb::system::SystemUiResult::Type)));
    plain.show();
    ASSERT_TRUE(corvid::platform::answerOpenUi({{"kind", "toast"}}).isEmpty());
    drainEvents();
    ASSERT_EQ(plainSpy.count(), 1);
    EXPECT_EQ(plainSpy.at(0).at(0).value<SystemUiResult::Type>(), SystemUiResult::TimeOut);
}

// A toast whose text changes while the user taps its button (a call's status moving on) is
// shown again before the tap is delivered: the tap still arrives, once; a time-out of the
// earlier showing does not, nor a tap on a toast cancelled since.
TEST_F(SystemUiTest, AToastsButtonTapSurvivesTheToastShownAgain) {
    // result is the word answered. cancelAfter cancels the toast after its second showing.
    // expectedFinished is how many finished signals arrive after draining.
    struct Case {
        const char* result;
        bool cancelAfter;
        int expectedFinished;
    };
    // A tap answered before the toast is shown again is still delivered once. A time-out of the
    // earlier showing is dropped. A tap followed by a cancel is dropped as well.
    for (const Case& c : {Case{"button", false, 1}, Case{"timeout", false, 0}, Case{"button", true, 0}}) {
        SCOPED_TRACE(std::string(c.result) + (c.cancelAfter ? " then cancelled" : ""));
        SystemToast toast;
        toast.setBody("Calling Priya...");
        toast.button()->setLabel("End");
        QSignalSpy spy(&toast, SIGNAL(finished(bb::system::SystemUiResult::Type)));
        toast.show();
        ASSERT_TRUE(corvid::platform::answerOpenUi({{"kind", "toast"}, {"result", c.result}}).isEmpty());
        toast.setBody("Calling Priya... (ringing)");
        toast.show();
        if (c.cancelAfter) toast.cancel();
        drainEvents();
        ASSERT_EQ(spy.count(), c.expectedFinished);
        if (c.expectedFinished == 1) {
            EXPECT_EQ(spy.at(0).at(0).value<SystemUiResult::Type>(), SystemUiResult::ButtonSelection);
        }
    }
}

// Overrides the fixture's 0 for this test only; TearDown removes it. spy.wait runs the event loop
// for up to 5 s until the toast finishes on its own.
TEST_F(SystemUiTest, ToastTimesOutByItselfWhenATimeoutIsSet) {
    qputenv("CORVID_TOAST_TIMEOUT_MS", "1");
    SystemToast toast;
    toast.setBody("No matches");
    QSignalSpy spy(&toast, SIGNAL(finished(bb::system::SystemUiResult::Type)));
    toast.show();
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(spy.at(0).at(0).value<SystemUiResult::Type>(), SystemUiResult::TimeOut);
    EXPECT_FALSE(toast.isShowing());
}

// Each of the four UI kinds is cancelled in code, with and without a cancel answer queued first.
// Afterwards no UI may remain in the open list.
TEST_F(SystemUiTest, ProgrammaticCancelEmitsNoFinished) {
    // Cancel before any answer, and cancel after an answer whose finished is
    // still queued: neither may reach the slot.
    for (bool answerFirst : {false, true}) {
        SystemDialog dialog;
        SystemListDialog list;
        list.appendItems({"a", "b"});
        SystemPrompt prompt;
        SystemToast toast;
        QSignalSpy d(&dialog, SIGNAL(finished(bb::system::SystemUiResult::Type)));
        QSignalSpy l(&list, SIGNAL(finished(bb::system::SystemUiResult::Type)));
        QSignalSpy li(&list, SIGNAL(finished(int)));
        QSignalSpy p(&prompt, SIGNAL(finished(bb::system::SystemUiResult::Type)));
        QSignalSpy t(&toast, SIGNAL(finished(bb::system::SystemUiResult::Type)));
        dialog.show();
        list.show();
        prompt.show();
        toast.show();
        if (answerFirst) {
            // Each kind answers the single open UI of that kind, so all four queued finished
            // signals exist before the cancels run.
            for (const char* kind : {"dialog", "list_dialog", "prompt", "toast"})
                ASSERT_TRUE(corvid::platform::answerOpenUi({{"kind", kind}, {"result", "cancel"}}).isEmpty());
        }
        dialog.cancel();
        list.cancel();
        prompt.cancel();
        toast.cancel();
        drainEvents();
        EXPECT_EQ(d.count() + l.count() + li.count() + p.count() + t.count(), 0) << "answerFirst=" << answerFirst;
        EXPECT_EQ(corvid::platform::describeOpenUis().size(), 0);
    }
}

// Both dialogs are listed, oldest first. answerDialog without a kind goes to the newest; the next
// one, now with kind dialog, goes to the older. With none open, answerDialog reports ok false.
TEST_F(SystemUiTest, ProbeAnswersTheNewestOpenDialog) {
    SystemDialog older;
    older.setTitle("older");
    SystemDialog newer;
    newer.setTitle("newer");
    QSignalSpy olderSpy(&older, SIGNAL(finished(bb::system::SystemUiResult::Type)));
    QSignalSpy newerSpy(&newer, SIGNAL(finished(bb::system::SystemUiResult::Type)));
    older.show();
    newer.show();

    const QJsonObject listed = corvid::probe::dispatch({{"cmd", "listDialogs"}});
    ASSERT_TRUE(listed.value("ok").toBool());
    ASSERT_EQ(listed.value("open").toArray().size(), 2);
    EXPECT_EQ(listed.value("open").toArray().at(1).toObject().value("title").toString(), "newer");

    EXPECT_TRUE(corvid::probe::dispatch({{"cmd", "answerDialog"}, {"result", "cancel"}}).value("ok").toBool());
    drainEvents();
    EXPECT_EQ(newerSpy.count(), 1);
    EXPECT_EQ(olderSpy.count(), 0);
    EXPECT_TRUE(corvid::probe::dispatch({{"cmd", "answerDialog"}, {"kind", "dialog"}}).value("ok").toBool());
    drainEvents();
    EXPECT_EQ(olderSpy.count(), 1);
    const QJsonObject none = corvid::probe::dispatch({{"cmd", "answerDialog"}});
    EXPECT_FALSE(none.value("ok").toBool());
}

// Deleting a dialog that is showing removes it from the open list, so an answer finds nothing and
// returns an error.
TEST_F(SystemUiTest, DeletedDialogIsNoLongerOpen) {
    auto* dialog = new SystemDialog;
    dialog->show();
    delete dialog;
    EXPECT_EQ(corvid::platform::describeOpenUis().size(), 0);
    EXPECT_FALSE(corvid::platform::answerOpenUi({{"kind", "dialog"}}).isEmpty());
}

// Each show writes one line. The dialog's answer adds an answer line, not a second show line, and
// records the result as its integer value. The list's show line carries its items.
TEST_F(SystemUiTest, TraceHoldsOneShowLinePerToastAndDialog) {
    SystemToast t1, t2;
    t1.setBody("Copied");
    t2.setBody("No matches");
    SystemDialog d;
    d.setTitle("Clear history");
    d.setBody("Clear the history of this chat?");
    SystemListDialog l;
    l.setTitle("Message");
    l.appendItems({"Reply", "Copy"});
    t1.show();
    t2.show();
    d.show();
    l.show();
    ASSERT_TRUE(corvid::platform::answerOpenUi({{"kind", "dialog"}, {"result", "confirm"}}).isEmpty());
    drainEvents();

    const auto toasts = traceOf("toast", "show");
    ASSERT_EQ(toasts.size(), 2);
    EXPECT_EQ(toasts.at(0).value("body").toString(), "Copied");
    EXPECT_EQ(toasts.at(1).value("body").toString(), "No matches");
    const auto dialogs = traceOf("dialog", "show");
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.at(0).value("title").toString(), "Clear history");
    const auto answers = traceOf("dialog", "answer");
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers.at(0).value("result").toInt(), int(SystemUiResult::ConfirmButtonSelection));
    const auto lists = traceOf("list_dialog", "show");
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists.at(0).value("items").toArray().size(), 2);
}

}  // namespace
