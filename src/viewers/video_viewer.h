#pragma once
// The video page: the video drawn by the media player into a surface fitted into the page with
// the video's aspect ratio, and a save icon that copies the video into the product downloads
// folder. A video the player refuses goes to the platform's opener instead.
#include "ui_kit/look.h"

#include <bb/multimedia/MediaError.h>
#include <bb/multimedia/MediaState.h>

#include <bb/cascades/container.h>
#include <bb/multimedia/MediaPlayer.h>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSize>

class ViewerHost;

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
    VideoViewer(ViewerHost &host, Look &look);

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
    // A tapped video that is not local yet: the owner records the arrival intent.
    void videoDownloadWanted(qint64 fileId, int w, int h);

private:
    void createPlayer();

    ViewerHost &m_host;
};
