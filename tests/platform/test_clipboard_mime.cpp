// The clipboard keeps one entry per MIME type: inserting one type leaves the
// others alone, a second insert of a type replaces it, and what is copied
// shows up in the trace.

#include <bb/system/Clipboard.h>

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "media_test_support.h"

using bb::system::Clipboard;

namespace {

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before the trace variable is set and before the clipboard is cleared, in every test
        // of this fixture.
        media_test::ensureApp();
        ASSERT_TRUE(dir.isValid());
        tracePath = dir.filePath("trace.jsonl");
        // Each test points the trace at a file in its own temporary folder, so the lines a test
        // reads were all written while it ran.
        qputenv("CORVID_PLATFORM_TRACE", tracePath.toUtf8());
        // The entries are shared by every Clipboard in the process (see the second test), so
        // entries left by an earlier test must be dropped. This clear() may itself write a trace
        // line.
        clip.clear();
    }
    // Unset so that later code in the same binary does not trace into a file whose folder is
    // removed with the fixture.
    void TearDown() override { qunsetenv("CORVID_PLATFORM_TRACE"); }

    QTemporaryDir dir;
    QString tracePath;
    Clipboard clip;
};

// One operation of a sequence. mime and data are null where the operation does not use them:
// Remove has no data, and Clear has neither. expectOk is the value the call must return.
struct Step {
    enum Op { Insert, Remove, Clear } op;
    const char* mime;
    const char* data;
    bool expectOk;
};

struct SequenceCase {
    const char* name;
    std::vector<Step> steps;
    // An expected value of "" means the type holds nothing. QByteArray("") is empty, so an absent
    // type must read back as an empty array.
    std::vector<std::pair<const char*, const char*>> expected;  // mime -> value afterwards
};

TEST_F(ClipboardTest, SequencesLeaveTheExpectedEntries) {
    const std::vector<SequenceCase> cases = {
        {"plain text round trip", {{Step::Insert, "text/plain", "héllo ✓", true}}, {{"text/plain", "héllo ✓"}}},
        {"second type keeps the first",
         {{Step::Insert, "text/plain", "a", true}, {Step::Insert, "text/html", "<b>a</b>", true}},
         {{"text/plain", "a"}, {"text/html", "<b>a</b>"}}},
        {"same type replaces",
         {{Step::Insert, "text/plain", "old", true}, {Step::Insert, "text/plain", "new", true}},
         {{"text/plain", "new"}}},
        {"remove takes one type only",
         {{Step::Insert, "text/plain", "a", true},
          {Step::Insert, "application/x-corvid-msg", "42", true},
          {Step::Remove, "text/plain", nullptr, true}},
         {{"text/plain", ""}, {"application/x-corvid-msg", "42"}}},
        {"remove of a missing type fails", {{Step::Remove, "text/plain", nullptr, false}}, {{"text/plain", ""}}},
        {"clear empties every type",
         {{Step::Insert, "text/plain", "a", true},
          {Step::Insert, "text/html", "b", true},
          {Step::Clear, nullptr, nullptr, true}},
         {{"text/plain", ""}, {"text/html", ""}}},
        {"empty type is refused", {{Step::Insert, "", "x", false}}, {{"text/plain", ""}}},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts empty, so entries from an earlier case cannot satisfy this case's
        // expectations.
        clip.clear();
        for (const Step& s : c.steps) {
            bool ok = false;
            switch (s.op) {
                case Step::Insert:
                    // QByteArray(const char*) stops at the first zero byte. The UTF-8 text "héllo
                    // ✓" has none, so it is passed whole.
                    ok = clip.insert(s.mime, QByteArray(s.data));
                    break;
                case Step::Remove:
                    ok = clip.remove(s.mime);
                    break;
                case Step::Clear:
                    // Clear is checked like any other step, and it must report success even when
                    // nothing was stored.
                    ok = clip.clear();
                    break;
            }
            EXPECT_EQ(ok, s.expectOk);
        }
        // The mime is printed so a failure names the type, inside the case named by SCOPED_TRACE.
        for (const auto& [mime, value] : c.expected) EXPECT_EQ(clip.value(mime), QByteArray(value)) << mime;
    }
}

TEST_F(ClipboardTest, TextIsVisibleToOtherClipboardUsersOfTheProcess) {
    ASSERT_TRUE(clip.insert("text/plain", QString::fromUtf8("copied ✓").toUtf8()));
    // Qt's own clipboard reads the text/plain entry back as the same text.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("copied ✓"));
    // A second Clipboard object reads the same entries.
    Clipboard other;
    EXPECT_EQ(other.value("text/plain"), QString::fromUtf8("copied ✓").toUtf8());
}

TEST_F(ClipboardTest, TraceShowsTextButOnlySizesOfOtherTypes) {
    ASSERT_TRUE(clip.insert("text/plain", "visible"));
    // The length 3 is given explicitly so the bytes are taken as written and not read as a C
    // string.
    ASSERT_TRUE(clip.insert("application/octet-stream", QByteArray("\x01\x02\x03", 3)));
    ASSERT_TRUE(clip.clear());
    const auto lines = media_test::readTrace(tracePath, "clipboard");
    // The clear() in SetUp may have added a line before these, so only the last three lines are
    // checked: insert, insert, clear.
    ASSERT_GE(lines.size(), 3);
    const QJsonObject text = lines.at(lines.size() - 3);
    EXPECT_EQ(text.value("event").toString(), "insert");
    EXPECT_EQ(text.value("text").toString(), "visible");
    const QJsonObject bin = lines.at(lines.size() - 2);
    EXPECT_EQ(bin.value("mime").toString(), "application/octet-stream");
    EXPECT_EQ(bin.value("size").toInt(), 3);
    // For a binary type only the mime and the size are traced, never the content.
    EXPECT_FALSE(bin.contains("text"));
    EXPECT_EQ(lines.last().value("event").toString(), "clear");
}

}  // namespace
