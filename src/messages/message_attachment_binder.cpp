/*
 * Fills the voice and file attachment rows of one message item from a MessageBindContext. A
 * message without that attachment gets its row hidden and its ids, path, icon and labels reset;
 * otherwise the row is shown, the message and file ids and the local path go onto the row
 * containers as properties, and icon, spinner and progress state come from comparing the message's
 * file id with the list's pending and playing file ids. A path that is not a regular file counts
 * as absent, which dims the icon and hides playback progress.
 */
#include "messages/message_attachment_binder.h"

#include <algorithm>
#include <cmath>

#include "ui_kit/file_name_text.h"
#include "ui_kit/format_text.h"
#include "messages/message_palette.h"
#include "messages/message_ui_helpers.h"
#include "ui_kit/image_utils.h"
#include "ui_kit/value_maps.h"
#include "ui_kit/message_row_values.h"

using namespace bb::cascades;
using namespace msgui;

namespace {

// The rounded icon background for the box's current width, set only when its file changes.
void paint_icon_background(Container *box, ImageView *background, const char *cacheProperty, bool dark) {
    if (!box || !background) return;
    // The box's preferred width is used for both sides, so the background is a square with a
    // radius scaled to it; while the width is 0 nothing is painted.
    const int d = static_cast<int>(std::lround(box->preferredWidth()));
    if (d <= 0) return;
    const QString png =
        ensure_bubble_bg_png(d, d, rounded_square_radius(d), QColor::fromRgba(msgcolour::iconBackground.pick(dark)));
    // The generated file's path is cached on the box, so binding again at the same width and theme
    // does not reload the image; an empty path leaves the old image.
    if (!png.isEmpty() && png != prop_text(box, cacheProperty)) {
        box->setProperty(cacheProperty, png);
        background->setImageSource(local_file_url(png));
    }
}

void write_file_ids(QObject *o, qint64 messageId, qint64 fileId, const QString &name, const QString &path) {
    if (!o) return;
    set_row_message_id(o, messageId);
    set_row_media_file_id(o, fileId);
    set_row_media_name(o, name);
    set_row_media_path(o, path);
}

// The room of the hidden progress bar (its height and its top margin) below the column.
void reserve_progress_room(Container *column, float room) {
    // Set only on a change, so rebinding an unchanged row does not touch its layout.
    if (column && column->bottomPadding() != room) column->setBottomPadding(room);
}

void clear_voice_row(const MessageItemControls &c) {
    c.voiceRow->setVisible(false);
    set_row_message_id(c.voiceRow, 0);
    set_row_media_file_id(c.voiceRow, 0);
    set_row_media_path(c.voiceRow, QString());
    set_spinner(c.voiceSpinner, false);
    set_shown(c.voiceProgress, false);
    reserve_progress_room(c.voiceCol, 0);
    if (c.voiceIcon) c.voiceIcon->resetImageSource();
    set_label(c.voiceLabel, QString());
    set_label(c.voiceDur, QString());
    set_label(c.voiceTime, QString());
}

// The bar follows the playback of the voice message that plays now; a player that does not
// know the length yet leaves it to the message's own duration.
void bind_voice_progress(const MessageItemControls &c, const MessageBindContext &b) {
    set_colour(c.voiceProgress, msgcolour::progressTrack.pick(b.dark));
    set_colour(c.voiceProgressFill, msgcolour::progressFill.pick(b.dark));
    const qint64 pos = b.list.voicePlayPosMs;
    qint64 dur = b.list.voicePlayDurMs;
    const qint64 seconds = rowInt(b.row, rowkey::mediaDuration);
    // With the player's length unknown, a stored 30 seconds gives dur 30000, and a position of
    // 15000 fills half the bar.
    if (dur < 1 && seconds > 0) dur = seconds * 1000;
    // min keeps a position past the end at 1: 40000 of 30000 gives 1.0, not 1.33.
    double f = pos < 1 || dur < 1 ? 0.0 : double(std::min(pos, dur)) / double(dur);
    f = std::clamp(f, 0.0, 1.0);
    update_quota(c.voiceProgressFill, static_cast<float>(f));
    // Fill and rest add up to 1, so the bar keeps its full width.
    update_quota(c.voiceProgressRest, static_cast<float>(1 - f));
}

void clear_file_row(const MessageItemControls &c) {
    c.fileRow->setVisible(false);
    write_file_ids(c.fileRow, 0, 0, QString(), QString());
    write_file_ids(c.fileIconBox, 0, 0, QString(), QString());
    write_file_ids(c.fileCol, 0, 0, QString(), QString());
    set_spinner(c.fileSpinner, false);
    if (c.fileIcon) c.fileIcon->resetImageSource();
    set_label(c.fileLabel, QString());
    set_label(c.fileSize, QString());
    set_label(c.fileTime, QString());
}

}  // namespace

void MessageAttachmentBinder::bindVoiceRow(const MessageItemControls &c, const MessageBindContext &b) const {
    const MessageRowView &v = b.v;
    set_row_message_id(c.voiceTimeRow, v.id);
    Container *row = c.voiceRow;
    if (!row) return;
    // Read by the row's layout handler for the icon background; kept current on every bind.
    row->setProperty("msg_outgoing", v.outgoing);
    row->setProperty("ui_dark_theme", b.dark);
    if (!v.voice) {
        clear_voice_row(c);
        return;
    }
    const QString rowPath = rowText(b.row, rowkey::mediaPath);
    // Only an existing regular file counts, so a missing one shows the dimmed play icon and no
    // progress.
    const QString path = is_regular_file(rowPath) ? rowPath : QString();
    row->setVisible(true);
    set_row_message_id(row, v.id);
    set_row_media_file_id(row, v.mediaFileId);
    set_row_media_path(row, path);

    // Requiring an id of at least 1 keeps a message without a file (id 0) from matching a list
    // whose pending or playing id is 0.
    const bool pending = b.list.voicePendingFileId == v.mediaFileId && v.mediaFileId >= 1;
    const bool playing = b.list.voicePlayingFileId == v.mediaFileId && b.list.voicePlayingFileId >= 1;
    set_spinner(c.voiceSpinner, pending);
    // The pause icon needs both this file playing and the list's media state 2; any other state
    // shows play.
    if (playing && b.list.voiceMediaState == 2)
        set_icon(c.voiceIcon, QStringLiteral("pause.png"), 1.0f);
    else
        set_icon(c.voiceIcon, QStringLiteral("play.png"), path.isEmpty() ? 0.4f : 1.0f);
    // Spinner and icon take turns: the icon is hidden while the file is pending.
    set_shown(c.voiceIcon, !pending);

    // Progress is shown only for the playing file with a local path and nothing pending.
    const bool progress = !pending && playing && !path.isEmpty();
    set_shown(c.voiceProgress, progress);
    if (progress) bind_voice_progress(c, b);
    // The bar's room stays under the column while it is hidden, so a voice row keeps its size
    // when its playback starts or stops.
    reserve_progress_room(c.voiceCol, progress ? 0.0f : 2 * b.m.progressHeight);
    paint_icon_background(c.voiceIconBox, c.voiceIconBg, "voice_bg_path", b.dark);

    const unsigned timeColour = msgcolour::timeLabel.pick(b.dark);
    set_label(c.voiceDur, format_duration_mmss(static_cast<int>(rowInt(b.row, rowkey::mediaDuration))));
    set_text_colour(c.voiceDur, timeColour);
    set_label(c.voiceTime, b.timeText);
    set_text_colour(c.voiceTime, timeColour);
    set_label(c.voiceLabel, QStringLiteral("Voice message"));
    set_text_colour(c.voiceLabel, msgcolour::messageText(b.dark, m_bubblesEnabled, v.outgoing));
}

void MessageAttachmentBinder::bindFileRow(const MessageItemControls &c, const MessageBindContext &b) const {
    const MessageRowView &v = b.v;
    set_row_message_id(c.fileTimeRow, v.id);
    Container *row = c.fileRow;
    if (!row) return;
    row->setProperty("msg_outgoing", v.outgoing);
    row->setProperty("ui_dark_theme", b.dark);
    if (!v.file) {
        clear_file_row(c);
        return;
    }
    const QString name = rowText(b.row, rowkey::mediaName);
    // A shared copy, when the row names one, is the file; a stale one is not replaced by
    // the download folder's copy.
    const QString shared = rowText(b.row, rowkey::fileSharedPath);
    // Falls back to the media path only when no shared path is named.
    QString path = shared.isEmpty() ? rowText(b.row, rowkey::mediaPath) : shared;
    if (!is_regular_file(path)) path.clear();
    row->setVisible(true);
    write_file_ids(row, v.id, v.mediaFileId, name, path);
    write_file_ids(c.fileIconBox, v.id, v.mediaFileId, name, path);
    write_file_ids(c.fileCol, v.id, v.mediaFileId, name, path);

    // Unlike the voice row, the file row's spinner also needs b.list.hasList.
    const bool pending = b.list.hasList && b.list.filePendingFileId == v.mediaFileId && v.mediaFileId >= 1;
    set_spinner(c.fileSpinner, pending);
    // A local file shows the file icon at full opacity; without one the download icon is dimmed to
    // 0.4.
    if (!path.isEmpty())
        set_icon(c.fileIcon, QStringLiteral("file.png"), 1.0f);
    else
        set_icon(c.fileIcon, QStringLiteral("ic_download.png"), 0.4f);
    set_shown(c.fileIcon, !pending);
    paint_icon_background(c.fileIconBox, c.fileIconBg, "file_bg_path", b.dark);

    const unsigned timeColour = msgcolour::timeLabel.pick(b.dark);
    const QString shownName = file_name_for_display(name);
    set_label(c.fileLabel, shownName.isEmpty() ? QStringLiteral("File") : shownName);
    set_text_colour(c.fileLabel, msgcolour::messageText(b.dark, m_bubblesEnabled, v.outgoing));
    const qint64 size = rowInt(b.row, rowkey::mediaSize);
    // A size below 1 leaves the size label empty rather than showing 0 bytes.
    set_label(c.fileSize, size >= 1 ? format_bytes_compact(size) : QString());
    set_text_colour(c.fileSize, timeColour);
    set_label(c.fileTime, b.timeText);
    set_text_colour(c.fileTime, timeColour);
}
