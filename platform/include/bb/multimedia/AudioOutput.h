/*
 * Audio output choices; MediaPlayer starts with DefaultAudioOut (1).
 */
#pragma once
#include <QObject>

namespace bb::multimedia {

class AudioOutput {
    Q_GADGET
public:
    enum Type { None = 0, DefaultAudioOut = 1 };
    Q_ENUM(Type)
};

}  // namespace bb::multimedia
