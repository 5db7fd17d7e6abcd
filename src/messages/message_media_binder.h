#pragma once
// Binds the media box of a message row: a photo, a video or a round video message, with
// its picture, the play or download button, the duration badge and the download or playback
// progress (a bar under a video, a ring round a video message). A picture missing on disk
// is asked for once through downloadRequested; a file that was there and has gone is asked
// for again. The boxes that show video messages are kept in a registry by message id, for
// the playback that draws over them.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QVector>

#include "messages/message_bind_context.h"
#include "messages/message_item_controls.h"

class MessageMediaBinder : public QObject {
    Q_OBJECT
public:
    using VideoNoteBoxes = QHash<qint64, QPointer<bb::cascades::Container>>;

    explicit MessageMediaBinder(QObject *parent);
    // Waits for the round thumbnail being made.
    ~MessageMediaBinder() override;

    // `videoNoteBoxes` follows the box to the video message it shows now.
    void bind(const MessageItemControls &c, const MessageBindContext &b, VideoNoteBoxes &videoNoteBoxes);
    // The next binds ask again for every missing file (a new chat, an emptied list).
    void forgetRequests() { m_requestedFileIds.clear(); }

signals:
    void downloadRequested(qint64 file_id);

public slots:
    // A row's picture found broken when it was drawn (ImageView::imageSourceFailed): a photo's
    // box shows it cannot be drawn, as a bind does for one refused by its header.
    void onPictureFailed(const QUrl &source);

private:
    void bindPhoto(const MessageItemControls &c, const MessageBindContext &b);
    void bindVideo(const MessageItemControls &c, const MessageBindContext &b, int duration);
    // Shows the video's thumbnail (round for a video message) or asks for it; returns the
    // thumbnail's path, empty while it is missing.
    QString showVideoThumbnail(bb::cascades::ImageView *img, const MessageBindContext &b, qint64 thumbId);
    // The round copy of a video message's thumbnail when it exists. Otherwise the square
    // thumbnail is returned (the round mask over the box shows it the same) and the copy is
    // made off the interface thread, a decode and a PNG written being too slow for a bind
    // while the list scrolls; views still showing the square one then show the copy.
    QString roundThumbnail(bb::cascades::ImageView *img, const QString &thumb);
    void roundThumbnailMade(const QString &thumb, const QString &round, bool made);
    void requestFileOnce(qint64 fileId);

    QSet<qint64> m_requestedFileIds;
    QThreadPool m_roundThumbnailMaker;
    // Round copy being made -> the views that showed its square thumbnail meanwhile.
    QHash<QString, QVector<QPointer<bb::cascades::ImageView>>> m_waitingForRound;
    QSet<QString> m_roundThumbnailsFailed;
};
