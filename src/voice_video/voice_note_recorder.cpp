/*
 * Records voice messages on a VoiceRecordThread and passes video-note calls to a VideoNoteCapture
 * whose signals it forwards as its own. startVoice checks for the Opus encoder and OpenAL and
 * creates the output folder. It then stops playback, retires any earlier thread and waits for the
 * new thread to report ready. stopVoice asks the thread to stop, waits for it, and copies the file
 * path, sample count and error into a RecordedClip. Every thread that is not deleted directly goes
 * through finishThread, which clears m_thread before it waits.
 */
#include "voice_video/voice_note_recorder.h"
#include "common/data_folder.h"

#include "media/audio_libraries.h"
#include "media/voice_record_thread.h"

#include <bb/cascades/container.h>
#include <bb/cascades/application.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

VoiceNoteRecorder::VoiceNoteRecorder(QString dataDir, QObject *parent)
    : ComposerRecorder(parent), m_dataDir(dataDir), m_folder(outputFolderFor(dataDir)) {}

VoiceNoteRecorder::~VoiceNoteRecorder() {
    // A thread still running after kStopTimeoutMs is left to delete itself once it finishes.
    if (m_thread) finishThread(kStopTimeoutMs);
}

QString VoiceNoteRecorder::outputFolderFor(const QString &dataDir) {
    return QDir(dataDir).filePath(QLatin1String(corvid::data_folder::kVoiceOutDir));
}

bool VoiceNoteRecorder::finishThread(unsigned long timeoutMs) {
    // m_thread is cleared before the wait, so neither the destructor nor a later start reaches
    // this thread again, even if it outlives the timeout.
    VoiceRecordThread *thread = m_thread;
    m_thread = nullptr;
    if (!thread) return true;
    thread->requestStop();
    if (thread->wait(timeoutMs)) {
        delete thread;
        return true;
    }
    // The thread object deletes itself when its run ends, because waiting longer here would block
    // the interface.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // It may have ended between the wait and the connection.
    if (thread->isFinished()) thread->deleteLater();
    return false;
}

// error must point to a string, because every failure path writes to it without a null check.
bool VoiceNoteRecorder::startVoice(QString *error) {
    OpusDynApi *opus = ensure_opus_dyn_api_loaded();
    if (!opus || !opus->hasEncoder()) {
        emit logLine(QStringLiteral("voice_rec: opus encoder unavailable"));
        std::fprintf(stderr, "voice_rec: opus encoder unavailable\n");
        *error = QStringLiteral("Error: Opus encoder unavailable");
        return false;
    }
    OpenAlDynApi *openal = ensure_openal_dyn_api_loaded();
    if (!openal) {
        emit logLine(QStringLiteral("voice_rec: OpenAL capture unavailable"));
        *error = QStringLiteral("Microphone: OpenAL unavailable");
        return false;
    }
    if (!QDir().mkpath(m_folder)) {
        emit logLine(QStringLiteral("voice_rec: mkpath failed"));
        std::fprintf(stderr, "voice_rec: mkpath failed\n");
        *error = QStringLiteral("Error: failed to create folder");
        return false;
    }
    // The microphone and the speaker are not shared with a playing voice or video message.
    emit playbackMustStop();
    // A thread left from an earlier recording ends first (or is left to end by itself).
    finishThread(kStopTimeoutMs);
    // The thread opens the microphone itself. waitForReady blocks for up to kReadyTimeoutMs and
    // puts the reason for a failure in startError.
    auto *thread = new VoiceRecordThread(opus, openal, m_folder);
    thread->start();
    QString startError;
    if (!thread->waitForReady(kReadyTimeoutMs, startError)) {
        emit logLine(QStringLiteral("voice_rec: start failed: %1").arg(startError));
        std::fprintf(stderr, "voice_rec: start failed: %s\n", startError.toLocal8Bit().constData());
        // The thread is handed to m_thread only so that finishThread can stop it, and then either
        // delete it or leave it to delete itself.
        m_thread = thread;
        finishThread(kStopTimeoutMs);
        *error = QStringLiteral("Microphone: failed to start recording");
        return false;
    }
    m_thread = thread;
    std::fprintf(stderr, "voice_rec: started\n");
    return true;
}

RecordedClip VoiceNoteRecorder::stopVoice() {
    RecordedClip clip;
    VoiceRecordThread *thread = m_thread;
    if (!thread) {
        clip.error = QStringLiteral("voice_rec: recorder thread missing");
        return clip;
    }
    thread->requestStop();
    // On timeout, finishThread(0) does not wait again: it clears m_thread and leaves the thread to
    // delete itself. The clip gets a sampleCount of -1 in addition to the error.
    if (!thread->wait(kStopTimeoutMs)) {
        finishThread(0);
        clip.sampleCount = -1;
        clip.error = QStringLiteral("voice_rec: recorder did not stop");
        return clip;
    }
    // These values are read before the delete, because they live in the thread object.
    clip.path = thread->filePath();
    clip.sampleCount = thread->sampleCount();
    clip.error = thread->recordingError();
    m_thread = nullptr;
    delete thread;
    return clip;
}

void VoiceNoteRecorder::attachVideoNote(bb::cascades::Container *box, bb::cascades::ForeignWindowControl *viewfinder,
                                        bb::cascades::multimedia::Camera *camera) {
    // Each call destroys the previous capture object and connects the five signals of the new one
    // to this recorder's own signals.
    m_video = std::make_unique<VideoNoteCapture>(m_dataDir);
    VideoNoteCapture *video = m_video.get();
    connect(video, &VideoNoteCapture::toastRequested, this, &ComposerRecorder::videoNoteToast);
    connect(video, &VideoNoteCapture::logLine, this, &ComposerRecorder::logLine);
    connect(video, &VideoNoteCapture::playbackMustStop, this, &ComposerRecorder::playbackMustStop);
    connect(video, &VideoNoteCapture::changed, this, &ComposerRecorder::videoNoteChanged);
    connect(video, &VideoNoteCapture::clipReady, this, &ComposerRecorder::videoNoteClipReady);
    video->setSurfaces(box, viewfinder, camera);
}

void VoiceNoteRecorder::startVideoNote(qint64 chatId, qint64 replyId) {
    // A video note does not start while a voice thread exists, or before attachVideoNote has run.
    if (m_thread || !m_video) return;
    m_video->startVideoNoteCapture(chatId, replyId);
}

void VoiceNoteRecorder::stopVideoNote(bool send) {
    if (m_video) m_video->stopVideoNoteCapture(send);
}
