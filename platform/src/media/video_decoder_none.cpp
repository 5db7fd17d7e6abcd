// The decoder of a build without Qt Multimedia: there is none, and the player draws its
// placeholder frame instead.
#include "video_decoder.h"

namespace corvid::platform {

struct VideoDecoder::Impl {};

VideoDecoder::VideoDecoder(QObject* parent) : QObject(parent) {}
VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::load(const QString&, QString* why) {
    *why = QStringLiteral("built without Qt Multimedia");
    return false;
}
void VideoDecoder::play(unsigned int) {}
void VideoDecoder::pause() {}
void VideoDecoder::stop() {}
void VideoDecoder::seek(unsigned int) {}
void VideoDecoder::setVolume(double, bool) {}

}  // namespace corvid::platform
