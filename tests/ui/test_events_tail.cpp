// The events-file reader: complete lines only, characters split across reads kept whole,
// and a file emptied or replaced by a restarted backend read again from its top.
#include "events_file_tail.h"

#include "../common/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace {

// Binary append mode writes the bytes unchanged; the stream closes and flushes when `out` goes out
// of scope, so the bytes are on disk before the next `readNew`.
void appendBytes(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

// Truncates the same file in place rather than creating a new one, which is how an emptied file is
// simulated without changing the file's identity.
void rewrite(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> lines(std::initializer_list<const char *> list) {
    return std::vector<std::string>(list.begin(), list.end());
}

// `dir` is declared before `path`, so the temp directory exists when `path` is built from it; the
// file itself does not exist until a test writes it.
struct TailFixture : ::testing::Test {
    TempDir dir;
    std::string path = dir.file("backend_events.jsonl");
    EventsFileTail tail;
    void SetUp() override { tail.setPath(path); }
};

TEST_F(TailFixture, HalfLineWaitsForItsLineFeedAndIsHandedOutOnce) {
    // The first read returns only the complete line and keeps `{"type":` back; the third, empty
    // read shows the joined line is not handed out twice.
    appendBytes(path, "{\"type\":\"a\"}\n{\"type\":");
    EXPECT_EQ(tail.readNew().lines, lines({"{\"type\":\"a\"}"}));
    appendBytes(path, "\"b\"}\n");
    EXPECT_EQ(tail.readNew().lines, lines({"{\"type\":\"b\"}"}));
    EXPECT_TRUE(tail.readNew().lines.empty());
}

TEST_F(TailFixture, MultiByteCharacterSplitAcrossReadsStaysWhole) {
    // The euro sign is three bytes; only two are written first, and the expected line shows the
    // halves rejoined into the original three bytes.
    const std::string euro = "\xE2\x82\xAC";
    appendBytes(path, "{\"text\":\"" + euro.substr(0, 2));
    EXPECT_TRUE(tail.readNew().lines.empty());
    appendBytes(path, euro.substr(2) + "\"}\n");
    EXPECT_EQ(tail.readNew().lines, std::vector<std::string>{"{\"text\":\"" + euro + "\"}"});
}

TEST_F(TailFixture, StartsAfterWhatTheFileHeldAtStart) {
    appendBytes(path, "{\"old\":1}\n");
    tail.skipToEnd();
    appendBytes(path, "{\"new\":1}\n");
    EXPECT_EQ(tail.readNew().lines, lines({"{\"new\":1}"}));
}

TEST_F(TailFixture, MissingFileIsSkippedAndReadFromTopOnceItAppears) {
    // `skipToEnd` on a missing file leaves nothing to skip, so the file created later is read from
    // byte 0.
    tail.skipToEnd();
    EXPECT_FALSE(tail.readNew().opened);
    appendBytes(path, "{\"first\":1}\n");
    EXPECT_EQ(tail.readNew().lines, lines({"{\"first\":1}"}));
}

TEST_F(TailFixture, ShorterFileIsReadFromTopAndHalfLineDropped) {
    // The first line is 24 bytes, so the offset is at least 24; the 8-byte rewrite is shorter,
    // which marks a restart and drops the buffered half line.
    appendBytes(path, "{\"backend\":1,\"pid\":100}\n{\"half");
    tail.readNew();
    rewrite(path, "{\"x\":2}\n");
    auto read = tail.readNew();
    EXPECT_TRUE(read.restarted);
    EXPECT_EQ(read.lines, lines({"{\"x\":2}"}));
}

// A backend started by the service empties the file in place and may write more than the
// old offset before the next read: the changed first line shows it is a new file.
TEST_F(TailFixture, FileRewrittenInPlacePastTheOldOffsetIsReadFromTop) {
    // The new content is longer than the old offset, so file size alone cannot reveal the restart;
    // only the changed first line (pid 100 versus 200) does.
    appendBytes(path, "{\"type\":\"backend_run\",\"pid\":100}\n{\"type\":\"auth_state\"}\n");
    tail.readNew();
    rewrite(path,
            "{\"type\":\"backend_run\",\"pid\":200}\n{\"type\":\"auth_state\",\"state\":\"Ready\"}\n"
            "{\"type\":\"chats_begin\"}\n{\"type\":\"chat\",\"chat_id\":1}\n");
    auto read = tail.readNew();
    EXPECT_TRUE(read.restarted);
    ASSERT_EQ(read.lines.size(), 4u);
    EXPECT_EQ(read.lines[0], "{\"type\":\"backend_run\",\"pid\":200}");
}

TEST_F(TailFixture, ReplacedFileWithOtherInodeIsReadFromTop) {
    appendBytes(path, "{\"type\":\"backend_run\",\"pid\":1}\n");
    tail.readNew();
    const std::string other = dir.file("new.jsonl");
    // The first line matches the old file, so the restart here is detected by the renamed file
    // being a different file, not by its content.
    rewrite(other, "{\"type\":\"backend_run\",\"pid\":1}\n{\"type\":\"x\"}\n{\"type\":\"y\"}\n");
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    auto read = tail.readNew();
    EXPECT_TRUE(read.restarted);
    EXPECT_EQ(read.lines.size(), 3u);
}

TEST_F(TailFixture, AppendingBackendKeepsTheOffset) {
    appendBytes(path, "{\"type\":\"backend_run\",\"pid\":1}\n");
    tail.readNew();
    // A second `backend_run` line appended to the same file does not by itself count as a restart.
    appendBytes(path, "{\"type\":\"backend_run\",\"pid\":2}\n");
    auto read = tail.readNew();
    EXPECT_FALSE(read.restarted);
    EXPECT_EQ(read.lines, lines({"{\"type\":\"backend_run\",\"pid\":2}"}));
}

TEST_F(TailFixture, LaterStartLowersOffsetOnlyForShorterFile) {
    // Two 8-byte lines put the offset at 16, equal to the size, so the first lower call keeps it;
    // after the rewrite the size is 8.
    appendBytes(path, "{\"a\":1}\n{\"b\":2}\n");
    tail.readNew();
    const int64_t offset = tail.offset();
    tail.lowerOffsetToSize();
    EXPECT_EQ(tail.offset(), offset);
    rewrite(path, "{\"c\":3}\n");
    tail.lowerOffsetToSize();
    EXPECT_EQ(tail.offset(), 8);
}

TEST_F(TailFixture, OverlongLineIsDroppedAndTheNextLineSurvives) {
    // No line feed follows, so the line exceeds the limit while still open; its remainder
    // `tail-of-huge` is discarded up to its line feed.
    std::string huge(EventsFileTail::kMaxLineBytes + 10, 'x');
    appendBytes(path, huge);
    auto first = tail.readNew();
    EXPECT_EQ(first.droppedLongLines, 1u);
    appendBytes(path, "tail-of-huge\n{\"ok\":1}\n");
    EXPECT_EQ(tail.readNew().lines, lines({"{\"ok\":1}"}));
}

}  // namespace
