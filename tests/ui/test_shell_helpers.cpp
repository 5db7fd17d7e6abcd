// The controller's helpers on their own: the log's output channels and its file's run
// boundary, and the events reader's order under a handler that runs an event loop and its
// read of unread events before an oversized file is emptied.
#include "app/events_pump.h"
#include "app/ui_log.h"

#include "support/pump_until.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

QString path(const TempDir &dir, const char *name) { return QString::fromStdString(dir.file(name)); }

void append(const QString &file, const QByteArray &bytes) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::Append));
    ASSERT_EQ(out.write(bytes), bytes.size());
}

// A half line on one channel never joins a line of the other one; only "FATAL " lines are
// logged, and each status reaches the login screen's connection.
TEST(UiLogChannels, EachChannelKeepsItsOwnHalfLine) {
    TempDir dir;
    UiLog log(QString::fromStdString(dir.path()));
    QStringList shown;
    QObject::connect(&log, &UiLog::statusChanged, [&](const QString &text) { shown << text; });
    log.takeStdout("AUTH_STA");
    log.takeStderr("NEED code\n");
    EXPECT_EQ(log.statusText(), "Need: code");
    log.takeStdout("TE WaitCode\nFATAL disk full\n");
    EXPECT_EQ(log.statusText(), "FATAL disk full");
    EXPECT_EQ(shown, (QStringList{"Need: code", "Auth: WaitCode", "FATAL disk full"}));
    EXPECT_EQ(log.logText(), "FATAL disk full\n");
}

// "ui_debug.log" belongs to one backend run: nothing is written before the first start, and
// each start empties what an earlier run wrote.
TEST(UiLogFile, EachBackendRunStartsAnEmptyFile) {
    TempDir dir;
    const QString file = path(dir, "ui_debug.log");
    UiLog log(QString::fromStdString(dir.path()));
    log.appendToFile("before any start");
    EXPECT_FALSE(QFileInfo::exists(file));
    log.beginBackendRun();
    log.appendToFile("first run");
    log.beginBackendRun();
    log.appendToFile("second run\n");
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(in.readAll());
    EXPECT_FALSE(text.contains("first run"));
    EXPECT_TRUE(text.endsWith(" second run\n")) << text.toStdString();
    EXPECT_EQ(text.count('\n'), 1);
}

struct EventsPumpFixture : ::testing::Test {
    TempDir dir;
    UiLog log{QString::fromStdString(dir.path())};
    EventsPump pump{QString::fromStdString(dir.path()), log};
    QStringList seen;

    QString eventsFile() const { return path(dir, "backend_events.jsonl"); }
    static QByteArray need(const char *what) { return QByteArray("{\"type\":\"need\",\"what\":\"") + what + "\"}\n"; }
};

// A handler that runs an event loop (a dialog, a wait) while the file changes again: the
// next event waits until that handler has returned, and none is handled twice.
TEST_F(EventsPumpFixture, AHandlerRunningAnEventLoopKeepsTheOrder) {
    append(eventsFile(), need("old"));
    pump.prepareForBackendStart(false);
    pump.start();
    bool inHandler = false;
    QObject::connect(&pump, &EventsPump::eventRead, [&](const QVariantMap &event) {
        const QString what = event.value("what").toString();
        seen << (inHandler ? "nested:" + what : what);
        if (what != "a") return;
        inHandler = true;
        append(eventsFile(), need("d"));
        EXPECT_FALSE(pump.dispatchNewLines());  // a read from inside waits for the outer one
        QCoreApplication::processEvents();
        inHandler = false;
    });
    append(eventsFile(), need("a") + need("b") + need("c"));
    EXPECT_TRUE(pump.dispatchNewLines());
    ASSERT_TRUE(pump_until([&] { return seen.size() >= 4; }, 5000)) << seen.join(' ').toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (QStringList{"a", "b", "c", "d"}));
}

// Before a local start a file over the limit is emptied, but only after what was still
// unread in it has been dispatched; without leave to empty it the file stays as it is.
TEST_F(EventsPumpFixture, AnOversizedFileIsReadToItsEndBeforeItIsEmptied) {
    QObject::connect(&pump, &EventsPump::eventRead,
                     [&](const QVariantMap &event) { seen << event.value("what").toString(); });
    pump.prepareForBackendStart(true);  // the first start: what the file holds is not this run's
    append(eventsFile(), need("unread"));
    // Lines too long to be events make the file large without costing a parse each.
    const QByteArray junk = QByteArray(5 << 20, 'x') + '\n';
    for (qint64 size = 0; size <= EventsPump::kTrimBytes; size += junk.size()) append(eventsFile(), junk);
    const qint64 before = QFileInfo(eventsFile()).size();

    pump.prepareForBackendStart(false);
    EXPECT_EQ(QFileInfo(eventsFile()).size(), before);
    EXPECT_TRUE(seen.isEmpty());

    pump.prepareForBackendStart(true);
    EXPECT_EQ(seen, QStringList{"unread"});
    EXPECT_EQ(QFileInfo(eventsFile()).size(), 0);
    EXPECT_TRUE(log.logText().contains(
        QStringLiteral("ui: events file emptied before backend start (%1 bytes)\n").arg(before)));
    // The next run's events are read from the top of the emptied file.
    append(eventsFile(), need("next"));
    pump.dispatchNewLines();
    EXPECT_EQ(seen, (QStringList{"unread", "next"}));
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
