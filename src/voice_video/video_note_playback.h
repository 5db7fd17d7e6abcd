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
#include "ui_kit/part_context.h"

#include <bb/multimedia/MediaError.h>
#include <bb/multimedia/MediaState.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <functional>

namespace bb::cascades {
class Container;
class ForeignWindowControl;
class ListView;
}  // namespace bb::cascades
namespace bb::multimedia {
class MediaPlayer;
}

class VideoNotePlayback : public QObject {
    Q_OBJECT
public:
    // The chat page's controls the playback draws on: the parking layer of the surface and its
    // box, and the message list (its "video_note_*" properties, its media boxes).
    struct Surfaces {
        QPointer<bb::cascades::Container> overlayRoot;
        QPointer<bb::cascades::Container> overlayBox;
        QPointer<bb::cascades::ListView> messagesList;
    };
    // The round box the message list's item provider bound last for a message (null when none).
    using BoxOfMessage = std::function<bb::cascades::Container *(qint64 messageId)>;

    VideoNotePlayback(PartContext &context, const Surfaces &surfaces, BoxOfMessage boxOfMessage,
                      QObject *parent = nullptr);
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

signals:
    // The rows that show this media file draw again (its playing state changed).
    void rowsShowingFileChanged(qint64 fileId);
    // A clip is about to play: voice playback stops.
    void aboutToPlay();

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
    void log(const QString &line);
    bb::cascades::Container *findMediaBoxInList(qint64 messageId) const;

    PartContext &m_context;
    const Surfaces m_surfaces;
    const BoxOfMessage m_boxOfMessage;
};
