// The trace stays one whole JSON object per line while several processes
// append to it at once.

#include <corvid/platform/trace.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(TraceLines, WholeLinesFromSeveralProcesses) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.filePath("trace.jsonl");
    // The variable is set before forking, so every child inherits the trace path.
    qputenv("CORVID_PLATFORM_TRACE", path.toLocal8Bit());
    constexpr int kProcesses = 6;
    constexpr int kLines = 200;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Bodies of different lengths, some well past a pipe buffer's 4 KiB.
            for (int i = 0; i < kLines; ++i)
                corvid::platform::trace(
                    "toast",
                    {{"writer", p}, {"seq", i}, {"body", QString(1 + (i * 97 + p * 1013) % 9000, QChar('a' + p))}});
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Every record ends with a newline, so splitting gives 6 x 200 = 1200 records plus one empty
    // tail.
    ASSERT_EQ(lines.size(), kProcesses * kLines + 1);
    EXPECT_TRUE(lines.last().isEmpty());
    // next holds the sequence number expected from each writer; lines from different processes may
    // interleave, but each writer's own lines must come in order.
    std::vector<int> next(kProcesses, 0);
    for (int i = 0; i + 1 < lines.size(); ++i) {
        QJsonParseError err{};
        const QJsonObject o = QJsonDocument::fromJson(lines[i], &err).object();
        ASSERT_EQ(err.error, QJsonParseError::NoError) << "line " << i << " is torn";
        const int writer = o.value("writer").toInt();
        EXPECT_EQ(o.value("seq").toInt(), next[writer]++) << "each writer's lines stay in order";
        EXPECT_EQ(o.value("kind").toString(), "toast");
        // A body made only of the writer's letter shows that no two records were mixed inside one
        // line.
        EXPECT_EQ(o.value("body").toString(), QString(o.value("body").toString().size(), QChar('a' + writer)));
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Only the file's owner may read and write the trace.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    qunsetenv("CORVID_PLATFORM_TRACE");
}

TEST(TraceLines, SecretQueryValuesAreHidden) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"tg://proxy?server=p.example&port=443&secret=ee00ff", "tg://proxy?server=p.example&port=443&secret=<hidden>"},
        {"https://t.me/proxy?secret=abc&server=x", "https://t.me/proxy?secret=<hidden>&server=x"},
        {"corvid://login?code=12345#frag", "corvid://login?code=<hidden>#frag"},
        {"corvid://hub?screen=chats", "corvid://hub?screen=chats"},
        {"https://example.org/secret=path", "https://example.org/secret=path"},
        {"corvid://x?PHONE=+15550100&x=1", "corvid://x?PHONE=<hidden>&x=1"},
    };
    // Only the values of the query keys in these cases are hidden, an upper-case key included; a
    // secret= inside the path, other keys and the fragment are left unchanged.
    for (const auto& c : cases) EXPECT_EQ(corvid::platform::traceSafeUri(c.in).toStdString(), c.out);
}

TEST(TraceLines, OffWithoutTheVariable) {
    qunsetenv("CORVID_PLATFORM_TRACE");
    // With the variable unset, tracing is off and trace reports false instead of writing.
    EXPECT_FALSE(corvid::platform::traceEnabled());
    EXPECT_FALSE(corvid::platform::trace("toast", {}));
}

}  // namespace
