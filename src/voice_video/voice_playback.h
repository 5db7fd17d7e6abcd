#pragma once
// Voice playback: a tap on a voice row plays, pauses or resumes it. A voice not on the device
// yet becomes the pending voice, is queued for download and plays when it arrives. Ogg Opus
// voices are decoded once into a cached WAV (voice_wav_cache.h) and the WAV is played. The
// state is published on the message list as the "voice_*" properties the rows draw from.
//
// Interface thread only; the player's signals arrive on it.
#include <bb/multimedia/MediaError.h>
#include <bb/multimedia/MediaState.h>

#include <QObject>
#include <QString>
#include <QVariant>

namespace bb::multimedia {
class MediaPlayer;
}

class VoicePlayback : public QObject {
    Q_OBJECT
public:
    // What playback needs of the conversation it plays in.
    class Host {
    public:
        // The downloaded path of a media file id, when known (moves it to the front of the cache).
        virtual QString mediaPathForFile(qint64 fileId) = 0;
        // ZUVov's files folder; empty before the backend first started.
        virtual QString filesFolder() const = 0;
        // Writes a property of the message list.
        virtual void publish(const char *key, const QVariant &value) = 0;
        // Redraws the message rows that show this media file id.
        virtual void touchMessageRowsForMediaFileId(qint64 fileId) = 0;
        // Queues an ordinary (not urgent) download of a media file id, once.
        virtual void requestMediaDownload(qint64 fileId) = 0;
        virtual void appendLog(const QString &text) = 0;
        // Stops inline video-note playback unless a stop of it is already under way.
        virtual void stopVideoNotePlayback() = 0;

    protected:
        ~Host() = default;
    };

    explicit VoicePlayback(Host &host, QObject *parent = nullptr);
    ~VoicePlayback() override;

    void startVoicePlayback(qint64 fileId, const QString &path);
    // Stops everything and forgets the pending voice.
    void stopVoicePlayback();

    qint64 voicePlayingFileId = 0;
    qint64 voicePendingFileId = 0;
    quint32 voicePlayPosMs = 0;
    quint32 voicePlayDurMs = 0;
    bb::multimedia::MediaPlayer *voicePlayer = nullptr;  // child of this object, made on first use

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

    Host &m_host;
};

// True for a path that names an existing regular file.
bool is_usable_file(const QString &path);
