#pragma once
// The media player. It plays local WAV and MP4 files.
//
// Audio: PCM WAV samples go to the default output through OpenAL, loaded at
// run time; without OpenAL, without an output device, or with
// CORVID_AUDIO_OUTPUT=none the player runs the same silently. For MP4 the
// player reads the length from the movie header and the picture size from the
// first video track and keeps time like a real playback; the pictures are
// decoded by Qt Multimedia and drawn into the surface (ForeignWindowControl)
// whose window id it was given. Where nothing can decode them (a build or a
// machine without a decoder, a broken stream) a placeholder frame naming the
// clip with the position stands in for them; a "video_frames" trace line says
// once which of the two the clip got.
//
// The state changes synchronously in each call and its signals are emitted
// before the call returns, so a receiver sees the same state mediaState()
// reports. Position reports come every status interval while Started; at the
// end the player reports the full duration, playbackCompleted() and then
// Stopped (the next play() starts from the beginning).
//
// Failures are values: prepare(), play() and seekTime() return the error
// and also emit error(code, position). A missing file gives
// SourceUnavailable, an unreadable one Read, another format
// UnsupportedMediaType, broken headers ResourceCorrupted. Every call leaves
// one "media" trace line.

#include <bb/multimedia/AudioOutput.h>
#include <bb/multimedia/MediaError.h>
#include <bb/multimedia/MediaState.h>
#include <bb/multimedia/VideoOutput.h>

#include <QElapsedTimer>
#include <QObject>
#include <QSize>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace corvid::platform {
class AudioSink;
class VideoDecoder;
}  // namespace corvid::platform

namespace bb::multimedia {

class MediaPlayer : public QObject {
    Q_OBJECT
public:
    explicit MediaPlayer(QObject* parent = nullptr);
    ~MediaPlayer() override;

    QUrl sourceUrl() const { return m_source; }
    // A new source unloads the current one (the player becomes Unprepared).
    void setSourceUrl(const QUrl& url);

    AudioOutput::Type audioOutput() const { return m_audioOutput; }
    void setAudioOutput(AudioOutput::Type output);
    VideoOutput::Type videoOutput() const { return m_videoOutput; }
    void setVideoOutput(VideoOutput::Type output);
    QString windowGroupId() const { return m_windowGroupId; }
    void setWindowGroupId(const QString& id);
    QString windowId() const { return m_windowId; }
    void setWindowId(const QString& id);
    unsigned int statusInterval() const { return m_statusInterval; }
    void setStatusInterval(unsigned int ms);
    double volume() const { return m_volume; }
    void setVolume(double volume);

    MediaState::Type mediaState() const { return m_state; }
    unsigned int duration() const { return m_durationMs; }
    unsigned int position() const;
    QSize videoDimensions() const { return m_videoSize; }
    // True when the samples really go to a sound device.
    bool hasAudibleOutput() const;

public Q_SLOTS:
    MediaError::Type prepare();
    MediaError::Type play();
    MediaError::Type pause();
    MediaError::Type stop();
    MediaError::Type reset();
    MediaError::Type seekTime(unsigned int position);

Q_SIGNALS:
    void mediaStateChanged(bb::multimedia::MediaState::Type state);
    void durationChanged(unsigned int duration);
    void positionChanged(unsigned int position);
    void videoDimensionsChanged(const QSize& size);
    void error(bb::multimedia::MediaError::Type mediaError, unsigned int position);
    void playbackCompleted();

private:
    void setState(MediaState::Type state);
    MediaError::Type fail(const char* call, MediaError::Type e);
    void startClock();
    void freezeClock();
    void onTick();
    void onEnd();
    void drawSurface();
    void clearSurface();
    void unload();
    bool wantsPictures() const;
    void startDecoder();
    void onDecodedFrame(const QImage& frame);
    void onDecoderFailed(const QString& reason);
    bool decoderMuted() const;

    QUrl m_source;
    QString m_path;
    AudioOutput::Type m_audioOutput = AudioOutput::DefaultAudioOut;
    VideoOutput::Type m_videoOutput = VideoOutput::None;
    QString m_windowGroupId, m_windowId;
    unsigned int m_statusInterval = 1000;
    double m_volume = 1.0;

    MediaState::Type m_state = MediaState::Unprepared;
    unsigned int m_durationMs = 0;
    QSize m_videoSize;
    unsigned int m_basePosition = 0;  // position when the clock last started or froze
    QElapsedTimer m_clock;            // runs while Started
    QTimer m_tick;
    QTimer m_end;
    std::unique_ptr<corvid::platform::AudioSink> m_audio;
    bool m_isMovie = false;
    std::unique_ptr<corvid::platform::VideoDecoder> m_decoder;  // null: placeholder frames
    bool m_decoderTried = false;
    bool m_framesTraced = false;
    bool m_showingDecoded = false;  // a decoded frame replaced the placeholder
};

}  // namespace bb::multimedia
