// The whole program against the simulated library: log in through the login screen, see the
// demo account's chats in order, watch an incoming message lift its chat, and keep pictures
// of both screens in both themes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "support/shell_harness.h"
#include "support/wait_until.h"

namespace {

QString artifacts_dir() {
    const QString dir = qEnvironmentVariable("CORVID_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/artifacts");
    QDir().mkpath(dir);
    return dir;
}

qint64 row_int(const QJsonObject &row, const char *key) {
    return row.value(QString::fromLatin1(key)).toString().toLongLong();
}

class LoginToChatList : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(control.isValid());
        run.installRealBackend();
        run.installAssets();
    }

    bool startWithTheme(const char *theme) {
        QDir().mkpath(run.dataDir());
        QFile setting(run.dataFile(QStringLiteral("ui_theme.txt")));
        if (!setting.open(QIODevice::WriteOnly)) return false;
        setting.write(theme);
        setting.close();
        QProcessEnvironment env;
        env.insert(QStringLiteral("ZUVOV_SIM_CONTROL"), control.path());
        env.insert(QStringLiteral("CORVID_DISPLAY"), QStringLiteral("720x1280@62x110"));
        return run.start(env);
    }
    bool visible(const char *name) { return run.control(QString::fromLatin1(name)).value("visible").toBool(); }
    QJsonObject model() { return run.probe(QJsonObject{{"cmd", "model"}, {"name", "chats_list"}}); }
    QJsonObject act(const QJsonObject &request) { return run.probe(request); }
    void screenshot(const QString &name) {
        const QString path = artifacts_dir() + QLatin1Char('/') + name;
        QFile::remove(path);
        act(QJsonObject{{"cmd", "screenshot"}, {"path", path}});
        EXPECT_TRUE(QFileInfo(path).isFile()) << name.toStdString();
    }
    void logIn() {
        ASSERT_TRUE(wait_until([this] { return visible("phone_field"); }, 10000));
        ASSERT_TRUE(
            act(QJsonObject{{"cmd", "type"}, {"name", "phone_field"}, {"text", "+15550001234"}}).value("ok").toBool());
        ASSERT_TRUE(act(QJsonObject{{"cmd", "tap"}, {"name", "phone_button"}}).value("ok").toBool());
        ASSERT_TRUE(
            wait_until([this] { return run.status().contains(QStringLiteral("Code"), Qt::CaseInsensitive); }, 15000))
            << run.status().toStdString();
        ASSERT_TRUE(act(QJsonObject{{"cmd", "type"}, {"name", "code_field"}, {"text", "12345"}}).value("ok").toBool());
        ASSERT_TRUE(act(QJsonObject{{"cmd", "tap"}, {"name", "code_button"}}).value("ok").toBool());
        ASSERT_TRUE(wait_until([this] { return visible("chats_list") && model().value("size").toInt() > 0; }, 15000))
            << run.status().toStdString();
    }
    // Waits until the list has stopped growing (the full load has ended): its length has not
    // changed for longer than two of the interface's idle poll ticks. Two probes in a row are
    // not enough, since a slow machine can fit both between the same two ticks.
    QJsonArray settledRows() {
        constexpr qint64 kQuietMs = 2500;
        int last = -1;
        QElapsedTimer quiet;
        QJsonArray rows;
        wait_until(
            [&] {
                rows = model().value("rows").toArray();
                if (rows.size() != last) {
                    last = rows.size();
                    quiet.restart();
                    return false;
                }
                return last > 0 && quiet.elapsed() >= kQuietMs;
            },
            30000);
        return rows;
    }

    QTemporaryDir control;
    CorvidRun run;
};

TEST_F(LoginToChatList, DemoChatsInOrderAndAnIncomingMessageLiftsItsChat) {
    ASSERT_TRUE(startWithTheme("dark\n"));
    ASSERT_TRUE(wait_until([this] { return visible("phone_field"); }, 10000));
    screenshot(QStringLiteral("login_dark.png"));
    logIn();
    EXPECT_FALSE(visible("login_screen"));
    EXPECT_TRUE(visible("chat_list_screen"));

    const QJsonArray rows = settledRows();
    ASSERT_GE(rows.size(), 10);
    for (int i = 1; i < rows.size(); ++i) {
        const QJsonObject above = rows.at(i - 1).toObject(), below = rows.at(i).toObject();
        const qint64 a = row_int(above, "order"), b = row_int(below, "order");
        EXPECT_TRUE(a > b || (a == b && row_int(above, "id") > row_int(below, "id")) ||
                    (a == 0 && b == 0 && row_int(above, "last_date") >= row_int(below, "last_date")))
            << "row " << i << " is above its place";
    }
    screenshot(QStringLiteral("chat_list_dark.png"));

    // A message arrives in the last chat of the list.
    const QJsonObject last = rows.at(rows.size() - 1).toObject();
    const qint64 chatId = row_int(last, "id");
    const qint64 unreadBefore = row_int(last, "unread_count");
    QFile command(control.filePath(QStringLiteral("incoming.json")));
    ASSERT_TRUE(command.open(QIODevice::WriteOnly));
    command.write(QStringLiteral("{\"cmd\":\"incoming_message\",\"chat_id\":%1,\"text\":\"Are you there?\"}\n")
                      .arg(chatId)
                      .toUtf8());
    command.close();

    // It moves up to the newest activity: above every chat that is not pinned.
    QJsonArray now;
    int index = -1;
    ASSERT_TRUE(wait_until(
        [&] {
            now = model().value("rows").toArray();
            for (int i = 0; i < now.size(); ++i)
                if (row_int(now.at(i).toObject(), "id") == chatId) index = i;
            return index >= 0 && row_int(now.at(index).toObject(), "unread_count") > unreadBefore;
        },
        15000))
        << QJsonDocument(now).toJson().toStdString();
    const QJsonObject moved = now.at(index).toObject();
    EXPECT_EQ(moved.value("last_text").toString(), QStringLiteral("Are you there?"));
    ASSERT_LT(index, rows.size() - 1);
    // Only the pinned chats at the head of the list (three in the demo account) stay above it.
    EXPECT_LE(index, 3);
    for (int i = 0; i < index; ++i)
        EXPECT_EQ(row_int(now.at(i).toObject(), "id"), row_int(rows.at(i).toObject(), "id")) << "row " << i;
    EXPECT_EQ(model().value("size").toInt(), rows.size());
}

TEST_F(LoginToChatList, LightThemePictures) {
    ASSERT_TRUE(startWithTheme("bright\n"));
    ASSERT_TRUE(wait_until([this] { return visible("phone_field"); }, 10000));
    screenshot(QStringLiteral("login_light.png"));
    logIn();
    settledRows();
    screenshot(QStringLiteral("chat_list_light.png"));
}

}  // namespace
