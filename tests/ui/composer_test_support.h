#pragma once
#include "support/fake_part_context.h"
// A composer over the toolkit stand-in, offscreen, with fakes for the chat page around it
// (what it sends, toasts and asks for), the recorder and the hold timer.
#include <gtest/gtest.h>

#include <bb/cascades/application.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/textcontrols.h>

#include <QCoreApplication>
#include <QHash>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>

#include "conversation/composer/composer_controller.h"
#include "ui_kit/look.h"
#include "widget_app_test_support.h"

inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace composer_test {

inline bb::cascades::Application *app() { return widget_test::ensureCascadesApp("composer_test", {}); }

struct FakePage : ComposerController::Host {
    SendResult sendLine(const QString &line) override {
        lines << line;
        return sendResult;
    }
    void showToast(const QString &text) override { toasts << text; }
    void appendLog(const QString &text) override { logs << text; }
    const OpenChat &openChat() const override { return chat; }
    QVariantMap chatInfo(qint64 chatId) const override { return infos.value(chatId); }
    bool messageRow(qint64 messageId, QVariantMap *row) const override {
        if (!rows.contains(messageId)) return false;
        *row = rows.value(messageId);
        return true;
    }
    QString replyPreviewText(qint64 messageId) const override { return previews.value(messageId); }
    void setSelectionMode(bool on) override { selectionCalls << on; }
    void scrollMessagesToEnd() override { ++scrolls; }

    SendResult sendResult = SendResult::Sent;
    OpenChat chat;
    QHash<qint64, QVariantMap> infos;
    QHash<qint64, QVariantMap> rows;
    QHash<qint64, QString> previews;
    QStringList lines, toasts, logs;
    QList<bool> selectionCalls;
    int scrolls = 0;
};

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
                         bb::cascades::multimedia::Camera *, VideoNoteEvents e) override {
        captureBox = box;
        events = std::move(e);
    }
    // The capture starts at once; the test says when the camera records and when the clip comes.
    void startVideoNote(qint64 chatId, qint64 replyId) override {
        ++videoStarts;
        videoTarget = {chatId, replyId};
        capturing = true;
        events.changed();
    }
    bool videoNoteCapturing() const override { return capturing; }
    bool videoNoteRecording() const override { return capturing && cameraRecording; }
    void stopVideoNote(bool send) override {
        ++videoStops;
        stopSends << send;
        capturing = false;
        cameraRecording = false;
        events.changed();
    }

    bool voiceStartOk = true;
    bool camera = false;
    bool cameraRecording = false;
    QTemporaryDir folder;
    RecordedClip voiceClip{folder.filePath(QStringLiteral("voice_1.ogg")), 3000, QString()};
    VideoNoteEvents events;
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
        page.chat.currentChatId = 42;
        page.chat.currentChatType = QStringLiteral("private");
        auto rec = std::make_unique<FakeRecorder>();
        recorder = rec.get();
        auto timer = std::make_unique<FakeHoldTimer>();
        holdTimer = timer.get();
        composer = std::make_unique<ComposerController>(page, part, look, std::move(rec), std::move(timer));
        holdTimer->fired = [this] { composer->onVoiceRecordHoldTimeout(); };
    }

    bb::cascades::TextArea &text() { return *composer->area().composerText; }
    QString typed() const { return composer->composerTextValue(); }

    void touch(bb::cascades::TouchType::Type type, float x, float y,
               bb::cascades::PropagationPhase::Type phase = bb::cascades::PropagationPhase::AtTarget) {
        bb::cascades::TouchEvent event(type, QPointF(x, y), QPointF(), phase, nullptr);
        composer->onComposerActionTouch(&event);
    }

    static QVariantMap ownTextRow(qint64 id, const QString &body) {
        return QVariantMap{{"id", QString::number(id)},
                           {"outgoing", "true"},
                           {"content_type", "messageText"},
                           {"sending_state", ""},
                           {"text", body}};
    }

    FakePart part;
    FakePage page;
    Look look;
    FakeRecorder *recorder = nullptr;
    FakeHoldTimer *holdTimer = nullptr;
    std::unique_ptr<ComposerController> composer;
};

struct ComposerFixture : ::testing::Test, ComposerRig {};

}  // namespace composer_test
