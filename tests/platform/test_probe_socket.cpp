// The probe driven from outside through the CORVID_UI_CONTROL socket, and the
// same commands in-process.

#include <QCoreApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "bb/cascades/button.h"
#include "bb/cascades/container.h"
#include "bb/cascades/gestures.h"
#include "bb/cascades/label.h"
#include "bb/cascades/listview.h"
#include "bb/cascades/textcontrols.h"
#include "support/pump_until.h"
#include "toolkit_test_support.h"

using namespace bb::cascades;

namespace {

// A function-local static, so the directory is made on first use, before SocketEnvironment sets
// the variable, and is removed at exit. It holds the socket and the screenshot.
QTemporaryDir& tempDir() {
    static QTemporaryDir dir;
    return dir;
}

QString socketPath() { return tempDir().path() + "/ui.sock"; }

// The socket must be named before the application starts.
struct SocketEnvironment : ::testing::Environment {
    void SetUp() override {
        qputenv("CORVID_UI_CONTROL", socketPath().toUtf8());
        toolkit_test::app();
    }
};

::testing::Environment* const socketEnvironment = ::testing::AddGlobalTestEnvironment(new SocketEnvironment);

// A plain client on its own thread: sends each line, collects one reply line each.
std::vector<std::string> talk(const std::vector<std::string>& lines) {
    std::vector<std::string> replies;
    std::atomic<bool> done{false};
    // Each line is sent only after the previous reply line has arrived, so replies[i] answers
    // lines[i]. Bytes after a newline stay in pending for the next reply.
    std::thread client([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray path = socketPath().toUtf8();
        std::strncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path) - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
            std::string pending;
            for (const std::string& line : lines) {
                const std::string out = line + "\n";
                if (::write(fd, out.data(), out.size()) != ssize_t(out.size())) break;
                while (pending.find('\n') == std::string::npos) {
                    char buf[65536];
                    const ssize_t n = ::read(fd, buf, sizeof buf);
                    if (n <= 0) break;
                    pending.append(buf, size_t(n));
                }
                const size_t nl = pending.find('\n');
                // A short write, a closed socket or a missing newline ends the talk early, so the
                // caller sees fewer replies than lines and its size check fails.
                if (nl == std::string::npos) break;
                replies.push_back(pending.substr(0, nl));
                pending.erase(0, nl + 1);
            }
        }
        ::close(fd);
        // Set after close, so pump_until stops only once the client has finished with the socket.
        done = true;
    });
    // The server answers on this (the GUI) thread.
    pump_until([&] { return done.load(); }, 15000);
    client.join();
    return replies;
}

// Sends bytes that never end a line and collects what the server answers before it closes.
std::string sendUnendedLine(size_t size) {
    // The client reads until the server closes or the ten-second receive timeout runs out. The
    // answer is whatever the server wrote before giving up on the request.
    std::string answer;
    std::atomic<bool> done{false};
    std::thread client([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray path = socketPath().toUtf8();
        std::strncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path) - 1);
        // A server that never answers must not hang the test.
        timeval limit{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
            const std::string junk(size, 'x');
            size_t sent = 0;
            while (sent < junk.size()) {
                // MSG_NOSIGNAL makes a send after the server has closed fail with an error instead
                // of raising SIGPIPE, which would end the test process. Sending then stops, and
                // the loop below still reads what the server wrote.
                const ssize_t n = ::send(fd, junk.data() + sent, junk.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += size_t(n);
            }
            char buf[4096];
            ssize_t n;
            while ((n = ::read(fd, buf, sizeof buf)) > 0) answer.append(buf, size_t(n));
        }
        ::close(fd);
        done = true;
    });
    pump_until([&] { return done.load(); }, 15000);
    client.join();
    return answer;
}

// Input that is not a JSON object yields an empty object, whose "ok" reads false.
QJsonObject parse(const std::string& line) { return QJsonDocument::fromJson(QByteArray::fromStdString(line)).object(); }

// Builds login_page holding form (name_field, ok_button and an invisible hidden_button), the
// status label and the two-row list "rows". Clicking ok_button writes "clicked: " plus the field
// text into status, so tests observe taps through that label.
class ProbeScreen : public ::testing::Test {
protected:
    void SetUp() override {
        auto* root = new Container;
        root->setObjectName("login_page");
        auto* form = new Container;
        form->setObjectName("form");
        field = new TextField;
        field->setObjectName("name_field");
        auto* button = new Button;
        button->setObjectName("ok_button");
        button->setText("OK");
        status = new Label;
        status->setObjectName("status");
        status->setText("idle");
        auto* hidden = new Button;
        hidden->setObjectName("hidden_button");
        hidden->setVisible(false);
        form->add(field);
        form->add(button);
        form->add(hidden);
        root->add(form);
        root->add(status);
        auto* list = new ListView;
        list->setObjectName("rows");
        list->setPreferredHeight(300);
        auto* model = new ArrayDataModel;
        model->append(QVariantMap{{"id", 1}, {"title", "first"}});
        model->append(QVariantMap{{"id", 2}, {"title", "second"}});
        list->setDataModel(model);
        root->add(list);
        QObject::connect(button, &Button::clicked, status, [this] { status->setText("clicked: " + field->text()); });
        toolkit_test::show(root);
    }
    TextField* field = nullptr;
    Label* status = nullptr;
};

}  // namespace

// Eight requests go over one connection, in order. The reply to "type" echoes the text, a tap by
// path presses ok_button, and tree on status then shows "clicked: hello". A line that is not JSON
// and a tap on the invisible button each still get a reply line, refused.
TEST_F(ProbeScreen, DrivenThroughTheSocket) {
    const QString shot = tempDir().path() + "/shot.png";
    const auto replies = talk({
        R"({"cmd":"tree"})",
        R"({"cmd":"type","name":"name_field","text":"hello"})",
        R"({"cmd":"tap","path":"login_page/form/ok_button"})",
        R"({"cmd":"tree","name":"status"})",
        R"({"cmd":"model","name":"rows"})",
        "this is not json",
        R"({"cmd":"tap","name":"hidden_button"})",
        (R"({"cmd":"screenshot","path":")" + shot.toStdString() + R"("})"),
    });
    // Eight replies for eight lines means the server answered even the non-JSON line and kept the
    // connection open.
    ASSERT_EQ(replies.size(), 8u);

    const QJsonObject tree = parse(replies[0]);
    ASSERT_TRUE(tree.value("ok").toBool());
    const QJsonObject okButton = toolkit_test::findNode(tree.value("tree").toObject(), "ok_button");
    EXPECT_EQ(okButton.value("text").toString(), "OK");
    EXPECT_TRUE(okButton.value("visible").toBool());
    EXPECT_GT(okButton.value("w").toInt(), 0);
    const QJsonObject hidden = toolkit_test::findNode(tree.value("tree").toObject(), "hidden_button");
    EXPECT_FALSE(hidden.value("visible").toBool());

    EXPECT_EQ(parse(replies[1]).value("text").toString(), "hello");
    EXPECT_EQ(field->text(), "hello");
    EXPECT_TRUE(parse(replies[2]).value("ok").toBool());
    EXPECT_EQ(parse(replies[3]).value("tree").toObject().value("text").toString(), "clicked: hello");

    // model replies with the size and each row's map, so row 1's title is "second".
    const QJsonObject model = parse(replies[4]);
    EXPECT_EQ(model.value("size").toInt(), 2);
    EXPECT_EQ(model.value("rows").toArray().at(1).toObject().value("title").toString(), "second");

    EXPECT_FALSE(parse(replies[5]).value("ok").toBool());
    const QJsonObject hiddenTap = parse(replies[6]);
    EXPECT_FALSE(hiddenTap.value("ok").toBool());
    EXPECT_TRUE(hiddenTap.value("error").toString().contains("not visible"));

    // The screenshot must be a file that QImage can load from the given path.
    EXPECT_TRUE(parse(replies[7]).value("ok").toBool());
    EXPECT_FALSE(QImage(shot).isNull());
}

TEST_F(ProbeScreen, RequestWithoutLineEndIsRefusedOnceTooLong) {
    // 6u << 20 is 6 291 456 bytes with no newline. The server must answer "request too long", and
    // the talk that follows shows it still accepts new connections.
    const std::string answer = sendUnendedLine(6u << 20);
    EXPECT_NE(answer.find("request too long"), std::string::npos) << answer.substr(0, 200);
    ASSERT_EQ(talk({R"({"cmd":"tree","name":"status"})"}).size(), 1u) << "the server stopped serving";
}

// Each request is refused with an error containing the text. "form/login_page" fails because a
// path runs from the root down, so the real one is "login_page/form". A tap naming no control at
// all has its own error.
TEST_F(ProbeScreen, InProcessCommandsReportWhatWentWrong) {
    struct Case {
        QJsonObject request;
        const char* errorContains;
    };
    const Case cases[] = {
        {{{"cmd", "tap"}, {"name", "nowhere"}}, "no control named"},
        {{{"cmd", "tap"}, {"path", "form/login_page"}}, "no control named"},
        {{{"cmd", "type"}, {"name", "status"}, {"text", "x"}}, "not a text"},
        {{{"cmd", "model"}, {"name", "form"}}, "not a list"},
        {{{"cmd", "signal"}, {"name", "nonsense"}}, "unknown signal"},
        {{{"cmd", "screenshot"}}, "path"},
        {{{"cmd", "tap"}}, "names no control"},
    };
    for (const Case& c : cases) {
        const QJsonObject reply = corvid::probe::dispatch(c.request);
        EXPECT_FALSE(reply.value("ok").toBool()) << c.errorContains;
        EXPECT_TRUE(reply.value("error").toString().contains(c.errorContains))
            << reply.value("error").toString().toStdString();
    }
    // A field that is not editable refuses typing and keeps its text, which is empty in this fresh
    // fixture.
    field->setEditable(false);
    EXPECT_FALSE(corvid::probe::call("type", {{"name", "name_field"}, {"text", "x"}}).value("ok").toBool());
    EXPECT_EQ(field->text(), "");
}

TEST_F(ProbeScreen, SignalsReachTheApplicationAndRegisteredHooks) {
    auto* app = toolkit_test::app();
    QSignalSpy thumb(app, &Application::thumbnail), full(app, &Application::fullscreen),
        awake(app, &Application::awake);
    // Each built-in signal name emits the application signal of the same name once.
    for (const char* name : {"thumbnail", "fullscreen", "awake"})
        EXPECT_TRUE(corvid::probe::call("signal", {{"name", name}}).value("ok").toBool()) << name;
    EXPECT_EQ(thumb.count(), 1);
    EXPECT_EQ(full.count(), 1);
    EXPECT_EQ(awake.count(), 1);

    int level = -1;
    // A registered hook gets the whole request, so it can read extra fields such as level.
    corvid::probe::registerSignal("lowMemory",
                                  [&level](const QJsonObject& req) { level = req.value("level").toInt(); });
    EXPECT_TRUE(corvid::probe::call("signal", {{"name", "lowMemory"}, {"level", 2}}).value("ok").toBool());
    EXPECT_EQ(level, 2);
    // Unregistering before returning matters: the hook captures the local level by reference and
    // would dangle after the test.
    corvid::probe::registerSignal("lowMemory", nullptr);
}

// A long press is Down then Up with nothing between; the drag with steps 3 adds three Moves
// between them.
TEST_F(ProbeScreen, LongPressAndDragAreTouchSequences) {
    std::vector<TouchType::Type> seen;
    QObject::connect(status, &VisualNode::touch, status, [&seen](TouchEvent* e) { seen.push_back(e->touchType()); });
    ASSERT_TRUE(corvid::probe::call("longpress", {{"name", "status"}, {"ms", 50}}).value("ok").toBool());
    EXPECT_EQ(seen, (std::vector<TouchType::Type>{TouchType::Down, TouchType::Up}));
    seen.clear();
    ASSERT_TRUE(
        corvid::probe::call("drag", {{"name", "status"}, {"dx", 4}, {"dy", 0}, {"steps", 3}}).value("ok").toBool());
    EXPECT_EQ(seen, (std::vector<TouchType::Type>{TouchType::Down, TouchType::Move, TouchType::Move, TouchType::Move,
                                                  TouchType::Up}));
}
