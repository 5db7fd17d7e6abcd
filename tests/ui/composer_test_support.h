#pragma once
// A composer over the toolkit stand-in, offscreen, with the fake context recording what it
// sends, toasts and logs, the open chat's history over a stand-in list (the rows and reply
// previews it reads), and fakes for the recorder and the hold timer.
#include "support/fake_part_context.h"
#include <gtest/gtest.h>

#include <bb/cascades/application.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/layouts.h>
#include <bb/cascades/listview.h>
#include <bb/cascades/textcontrols.h>

#include <QCoreApplication>
#include <QHash>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>

#include "conversation/composer/composer_controller.h"
#include "conversation/history/reply_previews.h"
#include "conversation/composer/composer_recording.h"
#include "conversation/composer/emoji_panel.h"
#include "conversation/history/message_history.h"
#include "event_link/command_lines.h"
#include "ui_kit/look.h"
#include "widget_app_test_support.h"

inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace composer_test {

inline bb::cascades::Application *app() { return widget_test::ensureCascadesApp("composer_test", {}); }

// The root of a page laid out as the chat page lays out the composer: width x height, a space
// that takes what the composer leaves (where the message list goes), the composer's area below.
inline bb::cascades::Container *rootWithComposer(ComposerArea &area, int width, int height) {
    auto *root = new bb::cascades::Container();
    root->setPreferredSize(width, height);
    auto *messages = new bb::cascades::Container(root);
    messages->setVerticalAlignment(bb::cascades::VerticalAlignment::Fill);
    auto *props = new bb::cascades::StackLayoutProperties();
    props->setSpaceQuota(1);
    messages->setLayoutProperties(props);
    area.placeOn(root, nullptr);
    return root;
}

// The composer's context: a FakePartContext whose program folder is the package's when the
// tests run from the build, so the icons are drawn.
struct FakePart : FakePartContext {
    FakePart() : FakePartContext(QString(), qEnvironmentVariable("CORVID_PROGRAM_DIR")) {}
    void deliver(const QVariantMap &event) { dispatch(event); }
};

// Records what the gesture asked for; a started voice recording leaves a file on stop.
struct FakeRecorder : ComposerRecorder {
    bool startVoice(QString *error) override {
        ++voiceStarts;
        if (!voiceStartOk) *error = QStringLiteral("Microphone: failed to start recording");
        return voiceStartOk;
    }
    RecordedClip stopVoice() override {
        ++voiceStops;
        if (!voiceClip.path.isEmpty()) {
            QFile file(voiceClip.path);
            if (file.open(QIODevice::WriteOnly)) file.write("OggS");
        }
        return voiceClip;
    }
    bool hasCamera() const override { return camera; }
    void attachVideoNote(bb::cascades::Container *box, bb::cascades::ForeignWindowControl *,
                         bb::cascades::multimedia::Camera *) override {
        captureBox = box;
    }
    // The capture starts at once; the test says when the camera records and when the clip comes.
    void startVideoNote(qint64 chatId, qint64 replyId) override {
        ++videoStarts;
        videoTarget = {chatId, replyId};
        capturing = true;
        emit videoNoteChanged();
    }
    bool videoNoteCapturing() const override { return capturing; }
    bool videoNoteRecording() const override { return capturing && cameraRecording; }
    void stopVideoNote(bool send) override {
        ++videoStops;
        stopSends << send;
        capturing = false;
        cameraRecording = false;
        emit videoNoteChanged();
    }
    // The capture reports a change of its state, or hands over its clip.
    void reportChange() { emit videoNoteChanged(); }
    void handOver(qint64 chatId, qint64 replyId, const QString &path) {
        emit videoNoteClipReady(chatId, replyId, path);
    }

    bool voiceStartOk = true;
    bool camera = false;
    bool cameraRecording = false;
    QTemporaryDir folder;
    RecordedClip voiceClip{folder.filePath(QStringLiteral("voice_1.ogg")), 3000 * 48, QString()};
    bb::cascades::Container *captureBox = nullptr;
    bool capturing = false;
    QPair<qint64, qint64> videoTarget;
    QList<bool> stopSends;
    int voiceStarts = 0, voiceStops = 0, videoStarts = 0, videoStops = 0;
};

// A clock the test steps: the hold fires once its time has passed.
struct FakeHoldTimer : HoldTimer {
    void start(int ms) override {
        remainingMs = ms;
        active = true;
        ++starts;
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }
    void advance(int ms) {
        if (!active) return;
        remainingMs -= ms;
        if (remainingMs <= 0) {
            active = false;
            if (fired) fired();
        }
    }

    bool active = false;
    int remainingMs = 0;
    int starts = 0;
    std::function<void()> fired;
};

// One composer with its fakes; a private chat (id 42) is open.
struct ComposerRig {
    ComposerRig() : look((app(), part.dir.path()), part.dir.path()) {
        look.setDarkTheme(true);
        chat.currentChatId = 42;
        chat.currentChatType = QStringLiteral("private");
        messagesList = new bb::cascades::ListView();
        rows = new bb::cascades::ArrayDataModel(messagesList);
        messagesList->setDataModel(rows);
        history = std::make_unique<MessageHistory>(part, chat, messagesList, rows);
        auto rec = std::make_unique<FakeRecorder>();
        recorder = rec.get();
        auto timer = std::make_unique<FakeHoldTimer>();
        holdTimer = timer.get();
        composer = std::make_unique<ComposerController>(part, chat, *history, look, std::move(rec), std::move(timer));
        holdTimer->fired = [this] { composer->recording().onVoiceRecordHoldTimeout(); };
        QObject::connect(composer.get(), &ComposerController::sentIntoOpenChat, [this] { ++scrolls; });
        QObject::connect(composer.get(), &ComposerController::editStarted, [this] { ++editStarts; });
    }
    ~ComposerRig() {
        composer.reset();
        history.reset();
        delete messagesList;
    }

    bb::cascades::TextArea &text() { return *composer->area().composerText; }
    QString typed() const { return composer->composerTextValue(); }

    void touch(bb::cascades::TouchType::Type type, float x, float y,
               bb::cascades::PropagationPhase::Type phase = bb::cascades::PropagationPhase::AtTarget) {
        bb::cascades::TouchEvent event(type, QPointF(x, y), QPointF(), phase, nullptr);
        composer->recording().onComposerActionTouch(&event);
    }

    // The loaded row of a message of the open chat (its "id" is the message's).
    void putRow(const QVariantMap &row) {
        const int index = history->findMessageIndexById(row.value(QStringLiteral("id")).toLongLong());
        if (index >= 0)
            rows->replace(index, row);
        else
            rows->append(row);
    }
    // The backend's preview of a replied message of the open chat.
    void putPreview(qint64 messageId, const QString &text) {
        history->replyPreviews().handleMessagePreview(QVariantMap{
            {"type", "message_preview"}, {"chat_id", chat.currentChatId}, {"id", messageId}, {"text", text}});
    }
    // The chat's details, as a "chat_info" event brings them.
    void putChatInfo(qint64 chatId, const QVariantMap &members) {
        QVariantMap event = members;
        event.insert("type", "chat_info");
        event.insert("chat_id", chatId);
        part.dispatch(event);
    }

    static QVariantMap ownTextRow(qint64 id, const QString &body) {
        return QVariantMap{{"id", QString::number(id)},
                           {"outgoing", "true"},
                           {"content_type", "messageText"},
                           {"sending_state", ""},
                           {"text", body}};
    }

    FakePart part;
    // The open chat the composer reads.
    OpenChat chat;
    Look look;
    bb::cascades::ListView *messagesList = nullptr;
    bb::cascades::ArrayDataModel *rows = nullptr;
    std::unique_ptr<MessageHistory> history;
    FakeRecorder *recorder = nullptr;
    FakeHoldTimer *holdTimer = nullptr;
    std::unique_ptr<ComposerController> composer;
    // Its signals: the list scrolled to its end after a send, selection ended by an edit.
    int scrolls = 0;
    int editStarts = 0;
};

struct ComposerFixture : ::testing::Test, ComposerRig {};

}  // namespace composer_test
