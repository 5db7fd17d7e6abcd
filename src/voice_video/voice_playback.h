#pragma once
// Voice playback: a tap on a voice row plays, pauses or resumes it. A voice not on the device
// yet becomes the pending voice, is queued for download and plays when it arrives. Ogg Opus
// voices are decoded once into a cached WAV (voice_wav_cache.h) and the WAV is played. The
// state is published as the "voice_*" properties of the object the owner names (the message
// list), which the rows draw from; rowsShowingFileChanged asks for the rows of a file to be
// drawn again.
//
// Interface thread only; the player's signals arrive on it.
#include "ui_kit/part_context.h"

#include <bb/multimedia/MediaError.h>
#include <bb/multimedia/MediaState.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

namespace bb::multimedia {
class MediaPlayer;
}

class VoicePlayback : public QObject {
    Q_OBJECT
public:
    // stateTarget: the object whose "voice_*" properties the rows read.
    VoicePlayback(PartContext &context, QObject *stateTarget, QObject *parent = nullptr);
    ~VoicePlayback() override;

    void startVoicePlayback(qint64 fileId, const QString &path);
    // How long the message that carries a voice file says it is, in seconds (0: not known); a
    // decode is bounded by it.
    void setMessageDurationLookup(std::function<int(qint64 fileId)> lookup);
    // Stops everything and forgets the pending voice.
    void stopVoicePlayback();

    qint64 voicePlayingFileId = 0;
    qint64 voicePendingFileId = 0;
    quint32 voicePlayPosMs = 0;
    quint32 voicePlayDurMs = 0;
    bb::multimedia::MediaPlayer *voicePlayer = nullptr;  // child of this object, made on first use

signals:
    // The rows that show this media file draw again (its playing state changed).
    void rowsShowingFileChanged(qint64 fileId);
    // A voice is about to play: the inline video message stops, unless its stop is under way.
    void aboutToPlay();

public slots:
    void onVoiceTapped(QString path, qint64 fileId);
    void onVoiceMediaStateChanged(bb::multimedia::MediaState::Type state);
    void onVoiceDurationChanged(unsigned int ms);
    void onVoicePositionChanged(unsigned int ms);
    void onVoiceError(bb::multimedia::MediaError::Type error, unsigned int position);

private:
    void ensurePlayer();
    void setPlayingFileId(qint64 fileId);
    void setPendingFileId(qint64 fileId);
    void publishTimes();
    void touchPlayingRows();
    void log(const QString &line);

    PartContext &m_context;
    QPointer<QObject> m_stateTarget;
    std::function<int(qint64)> m_messageSeconds;
};

// True for a path that names an existing regular file.
bool is_usable_file(const QString &path);
