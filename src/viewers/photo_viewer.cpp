/*
 * A full-screen photo viewer. It has a header with back, and a black body holding a pinch-zoom
 * scroll view with the image, under a centred status box with an icon and a label.
 * onMediaViewerRequested shows the page, records the file id and size, and either shows the file
 * or asks for its download. onFileArrived shows the file once it matches. Download failures allow
 * a tap to retry, and images that cannot be drawn show a sign. waitsForPhoto gates the
 * download-related handlers on the shared flags. Closing resets everything and returns to the
 * screen seen before.
 */
#include "viewers/photo_viewer.h"

#include "ui_kit/file_transfers.h"
#include "ui_kit/image_utils.h"
#include "ui_kit/layout_helpers.h"
#include "ui_kit/theme.h"

#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>
#include <bb/cascades/scrollview.h>
#include <bb/cascades/touchinput.h>

#include <QFileInfo>
#include <QUrl>

using namespace bb::cascades;

namespace {

constexpr unsigned kStatusGrey = 0xFFB0B0B0;

// A non-empty path that names an existing regular file; a directory or a missing file fails.
bool usable(const QString &path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && info.isFile();
}

}  // namespace

PhotoViewer::PhotoViewer(PartContext &context) : m_context(context) {
    Look &look = context.look();
    photoPage = new Container();
    photoPage->setObjectName(QStringLiteral("photo_viewer_screen"));
    photoPage->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    photoPage->setVisible(false);

    headerBar = look.makeHeaderBar();
    headerBar->setObjectName(QStringLiteral("photo_viewer_header"));
    TapHandler *back = nullptr;
    // makeIconButton hands back its tap handler through the out parameter, and the connect below
    // needs it.
    Container *backButton = look.makeIconButton(back_icon_path(), &back);
    backButton->setObjectName(QStringLiteral("photo_viewer_back"));
    headerBar->add(backButton);
    connect(back, &TapHandler::tapped, this, &PhotoViewer::onCloseMediaViewer);
    titleLabel = new Label();
    titleLabel->setObjectName(QStringLiteral("photo_viewer_title"));
    titleLabel->setTextFormat(TextFormat::Plain);
    titleLabel->setText(QStringLiteral("Photo"));
    titleLabel->setVerticalAlignment(VerticalAlignment::Center);
    set_quota(titleLabel, 1);
    headerBar->add(titleLabel);
    photoPage->add(headerBar);

    auto *body = new Container();
    body->setObjectName(QStringLiteral("photo_viewer_body"));
    body->setLayout(new DockLayout());
    body->setHorizontalAlignment(HorizontalAlignment::Fill);
    body->setVerticalAlignment(VerticalAlignment::Fill);
    body->setBackground(Color::fromARGB(0xFF000000));
    set_quota(body, 1);
    // Taps anywhere on the body reach here, but onPhotoBodyTapped acts only after a failed
    // download.
    auto *retry = new TapHandler();
    body->addGestureHandler(retry);
    connect(retry, &TapHandler::tapped, this, &PhotoViewer::onPhotoBodyTapped);
    photoPage->add(body);

    photoScrollView = new ScrollView();
    photoScrollView->setObjectName(QStringLiteral("photo_viewer_scroll"));
    photoScrollView->setHorizontalAlignment(HorizontalAlignment::Fill);
    photoScrollView->setVerticalAlignment(VerticalAlignment::Fill);
    photoScrollView->scrollViewProperties()->setScrollMode(ScrollMode::Type(3));
    photoScrollView->scrollViewProperties()->setPinchToZoomEnabled(true);
    photoScrollView->scrollViewProperties()->setInitialScalingMethod(ScalingMethod::Type(0));
    // Pinching can enlarge the content up to six times.
    photoScrollView->scrollViewProperties()->setMaxContentScale(6.0f);
    photoImageView = new ImageView();
    photoImageView->setObjectName(QStringLiteral("photo_viewer_image"));
    photoImageView->setScalingMethod(ScalingMethod::Type(0));
    photoImageView->setMinWidth(0);
    photoImageView->setMinHeight(0);
    photoScrollView->setContent(photoImageView);
    // Area changes drive the one-time recentre after each request or arrival.
    connect(photoScrollView.data(), &ScrollView::viewableAreaChanged, this,
            &PhotoViewer::onMediaViewerViewableAreaChanged);
    body->add(photoScrollView);

    // The status in the middle of the page: a sign above it only for a picture that cannot be
    // drawn.
    auto *status = new Container();
    status->setObjectName(QStringLiteral("photo_viewer_status_box"));
    status->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    status->setHorizontalAlignment(HorizontalAlignment::Center);
    status->setVerticalAlignment(VerticalAlignment::Center);
    // Passing touches through lets taps on the status reach the body's retry handler.
    status->setTouchPropagationMode(TouchPropagationMode::PassThrough);
    body->add(status);
    photoUnreadableIcon = new ImageView();
    photoUnreadableIcon->setObjectName(QStringLiteral("photo_viewer_unreadable_icon"));
    photoUnreadableIcon->setHorizontalAlignment(HorizontalAlignment::Center);
    photoUnreadableIcon->setPreferredSize(96 * look.uiScale(), 96 * look.uiScale());
    photoUnreadableIcon->setBottomMargin(16 * look.uiScale());
    photoUnreadableIcon->setTouchPropagationMode(TouchPropagationMode::PassThrough);
    photoUnreadableIcon->setVisible(false);
    status->add(photoUnreadableIcon);

    photoStatusLabel = new Label();
    photoStatusLabel->setObjectName(QStringLiteral("photo_viewer_status"));
    photoStatusLabel->setTextFormat(TextFormat::Type(1));
    photoStatusLabel->textStyle()->setColor(Color::fromARGB(kStatusGrey));
    photoStatusLabel->setHorizontalAlignment(HorizontalAlignment::Center);
    photoStatusLabel->setVerticalAlignment(VerticalAlignment::Center);
    photoStatusLabel->setTouchPropagationMode(TouchPropagationMode::PassThrough);
    photoStatusLabel->setVisible(false);
    status->add(photoStatusLabel);
    connect(photoImageView.data(), &ImageView::imageSourceFailed, this, [this](const QUrl &source) {
        // Only a failure of the current source on the visible page counts; late failures from
        // earlier photos are ignored.
        if (photoPage && photoPage->isVisible() && photoImageView && photoImageView->imageSource() == source)
            showUnreadable();
    });

    FileTransfers &files = context.files();
    connect(&files, &FileTransfers::failed, this, &PhotoViewer::onDownloadFailed);
    connect(&files, &FileTransfers::unsentMediaDropped, this, [this](const QList<qint64> &fileIds) {
        // Dropped unsent media that includes the awaited file is asked for again, but only while
        // the page still waits.
        if (waitsForPhoto() && fileIds.contains(photoViewerFileId)) m_context.files().requestForUser(photoViewerFileId);
    });

    look.registerPart(this);
    applyLook(look);
}

// True only while the visible page shows a status for a real file id and the picture was not found
// unreadable, that is, while downloading or after a failed download.
bool PhotoViewer::waitsForPhoto() const {
    return photoPage && photoPage->isVisible() && photoViewerFileId >= 1 && photoStatusLabel &&
           photoStatusLabel->isVisible() && !m_unreadable;
}

// Changes only the label; the icon and the flags are left to the callers.
void PhotoViewer::showStatus(const QString &text) {
    photoStatusLabel->setText(text);
    photoStatusLabel->setVisible(true);
}

// Also clears the unreadable flag, so a later showPhoto or download starts clean.
void PhotoViewer::hideStatus() {
    m_unreadable = false;
    if (photoUnreadableIcon) photoUnreadableIcon->setVisible(false);
    if (photoStatusLabel) {
        photoStatusLabel->setVisible(false);
        photoStatusLabel->setText(QString());
    }
}

// The photo is here but cannot be drawn (refused by its bounds, broken, of a format not
// shown): the page says so instead of staying black.
void PhotoViewer::showUnreadable() {
    // The failed flag is cleared so a tap does not retry, and waitsForPhoto now turns false, so
    // failure and drop events are ignored.
    m_unreadable = true;
    m_downloadFailed = false;
    if (photoUnreadableIcon) {
        const QUrl sign = QUrl::fromLocalFile(osicon_path(QStringLiteral("picture_unreadable.png")));
        // The source is set only when it differs, to avoid reloading the same sign.
        if (photoUnreadableIcon->imageSource() != sign) photoUnreadableIcon->setImageSource(sign);
        photoUnreadableIcon->setVisible(true);
    }
    if (photoStatusLabel) showStatus(QStringLiteral("Picture can't be shown"));
}

void PhotoViewer::onDownloadFailed(qint64 fileId) {
    if (!waitsForPhoto() || fileId != photoViewerFileId) return;
    // The files tell the failure with a toast; the page stops saying it downloads and a tap on
    // it asks again.
    m_downloadFailed = true;
    showStatus(QStringLiteral("Download failed. Tap to try again."));
}

void PhotoViewer::onPhotoBodyTapped(TapEvent *) {
    // The flag is cleared before the request, so repeated taps send one request until the next
    // failure.
    if (!m_downloadFailed || !waitsForPhoto()) return;
    m_downloadFailed = false;
    showStatus(QStringLiteral("Downloading\u2026"));
    m_context.files().requestForUser(photoViewerFileId);
}

// Only the header follows the theme; the body stays black.
void PhotoViewer::applyLook(const Look &look) {
    if (headerBar) headerBar->setBackground(Color::fromARGB(look.color(ThemeRole::Bar)));
    if (titleLabel) titleLabel->textStyle()->setColor(Color::fromARGB(look.color(ThemeRole::Text)));
}

// hideStatus must run before the readability check, since it clears the unreadable state that
// showUnreadable sets.
void PhotoViewer::showPhoto(const QString &path) {
    photoImageView->setImageSource(QUrl::fromLocalFile(path));
    hideStatus();
    if (photoImageView->imageSourceUnreadable()) showUnreadable();
}

void PhotoViewer::onMediaViewerRequested(QString path, qint64 fileId, int w, int h) {
    // A file id below 1, or missing widgets, leaves the screen unchanged.
    if (fileId < 1 || !photoPage || !photoScrollView || !photoImageView) return;
    emit videoNotePlaybackMustStop();
    // The return screen is saved only when the viewer is not already showing, so opening a second
    // photo keeps the first return screen.
    if (!photoPage->isVisible()) photoReturnPage = m_context.visibleScreen();
    m_context.showOnlyScreen(photoPage);
    photoRecenterPending = true;
    photoViewerFileId = fileId;
    // Unknown sizes default to 1000: w 0 and h 600 give a 1000 by 600 image, recentred later at
    // (500, 300).
    photoMediaWidth = w < 1 ? 1000 : w;
    photoMediaHeight = h < 1 ? 1000 : h;
    photoImageView->setPreferredSize(photoMediaWidth, photoMediaHeight);
    photoImageView->setMinWidth(0);
    photoImageView->setMinHeight(0);
    // A path that is not a usable file is treated as absent, so the file is downloaded instead.
    if (!path.isEmpty() && !usable(path)) path.clear();
    m_downloadFailed = false;
    if (!path.isEmpty()) {
        showPhoto(path);
    } else {
        // The old photo is cleared, and hideStatus drops any unreadable flag, so waitsForPhoto
        // becomes true once "Downloading…" shows.
        photoImageView->resetImageSource();
        hideStatus();
        showStatus(QStringLiteral("Downloading\u2026"));
        m_context.files().requestForUser(fileId);
    }
    photoScrollView->resetViewableArea(ScrollAnimation::Type(0));
}

void PhotoViewer::onFileArrived(qint64 fileId, const QString &path) {
    // Arrivals for other files, a hidden page or an unusable path are ignored; a matching arrival
    // replaces even an unreadable state.
    if (!photoPage || !photoPage->isVisible() || photoViewerFileId != fileId || !usable(path)) return;
    m_downloadFailed = false;
    if (photoImageView && photoStatusLabel) showPhoto(path);
    if (photoScrollView) {
        photoRecenterPending = true;
        photoScrollView->resetViewableArea(ScrollAnimation::Type(0));
    }
}

void PhotoViewer::onMediaViewerViewableAreaChanged(const QRectF &, float contentScale) {
    if (!photoRecenterPending || !photoPage || !photoPage->isVisible() || !photoScrollView) return;
    // The flag is cleared first, so the area change caused by zoomToPoint itself does not recentre
    // again.
    photoRecenterPending = false;
    // The centre is half the recorded media size, zoomed at the current scale.
    const float x = photoMediaWidth * 0.5f, y = photoMediaHeight * 0.5f;
    if (x > 0 && y > 0 && contentScale > 0) photoScrollView->zoomToPoint(x, y, contentScale, ScrollAnimation::Type(1));
}

// Clearing the file id and hiding the page make waitsForPhoto false, so late download events are
// ignored.
void PhotoViewer::onCloseMediaViewer(TapEvent *) {
    if (!photoPage) return;
    photoPage->setVisible(false);
    if (photoImageView) photoImageView->resetImageSource();
    hideStatus();
    if (photoScrollView) photoScrollView->resetViewableArea(ScrollAnimation::Type(0));
    photoViewerFileId = 0;
    m_downloadFailed = false;
    photoMediaWidth = 0;
    photoMediaHeight = 0;
    photoRecenterPending = false;
    m_context.appendLog(QStringLiteral("ui: close photo viewer"));
    Container *back = photoReturnPage;
    // The saved screen is cleared, so the next open records a fresh one; with none saved, the main
    // screen is shown.
    photoReturnPage = nullptr;
    if (back)
        m_context.showOnlyScreen(back);
    else
        m_context.showMainScreen();
}
