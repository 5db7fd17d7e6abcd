#pragma once
// Generated pictures of the interface: rounded backgrounds painted once into PNG files
// under "ui-cache" and reused by name, the conversion of a painted image into a toolkit
// image, and the colour of a chat or user without a photo.
#include <QColor>
#include <QImage>
#include <QString>
#include <QUrl>

#include <bb/cascades/image.h>

// Path of a PNG of a w x h antialiased rounded rectangle (radius r, colour with alpha) on a
// transparent background in the "ui-cache" folder of the application data folder. Painted
// only when no readable file of that name exists. Empty when w or h is outside 1..2048, r
// is below 1, or the file cannot be written.
QString ensure_bubble_bg_png(int w, int h, int r, const QColor &colour);
// The same in a given cache folder (for tests and for callers that know the folder).
QString ensure_bubble_bg_png_in(const QString &cacheDir, int w, int h, int r, const QColor &colour);
// "bubble_bg_<w>x<h>_r<r>_c<aarrggbb>.png".
QString bubble_bg_file_name(int w, int h, int r, const QColor &colour);

// The toolkit image of the same pixels (premultiplied RGBA bytes); empty for a null image
// or a side outside 1..2048.
bb::cascades::Image make_cascades_image_from_qimage(const QImage &image);

// One of eight fixed opaque colours, chosen by a hash of the id (of the name when the id is
// 0); the same inputs always give the same colour.
QColor placeholder_avatar_color(qint64 id, const QString &name);

// Writes a PNG so that a reader never finds a half-written file: the picture goes to a
// temporary file beside the target and is renamed over it. False when it cannot be written.
bool save_png_atomically(const QImage &image, const QString &path);

// A local file as an image source (made absolute against the working folder).
QUrl local_file_url(const QString &path);
// "assets/osicons/<name>" made absolute against the program's folder.
QString osicon_path(const QString &name);
// Whether a path names an existing regular file.
bool is_regular_file(const QString &path);

// The "ui-cache" folder of the application data folder.
QString ui_cache_dir();
