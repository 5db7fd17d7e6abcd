// The file picker waits for an answer, hands the chosen paths on unchanged,
// treats every form of "no choice" as a cancel, refuses answers that do not
// fit its mode, and records each request in the trace.

#include <bb/cascades/pickers/FilePicker.h>
#include <corvid/platform/system_ui.h>
#include <corvid/probe/probe_registry.h>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "media_test_support.h"

using namespace bb::cascades::pickers;

namespace {

class PickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        media_test::ensureApp();
        // ASSERT_TRUE in SetUp stops the test when the temporary directory could not be made,
        // because every path below is built from it.
        ASSERT_TRUE(dir.isValid());
        tracePath = dir.filePath("trace.jsonl");
        // The trace test reads this file later, so the variable names a file inside this test's
        // own directory and no trace lines are shared between tests.
        qputenv("CORVID_PLATFORM_TRACE", tracePath.toUtf8());
        // The trace test expects each mapped directory to be this root plus the device path, for
        // example dir/device/accounts/1000/shared/photos.
        qputenv("CORVID_DEVICE_ROOT", dir.filePath("device").toUtf8());
    }
    // Both variables are removed so later tests in the same process do not see paths into a
    // directory that is deleted with the fixture.
    void TearDown() override {
        qunsetenv("CORVID_PLATFORM_TRACE");
        qunsetenv("CORVID_DEVICE_ROOT");
    }

    QTemporaryDir dir;
    QString tracePath;
};

// Parses a table answer into a JSON object; the row {} gives an empty object, which the table
// expects to cancel.
QJsonObject parse(const char* json) { return QJsonDocument::fromJson(json).object(); }

struct AnswerCase {
    const char* name;
    FilePickerMode::Type mode;
    const char* answer;
    // The message is checked as a substring of the returned error, so "one path" matches any
    // longer wording.
    const char* error;     // nullptr: accepted
    QStringList selected;  // expected fileSelected() argument; empty = canceled()
};

TEST_F(PickerTest, AnswersSelectOrCancelOrAreRefused) {
    // Rows with an error also leave selected empty, but the loop never checks selected for refused
    // answers.
    const std::vector<AnswerCase> cases = {
        {"one plain path", FilePickerMode::Picker, R"({"paths":["/tmp/a.jpg"]})", nullptr, {"/tmp/a.jpg"}},
        {"file URL passes unchanged",
         FilePickerMode::Picker,
         R"({"paths":["file:///tmp/a b.pdf"]})",
         nullptr,
         {"file:///tmp/a b.pdf"}},
        {"saver takes the target", FilePickerMode::Saver, R"({"paths":["/tmp/out.txt"]})", nullptr, {"/tmp/out.txt"}},
        {"several for a multiple picker",
         FilePickerMode::PickerMultiple,
         R"({"paths":["/tmp/a","/tmp/b"]})",
         nullptr,
         {"/tmp/a", "/tmp/b"}},
        {"no paths cancels", FilePickerMode::Picker, R"({})", nullptr, {}},
        {"paths cancel", FilePickerMode::Picker, R"({"paths":"cancel"})", nullptr, {}},
        {"result cancel wins over paths",
         FilePickerMode::Picker,
         R"({"result":"cancel","paths":["/tmp/a"]})",
         nullptr,
         {}},
        {"empty list cancels", FilePickerMode::Picker, R"({"paths":[]})", nullptr, {}},
        {"two paths for a single picker", FilePickerMode::Picker, R"({"paths":["/a","/b"]})", "one path", {}},
        {"two paths for a saver", FilePickerMode::Saver, R"({"paths":["/a","/b"]})", "one path", {}},
        {"path not a string", FilePickerMode::Picker, R"({"paths":[3]})", "non-empty string", {}},
        {"empty path", FilePickerMode::Picker, R"({"paths":[""]})", "non-empty string", {}},
        {"paths not a list", FilePickerMode::Picker, R"({"paths":"/tmp/a"})", "list", {}},
    };
    for (const AnswerCase& c : cases) {
        // Labels every failure with the row's name, because all rows share one test.
        SCOPED_TRACE(c.name);
        FilePicker picker;
        picker.setMode(c.mode);
        // Signal names are appended in the order they arrive, so the checks cover both which
        // signals fire and their sequence.
        QStringList order;
        QStringList got;
        QObject::connect(&picker, &FilePicker::fileSelected, [&](const QStringList& p) {
            order << "selected";
            got = p;
        });
        QObject::connect(&picker, &FilePicker::canceled, [&] { order << "canceled"; });
        QObject::connect(&picker, &FilePicker::pickerClosed, [&] { order << "closed"; });
        // The answer is given to whatever UI is open, so the picker is opened before the answer is
        // sent.
        picker.open();
        QJsonObject answer = parse(c.answer);
        // Every answer gets kind "picker" here, so table rows only hold the paths and result
        // fields.
        answer.insert("kind", "picker");
        // An empty string means the answer was accepted; otherwise it holds the reason for the
        // refusal.
        const QString error = corvid::platform::answerOpenUi(answer);
        // Nothing is emitted inside the answer itself.
        EXPECT_TRUE(order.isEmpty());
        // The signals are delivered only once queued events run, which is why order was still
        // empty a line earlier.
        media_test::drainEvents();
        if (c.error) {
            EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
            EXPECT_TRUE(picker.isOpen());
            EXPECT_TRUE(order.isEmpty());
            // A refused answer leaves the picker open, so it is closed and events are drained
            // before the next row opens its own picker; the canceled and closed names this adds to
            // order are not checked.
            picker.close();
            media_test::drainEvents();
            continue;
        }
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_FALSE(picker.isOpen());
        if (c.selected.isEmpty()) {
            // Every form of no choice gives canceled and then closed, and never fileSelected.
            EXPECT_EQ(order, QStringList({"canceled", "closed"}));
        } else {
            EXPECT_EQ(order, QStringList({"selected", "closed"}));
            EXPECT_EQ(got, c.selected);
            // The paths stay readable after closing, for example {"/tmp/a", "/tmp/b"} for the
            // multiple picker.
            EXPECT_EQ(picker.selectedFiles(), c.selected);
        }
    }
}

TEST_F(PickerTest, ProbeCommandAnswersTheOpenPicker) {
    corvid::platform::registerSystemProbeCommands();
    FilePicker picker;
    QSignalSpy selected(&picker, &FilePicker::fileSelected);
    // Nothing open yet: the probe says so instead of pretending.
    QJsonObject reply = corvid::probe::dispatch(parse(R"({"cmd":"answerPicker","paths":["/x"]})"));
    // With no picker open the command fails instead of reporting success.
    EXPECT_FALSE(reply.value("ok").toBool());
    picker.open();
    reply = corvid::probe::dispatch(parse(R"({"cmd":"answerPicker","paths":["/tmp/doc.pdf"]})"));
    // On failure the probe's error text is printed next to the assertion.
    EXPECT_TRUE(reply.value("ok").toBool()) << reply.value("error").toString().toStdString();
    media_test::drainEvents();
    // ASSERT keeps at(0) from being read on an empty spy; at(0).at(0) is the first emission's
    // first argument, the list of paths.
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toStringList(), QStringList({"/tmp/doc.pdf"}));
}

TEST_F(PickerTest, CloseCancelsAndDeletedPickerStaysSilent) {
    FilePicker picker;
    QSignalSpy canceled(&picker, &FilePicker::canceled);
    QSignalSpy closed(&picker, &FilePicker::pickerClosed);
    // Closing a picker that was never opened emits nothing; only the count of canceled is checked
    // here.
    picker.close();  // not open: nothing happens
    media_test::drainEvents();
    EXPECT_EQ(canceled.count(), 0);
    picker.open();
    picker.close();
    media_test::drainEvents();
    EXPECT_EQ(canceled.count(), 1);
    EXPECT_EQ(closed.count(), 1);
    // After closing, no open UI is listed any more.
    EXPECT_TRUE(corvid::platform::describeOpenUis().isEmpty());

    // A receiver that deletes the picker on selection: no use after free and
    // no pickerClosed from a dead object.
    auto* doomed = new FilePicker;
    bool closedSeen = false;
    // [&] captures the pointer by reference, and the receiver deletes the picker while
    // fileSelected is being emitted.
    QObject::connect(doomed, &FilePicker::fileSelected, [&] { delete doomed; });
    QObject::connect(doomed, &FilePicker::pickerClosed, [&] { closedSeen = true; });
    doomed->open();
    ASSERT_TRUE(corvid::platform::answerOpenUi(parse(R"({"kind":"picker","paths":["/a"]})")).isEmpty());
    media_test::drainEvents();
    // A pickerClosed emitted from the deleted picker would have set this flag.
    EXPECT_FALSE(closedSeen);
}

TEST_F(PickerTest, RequestIsTracedWithFoldersMappedOnThisMachine) {
    // The directories are given as device paths; the trace should show them under this test's
    // device root.
    FilePicker picker(FileType::Picture | FileType::Video, FileType::Picture, QStringList(),
                      {"/accounts/1000/shared/photos", "/accounts/1000/shared/videos"}, {"clip.mp4"});
    picker.setMode(FilePickerMode::Saver);
    picker.setTitle("Save as");
    picker.open();
    // The open picker is listed with its kind and title before any answer is given.
    const QJsonArray open = corvid::platform::describeOpenUis();
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open.at(0).toObject().value("kind").toString(), "picker");
    EXPECT_EQ(open.at(0).toObject().value("title").toString(), "Save as");

    // Opening writes exactly one picker line to the trace.
    const auto lines = media_test::readTrace(tracePath, "picker");
    ASSERT_EQ(lines.size(), 1);
    const QJsonObject req = lines.first();
    EXPECT_EQ(req.value("event").toString(), "open");
    // The trace stores the mode and the types as integers; the test expects 1 for Saver and 9 for
    // the Picture|Video set it passed.
    EXPECT_EQ(req.value("mode").toInt(), 1);
    EXPECT_EQ(req.value("types").toInt(), 9);
    EXPECT_EQ(req.value("defaultSaveFileNames").toArray().at(0).toString(), "clip.mp4");
    EXPECT_EQ(req.value("mappedDirectories").toArray().at(0).toString(),
              dir.filePath("device") + "/accounts/1000/shared/photos");
    // Closed and drained so the picker is not left listed as open.
    picker.close();
    media_test::drainEvents();
}

}  // namespace
