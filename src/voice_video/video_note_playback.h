#pragma once
// Video notes played inside their row: a tap on a round media box lays a video surface over
// exactly that box and plays the clip with sound; a second tap pauses or resumes it. An 80 ms
// timer keeps the surface on the box while the list scrolls and stops playback once the row is
// gone. A clip not downloaded yet becomes the pending file and starts when it arrives. The
// state is published on the message list as the "video_note_*" properties; the ring's
// resolution decides how often the player reports (video_note_ring.h).
//
// Interface thread only; every failure ends in a full stop, so no surface stays visible
// without a playing clip.
#include <bb/multimedia/MediaError.h>
#include <bb/multimedia/MediaState.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>

namespace bb::cascades {
class Container;
class ForeignWindowControl;
}  // namespace bb::cascades
namespace bb::multimedia {
class MediaPlayer;
}

class VideoNotePlayback : public QObject {
    Q_OBJECT
public:
    class Host {
    public:
        virtual QString mediaPathForFile(qint64 fileId) = 0;
        virtual void publish(const char *key, const QVariant &value) = 0;
        virtual void touchMessageRowsForMediaFileId(qint64 fileId) = 0;
        virtual void appendLog(const QString &text) = 0;
        virtual void showToast(const QString &text) = 0;
        virtual void stopVoicePlayback() = 0;
        // The file the user waits for (drawn with its progress), and its download.
        virtual qint64 filePendingFileId() const = 0;
        virtual void setFilePendingFileId(qint64 fileId) = 0;
        virtual void requestMediaDownload(qint64 fileId) = 0;
        // The clip of this message starts when its file arrives (the arrival runs the start).
        virtual void playVideoNoteOnArrival(qint64 fileId, qint64 messageId) = 0;
        // The parking layer of the surface and its box (null before the chat page exists).
        virtual bb::cascades::Container *videoNoteOverlayRoot() const = 0;
        virtual bb::cascades::Container *videoNoteOverlayBox() const = 0;
        // The round box the item provider last bound for a message, or the first one found
        // among the message list's controls.
        virtual bb::cascades::Container *videoNoteBoxFromProvider(qint64 messageId) = 0;
        virtual bb::cascades::Container *findMediaBoxInList(qint64 messageId) const = 0;
        virtual QString windowGroupId() const = 0;

    protected:
        ~Host() = default;
    };

    explicit VideoNotePlayback(Host &host, QObject *parent = nullptr);
    ~VideoNotePlayback() override;

    void startVideoNotePlayback(qint64 messageId, qint64 fileId, const QString &path);
    void stopVideoNotePlayback();
    bool updateVideoNoteOverlayForMessage(qint64 messageId);

    bb::cascades::ForeignWindowControl *videoNotePlaySurface = nullptr;
    bb::multimedia::MediaPlayer *videoNotePlayer = nullptr;
    qint64 videoNotePlayingMessageId = 0;
    qint64 videoNotePlayingFileId = 0;
    quint32 videoNotePlayPosMs = 0;
    quint32 videoNotePlayDurMs = 0;
    qint32 videoNoteRingSteps = 0;
    qint32 videoNoteRingStep = -1;
    quint32 videoNoteStatusIntervalMs = 0;
    QTimer videoNoteOverlayTimer;
    bool videoNoteStopping = false;
    QPointer<bb::cascades::Container> videoNoteAnchorBox;

public slots:
    void onVideoNoteTapped(QObject *mediaBox, QString path, qint64 fileId, qint64 messageId);
    void onVideoNoteOverlayTick();
    void onVideoNoteMediaStateChanged(bb::multimedia::MediaState::Type state);
    void onVideoNoteDurationChanged(unsigned int ms);
    void onVideoNotePositionChanged(unsigned int ms);
    void onVideoNoteError(bb::multimedia::MediaError::Type error, unsigned int position);

private:
    void ensureSurface();
    void ensurePlayer();
    void parkSurface();
    void hideOverlayLayers();
    void setPlayingFileId(qint64 fileId);
    void publishTimes();
    void applyStatusInterval();
    void touchPlayingRows();
    void failStart(const QString &logLine);

    Host &m_host;
};
