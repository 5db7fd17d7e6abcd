#pragma once
// The photo page: a zoomable picture of the open chat (or of a shared grid) that reads
// "Downloading…" until the photo is on the device, "Download failed. Tap to try again." when its
// download ends without it (a tap on the page then asks again), or "Picture can't be shown" under
// a sign when the photo is here but cannot be drawn (refused by the picture reader, broken). It remembers the screen it
// was opened from and shows it again when closed. It asks the files (FileTransfers) for the photo and stops the inline
// video message through its signal as it opens.
#include "ui_kit/look.h"
#include "ui_kit/part_context.h"

#include <bb/cascades/container.h>

#include <QObject>
#include <QPointer>
#include <QRectF>

namespace bb::cascades {
class Container;
class ImageView;
class Label;
class ScrollView;
class TapEvent;
class TapHandler;
}  // namespace bb::cascades

class PhotoViewer : public QObject, public ThemedPart {
    Q_OBJECT
public:
    explicit PhotoViewer(PartContext &context);

    bb::cascades::Container *screen() const { return photoPage; }
    void applyLook(const Look &look) override;

    // The arrival step: the page shows the photo when it is open for this file.
    void onFileArrived(qint64 fileId, const QString &path);

    QPointer<bb::cascades::Container> photoPage;
    QPointer<bb::cascades::Container> headerBar;
    QPointer<bb::cascades::Label> titleLabel;
    QPointer<bb::cascades::ScrollView> photoScrollView;
    QPointer<bb::cascades::ImageView> photoImageView;
    QPointer<bb::cascades::Label> photoStatusLabel;
    QPointer<bb::cascades::ImageView> photoUnreadableIcon;

    qint64 photoViewerFileId = 0;
    int photoMediaWidth = 0;
    int photoMediaHeight = 0;
    bool photoRecenterPending = false;
    QPointer<bb::cascades::Container> photoReturnPage;

public slots:
    void onMediaViewerRequested(QString path, qint64 fileId, int w, int h);
    void onCloseMediaViewer(bb::cascades::TapEvent *event = nullptr);
    void onMediaViewerViewableAreaChanged(const QRectF &viewableArea, float contentScale);

signals:
    // The page opens over the chat: the inline video message stops.
    void videoNotePlaybackMustStop();

private slots:
    void onDownloadFailed(qint64 fileId);
    void onPhotoBodyTapped(bb::cascades::TapEvent *event);

private:
    void showPhoto(const QString &path);
    void showStatus(const QString &text);
    void hideStatus();
    void showUnreadable();
    // The page is open for a photo that is not shown yet.
    bool waitsForPhoto() const;

    PartContext &m_context;
    bool m_downloadFailed = false;
    bool m_unreadable = false;  // the photo is here and cannot be drawn
};
