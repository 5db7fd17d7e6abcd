// The interface reads the events file as soon as it changes: with the poll timer made far
// longer than any test (a test setting), appended events still reach the dispatcher and
// the chat list model, a file a restarted backend replaced or emptied is read from its
// top, and a burst is dispatched whole and in file order.
#include "app/controller.h"

#include "chats/chat_list_model.h"

#include "service_ui_test_support.h"
#include "support/pump_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct EventsWakeFixture : ServiceBackedUiFixture {
    void moreSettings() override {
        qputenv("CORVID_UI_TEST_MODE", "1");
        qputenv("CORVID_UI_TEST_POLL_MS", "600000");  // ten minutes: the poll never runs here
    }
    void SetUp() override {
        ServiceBackedUiFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(ui->eventsFileWatched());
    }

    QString eventsPath() const { return QString::fromStdString(dir.file("data/backend_events.jsonl")); }

    void append(const QByteArray &lines) {
        QFile events(eventsPath());
        ASSERT_TRUE(events.open(QIODevice::Append));
        ASSERT_EQ(events.write(lines), lines.size());
    }
    // A restarted backend: a new file renamed over the old one.
    void replaceWith(const QByteArray &lines) {
        const QString fresh = eventsPath() + QStringLiteral(".new");
        QFile file(fresh);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(lines), lines.size());
        file.close();
        ASSERT_EQ(::rename(fresh.toLocal8Bit().constData(), eventsPath().toLocal8Bit().constData()), 0);
    }
    // Runs the event loop until `done` holds (bounded far below the poll interval).
    bool runUntil(const std::function<bool()> &done) { return pump_until(done, 20000); }
};

TEST_F(EventsWakeFixture, AnAppendedEventIsDispatchedWithoutThePoll) {
    append("{\"type\":\"need\",\"what\":\"phone\"}\n");
    EXPECT_TRUE(runUntil([&] { return ui->statusText() == "Need: phone"; })) << ui->statusText().toStdString();
    // A line still being written waits for its line feed.
    append("{\"type\":\"need\",");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(ui->statusText(), "Need: phone");
    append("\"what\":\"code\"}\n");
    EXPECT_TRUE(runUntil([&] { return ui->statusText() == "Need: code"; })) << ui->statusText().toStdString();
}

TEST_F(EventsWakeFixture, AChatEventReachesTheChatListModel) {
    append("{\"type\":\"chat\",\"id\":77,\"title\":\"Seventy-seven\",\"order\":\"1000\",\"last_date\":5}\n");
    EXPECT_TRUE(runUntil([&] { return ui->chatList->findChatIndexById(77) >= 0; }));
}

TEST_F(EventsWakeFixture, AReplacedOrEmptiedFileIsReadFromItsTop) {
    append("{\"type\":\"backend_run\",\"pid\":1,\"mono_ms\":1}\n{\"type\":\"need\",\"what\":\"phone\"}\n");
    ASSERT_TRUE(runUntil([&] { return ui->statusText() == "Need: phone"; }));

    replaceWith("{\"type\":\"backend_run\",\"pid\":2,\"mono_ms\":2}\n{\"type\":\"need\",\"what\":\"password\"}\n");
    EXPECT_TRUE(runUntil([&] { return ui->statusText() == "Need: password"; })) << ui->statusText().toStdString();

    // Emptied in place and written again, shorter than before.
    {
        QFile events(eventsPath());
        ASSERT_TRUE(events.open(QIODevice::WriteOnly | QIODevice::Truncate));
        events.write("{\"type\":\"need\",\"what\":\"code\"}\n");
    }
    EXPECT_TRUE(runUntil([&] { return ui->statusText() == "Need: code"; })) << ui->statusText().toStdString();
}

TEST_F(EventsWakeFixture, ABurstIsDispatchedWholeAndInFileOrder) {
    QByteArray burst;
    const int kEvents = 1000;
    for (int i = 0; i < kEvents; ++i)
        burst += QStringLiteral("{\"type\":\"chat\",\"id\":%1,\"title\":\"t%2\",\"order\":\"%3\"}\n")
                     .arg(1 + i % 100)
                     .arg(i)
                     .arg(1000 + i)
                     .toUtf8();
    append(burst);
    // Each chat's last event wins only when the events ran in file order.
    ASSERT_TRUE(runUntil([&] {
        const QVariantMap top = ui->chatList->rowForChat(100);
        return top.value(QStringLiteral("title")).toString() == QStringLiteral("t999");
    }));
    for (int id = 1; id <= 100; ++id) {
        const QVariantMap row = ui->chatList->rowForChat(id);
        EXPECT_EQ(row.value(QStringLiteral("title")).toString(), QStringLiteral("t%1").arg(900 + id - 1)) << id;
    }
    EXPECT_EQ(ui->chatList->findChatIndexById(100), 0);
}

}  // namespace
