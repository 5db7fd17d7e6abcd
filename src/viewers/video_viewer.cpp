/*
 * Builds and runs the video page. The header holds a back button, a title and a save button; below
 * it a black dock body holds a native surface window and a hidden status label. onVideoTapped
 * finds a playable file, either the given path or the cached one, and opens it, or else queues one
 * download that opens the page on arrival. openVideoViewer remembers the screen to return to,
 * stops other playback and points one lazily created player at the surface. The surface is
 * refitted whenever the body's frame or the video's size changes. Closing the page resets the
 * player and all per-video state, then returns to the remembered screen.
 */
#include "viewers/video_viewer.h"

#include "ui_kit/file_transfers.h"
#include "ui_kit/image_utils.h"
#include "ui_kit/layout_helpers.h"
#include "ui_kit/theme.h"
#include "ui_kit/ui_scale.h"
#include "viewers/video_fit.h"

#include <bb/cascades/application.h>
#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/foreignwindowcontrol.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>
#include <bb/multimedia/MediaPlayer.h>
#include <corvid/platform/media_state_name.h>

#include <QFileInfo>
#include <QPainter>
#include <QUrl>

using namespace bb::cascades;
using bb::multimedia::MediaError;
using bb::multimedia::MediaPlayer;
using bb::multimedia::MediaState;

namespace {

constexpr unsigned kStatusGrey = 0xFFB0B0B0;
// The surface control and the player meet through this window id: openVideoViewer hands the
// surface's id to the player, which draws there.
const char kSurfaceId[] = "corvidVideoSurface";
// The save icon keeps its size at every scale, centred on its header-high button (and wider
// than the button where the header is lower than 96).
constexpr float kSaveIconSide = 96;

// The native player draws into the surface only within the application's window group.
QString windowGroupId() {
    // Without an application or a main window the group id is empty.
    auto *app = bb::cascades::Application::instance();
    return app && app->mainWindow() ? app->mainWindow()->groupId() : QString();
}

// Only an existing regular file passes; an empty path, a missing file or a directory fails.
bool usable(const QString &path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && info.isFile();
}

// The icon's shape in one colour: the file's own light strokes vanish on the light header bar.
QImage inColour(const QImage &shape, unsigned argb) {
    // SourceIn keeps the destination's alpha and takes the fill's colour, so every pixel gets argb
    // with the shape's own transparency; the premultiplied format gives the painter that alpha.
    QImage out = shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), QColor::fromRgba(argb));
    return out;
}

}  // namespace

// The page starts hidden. The body takes the height left under the header, and registering with
// the look makes later theme changes call applyLook, which is also run once here.
VideoViewer::VideoViewer(PartContext &context) : m_context(context) {
    Look &look = context.look();
    videoPage = new Container();
    videoPage->setObjectName(QStringLiteral("video_viewer_screen"));
    videoPage->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    videoPage->setVisible(false);

    headerBar = look.makeHeaderBar();
    headerBar->setObjectName(QStringLiteral("video_viewer_header"));
    TapHandler *back = nullptr;
    Container *backButton = look.makeIconButton(back_icon_path(), &back);
    backButton->setObjectName(QStringLiteral("video_viewer_back"));
    headerBar->add(backButton);
    connect(back, &TapHandler::tapped, this, &VideoViewer::onCloseVideoViewer);
    titleLabel = new Label();
    titleLabel->setObjectName(QStringLiteral("video_viewer_title"));
    titleLabel->setTextFormat(TextFormat::Plain);
    titleLabel->setText(QStringLiteral("Video"));
    titleLabel->setVerticalAlignment(VerticalAlignment::Center);
    set_quota(titleLabel, 1);
    headerBar->add(titleLabel);
    TapHandler *save = nullptr;
    Container *saveButton = look.makeIconButton(QStringLiteral("assets/osicons/ic_download.png"), &save);
    saveButton->setObjectName(QStringLiteral("video_viewer_save"));
    // The button's image view is looked up rather than built here, so it can be null; then the
    // icon keeps its default size and colour.
    saveIcon = saveButton->findChild<ImageView *>();
    if (saveIcon) {
        const float H = screen_metrics(look.uiScale()).H;
        saveIcon->setPreferredSize(kSaveIconSide, kSaveIconSide);
        saveIcon->setMinWidth(kSaveIconSide);
        saveIcon->setMaxWidth(kSaveIconSide);
        set_fixed_height(saveIcon, kSaveIconSide);
        // The offset centres the fixed 96 icon on a header-high button: H=120 gives 12 on each
        // side, and H=80 gives -8, so the icon overhangs.
        set_position(saveIcon, (H - kSaveIconSide) / 2, (H - kSaveIconSide) / 2);
        // The untinted image is kept once so that each applyLook tints the original shape, not a
        // previous tint.
        saveIconShape = saveIcon->currentImage();
    }
    headerBar->add(saveButton);
    connect(save, &TapHandler::tapped, this, &VideoViewer::onSaveVideo);
    videoPage->add(headerBar);

    videoBody = new Container();
    videoBody->setObjectName(QStringLiteral("video_viewer_body"));
    videoBody->setLayout(new DockLayout());
    videoBody->setHorizontalAlignment(HorizontalAlignment::Fill);
    videoBody->setVerticalAlignment(VerticalAlignment::Fill);
    videoBody->setBackground(Color::fromARGB(0xFF000000));
    set_quota(videoBody, 1);
    // The body's layout frame is the only source of videoBodyWidth and videoBodyHeight; until it
    // arrives the surface is not fitted.
    auto *layout = new LayoutUpdateHandler(videoBody, videoBody);
    connect(layout, &LayoutUpdateHandler::layoutFrameChanged, this, &VideoViewer::onVideoViewerBodyLayoutFrameChanged);
    videoPage->add(videoBody);

    videoSurface = new ForeignWindowControl();
    videoSurface->setObjectName(QStringLiteral("video_viewer_surface"));
    videoSurface->setWindowId(QLatin1String(kSurfaceId));
    videoSurface->setHorizontalAlignment(HorizontalAlignment::Type(3));
    videoSurface->setVerticalAlignment(VerticalAlignment::Type(3));
    videoSurface->setUpdatedProperties(0xb);
    videoBody->add(videoSurface);

    videoStatusLabel = new Label();
    videoStatusLabel->setObjectName(QStringLiteral("video_viewer_status"));
    videoStatusLabel->setTextFormat(TextFormat::Type(1));
    videoStatusLabel->textStyle()->setColor(Color::fromARGB(kStatusGrey));
    videoStatusLabel->setHorizontalAlignment(HorizontalAlignment::Center);
    videoStatusLabel->setVerticalAlignment(VerticalAlignment::Center);
    videoStatusLabel->setVisible(false);
    videoBody->add(videoStatusLabel);

    look.registerPart(this);
    applyLook(look);
}

void VideoViewer::applyLook(const Look &look) {
    if (headerBar) headerBar->setBackground(Color::fromARGB(look.color(ThemeRole::Bar)));
    if (titleLabel) titleLabel->textStyle()->setColor(Color::fromARGB(look.color(ThemeRole::Text)));
    if (saveIcon && !saveIconShape.isNull())
        saveIcon->setImage(make_cascades_image_from_qimage(inColour(saveIconShape, look.color(ThemeRole::Text))));
}

void VideoViewer::onVideoTapped(QString path, qint64 fileId, int w, int h) {
    // File ids below 1 are ignored. A given path that is not a usable file is dropped, and the
    // cached copy is tried instead.
    if (fileId < 1) return;
    if (!path.isEmpty() && !usable(path)) path.clear();
    FileTransfers &files = m_context.files();
    if (path.isEmpty()) {
        const QString cached = files.mediaPath(fileId);
        if (usable(cached)) path = cached;
    }
    if (!path.isEmpty()) {
        openVideoViewer(fileId, path, w, h);
        return;
    }
    // A second tap while the same file downloads neither requeues it nor logs again.
    if (files.pendingFileId() == fileId) return;
    m_context.appendLog(QStringLiteral("ui: video download file_id=%1").arg(fileId));
    files.setPendingFileId(fileId);
    // Negative hints become 0, which openVideoViewer treats as unknown and fills the body until
    // the player reports a size.
    files.openVideoOnArrival(fileId, QSize(std::max(w, 0), std::max(h, 0)));
    files.requestForUser(fileId);
}

// Created on the first open and reused afterwards; it is parented to this viewer and reports
// state, size and errors back to it.
void VideoViewer::createPlayer() {
    videoPlayer = new MediaPlayer(this);
    videoPlayer->setAudioOutput(bb::multimedia::AudioOutput::Type(1));
    videoPlayer->setVolume(1.0);
    connect(videoPlayer.data(), &MediaPlayer::mediaStateChanged, this, &VideoViewer::onVideoMediaStateChanged);
    connect(videoPlayer.data(), &MediaPlayer::videoDimensionsChanged, this, &VideoViewer::onVideoDimensionsChanged);
    connect(videoPlayer.data(), &MediaPlayer::error, this, &VideoViewer::onVideoError);
}

void VideoViewer::openVideoViewer(qint64 fileId, const QString &path, int hintW, int hintH) {
    // With no id, no path or no page to play in, the path goes to the opener, even when it is
    // empty.
    if (fileId < 1 || path.isEmpty() || !videoPage || !videoSurface) {
        emit openFileRequested(path);
        return;
    }
    // A vanished file only logs; the page and the screen stay as they were.
    if (!usable(path)) {
        m_context.appendLog(QStringLiteral("video: missing file: %1").arg(path));
        return;
    }
    // The return screen is remembered only when the page is not already shown, so reopening from
    // the page keeps the screen it was first opened from.
    if (!videoPage->isVisible()) videoReturnPage = m_context.visibleScreen();
    m_context.showOnlyScreen(videoPage);
    videoStatusLabel->setVisible(false);
    videoStatusLabel->setText(QString());
    emit voicePlaybackMustStop();
    emit videoNotePlaybackMustStop();
    videoViewerFileId = fileId;
    videoViewerPath = path;
    // A hint counts only when both sides are positive; otherwise the size stays unknown until
    // onVideoDimensionsChanged.
    const bool hinted = hintW > 0 && hintH > 0;
    videoWidth = hinted ? hintW : 0;
    videoHeight = hinted ? hintH : 0;
    // This returns without fitting when the body has no frame yet; the frame handler fits the
    // surface later.
    updateVideoViewerSurfaceLayout();
    if (!videoPlayer) createPlayer();
    // The group and the window id are set on each open, before the source, so the player draws
    // into this page's surface.
    videoPlayer->setWindowGroupId(windowGroupId());
    videoPlayer->setVideoOutput(bb::multimedia::VideoOutput::Type(1));
    videoPlayer->setWindowId(videoSurface->windowId());
    // Stopping and resetting first keeps the previous video's state from carrying over to the new
    // source.
    videoPlayer->stop();
    videoPlayer->reset();
    videoPlayer->setSourceUrl(QUrl::fromLocalFile(path));
    const MediaError::Type error = videoPlayer->play();
    if (error != MediaError::None) {
        m_context.appendLog(QStringLiteral("video: play error=%1; fallback to invoke").arg(int(error)));
        // Closing first brings back the remembered screen, then the opener gets the file the
        // player refused.
        onCloseVideoViewer();
        emit openFileRequested(path);
    }
}

void VideoViewer::updateVideoViewerSurfaceLayout() {
    // Nothing is fitted while the page is hidden or before the body has a positive size.
    if (!videoSurface || !videoPage || !videoPage->isVisible() || videoBodyWidth <= 0 || videoBodyHeight <= 0) return;
    const QSizeF fit = fitVideoSurface(QSizeF(videoBodyWidth, videoBodyHeight), videoWidth, videoHeight);
    // With an unknown video size the surface may shrink to nothing and grow up to the whole body.
    if (videoWidth < 1 || videoHeight < 1) {
        videoSurface->setHorizontalAlignment(HorizontalAlignment::Type(3));
        videoSurface->setVerticalAlignment(VerticalAlignment::Type(3));
        videoSurface->setPreferredSize(fit.width(), fit.height());
        videoSurface->setMinWidth(0);
        videoSurface->setMaxWidth(fit.width());
        videoSurface->setMinHeight(0);
        videoSurface->setMaxHeight(fit.height());
        return;
    }
    // With a known size the surface is pinned to exactly the fitted size and centred, leaving
    // black bars in the body.
    videoSurface->setHorizontalAlignment(HorizontalAlignment::Center);
    videoSurface->setVerticalAlignment(VerticalAlignment::Center);
    videoSurface->setPreferredSize(fit.width(), fit.height());
    videoSurface->setMinWidth(fit.width());
    videoSurface->setMaxWidth(fit.width());
    videoSurface->setMinHeight(fit.height());
    videoSurface->setMaxHeight(fit.height());
}

void VideoViewer::onVideoViewerBodyLayoutFrameChanged(const QRectF &frame) {
    videoBodyWidth = float(frame.width());
    videoBodyHeight = float(frame.height());
    updateVideoViewerSurfaceLayout();
}

void VideoViewer::onVideoDimensionsChanged(const QSize &size) {
    // An empty size from the player is ignored, so a hint or an earlier size stays in force.
    if (size.width() < 1 || size.height() < 1) return;
    videoWidth = size.width();
    videoHeight = size.height();
    updateVideoViewerSurfaceLayout();
}

// State changes are only logged, with the state's number and its name.
void VideoViewer::onVideoMediaStateChanged(MediaState::Type state) {
    m_context.appendLog(
        QStringLiteral("video: state=%1 (%2)").arg(int(state)).arg(corvid::platform::mediaStateName(state)));
}

void VideoViewer::onVideoError(MediaError::Type error, unsigned int position) {
    m_context.appendLog(QStringLiteral("video: error=%1 pos=%2").arg(int(error)).arg(position));
    // The error text appears only while the page is shown; the player is not stopped here.
    if (videoStatusLabel && videoPage && videoPage->isVisible()) {
        videoStatusLabel->setText(QStringLiteral("Playback error"));
        videoStatusLabel->setVisible(true);
    }
}

void VideoViewer::onCloseVideoViewer(TapEvent *) {
    if (!videoPage) return;
    // Closing always resets the player, the status label and the ids, so the next open starts
    // clean.
    videoPage->setVisible(false);
    if (videoPlayer) {
        videoPlayer->stop();
        videoPlayer->reset();
    }
    if (videoStatusLabel) {
        videoStatusLabel->setVisible(false);
        videoStatusLabel->setText(QString());
    }
    videoViewerFileId = 0;
    videoViewerPath.clear();
    videoWidth = 0;
    videoHeight = 0;
    // The pointer is cleared before use; if the remembered screen has been destroyed the QPointer
    // reads null and the main screen is shown instead.
    Container *back = videoReturnPage;
    videoReturnPage = nullptr;
    if (back)
        m_context.showOnlyScreen(back);
    else
        m_context.showMainScreen();
}

void VideoViewer::onSaveVideo(TapEvent *) {
    // Saving needs an open video with a known file.
    if (videoViewerFileId < 1 || videoViewerPath.isEmpty()) return;
    emit saveCopyRequested(videoViewerFileId, videoViewerPath);
}
