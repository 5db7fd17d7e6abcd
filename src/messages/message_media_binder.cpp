#include "messages/message_media_binder.h"

#include <QDir>
#include <QRunnable>
#include <bb/cascades/color.h>

#include <algorithm>
#include <cmath>

#include "ui_kit/format_text.h"
#include "messages/message_images.h"
#include "messages/message_palette.h"
#include "messages/message_ui_helpers.h"
#include "ui_kit/image_utils.h"
#include "ui_kit/value_maps.h"
#include "ui_kit/message_row_values.h"

using namespace bb::cascades;
using namespace msgui;

namespace {

// The ring's cache properties are cleared with it, so a recycled ring draws anew.
void hide_ring(ImageView *ring, bool arc) {
    if (!ring) return;
    ring->setVisible(false);
    if (arc) {
        if (ring->property("arc_size_px").toInt() != 0 || !ring->image().isNull()) {
            ring->resetImageSource();
            ring->resetImage();
        }
        ring->setProperty("arc_size_px", 0);
        ring->setProperty("arc_thickness_px", 0);
        ring->setProperty("arc_color_rgba", 0);
        ring->setProperty("arc_q", -1);
    } else {
        if (ring->property("track_size_px").toInt() != 0 || !ring->image().isNull()) {
            ring->resetImageSource();
            ring->resetImage();
        }
        ring->setProperty("track_size_px", 0);
        ring->setProperty("track_thickness_px", 0);
        ring->setProperty("track_color_rgba", 0);
    }
}

// Shows a picture file on an image view when the picture reader finds it drawable by its
// header; false (and no picture) otherwise. The check runs once per path.
bool show_picture(ImageView *image, const QString &path) {
    const QUrl url = local_file_url(path);
    if (image->imageSource() == url) return !image->imageSourceUnreadable();
    if (!picture_size_allowed(picture_header_size(path))) {
        image->resetImageSource();
        return false;
    }
    image->setImageSource(url);
    return !image->imageSourceUnreadable();
}

// The text of a picture that cannot be drawn, in place of the picture.
const QString &unreadable_text() {
    static const QString text = QStringLiteral("Picture can't be shown");
    return text;
}

// The sign and the short text in place of a photo whose picture cannot be drawn.
void show_unreadable_sign(const MessageItemControls &c, bool shown) {
    if (!c.mediaUnreadable) return;
    if (shown) set_icon(c.mediaUnreadableIcon, QStringLiteral("picture_unreadable.png"), 1.0f);
    set_label(c.mediaUnreadableText, shown ? unreadable_text() : QString());
    set_shown(c.mediaUnreadable, shown);
}

// The sign on the box's colour. The colours follow the theme on every bind, so a picture found
// broken only when it is drawn shows the same (MessageMediaBinder::onPictureFailed).
void show_unreadable(const MessageItemControls &c, const MessageBindContext &b, bool shown) {
    if (!c.mediaUnreadable) return;
    set_colour(c.mediaUnreadable, msgcolour::videoBoxBackground.pick(b.dark));
    set_text_colour(c.mediaUnreadableText, msgcolour::unreadablePictureText.pick(b.dark));
    show_unreadable_sign(c, shown);
}

void set_progress_quota(Container *fill, Container *rest, double f) {
    update_quota(fill, static_cast<float>(f));
    update_quota(rest, static_cast<float>(1 - f));
}

void paint_box(Container *box, unsigned argb) {
    if (!box) return;
    set_colour(box, argb);
    // The flat colour replaced any round background; the sizer paints it again.
    box->setProperty("video_note_bg_path", QString());
}

// Until its picture is here, a photo or a video shows a box of its size in the colour of a
// video's box, not a blank gap.
unsigned media_box_colour(const MessageBindContext &b, bool pictureMissing) {
    if (pictureMissing || (b.v.video && !b.v.bubbleOff)) return msgcolour::videoBoxBackground.pick(b.dark);
    return msgcolour::transparent;
}

// The box's properties are what the tap handler and the sizer read.
void bind_box(Container *box, const MessageBindContext &b, int mediaW, int mediaH) {
    const MessageRowView &v = b.v;
    box->setVisible(v.mediaBox);
    if (!v.mediaBox) {
        set_row_message_id(box, 0);
        set_row_media_type(box, QString());
        set_row_media_file_id(box, 0);
        set_row_media_w(box, 0);
        set_row_media_h(box, 0);
        set_row_media_path(box, QString());
        set_row_media_thumb_file_id(box, 0);
        set_row_media_thumb_path(box, QString());
        set_row_media_duration(box, 0);
        return;
    }
    set_row_message_id(box, v.id);
    set_row_media_type(box, v.mediaType);
    set_row_media_file_id(box, v.mediaFileId);
    set_row_media_w(box, mediaW);
    set_row_media_h(box, mediaH);
    // A video message's box is painted round by the sizer; a photo's or a video's follows its
    // picture (bindPhoto, bindVideo).
    if (v.videoNote) paint_box(box, v.bubbleOff ? msgcolour::transparent : msgcolour::videoBoxBackground.pick(b.dark));
}

// "video_note_registered_id" names the message the box is registered for, so that a
// recycled box leaves the registry when it shows another message.
void follow_video_note(Container *box, const MessageRowView &v, qint64 old,
                       MessageMediaBinder::VideoNoteBoxes &registry) {
    if (old >= 1 && (!v.videoNote || old != v.id || !v.mediaBox)) {
        if (registry.value(old) == box) registry.remove(old);
        box->setProperty("video_note_registered_id", qint64(0));
    }
    if (v.videoNote && v.mediaBox && v.id >= 1) {
        if (old == v.id) {
            if (!registry.contains(v.id)) registry.insert(v.id, box);
        } else {
            registry.insert(v.id, box);
            box->setProperty("video_note_registered_id", v.id);
        }
    }
    // Written on every bind, so a recycled box reads the same as a fresh one.
    if (!box->property("video_note_registered_id").isValid()) box->setProperty("video_note_registered_id", qint64(0));
}

void clear_video_note_layers(const MessageItemControls &c) {
    if (c.videoNoteMask) {
        c.videoNoteMask->resetImageSource();
        c.videoNoteMask->setProperty("mask_path", QString());
    }
    hide_ring(c.videoNoteRingTrack, false);
    hide_ring(c.videoNoteRing, true);
}

// The video controls of a box that shows no video: no button, badge, spinner or bar.
void hide_video_controls(const MessageItemControls &c) {
    set_shown(c.videoBtnBox, false);
    set_shown(c.videoDurBox, false);
    set_label(c.videoDur, QString());
    set_spinner(c.videoSpinner, false);
    set_shown(c.videoProgress, false);
}

void clear_media_image(ImageView *img) {
    if (!img) return;
    img->resetImageSource();
    img->setVisible(false);
    set_row_media_file_id(img, 0);
    set_row_media_w(img, 0);
    set_row_media_h(img, 0);
    set_row_media_path(img, QString());
}

void show_media_image(ImageView *img, const MessageRowView &v, int mediaW, int mediaH) {
    if (!img) return;
    img->setVisible(true);
    img->setScalingMethod(v.videoNote ? ScalingMethod::Fill : ScalingMethod::AspectFit);
    set_row_media_file_id(img, v.mediaFileId);
    set_row_media_w(img, mediaW);
    set_row_media_h(img, mediaH);
}

// Download while the file is missing, pause while this video message plays, else play;
// the spinner stands in for the icon while the file downloads.
void bind_video_button(const MessageItemControls &c, const MessageBindContext &b, bool fileMissing, bool pendingDl,
                       bool playingVN) {
    set_shown(c.videoBtnBox, true);
    set_spinner(c.videoSpinner, pendingDl);
    if (fileMissing)
        set_icon(c.videoBtnIcon, QStringLiteral("ic_download.png"), 0.85f);
    else if (playingVN && b.list.videoNoteMediaState == 2)
        set_icon(c.videoBtnIcon, QStringLiteral("pause.png"), 1.0f);
    else
        set_icon(c.videoBtnIcon, QStringLiteral("play.png"), 1.0f);
    set_shown(c.videoBtnIcon, !pendingDl);

    if (!c.videoBtnBox || !c.videoBtnBg) return;
    const int d = static_cast<int>(std::lround(c.videoBtnBox->preferredWidth()));
    if (d <= 0) return;
    const int r = b.v.videoNote ? d / 2 : rounded_square_radius(d);
    const QString png = ensure_bubble_bg_png(d, d, r, QColor::fromRgba(msgcolour::roundButton.pick(b.dark)));
    if (!png.isEmpty() && png != prop_text(c.videoBtnBox, "video_bg_path")) {
        c.videoBtnBox->setProperty("video_bg_path", png);
        c.videoBtnBg->setImageSource(local_file_url(png));
    }
}

struct VideoProgress {
    bool shown = false;
    double fraction = 0;
};

// A download in progress shows how much has come; otherwise a playing video message shows
// its position. A player that does not know the length yet leaves it to the row's duration.
VideoProgress video_progress(const MessageBindContext &b, bool fileMissing, int duration, bool pendingDl,
                             bool playingVN) {
    const qint64 downloaded = pendingDl ? b.list.filePendingDownloaded : 0;
    const qint64 total = pendingDl ? b.list.filePendingTotal : 0;
    qint64 pos = 0, dur = 0;
    if (playingVN) {
        pos = b.list.videoNotePlayPosMs;
        dur = b.list.videoNotePlayDurMs;
        if (dur < 1 && duration > 0) dur = qint64(duration) * 1000;
    }
    const bool downloading = pendingDl && total >= 1;
    VideoProgress p;
    if (playingVN && !downloading) {
        p.shown = !fileMissing && dur >= 1;
        p.fraction = pos < 1 || dur < 1 ? 0.0 : double(std::min(pos, dur)) / double(dur);
    } else {
        p.shown = downloading;
        p.fraction = downloaded < 1 || total < 1 ? 0.0 : double(std::min(downloaded, total)) / double(total);
    }
    p.fraction = std::clamp(p.fraction, 0.0, 1.0);
    return p;
}

void bind_video_bar(const MessageItemControls &c, const VideoProgress &p, bool dark) {
    c.videoProgress->setVisible(p.shown);
    if (p.shown) {
        set_colour(c.videoProgress, msgcolour::progressTrack.pick(dark));
        set_colour(c.videoProgressFill, msgcolour::progressFill.pick(dark));
        set_progress_quota(c.videoProgressFill, c.videoProgressRest, p.fraction);
    } else {
        if (quota_of(c.videoProgressFill) >= 0) update_quota(c.videoProgressFill, 0);
        if (quota_of(c.videoProgressRest) >= 0) update_quota(c.videoProgressRest, 1);
    }
}

// The ring's pictures are drawn again only when their size, thickness, colour or (for the
// arc) progress step changed; the step count keeps redraws to what a person can see.
void bind_video_note_ring(const MessageItemControls &c, const VideoProgress &p, bool dark) {
    c.videoProgress->setVisible(false);
    Container *box = c.mediaBox;
    int d = box ? static_cast<int>(std::lround(std::min(box->preferredWidth(), box->preferredHeight()))) : 0;
    int t;
    if (!box || d < 1) {
        d = 320;
        t = 10;
    } else {
        t = ring_thickness(d);
    }
    const unsigned trackColour = msgcolour::progressTrack.pick(dark);
    const unsigned arcColour = msgcolour::progressFill.pick(dark);
    if (ImageView *track = c.videoNoteRingTrack) {
        track->setVisible(p.shown);
        if (p.shown && (prop_int64(track, "track_size_px") != d || prop_int64(track, "track_thickness_px") != t ||
                        prop_int64(track, "track_color_rgba") != qint32(trackColour))) {
            track->setProperty("track_size_px", d);
            track->setProperty("track_thickness_px", t);
            track->setProperty("track_color_rgba", qint32(trackColour));
            track->resetImageSource();
            track->setImage(ensure_circle_ring_track_image(d, t, QColor::fromRgba(trackColour)));
        }
    }
    ImageView *arc = c.videoNoteRing;
    if (!arc) return;
    const bool arcShown = p.shown && p.fraction > 0;
    arc->setVisible(arcShown);
    if (!arcShown) {
        arc->setProperty("arc_q", -1);
        return;
    }
    const int steps = ring_steps(d, t);
    const int q = ring_step(steps, p.fraction);
    if (prop_int64(arc, "arc_size_px") != d || prop_int64(arc, "arc_thickness_px") != t ||
        prop_int64(arc, "arc_color_rgba") != qint32(arcColour) || prop_int64(arc, "arc_q") != q ||
        !arc->property("arc_q").isValid()) {
        arc->setProperty("arc_size_px", d);
        arc->setProperty("arc_thickness_px", t);
        arc->setProperty("arc_color_rgba", qint32(arcColour));
        arc->setProperty("arc_q", q);
        arc->resetImageSource();
        arc->setImage(
            make_cascades_image_from_qimage(draw_ring(d, t, QColor::fromRgba(arcColour), double(q) / double(steps))));
    }
}

}  // namespace

void MessageMediaBinder::bind(const MessageItemControls &c, const MessageBindContext &b,
                              VideoNoteBoxes &videoNoteBoxes) {
    const MessageRowView &v = b.v;
    const int mediaW = static_cast<int>(rowInt(b.row, rowkey::mediaW));
    const int mediaH = static_cast<int>(rowInt(b.row, rowkey::mediaH));
    if (Container *box = c.mediaBox) {
        const qint64 old = prop_int64(box, "video_note_registered_id");
        bind_box(box, b, mediaW, mediaH);
        follow_video_note(box, v, old, videoNoteBoxes);
    }
    if (c.videoNoteMask) c.videoNoteMask->setVisible(v.videoNote);
    if (!v.videoNote) clear_video_note_layers(c);

    if (!v.mediaBox || !v.photo) show_unreadable(c, b, false);
    if (!v.mediaBox) {
        clear_media_image(c.mediaImg);
        hide_video_controls(c);
        return;
    }
    show_media_image(c.mediaImg, v, mediaW, mediaH);
    if (v.photo)
        bindPhoto(c, b);
    else
        bindVideo(c, b, static_cast<int>(rowInt(b.row, rowkey::mediaDuration)));
}

void MessageMediaBinder::bindPhoto(const MessageItemControls &c, const MessageBindContext &b) {
    const MessageRowView &v = b.v;
    ImageView *img = c.mediaImg;
    const QString rowPath = rowText(b.row, rowkey::mediaPath);
    const QString path = is_regular_file(rowPath) ? rowPath : QString();
    // A file that was downloaded but has gone is asked for again.
    if (!rowPath.isEmpty() && path.isEmpty()) m_requestedFileIds.remove(v.mediaFileId);
    if (path.isEmpty()) {
        if (img) {
            img->resetImageSource();
            set_row_media_path(img, QString());
        }
        requestFileOnce(v.mediaFileId);
    }
    const bool unreadable = !path.isEmpty() && img && !show_picture(img, path);
    if (!path.isEmpty() && img) set_row_media_path(img, path);
    show_unreadable(c, b, unreadable);
    if (Container *box = c.mediaBox) {
        paint_box(box, media_box_colour(b, path.isEmpty() || unreadable));
        set_row_media_path(box, path);
        set_row_media_thumb_file_id(box, 0);
        set_row_media_thumb_path(box, QString());
        set_row_media_duration(box, 0);
    }
    hide_video_controls(c);
}

QString MessageMediaBinder::showVideoThumbnail(ImageView *img, const MessageBindContext &b, qint64 thumbId) {
    const QString rowThumb = rowText(b.row, rowkey::mediaThumbPath);
    const QString thumb = is_regular_file(rowThumb) ? rowThumb : QString();
    if (!rowThumb.isEmpty() && thumb.isEmpty() && thumbId >= 1) m_requestedFileIds.remove(thumbId);
    QString picture = thumb;
    if (b.v.videoNote && !thumb.isEmpty()) picture = roundThumbnail(img, thumb);
    if (picture.isEmpty()) {
        if (img) img->resetImageSource();
        requestFileOnce(thumbId);
    } else if (img) {
        show_picture(img, picture);
    }
    return thumb;
}

// A video or a video message. Only the thumbnail is asked for here: a video is fetched
// when a person taps it, not because its row scrolled by.
void MessageMediaBinder::bindVideo(const MessageItemControls &c, const MessageBindContext &b, int duration) {
    const MessageRowView &v = b.v;
    const QString rowPath = rowText(b.row, rowkey::mediaPath);
    const QString file = is_regular_file(rowPath) ? rowPath : QString();
    const qint64 thumbId = rowInt(b.row, rowkey::mediaThumbFileId);
    const QString thumb = showVideoThumbnail(c.mediaImg, b, thumbId);
    if (Container *box = c.mediaBox) {
        if (!v.videoNote) paint_box(box, media_box_colour(b, thumb.isEmpty()));
        set_row_media_path(box, file);
        set_row_media_thumb_file_id(box, thumbId);
        set_row_media_thumb_path(box, thumb);
        set_row_media_duration(box, duration);
    }
    set_row_media_path(c.mediaImg, file);

    const bool pendingDl = b.list.hasList && b.list.filePendingFileId == v.mediaFileId && v.mediaFileId >= 1;
    const bool playingVN = v.videoNote && b.list.videoNotePlayingFileId == v.mediaFileId && v.mediaFileId >= 1;
    bind_video_button(c, b, file.isEmpty(), pendingDl, playingVN);

    // A video message shows its length on the ring's playback, not on a badge.
    const QString durText = format_duration_mmss(duration);
    const bool badge = !durText.isEmpty() && !v.videoNote;
    set_shown(c.videoDurBox, badge);
    set_label(c.videoDur, badge ? durText : QString());

    if (!c.videoProgress) return;
    const VideoProgress progress = video_progress(b, file.isEmpty(), duration, pendingDl, playingVN);
    if (v.videoNote)
        bind_video_note_ring(c, progress, b.dark);
    else
        bind_video_bar(c, progress, b.dark);
}

MessageMediaBinder::MessageMediaBinder(QObject *parent) : QObject(parent) {
    m_roundThumbnailMaker.setMaxThreadCount(1);
}

MessageMediaBinder::~MessageMediaBinder() { m_roundThumbnailMaker.waitForDone(); }

QString MessageMediaBinder::roundThumbnail(ImageView *img, const QString &thumb) {
    const QString cacheDir = ui_cache_dir();
    const QString round = circle_thumb_path_in(cacheDir, thumb);
    if (round.isEmpty()) return thumb;
    if (is_regular_file(round)) return round;
    if (m_roundThumbnailsFailed.contains(round)) return thumb;
    const bool making = m_waitingForRound.contains(round);
    QVector<QPointer<ImageView>> &waiting = m_waitingForRound[round];  // its entry marks the copy as being made
    if (img) waiting.append(img);
    if (!making) {
        m_roundThumbnailMaker.start(QRunnable::create([this, cacheDir, thumb, round] {
            QDir().mkpath(cacheDir);
            const bool made = write_circle_thumb_png(thumb, round);
            // Delivered on the interface thread; dropped with the binder.
            QMetaObject::invokeMethod(
                this, [this, thumb, round, made] { roundThumbnailMade(thumb, round, made); }, Qt::QueuedConnection);
        }));
    }
    return thumb;
}

void MessageMediaBinder::roundThumbnailMade(const QString &thumb, const QString &round, bool made) {
    const QVector<QPointer<ImageView>> views = m_waitingForRound.take(round);
    if (!made) {
        m_roundThumbnailsFailed.insert(round);
        return;
    }
    // A view recycled for another row meanwhile shows another picture and is left alone.
    const QUrl square = local_file_url(thumb);
    for (const QPointer<ImageView> &view : views)
        if (view && view->imageSource() == square) show_picture(view, round);
}

void MessageMediaBinder::onPictureFailed(const QUrl &source) {
    const MessageListItem *item = message_item_of(sender());
    if (!item) return;
    const MessageItemControls &c = item->controls;
    if (!c.mediaImg || c.mediaImg->imageSource() != source || !c.mediaImg->isVisible()) return;
    if (!c.mediaBox || row_media_type(c.mediaBox) != QLatin1String("photo")) return;
    show_unreadable_sign(c, true);  // its colours were set by the bind
}

void MessageMediaBinder::requestFileOnce(qint64 fileId) {
    if (fileId < 1 || m_requestedFileIds.contains(fileId)) return;
    m_requestedFileIds.insert(fileId);
    emit downloadRequested(fileId);
}
