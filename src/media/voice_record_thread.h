#pragma once

#include "media/voice_recorder.h"

#include <QString>
#include <QThread>

// The interface's one worker thread: records one voice message with a
// VoiceRecorder. The controller creates one per recording, start()s it, calls
// waitForReady(), later requestStop() and QThread::wait(), then reads the
// results and deletes it. start() on a thread that already runs does nothing.
class VoiceRecordThread : public QThread {
public:
    VoiceRecordThread(OpusDynApi* opus, OpenAlDynApi* openal, const QString& outputFolder, QObject* parent = nullptr);
    // Asks the recording to stop and waits for the thread before releasing it.
    ~VoiceRecordThread() override;

    bool waitForReady(int timeoutMs, QString& err);
    void requestStop();

    // Read only after QThread::wait() has returned.
    QString filePath() const;
    qint64 sampleCount() const;
    QString recordingError() const;

protected:
    void run() override;

private:
    VoiceRecorder recorder_;
};
