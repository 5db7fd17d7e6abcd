/*
 * Runs a VoiceRecorder on a QThread: run() is the recorder's body, and the other members forward
 * to the recorder, turning its std::string texts into QString.
 */
#include "media/voice_record_thread.h"

VoiceRecordThread::VoiceRecordThread(OpusDynApi* opus, OpenAlDynApi* openal, const QString& outputFolder,
                                     QObject* parent)
    : QThread(parent), recorder_(opus, openal, outputFolder.toStdString()) {}

// Stopping and then waiting makes run() end before recorder_ is destroyed, since the recorder
// needs its thread finished.
VoiceRecordThread::~VoiceRecordThread() {
    recorder_.requestStop();
    wait();
}

bool VoiceRecordThread::waitForReady(int timeoutMs, QString& err) {
    std::string text;
    const bool ok = recorder_.waitForReady(timeoutMs, text);
    err = QString::fromStdString(text);
    return ok;
}

void VoiceRecordThread::requestStop() { recorder_.requestStop(); }

QString VoiceRecordThread::filePath() const { return QString::fromStdString(recorder_.filePath()); }

qint64 VoiceRecordThread::sampleCount() const { return recorder_.sampleCount(); }

QString VoiceRecordThread::recordingError() const { return QString::fromStdString(recorder_.recordingError()); }

void VoiceRecordThread::run() { recorder_.run(); }
