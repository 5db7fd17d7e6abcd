#pragma once
#include <QObject>

namespace bb::multimedia {

// Why a player call failed; None (0) is success and every other value is a
// failure that product code logs as a number.
class MediaError {
    Q_GADGET
public:
    enum Type {
        None = 0,
        Internal = 1,
        InvalidParameter = 2,      // a seek past the end, a negative interval
        InvalidState = 3,          // pause or seek with nothing loaded
        UnsupportedMediaType = 5,  // neither WAV nor MP4
        Read = 8,                  // the file exists but cannot be read
        SourceUnavailable = 10,    // no source, a missing file or a non-local URL
        ResourceCorrupted = 11,    // a WAV or MP4 whose headers do not hold together
    };
    Q_ENUM(Type)
};

}  // namespace bb::multimedia
Q_DECLARE_METATYPE(bb::multimedia::MediaError::Type)
