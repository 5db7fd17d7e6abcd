#pragma once
// Chat avatars as 144 x 144 squares with rounded corners, made once per source file and
// kept in the "avatar-cache" folder across runs.
#include <QString>

// "<sha1 of the source path>-144.png".
QString rounded_avatar_file_name(const QString &sourcePath);

// Path of the rounded copy of sourcePath in cacheDir, made when missing or older than the
// source. The source path itself when the id is below 1, the source is not an existing
// file or not a picture, or the copy cannot be written. Pictures of enormous declared size
// are decoded scaled down, never at full size.
QString ensure_rounded_avatar_png_in(const QString &cacheDir, qint64 fileId, const QString &sourcePath);
