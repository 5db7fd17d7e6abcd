#pragma once
// What a vector picture of the program's own may cost when it is drawn: a vector picture can
// embed raster pictures that the renderer decodes whole, whatever size the picture itself
// declares. A peer's vector picture is never drawn at all (picture_reader.h).
#include <QByteArray>
#include <QSize>
#include <QString>

namespace bb::cascades {

// Whether the SVG document in `bytes` may be drawn: it parses, refers to no file or address
// outside itself, and the raster pictures embedded in it (data: addresses) are readable and
// hold at most maxPixels pixels together. Embedded vector pictures are not drawn.
bool vectorPictureWithinBound(const QByteArray& bytes, qint64 maxPixels);

}  // namespace bb::cascades
