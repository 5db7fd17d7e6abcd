#pragma once
// The pictures of a video file for the media player. Qt Multimedia (over GStreamer on Linux)
// decodes them into a surface of ours, so every frame arrives as an image the player hands to
// its ForeignWindowControl: that works the same on screen, offscreen and in screenshots, where
// a native video overlay would not show. A build without Qt Multimedia has no decoder: load()
// says so and the player keeps its placeholder frame.
//
// Decoding runs asynchronously beside the player's own clock; the player stays the one that
// reports state, position and the end of the clip.

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

namespace corvid::platform {

class VideoDecoder : public QObject {
    Q_OBJECT
public:
    explicit VideoDecoder(QObject* parent = nullptr);
    ~VideoDecoder() override;

    // Opens the file for decoding; false with the reason when nothing here can decode it.
    bool load(const QString& path, QString* why);
    void play(unsigned int positionMs);
    void pause();
    void stop();
    void seek(unsigned int positionMs);
    // Volume 0..1; muted pictures still play.
    void setVolume(double volume, bool muted);

Q_SIGNALS:
    void frameDecoded(const QImage& frame);
    // The file cannot be decoded after all (a broken stream, no codec, no picture at all).
    void failed(const QString& reason);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace corvid::platform
