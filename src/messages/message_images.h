#pragma once
// Pictures the message rows make or read: the size check every picture passes before it
// is decoded, the round thumbnail and the round mask of video messages, and the progress
// ring images. Generated files live in the "ui-cache" folder and are reused by name.
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <bb/cascades/image.h>
#include <corvid/platform/picture_reader.h>

// Pictures larger than this many pixels are never decoded (4096 x 4096).
constexpr qint64 kMaxPicturePixels = corvid::platform::kMaxPicturePixels;

// The picture's size from its header alone; invalid when the picture reader refuses the file
// (corvid/platform/picture_reader.h: not a picture, a peer's vector picture, beyond the bounds).
QSize picture_header_size(const QString &path);
// Whether a picture of this size may be decoded.
bool picture_size_allowed(const QSize &size);
// Decodes a picture when its header allows it, scaled down to fit maxSide x maxSide (and
// optionally only the clip rectangle of the full picture, scaled to `scaledTo`). Null for
// an unreadable or refused picture.
QImage load_picture_checked(const QString &path, int maxSide);
QImage load_picture_region_checked(const QString &path, const QRect &clip, const QSize &scaledTo);

// The round copy of a video message's thumbnail in `cacheDir` ("circle_thumb_<sha1>.png",
// keyed by path, size, modification time and 320); empty when it cannot be made.
QString ensure_circle_thumb_png_in(const QString &cacheDir, const QString &thumbPath);
// The two steps of it: where the copy is kept (empty when the thumbnail is not a file), and
// making it there (false when the thumbnail cannot be read or the copy not written). The
// second reads and writes files only, so it may run off the interface thread.
QString circle_thumb_path_in(const QString &cacheDir, const QString &thumbPath);
bool write_circle_thumb_png(const QString &thumbPath, const QString &path);

// A square of side d in `argb` with a transparent disc cut out
// ("circle_cutout_mask_v2_<d>_c<aarrggbb>.png"); empty outside 1..2048 or when unwritable.
QString ensure_circle_mask_png(int d, unsigned argb);
QString ensure_circle_mask_png_in(const QString &cacheDir, int d, unsigned argb);

// Ring geometry of a video message of box side d: the pen thickness (3 d + 50) / 100 within
// 6..18, the number of progress steps round((d - t) pi) (3 when d - t < 2), the step of a
// fraction.
int ring_thickness(int d);
int ring_steps(int d, int t);
int ring_step(int steps, double fraction);

// A d x d ring of pen width t: the whole circle for fraction 1, else an arc from the top
// running clockwise over the fraction. Null outside 1..2048 or for a fraction of 0.
QImage draw_ring(int d, int t, const QColor &colour, double fraction);
// The full ring as a toolkit image, cached for the process by size, thickness and colour.
bb::cascades::Image ensure_circle_ring_track_image(int size, int thickness, const QColor &colour);
