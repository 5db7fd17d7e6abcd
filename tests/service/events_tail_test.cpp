/*
 * Tests EventsTail, which hands out whole lines appended to a file since its last read. A line
 * comes out only after its line feed, with the CR dropped; a file that shrank or was replaced is
 * read again from the top and the result says restarted. Each read is bounded in bytes and sets
 * more while data remains, and a line past the length limit is dropped and counted.
 */
#include "service_main/events_tail.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>

#include "../common/temp_dir.h"

using corvid::service::EventsTail;

namespace {

class EventsTailTest : public testing::Test {
protected:
    // Each call opens the file anew in binary append mode, so every call is a separate write the
    // tail has to join.
    void append(const std::string &text) { std::ofstream(dir.file("events.jsonl"), std::ios::app | std::ios::binary) << text; }
    std::vector<std::string> read() { return tail.readNewLines().lines; }
    TempDir dir;
    EventsTail tail{dir.file("events.jsonl")};
};

TEST_F(EventsTailTest, MissingFileThenLinesAppear) {
    // skipToEnd on a file that does not exist yet must still let lines written later be read.
    tail.skipToEnd();
    EXPECT_TRUE(read().empty());
    append("{\"a\":1}\n");
    EXPECT_EQ(read(), (std::vector<std::string>{"{\"a\":1}"}));
}

TEST_F(EventsTailTest, EventsBeforeStartAreSkipped) {
    append("old\n");
    tail.skipToEnd();
    append("new\n");
    EXPECT_EQ(read(), (std::vector<std::string>{"new"}));
}

TEST_F(EventsTailTest, LineInTwoWritesIsHandedOutOnceAfterItsLineFeed) {
    // The write splits a two-byte UTF-8 sequence; nothing is handed out until the line feed, and
    // the CR before it is dropped.
    append("{\"text\":\"caf\xc3");
    EXPECT_TRUE(read().empty());
    append("\xa9\"}");
    EXPECT_TRUE(read().empty());
    append("\r\nnext\n");
    EXPECT_EQ(read(), (std::vector<std::string>{"{\"text\":\"caf\xc3\xa9\"}", "next"}));
    EXPECT_TRUE(read().empty());
}

TEST_F(EventsTailTest, TruncatedFileIsReadFromTheTop) {
    append("first line that is long enough\npartial");
    read();
    // The new file is shorter than the position already read, which marks it as restarted.
    std::ofstream(dir.file("events.jsonl"), std::ios::trunc) << "short\n";
    auto r = tail.readNewLines();
    EXPECT_TRUE(r.restarted);
    EXPECT_EQ(r.lines, (std::vector<std::string>{"short"}));
}

TEST_F(EventsTailTest, ReplacedFileOfGreaterSizeIsNoticedByIdentity) {
    append("a\n");
    read();
    const std::string other = dir.file("other");
    std::ofstream(other) << "x\ny\nz\n";
    // The replacement is larger than the read position, so only its identity, not its size, shows
    // it is another file.
    ASSERT_EQ(std::rename(other.c_str(), dir.file("events.jsonl").c_str()), 0);
    auto r = tail.readNewLines();
    EXPECT_TRUE(r.restarted);
    EXPECT_EQ(r.lines, (std::vector<std::string>{"x", "y", "z"}));
}

TEST_F(EventsTailTest, RestartFromTopReadsWhatIsThere) {
    append("a\n");
    tail.skipToEnd();
    tail.restartFromTop();
    EXPECT_EQ(read(), (std::vector<std::string>{"a"}));
}

TEST_F(EventsTailTest, LargeFileIsReadInBoundedPiecesWithoutLosingLines) {
    const std::string line(999, 'e');
    // Lines are 1000 bytes with their line feed, twice as many as fit in one read plus 7, so at
    // least three reads are needed; the loop stops at 10.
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

TEST_F(EventsTailTest, OverlongLineIsDroppedAndReadingGoesOn) {
    // No line feed yet; once it arrives, the rest of the long line up to it is skipped too, so
    // only "ok" comes out.
    append(std::string(EventsTail::kMaxLineBytes + 10, 'x'));
    auto r = tail.readNewLines();
    EXPECT_EQ(r.droppedLongLines, 1u);
    append("tail of the long line\nok\n");
    EXPECT_EQ(read(), (std::vector<std::string>{"ok"}));
}

} // namespace
