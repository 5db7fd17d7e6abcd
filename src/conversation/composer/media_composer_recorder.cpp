/*
 * Records voice messages on a VoiceRecordThread, one at a time. startVoice checks for an existing
 * thread, loads Opus and OpenAL, and creates the output folder. It then starts the thread and
 * keeps it only once the thread reports ready within 3 seconds. stopVoice stops and joins that
 * thread, reads its file, length and error into a clip, and drops the thread so another recording
 * can start.
 */
#include "conversation/composer/media_composer_recorder.h"

#include "media/audio_libraries.h"
#include "media/voice_record_thread.h"

#include <QDir>

namespace {
// The recorder reports its length in samples at 48 kHz.
constexpr qint64 kSamplesPerMs = 48;
// How long the microphone may take to open.
constexpr int kReadyTimeoutMs = 3000;
}  // namespace

MediaComposerRecorder::MediaComposerRecorder(QString outputFolder) : m_outputFolder(std::move(outputFolder)) {}

MediaComposerRecorder::~MediaComposerRecorder() = default;

bool MediaComposerRecorder::startVoice(QString *error) {
    // Only one recording at a time: m_thread is set for as long as one runs.
    if (m_thread) {
        *error = QStringLiteral("Microphone: already recording");
        return false;
    }
    OpusDynApi *opus = ensure_opus_dyn_api_loaded();
    // The Opus library must be loaded and have an encoder.
    if (!opus || !opus->hasEncoder()) {
        *error = QStringLiteral("Microphone: Opus library unavailable");
        return false;
    }
    OpenAlDynApi *openal = ensure_openal_dyn_api_loaded();
    if (!openal) {
        *error = QStringLiteral("Microphone: OpenAL library unavailable");
        return false;
    }
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(m_outputFolder)) {
        *error = QStringLiteral("Microphone: failed to start recording");
        return false;
    }
    auto thread = std::make_unique<VoiceRecordThread>(opus, openal, m_outputFolder);
    thread->start();
    QString startError;
    // The thread's own error text is not passed on; the caller gets the generic message.
    if (!thread->waitForReady(kReadyTimeoutMs, startError)) {
        // The thread's destructor stops and joins it.
        *error = QStringLiteral("Microphone: failed to start recording");
        return false;
    }
    m_thread = std::move(thread);
    return true;
}

RecordedClip MediaComposerRecorder::stopVoice() {
    RecordedClip clip;
    // With no recording running, the clip is returned empty.
    if (!m_thread) return clip;
    m_thread->requestStop();
    // The stop is requested, then joined, so the file and counts are final before they are read.
    m_thread->wait();
    clip.path = m_thread->filePath();
    // The count is in 48 kHz samples: 96000 samples gives 2000 ms.
    clip.durationMs = m_thread->sampleCount() / kSamplesPerMs;
    clip.error = m_thread->recordingError();
    m_thread.reset();
    return clip;
}
