/*
 * Decodes a video file through QMediaPlayer into an in-memory FrameSurface, which converts each
 * presented frame to a QImage and emits it as the owner's frameDecoded signal. Impl keeps the
 * surface and player together and builds them in declaration order, so routeSoundNowhere runs
 * before the player exists. The constructor joins player errors, InvalidMedia and an EndOfMedia
 * with no converted frame into one failure path that emits failed() once per load. load() clears
 * that flag and the frame count; play, pause and seek then do nothing after a failure, while stop
 * always reaches the player.
 */
#include "video_decoder.h"

#include <QAbstractVideoSurface>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSurfaceFormat>

namespace corvid::platform {

namespace {

// Takes every frame in a format QVideoFrame::image() converts, in memory (no GL textures,
// which an offscreen application does not have).
class FrameSurface : public QAbstractVideoSurface {
public:
    explicit FrameSurface(VideoDecoder* owner) : m_owner(owner) {}

    QList<QVideoFrame::PixelFormat> supportedPixelFormats(QAbstractVideoBuffer::HandleType type) const override {
        // Texture or other handle types get an empty list, so only frames in plain memory are
        // offered.
        if (type != QAbstractVideoBuffer::NoHandle) return {};
        return {QVideoFrame::Format_RGB32,  QVideoFrame::Format_ARGB32,  QVideoFrame::Format_BGR32,
                QVideoFrame::Format_BGRA32, QVideoFrame::Format_YUV420P, QVideoFrame::Format_YV12,
                QVideoFrame::Format_NV12,   QVideoFrame::Format_UYVY,    QVideoFrame::Format_YUYV};
    }

    bool present(const QVideoFrame& frame) override {
        const QImage image = frame.image();
        // Returning true keeps the stream running past a frame that could not be converted.
        if (image.isNull()) return true;  // a format image() cannot convert: skip the frame
        // Only converted frames are counted; the EndOfMedia handler reads this count to tell a
        // clip with no pictures.
        ++frames;
        Q_EMIT m_owner->frameDecoded(image);
        return true;
    }

    // Public so that load() can reset it and the status handler can read it.
    int frames = 0;

private:
    VideoDecoder* m_owner;
};

}  // namespace

// Where nothing may make a sound, GStreamer is not let near the sound devices either.
bool routeSoundNowhere() {
    // A sink already set in the environment is left as it is; otherwise the variable is set only
    // when the audio output is "none".
    if (qgetenv("CORVID_AUDIO_OUTPUT") == "none" && qEnvironmentVariableIsEmpty("QT_GSTREAMER_PLAYBIN_AUDIOSINK"))
        qputenv("QT_GSTREAMER_PLAYBIN_AUDIOSINK", "fakesink");
    // Always true: the value exists only so the call can run from Impl's initializer list.
    return true;
}

struct VideoDecoder::Impl {
    // soundRouted is declared before player, so the environment variable is set before
    // QMediaPlayer is constructed.
    explicit Impl(VideoDecoder* owner)
        : soundRouted(routeSoundNowhere()), surface(owner), player(nullptr, QMediaPlayer::VideoSurface) {}
    bool soundRouted;
    FrameSurface surface;
    QMediaPlayer player;
    bool failed = false;
};

VideoDecoder::VideoDecoder(QObject* parent) : QObject(parent), d(std::make_unique<Impl>(this)) {
    d->player.setVideoOutput(&d->surface);
    auto fail = [this](const QString& reason) {
        // An error and a status change can both report the same broken file; this flag keeps
        // failed() to one emission until the next load().
        if (d->failed) return;
        d->failed = true;
        d->player.stop();
        Q_EMIT failed(reason);
    };
    connect(&d->player, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), this,
            [this, fail](QMediaPlayer::Error) { fail(d->player.errorString()); });
    connect(&d->player, &QMediaPlayer::mediaStatusChanged, this, [this, fail](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia) fail(QStringLiteral("invalid media"));
        // A stream that ends without a single picture has nothing to show.
        if (status == QMediaPlayer::EndOfMedia && d->surface.frames == 0) fail(QStringLiteral("no pictures"));
    });
}

VideoDecoder::~VideoDecoder() {
    d->player.stop();
    // The surface is detached after stopping so the player holds no pointer to it while Impl is
    // destroyed.
    d->player.setVideoOutput(static_cast<QAbstractVideoSurface*>(nullptr));
}

bool VideoDecoder::load(const QString& path, QString* why) {
    // why must point to a string; it is written only on this failure path.
    if (!d->player.isAvailable()) {
        *why = QStringLiteral("no media service");
        return false;
    }
    // Both are reset before setMedia so a failure or frame count from the previous file cannot
    // carry over.
    d->failed = false;
    d->surface.frames = 0;
    d->player.setMedia(QUrl::fromLocalFile(path));
    return true;
}

void VideoDecoder::play(unsigned int positionMs) {
    if (d->failed) return;
    // A seek happens only when the position differs: play(0) straight after load() finds position
    // 0 and just starts.
    if (qint64(positionMs) != d->player.position()) d->player.setPosition(positionMs);
    d->player.play();
}

void VideoDecoder::pause() {
    if (!d->failed) d->player.pause();
}

void VideoDecoder::stop() { d->player.stop(); }

void VideoDecoder::seek(unsigned int positionMs) {
    if (!d->failed) d->player.setPosition(positionMs);
}

void VideoDecoder::setVolume(double volume, bool muted) {
    // The 0..1 volume becomes QMediaPlayer's 0..100 scale: 0.456 gives 45.6 and rounds to 46,
    // while 1.5 is first bounded to 1.0 and gives 100.
    d->player.setVolume(qRound(qBound(0.0, volume, 1.0) * 100));
    d->player.setMuted(muted);
}

}  // namespace corvid::platform
