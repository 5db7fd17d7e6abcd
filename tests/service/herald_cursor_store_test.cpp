// The relay cursor's file: what is read back, when a raised cursor is written, and how.
#include "service_main/herald_cursor_store.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

using namespace corvid::service;

namespace {
// Each fixture gets its own temporary directory, and the cursor file at path does not exist until
// put() or a store's write() creates it.
class HeraldCursorFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("herald_since.txt"));

    // Replaces the cursor file with exactly these bytes. If the file cannot be opened, the ASSERT
    // stops only this helper, not the whole test.
    void put(const QByteArray &text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // Returns "(missing)" when the file cannot be opened, so an unwritten cursor file can be told
    // apart from an empty one.
    QByteArray content() const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
};
}  // namespace

TEST_F(HeraldCursorFile, LoadsADecimalCursorOnly) {
    // Spaces and a trailing newline around the digits are accepted, and the largest quint64 loads
    // intact. Empty text, a sign, trailing letters and hex all fail, and since() then stays 0.
    const struct {
        const char *text;
        bool loaded;
        quint64 since;
    } cases[] = {
        {"41\n", true, 41},   {" 7 ", true, 7},   {"18446744073709551615", true, 18446744073709551615ull},
        {"", false, 0},       {"-3\n", false, 0}, {"12abc\n", false, 0},
        {"0x10\n", false, 0},
    };
    for (const auto &c : cases) {
        put(c.text);
        // A new store for each case, so since() shows only this file's load and not the previous
        // case's value.
        HeraldCursorStore store(path);
        EXPECT_EQ(store.load(), c.loaded) << c.text;
        EXPECT_EQ(store.since(), c.since) << c.text;
    }
    HeraldCursorStore missing(dir.filePath(QStringLiteral("none.txt")));
    EXPECT_FALSE(missing.load());
}

TEST_F(HeraldCursorFile, ARaiseWaitsUnlessItHasWaitedAMinute) {
    HeraldCursorStore store(path);
    const qint64 t0 = 1700000000000;
    EXPECT_EQ(store.raise(10, t0), HeraldCursorStore::Write::Later);
    EXPECT_TRUE(store.dirty());
    EXPECT_EQ(store.raise(11, t0 + HeraldCursorStore::kWriteAtOnceMs - 1), HeraldCursorStore::Write::Later);
    // Now comes once a raise falls kWriteAtOnceMs after the first pending raise at t0; one
    // millisecond earlier it is still Later. raise() only decides, while write() writes.
    EXPECT_EQ(store.raise(12, t0 + HeraldCursorStore::kWriteAtOnceMs), HeraldCursorStore::Write::Now);
    EXPECT_EQ(content(), QByteArray("(missing)")) << "nothing written before write()";
    ASSERT_TRUE(store.write());
    EXPECT_FALSE(store.dirty());
    EXPECT_EQ(content(), QByteArray("12\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The file is written with owner-only permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The minute counts from the first raise after a write.
    EXPECT_EQ(store.raise(13, t0 + 10 * HeraldCursorStore::kWriteAtOnceMs), HeraldCursorStore::Write::Later);
    ASSERT_TRUE(store.write());
    EXPECT_EQ(content(), QByteArray("13\n")) << "the file is rewritten whole";
    HeraldCursorStore reread(path);
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.since(), 13u);
}

// The write fails because the folder does not exist. It still clears dirty(), so nothing retries
// it, and the in-memory cursor keeps 5.
TEST_F(HeraldCursorFile, AFailedWriteIsReportedAndNotRetried) {
    HeraldCursorStore store(dir.filePath(QStringLiteral("no/such/folder/herald_since.txt")));
    store.raise(5, 1);
    EXPECT_FALSE(store.write());
    EXPECT_FALSE(store.dirty());
    EXPECT_EQ(store.since(), 5u);
}
