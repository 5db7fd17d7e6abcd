#pragma once
// The one reader of picture files. Every picture the program draws or copies goes through it:
// rows, the photo page, the shared grids, avatars, thumbnails and the toolkit's image views.
//
// Most pictures come from peers (photos, thumbnails, profile pictures downloaded into the files
// folder), and a peer chooses every byte of them. So:
// - the format is decided by the file's first bytes, never by its name;
// - a peer's picture may only be one of the raster formats photos travel in; a vector picture
//   (SVG) or anything else is not drawn at all, so nothing inside a file can make the program
//   open another file or address (an SVG may name any path, a FIFO or a device);
// - the bounds (the file's size, the pixels its header declares) are checked on the header
//   alone, before a single pixel is decoded;
// - only a regular file is read, and opening it never blocks (a FIFO put in its place is
//   refused, not waited on).
// The program's own pictures (its assets folder) may also be vector pictures; where a file comes
// from is decided by the folder it lies in, not by anything the file says.
//
// The functions keep no state: they may run on any thread.
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

namespace corvid::platform {

enum class PictureOrigin {
    Peer,  // anything the program did not ship: raster formats only
    Own,   // the program's assets folder: vector pictures too
};

enum class PictureVerdict {
    Drawable,
    Missing,        // no such regular file (a folder, a device, a FIFO, nothing)
    UnknownFormat,  // not a picture format this origin may be drawn in
    TooLarge,       // beyond the bounds: the file or the pixels its header declares
    Unreadable,     // a known format whose header (or, when read, whose pixels) is broken
};

// The most pixels a picture may declare to be decoded at all (4096 x 4096), and the most bytes
// its file may hold.
constexpr qint64 kMaxPicturePixels = qint64(4096) * 4096;
constexpr qint64 kMaxPictureFileBytes = qint64(64) * 1024 * 1024;

struct PictureInfo {
    PictureVerdict verdict = PictureVerdict::Missing;
    QByteArray format;  // "png", "jpeg", "gif", "webp", "bmp", "tiff"; "svg" for the program's own
    QSize size;         // as its header declares it; valid only when drawable
    bool drawable() const { return verdict == PictureVerdict::Drawable; }
};

// Own for a file inside the program's assets folder (symbolic links resolved), Peer otherwise.
PictureOrigin pictureOriginOf(const QString& path);

// Looks at the file's header only. The origin is taken from where the file lies.
PictureInfo inspectPicture(const QString& path);
PictureInfo inspectPicture(const QString& path, PictureOrigin origin);

// What to decode: the whole picture or only `clip` (in the picture's own pixels), at its own
// size, scaled to `scaledTo`, or no larger than fits into `fitInto` with its proportions kept.
struct PictureRequest {
    QSize scaledTo;
    QRect clip;
    QSize fitInto;
};

// Decodes a picture that inspectPicture finds drawable, checking it again on the same open
// file. Null when it is not drawable, the clip does not lie inside it, or its pixels are
// broken; `info` (when given) then says why.
QImage readPicture(const QString& path, const PictureRequest& request = {}, PictureInfo* info = nullptr);

}  // namespace corvid::platform
