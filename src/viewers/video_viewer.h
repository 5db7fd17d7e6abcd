#pragma once
// The video page: the video drawn by the media player into a surface fitted into the page with
// the video's aspect ratio, and a save icon that copies the video into the product downloads
// folder. A video the player refuses goes to the platform's opener instead. The files
// (FileTransfers) fetch a video that is not here yet and open the page on its arrival; what
// the page asks of others (stopping the players, the opener, the copy) goes out as signals.
#include "ui_kit/look.h"
#include "ui_kit/part_context.h"

#include <bb/multimedia/MediaError.h>
#include <bb/multimedia/MediaState.h>

#include <bb/cascades/container.h>
#include <bb/multimedia/MediaPlayer.h>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSize>

namespace bb::cascades {
class Container;
class ForeignWindowControl;
class ImageView;
class Label;
class TapEvent;
}  // namespace bb::cascades

namespace bb::multimedia {
class MediaPlayer;
}

class VideoViewer : public QObject, public ThemedPart {
    Q_OBJECT
public:
    explicit VideoViewer(PartContext &context);

    bb::cascades::Container *screen() const { return videoPage; }
    void applyLook(const Look &look) override;

    void openVideoViewer(qint64 fileId, const QString &path, int hintW = 0, int hintH = 0);
    void updateVideoViewerSurfaceLayout();
    bb::multimedia::MediaPlayer *player() const { return videoPlayer; }

    QPointer<bb::cascades::Container> videoPage;
    QPointer<bb::cascades::Container> headerBar;
    QPointer<bb::cascades::Label> titleLabel;
    // The save icon, drawn in the title's colour of the theme.
    QPointer<bb::cascades::ImageView> saveIcon;
    QImage saveIconShape;
    QPointer<bb::cascades::Container> videoBody;
    QPointer<bb::cascades::ForeignWindowControl> videoSurface;
    QPointer<bb::cascades::Label> videoStatusLabel;
    QPointer<bb::multimedia::MediaPlayer> videoPlayer;

    qint64 videoViewerFileId = 0;
    QString videoViewerPath;
    int videoWidth = 0;
    int videoHeight = 0;
    float videoBodyWidth = 0;
    float videoBodyHeight = 0;
    QPointer<bb::cascades::Container> videoReturnPage;

public slots:
    void onVideoTapped(QString path, qint64 fileId, int w, int h);
    void onCloseVideoViewer(bb::cascades::TapEvent *event = nullptr);
    void onSaveVideo(bb::cascades::TapEvent *event = nullptr);
    void onVideoViewerBodyLayoutFrameChanged(const QRectF &frame);
    void onVideoDimensionsChanged(const QSize &size);
    void onVideoMediaStateChanged(bb::multimedia::MediaState::Type state);
    void onVideoError(bb::multimedia::MediaError::Type error, unsigned int position);

signals:
    // The page opens over the chat: voice playback stops first, then the inline video message.
    void voicePlaybackMustStop();
    void videoNotePlaybackMustStop();
    // A file the page cannot play (or no page to play it in) goes to the platform's opener.
    void openFileRequested(const QString &path);
    // The save icon: the video shown is to be copied into the product downloads folder.
    void saveCopyRequested(qint64 fileId, const QString &path);

private:
    void createPlayer();

    PartContext &m_context;
};
