// Binding of the media box: photo, video and round video message, their download requests,
// the play or download button, the duration badge, the progress bar or ring, and the
// registry of boxes that show video messages.
#include <bb/cascades/color.h>

#include <algorithm>
#include <cmath>

#include "ui_kit/format_text.h"
#include "messages/message_bind_context.h"
#include "messages/message_images.h"
#include "messages/message_palette.h"
#include "messages/message_ui_helpers.h"
#include "ui_kit/image_utils.h"
#include "ui_kit/value_maps.h"

using namespace bb::cascades;
using namespace msgui;

namespace {

// Hides a ring and zeroes the size, thickness and colour properties that the drawing code compares
// before redrawing, so the next time the ring shows, a new image is always drawn. The arc variant
// also sets arc_q back to -1. The image is only reset when something was drawn, meaning a nonzero
// stored size or a non-null image.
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

// Clears every media property of a box whose row has no media. A recycled box then keeps no id,
// path or size from the message it showed before, and readers see zeros and empty strings.
void write_box_hidden(Container *box) {
    box->setProperty("message_id", qint64(0));
    box->setProperty("media_type", QString());
    box->setProperty("media_file_id", qint64(0));
    box->setProperty("media_w", 0);
    box->setProperty("media_h", 0);
    box->setProperty("media_path", QString());
    box->setProperty("media_thumb_file_id", qint64(0));
    box->setProperty("media_thumb_path", QString());
    box->setProperty("media_duration", 0);
}

// Shows a picture file on an image view when its size may be decoded; the check runs once
// per path.
void show_picture(ImageView *image, const QString &path) {
    const QUrl url = local_url(path);
    if (image->imageSource() == url) return;
    // When the size check fails, the source is reset rather than left on the picture of an earlier
    // row.
    if (!picture_size_allowed(picture_header_size(path))) {
        image->resetImageSource();
        return;
    }
    image->setImageSource(url);
}

// The source is set only when it differs, so rebinding the same icon does not reload it; the
// opacity is written every time.
void set_icon(ImageView *icon, const QString &name, float opacity) {
    if (!icon) return;
    const QUrl url = local_url(asset_icon_path(name));
    if (icon->imageSource() != url) icon->setImageSource(url);
    icon->setOpacity(opacity);
}

// The indicator is started or stopped only when its running state has to change; its visibility
// follows the wanted state.
void set_spinner(ActivityIndicator *spinner, bool running) {
    if (!spinner) return;
    spinner->setVisible(running);
    if (running != spinner->isRunning()) running ? spinner->start() : spinner->stop();
}

// Splits the bar between fill and rest: f = 0.25 gives quotas 0.25 and 0.75, so the fill takes a
// quarter of the width.
void set_progress_quota(Container *fill, Container *rest, double f) {
    set_quota(fill, static_cast<float>(f));
    set_quota(rest, static_cast<float>(1 - f));
}

}  // namespace

void MessageItemProvider::bindMediaBox(const MessageItemControls &c, const BindContext &b) {
    const MessageRowView &v = b.v;
    const bool dark = b.dark;
    Container *box = c.mediaBox;
    // The id the box was registered under is read before anything is written, since the registry
    // step below compares it with this row's id.
    const qint64 old = box ? prop_int64(box, "video_note_registered_id") : 0;

    const int mediaW = static_cast<int>(rowInt(b.row, rowkey::mediaW));
    const int mediaH = static_cast<int>(rowInt(b.row, rowkey::mediaH));
    const int duration = static_cast<int>(rowInt(b.row, rowkey::mediaDuration));

    if (box) {
        box->setVisible(v.mediaBox);
        if (!v.mediaBox) {
            write_box_hidden(box);
        } else {
            box->setProperty("message_id", v.id);
            box->setProperty("media_type", v.mediaType);
            box->setProperty("media_file_id", v.mediaFileId);
            box->setProperty("media_w", mediaW);
            box->setProperty("media_h", mediaH);
            const bool videoBackground = v.video && !v.bubbleOff;
            set_colour(box, videoBackground ? msgcolour::videoBoxBackground.pick(dark) : msgcolour::transparent);
            // The flat colour replaced any round background; the sizing paints it again.
            box->setProperty("video_note_bg_path", QString());
        }
        // The registry follows the box to the video message it shows now.
        if (old >= 1 && (!v.videoNote || old != v.id || !v.mediaBox)) {
            // The entry is removed only while it still points at this box; another box may have
            // registered for that id since, and its entry must stay.
            if (videoNoteBoxes.value(old) == box) videoNoteBoxes.remove(old);
            box->setProperty("video_note_registered_id", qint64(0));
        }
        if (v.videoNote && v.mediaBox && v.id >= 1) {
            // Same id as before: the entry is added again only if it has gone, and an existing
            // entry is not overwritten.
            if (old == v.id) {
                if (!videoNoteBoxes.contains(v.id)) videoNoteBoxes.insert(v.id, box);
            } else {
                // A new id replaces any box registered for it, and the box records the id so the
                // next bind can find and remove it.
                videoNoteBoxes.insert(v.id, box);
                box->setProperty("video_note_registered_id", v.id);
            }
        }
        // Written on every bind, so a recycled box reads the same as a fresh one.
        if (!box->property("video_note_registered_id").isValid())
            box->setProperty("video_note_registered_id", qint64(0));
    }

    if (c.videoNoteMask) {
        // The mask shows only for video messages; otherwise its image and mask_path are cleared
        // together.
        c.videoNoteMask->setVisible(v.videoNote);
        if (!v.videoNote) {
            c.videoNoteMask->resetImageSource();
            c.videoNoteMask->setProperty("mask_path", QString());
        }
    }
    // The rings are hidden here as well as below because the returns for no media and for photos
    // come before the ring code.
    if (!v.videoNote) {
        hide_ring(c.videoNoteRingTrack, false);
        hide_ring(c.videoNoteRing, true);
    }

    ImageView *img = c.mediaImg;
    // Without media, the image and every overlay are cleared and the method returns before any
    // download is asked for.
    if (!v.mediaBox) {
        if (img) {
            img->resetImageSource();
            img->setVisible(false);
            img->setProperty("media_file_id", qint64(0));
            img->setProperty("media_w", 0);
            img->setProperty("media_h", 0);
            img->setProperty("media_path", QString());
        }
        set_shown(c.videoBtnBox, false);
        set_shown(c.videoDurBox, false);
        set_label(c.videoDur, QString());
        set_spinner(c.videoSpinner, false);
        set_shown(c.videoProgress, false);
        return;
    }
    if (img) {
        img->setVisible(true);
        // Video messages fill their square; photos and videos keep their aspect ratio inside the
        // box.
        img->setScalingMethod(v.videoNote ? ScalingMethod::Fill : ScalingMethod::AspectFit);
        img->setProperty("media_file_id", v.mediaFileId);
        img->setProperty("media_w", mediaW);
        img->setProperty("media_h", mediaH);
    }

    const QString rowPath = rowText(b.row, rowkey::mediaPath);
    if (v.photo) {
        const QString path = file_present(rowPath) ? rowPath : QString();
        // A file that was downloaded but has gone is asked for again.
        if (!rowPath.isEmpty() && path.isEmpty()) requestedFileIds.remove(v.mediaFileId);
        // With no local file, the file is asked for. The removal just above lets a file that has
        // vanished be asked for again.
        if (path.isEmpty()) {
            if (img) {
                img->resetImageSource();
                img->setProperty("media_path", QString());
            }
            requestFileOnce(v.mediaFileId);
        } else if (img) {
            show_picture(img, path);
            img->setProperty("media_path", path);
        }
        // A photo has no thumbnail or duration, so these are zeroed on the box.
        if (box) {
            box->setProperty("media_path", path);
            box->setProperty("media_thumb_file_id", qint64(0));
            box->setProperty("media_thumb_path", QString());
            box->setProperty("media_duration", 0);
        }
        // Photos show no play button, duration, progress bar or spinner.
        set_shown(c.videoBtnBox, false);
        set_shown(c.videoDurBox, false);
        set_label(c.videoDur, QString());
        set_shown(c.videoProgress, false);
        set_spinner(c.videoSpinner, false);
        return;
    }

    // Video or video message.
    const QString file = file_present(rowPath) ? rowPath : QString();
    const QString rowThumb = rowText(b.row, rowkey::mediaThumbPath);
    const qint64 thumbId = rowInt(b.row, rowkey::mediaThumbFileId);
    const QString thumb = file_present(rowThumb) ? rowThumb : QString();
    // A thumbnail path whose file has gone is asked for again, but only when there is a thumbnail
    // id to ask with.
    if (!rowThumb.isEmpty() && thumb.isEmpty() && thumbId >= 1) requestedFileIds.remove(thumbId);
    QString picture = thumb;
    // A video message shows a round copy of its thumbnail. If that copy cannot be made, the square
    // thumbnail is used.
    if (v.videoNote && !thumb.isEmpty()) {
        const QString round = ensure_circle_thumb_png(thumb);
        if (!round.isEmpty()) picture = round;
    }
    // Without a usable picture, the thumbnail file, not the video, is asked for; the video itself
    // waits for a tap.
    if (picture.isEmpty()) {
        if (img) img->resetImageSource();
        requestFileOnce(thumbId);
    } else if (img) {
        show_picture(img, picture);
    }
    if (box) {
        // media_path holds the video file, and stays empty until that file is present.
        box->setProperty("media_path", file);
        box->setProperty("media_thumb_file_id", thumbId);
        box->setProperty("media_thumb_path", thumb);
        box->setProperty("media_duration", duration);
    }
    if (img) img->setProperty("media_path", file);

    // The id check keeps a row with no file id from matching the list's pending or playing id when
    // that id is 0 too.
    const bool pendingDl = b.list.hasList && b.list.filePendingFileId == v.mediaFileId && v.mediaFileId >= 1;
    const bool playingVN = v.videoNote && b.list.videoNotePlayingFileId == v.mediaFileId && v.mediaFileId >= 1;

    set_shown(c.videoBtnBox, true);
    set_spinner(c.videoSpinner, pendingDl);
    if (file.isEmpty())
        set_icon(c.videoBtnIcon, QStringLiteral("ic_download.png"), 0.85f);
    else if (playingVN && b.list.videoNoteMediaState == 2)
        set_icon(c.videoBtnIcon, QStringLiteral("pause.png"), 1.0f);
    else
        set_icon(c.videoBtnIcon, QStringLiteral("play.png"), 1.0f);
    // The icon hides while the spinner takes its place.
    set_shown(c.videoBtnIcon, !pendingDl);

    if (c.videoBtnBox && c.videoBtnBg) {
        // The background is drawn at the button's preferred width. Video messages get a circle: d
        // = 80 gives r = 40. The picture is set again only when the generated path changes.
        const int d = static_cast<int>(std::lround(c.videoBtnBox->preferredWidth()));
        if (d > 0) {
            const int r = v.videoNote ? d / 2 : rounded_square_radius(d);
            const QString png = ensure_bubble_bg_png(d, d, r, QColor::fromRgba(msgcolour::roundButton.pick(dark)));
            if (!png.isEmpty() && png != prop_text(c.videoBtnBox, "video_bg_path")) {
                c.videoBtnBox->setProperty("video_bg_path", png);
                c.videoBtnBg->setImageSource(local_url(png));
            }
        }
    }

    // Video messages show no duration badge, and an empty duration text hides it too.
    const QString durText = format_duration_mmss(duration);
    const bool badge = !durText.isEmpty() && !v.videoNote;
    set_shown(c.videoDurBox, badge);
    set_label(c.videoDur, badge ? durText : QString());

    // Without a progress bar control, the rings are left as they are as well.
    if (!c.videoProgress) return;
    const qint64 downloaded = pendingDl ? b.list.filePendingDownloaded : 0;
    const qint64 total = pendingDl ? b.list.filePendingTotal : 0;
    qint64 pos = 0, dur = 0;
    if (playingVN) {
        pos = b.list.videoNotePlayPosMs;
        dur = b.list.videoNotePlayDurMs;
        // When the player reports no duration, the row's seconds are used: 12 seconds with dur 0
        // gives 12000 ms.
        if (dur < 1 && duration > 0) dur = qint64(duration) * 1000;
    }
    // A download counts only when its total is known; until then the bar is hidden and only the
    // spinner shows.
    const bool downloading = pendingDl && total >= 1;
    bool barShown;
    double f;
    // Playback progress wins unless a download is running. pos 3000 of dur 12000 gives f = 0.25,
    // and a position past the end is capped at 1 by the min.
    if (playingVN && !downloading) {
        barShown = !file.isEmpty() && dur >= 1;
        f = pos < 1 || dur < 1 ? 0.0 : double(std::min(pos, dur)) / double(dur);
    } else {
        // Download progress: 512 of 2048 bytes gives f = 0.25.
        barShown = downloading;
        f = downloaded < 1 || total < 1 ? 0.0 : double(std::min(downloaded, total)) / double(total);
    }
    f = std::clamp(f, 0.0, 1.0);

    // Photos and videos use the flat bar; the rings stay hidden.
    if (!v.videoNote) {
        hide_ring(c.videoNoteRingTrack, false);
        hide_ring(c.videoNoteRing, true);
        c.videoProgress->setVisible(barShown);
        if (barShown) {
            set_colour(c.videoProgress, msgcolour::progressTrack.pick(dark));
            set_colour(c.videoProgressFill, msgcolour::progressFill.pick(dark));
            set_progress_quota(c.videoProgressFill, c.videoProgressRest, f);
        } else {
            // A hidden bar goes back to an empty fill, so it never shows stale progress when it
            // appears again.
            if (quota_of(c.videoProgressFill) >= 0) set_quota(c.videoProgressFill, 0);
            if (quota_of(c.videoProgressRest) >= 0) set_quota(c.videoProgressRest, 1);
        }
        return;
    }

    // Video messages show progress as rings around the round box instead of the bar.
    c.videoProgress->setVisible(false);
    // The ring size is the smaller side of the box. Without a box or a size, a fixed size and
    // thickness are used instead.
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
        track->setVisible(barShown);
        // The track is redrawn only when its size, thickness or colour change; the colour is
        // stored and compared as qint32.
        if (barShown && (prop_int64(track, "track_size_px") != d || prop_int64(track, "track_thickness_px") != t ||
                         prop_int64(track, "track_color_rgba") != qint32(trackColour))) {
            track->setProperty("track_size_px", d);
            track->setProperty("track_thickness_px", t);
            track->setProperty("track_color_rgba", qint32(trackColour));
            track->resetImageSource();
            track->setImage(ensure_circle_ring_track_image(d, t, QColor::fromRgba(trackColour)));
        }
    }
    if (ImageView *arc = c.videoNoteRing) {
        // The arc shows only with some progress. f is rounded to step q of steps, and the arc is
        // redrawn only when q or its size or colour change, so small moves within one step reuse
        // the image. The isValid check makes a view that was never bound draw at least once.
        const bool arcShown = barShown && f > 0;
        arc->setVisible(arcShown);
        if (!arcShown) {
            arc->setProperty("arc_q", -1);
        } else {
            const int steps = ring_steps(d, t);
            const int q = ring_step(steps, f);
            if (prop_int64(arc, "arc_size_px") != d || prop_int64(arc, "arc_thickness_px") != t ||
                prop_int64(arc, "arc_color_rgba") != qint32(arcColour) || prop_int64(arc, "arc_q") != q ||
                !arc->property("arc_q").isValid()) {
                arc->setProperty("arc_size_px", d);
                arc->setProperty("arc_thickness_px", t);
                arc->setProperty("arc_color_rgba", qint32(arcColour));
                arc->setProperty("arc_q", q);
                arc->resetImageSource();
                arc->setImage(make_cascades_image_from_qimage(
                    draw_ring(d, t, QColor::fromRgba(arcColour), double(q) / double(steps))));
            }
        }
    }
}
