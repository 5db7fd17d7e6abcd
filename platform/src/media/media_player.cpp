/*
 * Plays a local WAV or MP4 file against its own wall clock, moving through the Unprepared,
 * Prepared, Started, Paused and Stopped states. Position is m_basePosition plus the time m_clock
 * has run since the last start. m_tick reports it at the status interval, and m_end fires when the
 * remaining duration runs out. An AudioSink plays WAV samples and a VideoDecoder, started on the
 * first play that wants pictures, supplies frames. Both follow play, pause, seek and stop, but the
 * clock decides position and completion, and either may be absent. Until decoded frames arrive,
 * drawSurface() shows a placeholder on the window found by m_windowId.
 */
#include <bb/multimedia/MediaPlayer.h>

#include "audio_sink.h"
#include "corvid/platform/media_file_info.h"
#include "corvid/platform/trace.h"
#include "video_decoder.h"

#include <bb/cascades/ForeignWindowControl>

#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>

namespace bb::multimedia {

namespace {

void registerMediaMetaTypes() {
    static const bool once = [] {
        qRegisterMetaType<MediaState::Type>("bb::multimedia::MediaState::Type");
        qRegisterMetaType<MediaError::Type>("bb::multimedia::MediaError::Type");
        return true;
    }();
    Q_UNUSED(once);
}

// Values outside the enumerators map to Internal.
MediaError::Type toMediaError(corvid::platform::MediaFileError e) {
    using E = corvid::platform::MediaFileError;
    switch (e) {
        case E::None:
            return MediaError::None;
        case E::Missing:
            return MediaError::SourceUnavailable;
        case E::Unreadable:
            return MediaError::Read;
        case E::Unsupported:
            return MediaError::UnsupportedMediaType;
        case E::Corrupt:
            return MediaError::ResourceCorrupted;
    }
    return MediaError::Internal;
}

QString clockText(unsigned int ms) {
    const unsigned int s = ms / 1000;
    // Minutes are not padded and never roll into hours: 125000 ms gives "2:05" and 3725000 ms
    // gives "62:05".
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

MediaPlayer::MediaPlayer(QObject* parent) : QObject(parent) {
    registerMediaMetaTypes();
    m_tick.setInterval(int(m_statusInterval));
    m_end.setSingleShot(true);
    connect(&m_tick, &QTimer::timeout, this, &MediaPlayer::onTick);
    connect(&m_end, &QTimer::timeout, this, &MediaPlayer::onEnd);
    corvid::platform::trace(QStringLiteral("media"), {{"call", "create"}});
}

MediaPlayer::~MediaPlayer() {
    // The decoder is destroyed first so no frame can reach the surface after it is cleared.
    m_decoder.reset();
    clearSurface();
}

void MediaPlayer::setSourceUrl(const QUrl& url) {
    corvid::platform::trace(QStringLiteral("media"),
                            {{"call", "setSourceUrl"}, {"url", corvid::platform::traceSafeUri(url.toString())}});
    // A new source drops everything loaded for the old one and returns to Unprepared, emitting the
    // state change.
    if (m_state != MediaState::Unprepared) unload();
    m_source = url;
}

void MediaPlayer::setAudioOutput(AudioOutput::Type output) {
    corvid::platform::trace(QStringLiteral("media"), {{"call", "setAudioOutput"}, {"value", int(output)}});
    m_audioOutput = output;
}

void MediaPlayer::setVideoOutput(VideoOutput::Type output) {
    corvid::platform::trace(QStringLiteral("media"), {{"call", "setVideoOutput"}, {"value", int(output)}});
    // Only a switch to None clears the surface; switching between other outputs leaves the
    // picture.
    if (output != m_videoOutput && output == VideoOutput::None) clearSurface();
    m_videoOutput = output;
}

void MediaPlayer::setWindowGroupId(const QString& id) {
    corvid::platform::trace(QStringLiteral("media"), {{"call", "setWindowGroupId"}, {"value", id}});
    m_windowGroupId = id;
}

void MediaPlayer::setWindowId(const QString& id) {
    corvid::platform::trace(QStringLiteral("media"), {{"call", "setWindowId"}, {"value", id}});
    // The old window's surface is cleared before the id changes, because clearSurface() looks the
    // surface up by m_windowId.
    if (id != m_windowId) clearSurface();
    m_windowId = id;
}

void MediaPlayer::setStatusInterval(unsigned int ms) {
    corvid::platform::trace(QStringLiteral("media"), {{"call", "setStatusInterval"}, {"value", int(ms)}});
    // An interval of 0 becomes 1 ms.
    m_statusInterval = qMax(1u, ms);
    m_tick.setInterval(int(m_statusInterval));
}

void MediaPlayer::setVolume(double volume) {
    corvid::platform::trace(QStringLiteral("media"), {{"call", "setVolume"}, {"value", volume}});
    m_volume = qBound(0.0, volume, 1.0);
    if (m_audio) m_audio->setVolume(m_volume);
    // The decoder also gets the mute flag, which follows the audio output choice and the
    // environment.
    if (m_decoder) m_decoder->setVolume(m_volume, decoderMuted());
}

unsigned int MediaPlayer::position() const {
    // Outside Started, the position is frozen at m_basePosition. While Started it counts up and
    // stops at the duration: base 5000 with 1200 ms elapsed gives 6200.
    if (m_state != MediaState::Started || !m_clock.isValid()) return m_basePosition;
    const qint64 now = qint64(m_basePosition) + m_clock.elapsed();
    return unsigned(qMin<qint64>(now, m_durationMs));
}

bool MediaPlayer::hasAudibleOutput() const { return m_audio && m_audio->audible(); }

MediaError::Type MediaPlayer::prepare() {
    // An already prepared player returns None without inspecting the file again.
    if (m_state != MediaState::Unprepared) {
        corvid::platform::trace(QStringLiteral("media"), {{"call", "prepare"}, {"result", 0}});
        return MediaError::None;
    }
    // Only valid local file URLs can be played; anything else fails with SourceUnavailable and an
    // error signal.
    if (!m_source.isValid() || !m_source.isLocalFile()) return fail("prepare", MediaError::SourceUnavailable);
    corvid::platform::MediaFileInfo info;
    const QString path = m_source.toLocalFile();
    const auto inspected = corvid::platform::inspectMediaFile(path, &info);
    if (inspected != corvid::platform::MediaFileError::None) return fail("prepare", toMediaError(inspected));
    m_path = path;
    m_isMovie = info.kind == corvid::platform::MediaFileInfo::Kind::Mp4;
    m_durationMs = info.durationMs;
    m_videoSize = info.videoSize;
    m_basePosition = 0;
    m_audio.reset();
    if (m_audioOutput != AudioOutput::None) {
        m_audio = std::make_unique<corvid::platform::AudioSink>();
        // A failed audio load still leaves the player prepared, just silent; the clock keeps time
        // either way.
        if (m_audio->load(path, info)) m_audio->setVolume(m_volume);
    }
    corvid::platform::trace(QStringLiteral("media"), {{"call", "prepare"},
                                                      {"result", 0},
                                                      {"durationMs", int(m_durationMs)},
                                                      {"width", m_videoSize.width()},
                                                      {"height", m_videoSize.height()},
                                                      {"audible", hasAudibleOutput()}});
    setState(MediaState::Prepared);
    Q_EMIT durationChanged(m_durationMs);
    // Dimensions are announced only for a known picture size with video output enabled.
    if (m_videoSize.isValid() && m_videoOutput != VideoOutput::None) Q_EMIT videoDimensionsChanged(m_videoSize);
    return MediaError::None;
}

MediaError::Type MediaPlayer::play() {
    if (m_state == MediaState::Started) {
        corvid::platform::trace(QStringLiteral("media"), {{"call", "play"}, {"result", 0}});
        return MediaError::None;
    }
    if (m_state == MediaState::Unprepared) {
        // Playing from Unprepared prepares first, and a prepare failure is returned unchanged.
        const MediaError::Type e = prepare();
        if (e != MediaError::None) {
            corvid::platform::trace(QStringLiteral("media"), {{"call", "play"}, {"result", int(e)}});
            return e;
        }
    }
    // Prepared, Paused or Stopped: a Stopped player starts from the beginning.
    if (m_state == MediaState::Stopped) m_basePosition = 0;
    corvid::platform::trace(QStringLiteral("media"),
                            {{"call", "play"}, {"result", 0}, {"position", int(m_basePosition)}});
    if (m_audio) {
        // Audio is moved to the base position before it starts so both resume from the same point.
        m_audio->seek(m_basePosition);
        m_audio->play();
    }
    // The decoder is tried once per loaded source; m_decoderTried is cleared only by unload().
    if (!m_decoderTried && wantsPictures()) startDecoder();
    if (m_decoder) m_decoder->play(m_basePosition);
    setState(MediaState::Started);
    startClock();
    Q_EMIT positionChanged(m_basePosition);
    drawSurface();
    return MediaError::None;
}

MediaError::Type MediaPlayer::pause() {
    if (m_state != MediaState::Started) {
        // Pausing a paused player succeeds; pausing from any state other than Started or Paused is
        // InvalidState.
        const MediaError::Type e = m_state == MediaState::Paused ? MediaError::None : MediaError::InvalidState;
        corvid::platform::trace(QStringLiteral("media"), {{"call", "pause"}, {"result", int(e)}});
        return e;
    }
    // The clock is frozen before the sinks pause so m_basePosition holds the position at the
    // moment of pausing.
    freezeClock();
    if (m_audio) m_audio->pause();
    if (m_decoder) m_decoder->pause();
    corvid::platform::trace(QStringLiteral("media"),
                            {{"call", "pause"}, {"result", 0}, {"position", int(m_basePosition)}});
    setState(MediaState::Paused);
    Q_EMIT positionChanged(m_basePosition);
    return MediaError::None;
}

MediaError::Type MediaPlayer::stop() {
    corvid::platform::trace(QStringLiteral("media"), {{"call", "stop"}, {"state", int(m_state)}});
    // Stopping an unloaded or stopped player changes nothing and still succeeds.
    if (m_state == MediaState::Unprepared || m_state == MediaState::Stopped) return MediaError::None;
    freezeClock();
    if (m_audio) m_audio->stop();
    if (m_decoder) m_decoder->stop();
    m_basePosition = 0;
    clearSurface();
    setState(MediaState::Stopped);
    Q_EMIT positionChanged(0);
    return MediaError::None;
}

MediaError::Type MediaPlayer::reset() {
    corvid::platform::trace(QStringLiteral("media"), {{"call", "reset"}, {"state", int(m_state)}});
    if (m_state != MediaState::Unprepared) unload();
    return MediaError::None;
}

MediaError::Type MediaPlayer::seekTime(unsigned int target) {
    if (m_state == MediaState::Unprepared) return fail("seekTime", MediaError::InvalidState);
    // A target equal to the duration is allowed; anything past it is InvalidParameter.
    if (target > m_durationMs) return fail("seekTime", MediaError::InvalidParameter);
    corvid::platform::trace(QStringLiteral("media"), {{"call", "seekTime"}, {"result", 0}, {"position", int(target)}});
    m_basePosition = target;
    if (m_audio) m_audio->seek(target);
    if (m_decoder) m_decoder->seek(target);
    // While playing, the clock restarts from the new base and m_end is rearmed for the remaining
    // time. When paused or stopped, only the base moves.
    if (m_state == MediaState::Started) startClock();
    Q_EMIT positionChanged(target);
    return MediaError::None;
}

void MediaPlayer::setState(MediaState::Type state) {
    // Repeated states emit nothing.
    if (state == m_state) return;
    m_state = state;
    Q_EMIT mediaStateChanged(state);
}

MediaError::Type MediaPlayer::fail(const char* call, MediaError::Type e) {
    corvid::platform::trace(QStringLiteral("media"), {{"call", QLatin1String(call)},
                                                      {"result", int(e)},
                                                      {"url", corvid::platform::traceSafeUri(m_source.toString())}});
    // The error signal carries the current position along with the error.
    Q_EMIT error(e, position());
    return e;
}

void MediaPlayer::startClock() {
    m_clock.start();
    m_tick.start();
    // m_end is set to the remaining time: duration 10000 with base 4000 gives 6000 ms. The qMin
    // keeps the unsigned subtraction from wrapping.
    m_end.start(int(m_durationMs - qMin(m_basePosition, m_durationMs)));
}

void MediaPlayer::freezeClock() {
    // position() reads m_clock, so it must run before the clock is invalidated.
    m_basePosition = position();
    m_clock.invalidate();
    m_tick.stop();
    m_end.stop();
}

void MediaPlayer::onTick() {
    if (m_state != MediaState::Started) return;
    const unsigned int now = position();
    // Reaching the duration on a tick completes playback even if m_end has not fired yet.
    if (now >= m_durationMs) {
        onEnd();
        return;
    }
    Q_EMIT positionChanged(now);
    drawSurface();
}

void MediaPlayer::onEnd() {
    // The Started guard makes the second of a tick and m_end firing together do nothing.
    if (m_state != MediaState::Started) return;
    freezeClock();
    if (m_audio) m_audio->stop();
    if (m_decoder) m_decoder->stop();
    corvid::platform::trace(QStringLiteral("media"), {{"call", "completed"}, {"durationMs", int(m_durationMs)}});
    // Listeners see the final position before completion. The base then returns to 0 so a later
    // play starts over.
    Q_EMIT positionChanged(m_durationMs);
    Q_EMIT playbackCompleted();
    m_basePosition = 0;
    clearSurface();
    setState(MediaState::Stopped);
}

void MediaPlayer::unload() {
    freezeClock();
    m_audio.reset();
    m_decoder.reset();
    // Clearing these lets the next source try a decoder and trace its first frame again.
    m_decoderTried = false;
    m_framesTraced = false;
    m_isMovie = false;
    clearSurface();
    m_basePosition = 0;
    m_durationMs = 0;
    m_videoSize = QSize();
    m_path.clear();
    setState(MediaState::Unprepared);
}

bool MediaPlayer::wantsPictures() const {
    return m_isMovie && m_videoSize.isValid() && m_videoOutput != VideoOutput::None;
}

bool MediaPlayer::decoderMuted() const {
    // The environment is read on each call.
    return m_audioOutput == AudioOutput::None || qgetenv("CORVID_AUDIO_OUTPUT") == "none";
}

void MediaPlayer::startDecoder() {
    // Marked before loading so a clip whose decoder fails is not retried on every play.
    m_decoderTried = true;
    auto decoder = std::make_unique<corvid::platform::VideoDecoder>();
    QString why;
    if (!decoder->load(m_path, &why)) {
        // The same for every clip on this machine: said once.
        static bool told = false;
        if (!told) corvid::platform::trace(QStringLiteral("video_frames"), {{"call", "placeholder"}, {"reason", why}});
        told = true;
        return;
    }
    connect(decoder.get(), &corvid::platform::VideoDecoder::frameDecoded, this, &MediaPlayer::onDecodedFrame);
    connect(decoder.get(), &corvid::platform::VideoDecoder::failed, this, &MediaPlayer::onDecoderFailed);
    decoder->setVolume(m_volume, decoderMuted());
    m_decoder = std::move(decoder);
}

void MediaPlayer::onDecodedFrame(const QImage& frame) {
    // Frames arriving while prepared or stopped are dropped, so a stopped surface stays clear.
    if (m_state != MediaState::Started && m_state != MediaState::Paused) return;
    if (m_videoOutput == VideoOutput::None) return;
    auto* surface = bb::cascades::ForeignWindowControl::findByWindowId(m_windowId);
    if (!surface) return;
    // Only the first decoded frame of each load is traced.
    if (!m_framesTraced)
        corvid::platform::trace(QStringLiteral("video_frames"),
                                {{"call", "decoding"},
                                 {"url", corvid::platform::traceSafeUri(m_source.toString())},
                                 {"width", frame.width()},
                                 {"height", frame.height()}});
    m_framesTraced = true;
    // From now on drawSurface() stops overwriting decoded pictures with the placeholder.
    m_showingDecoded = true;
    surface->showFrame(frame);
}

void MediaPlayer::onDecoderFailed(const QString& reason) {
    corvid::platform::trace(
        QStringLiteral("video_frames"),
        {{"call", "placeholder"}, {"url", corvid::platform::traceSafeUri(m_source.toString())}, {"reason", reason}});
    // Deleted later: the decoder is still inside its own signal.
    if (!m_decoder) return;
    // Disconnecting stops further frames and failures from reaching this player before deletion.
    m_decoder->disconnect(this);
    m_decoder.release()->deleteLater();
    m_showingDecoded = false;
    // The placeholder takes over again while playback is active.
    if (m_state == MediaState::Started || m_state == MediaState::Paused) drawSurface();
}

void MediaPlayer::drawSurface() {
    if (m_showingDecoded || m_videoOutput == VideoOutput::None || !m_videoSize.isValid()) return;
    auto* surface = bb::cascades::ForeignWindowControl::findByWindowId(m_windowId);
    if (!surface) return;
    // Until decoded pictures come (or where none will), a grey frame of the video's shape,
    // as large as the surface shows it, names the clip and the position. The text sits in the
    // lower part, inside the circle a round video note is cut to, so the play/pause icon the
    // message row draws over the middle stays clear.
    const QSize room = surface->width() > 1 && surface->height() > 1 ? surface->size() : QSize(320, 320);
    // For a 640x480 video on a 320x320 surface this gives 320x240. expandedTo keeps the image at
    // least 1x1 if scaling rounds a side to 0.
    QImage frame(m_videoSize.scaled(room, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    frame.fill(QColor(0x55, 0x55, 0x55));
    QPainter p(&frame);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(qMax(10, frame.height() / 20));
    p.setFont(font);
    const int w = frame.width(), h = frame.height();
    // At 320x240 the font is 12 px and the text box is 256x48 at (32, 168), below the middle of
    // the frame.
    const QRect textBox(w / 10, h * 7 / 10, w - 2 * (w / 10), h * 2 / 10);
    p.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("%1\n%2 / %3")
                   .arg(QFileInfo(m_path).fileName(), clockText(position()), clockText(m_durationMs)));
    p.end();
    surface->showFrame(frame);
}

void MediaPlayer::clearSurface() {
    // Clearing the flag lets the placeholder be drawn again on the next play.
    m_showingDecoded = false;
    if (auto* surface = bb::cascades::ForeignWindowControl::findByWindowId(m_windowId)) surface->clearFrame();
}

}  // namespace bb::multimedia
