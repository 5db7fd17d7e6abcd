#pragma once
// PCM samples of one WAV file on the default sound output, through OpenAL
// loaded at run time (libopenal.so.1). Every failure leaves the sink silent
// rather than failing playback: the player keeps its own clock either way.

#include "corvid/platform/media_file_info.h"

#include <QString>

namespace corvid::platform {

class AudioSink {
public:
    AudioSink() = default;
    ~AudioSink();
    AudioSink(const AudioSink&) = delete;
    AudioSink& operator=(const AudioSink&) = delete;

    // Loads the samples; false (and silent) when there is no output to use.
    bool load(const QString& path, const MediaFileInfo& info);
    bool audible() const { return m_source != 0; }
    void play();
    void pause();
    void stop();
    void seek(unsigned int ms);
    void setVolume(double volume);

private:
    void release();

    unsigned int m_source = 0;
    unsigned int m_buffer = 0;
    int m_sampleRate = 0;
};

}  // namespace corvid::platform
