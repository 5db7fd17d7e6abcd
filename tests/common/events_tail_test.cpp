// The events-file reader: complete lines only, characters split across reads kept whole,
// bounded reads, overlong lines dropped, and a file emptied, rewritten or replaced by a
// restarted backend read again from its top.
#include "common/events_tail.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

#include "support/temp_dir.h"

using corvid::EventsTail;

namespace {

using Lines = std::vector<std::string>;

// Reads as the programs do: piece after piece while the file holds more.
EventsTail::Result readAll(EventsTail &tail) {
    EventsTail::Result all, r;
    size_t reads = 0;
    do {
        r = tail.readNewLines();
        ++reads;
        all.lines.insert(all.lines.end(), r.lines.begin(), r.lines.end());
        all.droppedLongLines += r.droppedLongLines;
        all.bytesRead += r.bytesRead;
    } while (r.more && reads < 10);
    all.more = r.more;
    return all;
}

class EventsTailTest : public testing::Test {
protected:
    void append(const std::string &text) { std::ofstream(path, std::ios::app | std::ios::binary) << text; }
    void rewrite(const std::string &text) { std::ofstream(path, std::ios::trunc | std::ios::binary) << text; }
    Lines read() { return tail.readNewLines().lines; }
    TempDir dir;
    std::string path = dir.file("backend_events.jsonl");
    EventsTail tail{path, 1u << 20};
};

TEST_F(EventsTailTest, MissingFileIsSkippedAndReadFromTopOnceItAppears) {
    tail.skipToEnd();
    EXPECT_FALSE(tail.readNewLines().opened);
    append("{\"a\":1}\n");
    EXPECT_EQ(read(), (Lines{"{\"a\":1}"}));
}

TEST_F(EventsTailTest, EventsBeforeStartAreSkipped) {
    append("old\n");
    tail.skipToEnd();
    append("new\n");
    EXPECT_EQ(read(), (Lines{"new"}));
}

TEST_F(EventsTailTest, HalfLineWaitsForItsLineFeedAndIsHandedOutOnce) {
    append("{\"type\":\"a\"}\n{\"type\":");
    EXPECT_EQ(read(), (Lines{"{\"type\":\"a\"}"}));
    append("\"b\"}\n");
    EXPECT_EQ(read(), (Lines{"{\"type\":\"b\"}"}));
    EXPECT_TRUE(read().empty());
}

TEST_F(EventsTailTest, CharacterSplitAcrossWritesStaysWholeAndCrIsRemoved) {
    append("{\"text\":\"caf\xc3");
    EXPECT_TRUE(read().empty());
    append("\xa9\"}");
    EXPECT_TRUE(read().empty());
    append("\r\nnext\n");
    EXPECT_EQ(read(), (Lines{"{\"text\":\"caf\xc3\xa9\"}", "next"}));
    EXPECT_TRUE(read().empty());
}

TEST_F(EventsTailTest, ShorterFileIsReadFromTopAndHalfLineDropped) {
    append("first line that is long enough\n{\"half");
    read();
    rewrite("short\n");
    auto r = tail.readNewLines();
    EXPECT_TRUE(r.restarted);
    EXPECT_EQ(r.lines, (Lines{"short"}));
}

TEST_F(EventsTailTest, ReplacedFileOfGreaterSizeIsNoticedByIdentity) {
    append("{\"type\":\"backend_run\",\"pid\":1}\n");
    read();
    const std::string other = dir.file("other");
    std::ofstream(other) << "{\"type\":\"backend_run\",\"pid\":1}\nx\ny\n";
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    auto r = tail.readNewLines();
    EXPECT_TRUE(r.restarted);
    EXPECT_EQ(r.lines, (Lines{"{\"type\":\"backend_run\",\"pid\":1}", "x", "y"}));
}

// A backend emptying the file in place may write more than the old offset before the next
// read: the changed first line shows it is a new file.
TEST_F(EventsTailTest, FileRewrittenInPlacePastTheOldOffsetIsReadFromTop) {
    append("{\"type\":\"backend_run\",\"pid\":100}\n{\"type\":\"auth_state\"}\n");
    read();
    rewrite(
        "{\"type\":\"backend_run\",\"pid\":200}\n{\"type\":\"auth_state\",\"state\":\"Ready\"}\n"
        "{\"type\":\"chats_begin\"}\n{\"type\":\"chat\",\"chat_id\":1}\n");
    auto r = tail.readNewLines();
    EXPECT_TRUE(r.restarted);
    ASSERT_EQ(r.lines.size(), 4u);
    EXPECT_EQ(r.lines[0], "{\"type\":\"backend_run\",\"pid\":200}");
}

TEST_F(EventsTailTest, AppendingBackendKeepsTheOffset) {
    append("{\"type\":\"backend_run\",\"pid\":1}\n");
    read();
    append("{\"type\":\"backend_run\",\"pid\":2}\n");
    auto r = tail.readNewLines();
    EXPECT_FALSE(r.restarted);
    EXPECT_EQ(r.lines, (Lines{"{\"type\":\"backend_run\",\"pid\":2}"}));
}

TEST_F(EventsTailTest, RestartFromTopReadsWhatIsThere) {
    append("a\n");
    tail.skipToEnd();
    tail.restartFromTop();
    EXPECT_EQ(read(), (Lines{"a"}));
}

// The starter empties the file and restarts from the top; the new backend's first line must
// not count as a rewrite of the old file's.
TEST_F(EventsTailTest, RestartFromTopForgetsTheOldFirstLine) {
    append("{\"type\":\"backend_run\",\"pid\":1}\n");
    read();
    rewrite("");
    tail.restartFromTop();
    append("{\"type\":\"backend_run\",\"pid\":2}\n");
    EXPECT_EQ(read(), (Lines{"{\"type\":\"backend_run\",\"pid\":2}"}));
    append("{\"type\":\"x\"}\n");
    auto r = tail.readNewLines();
    EXPECT_FALSE(r.restarted);
    EXPECT_EQ(r.lines, (Lines{"{\"type\":\"x\"}"}));
}

TEST_F(EventsTailTest, LaterStartLowersOffsetOnlyForShorterFile) {
    append("{\"a\":1}\n{\"b\":2}\n");
    read();
    const int64_t offset = tail.offset();
    tail.lowerOffsetToSize();
    EXPECT_EQ(tail.offset(), offset);
    rewrite("{\"c\":3}\n");
    tail.lowerOffsetToSize();
    EXPECT_EQ(tail.offset(), 8);
}

// The backend takes back a line it could not write whole by cutting the file back to the
// line's start, then writes it (or another) again: a reader that saw part of it loses only
// those bytes, hands out no earlier line twice and no half line joined to the next.
struct CutCase {
    const char *name;
    std::string before;  // what the file held at the first read
    int64_t cutTo;       // the file is cut back to this size
    std::string after;   // then this is appended
    Lines expected;      // the second read
    bool restarted;
};

class EventsTailCutBack : public testing::TestWithParam<CutCase> {};

TEST_P(EventsTailCutBack, OnlyTheUnfinishedLineIsForgotten) {
    const CutCase &c = GetParam();
    TempDir dir;
    const std::string path = dir.file("backend_events.jsonl");
    EventsTail tail(path, 64);
    std::ofstream(path, std::ios::binary) << c.before;
    tail.readNewLines();
    ASSERT_EQ(::truncate(path.c_str(), c.cutTo), 0);
    std::ofstream(path, std::ios::app | std::ios::binary) << c.after;
    const EventsTail::Result r = tail.readNewLines();
    EXPECT_EQ(r.lines, c.expected);
    EXPECT_EQ(r.restarted, c.restarted);
}

const std::string kRun = "{\"type\":\"backend_run\",\"pid\":7}\n";  // 31 bytes
const int64_t kRunSize = static_cast<int64_t>(kRun.size());

INSTANTIATE_TEST_SUITE_P(
    Cases, EventsTailCutBack,
    testing::Values(CutCase{"SameLineWrittenAgain",
                            kRun + "{\"type\":\"message_new\",\"te",
                            kRunSize,
                            "{\"type\":\"message_new\",\"text\":\"long\"}\n{\"n\":1}\n",
                            {"{\"type\":\"message_new\",\"text\":\"long\"}", "{\"n\":1}"},
                            false},
                    CutCase{"OtherLineWrittenInItsPlace",
                            kRun + "{\"type\":\"message_new\",\"te",
                            kRunSize,
                            "{\"n\":1}\n",
                            {"{\"n\":1}"},
                            false},
                    CutCase{"CutPartWay",
                            kRun + "{\"type\":\"message_new\",\"te",
                            kRunSize + 8,
                            "\"x\"}\n",
                            {"{\"type\":\"x\"}"},
                            false},
                    CutCase{"CutWhileDroppingAnOverlongLine",
                            kRun + std::string(100, 'x'),
                            kRunSize,
                            "{\"n\":2}\n",
                            {"{\"n\":2}"},
                            false},
                    CutCase{"FirstLineCutToNothing",
                            "{\"type\":\"backend_ru",
                            0,
                            kRun,
                            {"{\"type\":\"backend_run\",\"pid\":7}"},
                            false},
                    // Cut into lines already handed out: not a taken-back line, the file is read anew.
                    CutCase{"CutIntoHandedOutLines",
                            kRun + kRun + "{\"half",
                            kRunSize + 5,
                            "\n{\"n\":3}\n",
                            {kRun.substr(0, kRun.size() - 1), "{\"typ", "{\"n\":3}"},
                            true}),
    [](const testing::TestParamInfo<CutCase> &info) { return std::string(info.param.name); });

TEST_F(EventsTailTest, LargeFileIsReadInBoundedPiecesWithoutLosingLines) {
    const std::string line(999, 'e');
    const size_t total = EventsTail::kMaxBytesPerRead / 1000 * 2 + 7;
    std::string text;
    for (size_t i = 0; i < total; ++i) text += line + "\n";
    append(text);
    size_t seen = 0, reads = 0;
    EventsTail::Result r;
    do {
        r = tail.readNewLines();
        ++reads;
        for (const auto &l : r.lines) EXPECT_EQ(l, line);
        seen += r.lines.size();
    } while (r.more && reads < 10);
    EXPECT_EQ(seen, total);
    EXPECT_GE(reads, 3u);
    EXPECT_FALSE(r.more);
}

// A line allowed by the limit but longer than one read's piece is put together across reads.
TEST(EventsTailLimits, LineLongerThanOneReadIsKeptWhole) {
    TempDir dir;
    const std::string path = dir.file("events.jsonl");
    EventsTail tail(path, EventsTail::kMaxBytesPerRead * 2);
    const std::string big(EventsTail::kMaxBytesPerRead + 4096, 'b');
    std::ofstream(path, std::ios::binary) << "first\n" << big << "\nlast\n";
    const auto first = tail.readNewLines();
    EXPECT_TRUE(first.more);
    EXPECT_EQ(first.lines, (Lines{"first"}));
    const auto rest = readAll(tail);
    EXPECT_FALSE(rest.more);
    EXPECT_EQ(rest.droppedLongLines, 0u);
    EXPECT_EQ(rest.lines, (Lines{big, "last"}));
}

// Each program keeps its own limit: a line over it is dropped up to its line feed, the next
// one survives.
TEST(EventsTailLimits, OverlongLineIsDroppedAndReadingGoesOn) {
    for (size_t limit : {size_t(1) << 20, size_t(4) << 20}) {
        SCOPED_TRACE(limit);
        TempDir dir;
        const std::string path = dir.file("events.jsonl");
        EventsTail tail(path, limit);
        std::ofstream(path, std::ios::binary) << "short\n" << std::string(limit + 10, 'x');
        auto first = readAll(tail);
        EXPECT_EQ(first.lines, (Lines{"short"}));
        EXPECT_EQ(first.droppedLongLines, 1u);
        std::ofstream(path, std::ios::app | std::ios::binary) << "tail of the long line\n{\"ok\":1}\n";
        auto next = readAll(tail);
        EXPECT_EQ(next.lines, (Lines{"{\"ok\":1}"}));
        EXPECT_EQ(next.droppedLongLines, 0u);
    }
}

TEST(EventsTailLimits, LineJustAtTheLimitIsKept) {
    TempDir dir;
    const std::string path = dir.file("events.jsonl");
    EventsTail tail(path, 100);
    const std::string exact(100, 'y');
    std::ofstream(path, std::ios::binary) << exact << "\n" << std::string(101, 'z') << "\nok\n";
    auto r = tail.readNewLines();
    EXPECT_EQ(r.lines, (Lines{exact, "ok"}));
    EXPECT_EQ(r.droppedLongLines, 1u);
}

}  // namespace
