#pragma once
// What the media player needs to know about a file before it plays it: PCM
// WAV (format, where the samples are, length) or MP4 (length from the movie
// header, picture size from the first video track header). Nothing is decoded.

#include <QSize>
#include <QString>

namespace corvid::platform {

struct MediaFileInfo {
    enum class Kind { Wav, Mp4 };
    Kind kind = Kind::Wav;
    quint32 durationMs = 0;
    QSize videoSize;  // invalid when the file has no picture
    // WAV only.
    int audioFormat = 0;  // 1 PCM, 3 float, 0xFFFE extensible
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    qint64 dataOffset = 0;
    qint64 dataSize = 0;  // bytes of samples actually present in the file
};

enum class MediaFileError {
    None,
    Missing,      // no such file, or not a regular file
    Unreadable,   // exists but cannot be opened
    Unsupported,  // neither WAV nor MP4
    Corrupt,      // the right kind, but its headers do not hold together
};

MediaFileError inspectMediaFile(const QString& path, MediaFileInfo* info);

const char* mediaFileErrorName(MediaFileError e);

}  // namespace corvid::platform
