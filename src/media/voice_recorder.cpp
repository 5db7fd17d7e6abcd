/*
 * Records one voice message on its own thread: initRecording opens an OpenAL capture device, a
 * mono Opus encoder and a .part Ogg file, and run() hands the outcome to waitForReady through
 * mutex_ and readyCondition_. Until requestStop, run() polls captureAvailable, which appends
 * samples to pcm_ for encodeFromBuffer to cut into 20 ms frames that encodeFrame encodes and
 * passes to writer_. After the stop the device is drained, the remainder is encoded padded, and
 * finishFile renames the file or removes it. The first encode or write error stays in
 * recordingError_ and stops further encoding.
 */
#include "media/voice_recorder.h"

#include <AL/al.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

// Opus granules run at 48 kHz, so a 20 ms frame counts as 960 whatever the capture rate: at 8 kHz
// a frame holds 160 samples and still adds 960.
constexpr int kPacketSamples48k = 960;  // every packet counts as one 20 ms frame at 48 kHz
constexpr int kMaxPacketBytes = 4096;
constexpr size_t kCompactAfterSamples = 4096;  // 8192 bytes of encoded PCM
// Tried from highest to lowest; the first rate the device accepts becomes the encoder's input
// rate, and each of these is a rate Opus accepts as input.
constexpr int kCaptureRates[] = {48000, 24000, 16000, 12000, 8000};

uint64_t nowMs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

}  // namespace

VoiceRecorder::VoiceRecorder(OpusDynApi* opus, OpenAlDynApi* openal, std::string outputFolder)
    : opus_(opus), openal_(openal), outputFolder_(std::move(outputFolder)) {}

VoiceRecorder::~VoiceRecorder() { cleanup(); }

uint32_t VoiceRecorder::streamSerialFromTime(uint64_t ms) {
    // Mixes the low 32 bits of the time by xor-shifts and multiplications, so close times give
    // unrelated serials; a result of 0 is mapped to 1.
    uint32_t x = static_cast<uint32_t>(ms) ^ 0x4F474730u;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x == 0 ? 1 : x;
}

bool VoiceRecorder::waitForReady(int timeoutMs, std::string& err) {
    err.clear();
    std::unique_lock<std::mutex> lock(mutex_);
    // A negative timeout is clamped to 0, which still checks ready_ once before giving up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    if (!readyCondition_.wait_until(lock, deadline, [this] { return ready_; })) {
        err = "voice_rec: timeout waiting for microphone";
        return false;
    }
    if (started_) return true;
    err = startError_.empty() ? "voice_rec: failed to start" : startError_;
    return false;
}

void VoiceRecorder::requestStop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopRequested_ = true;
}

bool VoiceRecorder::stopRequested() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopRequested_;
}

std::string VoiceRecorder::opusErrorText(int code) const {
    std::string text = std::to_string(code);
    if (opus_ && opus_->opus_strerror) {
        const char* s = opus_->opus_strerror(code);
        text += std::string(" (") + (s ? s : "") + ")";
    }
    return text;
}

bool VoiceRecorder::openCaptureDevice() {
    for (int rate : kCaptureRates) {
        // For each rate mono is tried before stereo, so 48 kHz stereo wins over 24 kHz mono.
        for (ALCenum format : {AL_FORMAT_MONO16, AL_FORMAT_STEREO16}) {
            // A buffer of one second: the loop reads far more often than that.
            device_ = openal_->alcCaptureOpenDevice(nullptr, static_cast<ALCuint>(rate), format, rate);
            if (device_) {
                captureRate_ = rate;
                captureChannels_ = format == AL_FORMAT_STEREO16 ? 2 : 1;
                frameSamples_ = rate / 50;
                return true;
            }
        }
    }
    return false;
}

bool VoiceRecorder::initRecording(std::string& err) {
    err.clear();
    // Every set-up failure goes through here, so the caller sees one error text and nothing stays
    // open.
    auto fail = [&](const std::string& text) {
        err = text;
        // Undo: close the device (it never started), drop the encoder and the
        // partial file.
        if (device_ && openal_->alcCaptureCloseDevice) openal_->alcCaptureCloseDevice(device_);
        device_ = nullptr;
        if (writer_.isOpen()) discardFile();
        filePath_.clear();
        cleanup();
        return false;
    };

    if (!opus_ || !openal_) return fail("voice_rec: missing audio APIs");
    if (!opus_->hasEncoder()) return fail("voice_rec: Opus encoder unavailable");
    if (!openal_->alcCaptureOpenDevice || !openal_->alcCaptureStart || !openal_->alcCaptureSamples ||
        !openal_->alcGetIntegerv)
        return fail("voice_rec: OpenAL capture unavailable");

    std::error_code ec;
    if (!std::filesystem::is_directory(outputFolder_, ec)) {
        std::filesystem::create_directories(outputFolder_, ec);
        if (ec || !std::filesystem::is_directory(outputFolder_))
            return fail("voice_rec: failed to create output folder");
    }

    if (!openCaptureDevice()) return fail("voice_rec: OpenAL capture device not present");

    int code = 0;
    // The encoder is mono at the capture rate; stereo input is mixed down in encodeFrame.
    encoder_ = opus_->opus_encoder_create(captureRate_, 1, OPUS_APPLICATION_VOIP, &code);
    if (!encoder_ || code != 0) return fail("voice_rec: opus_encoder_create failed err=" + opusErrorText(code));
    if (opus_->opus_encoder_ctl) {
        opus_->opus_encoder_ctl(encoder_, OPUS_SET_SIGNAL_REQUEST, OPUS_SIGNAL_VOICE);
        opus_->opus_encoder_ctl(encoder_, OPUS_SET_VBR_REQUEST, 1);
        opus_->opus_encoder_ctl(encoder_, OPUS_SET_COMPLEXITY_REQUEST, 5);
        opus_->opus_encoder_ctl(encoder_, OPUS_SET_BITRATE_REQUEST, 20000);
    }

    filePath_ = (std::filesystem::path(outputFolder_) / ("voice_" + std::to_string(nowMs()) + ".ogg")).string();
    partPath_ = filePath_ + ".part";
    std::string writerErr;
    if (!writer_.open(partPath_, streamSerialFromTime(nowMs()), static_cast<uint32_t>(captureRate_), writerErr))
        return fail("voice_rec: ogg open failed: " + writerErr);
    if (!writer_.writeHeaders(writerErr)) return fail("voice_rec: ogg headers failed: " + writerErr);

    // Reading the error first clears any pending one, so the check after alcCaptureStart reports
    // only the start's own error.
    if (openal_->alcGetError) openal_->alcGetError(device_);
    openal_->alcCaptureStart(device_);
    if (openal_->alcGetError && openal_->alcGetError(device_) != ALC_NO_ERROR)
        return fail("voice_rec: OpenAL capture_start failed");

    // Buffers sized once for the chosen rate and channels: at 48 kHz stereo a frame is 1920 values
    // and scratch_ holds up to one second, 96000.
    packet_.assign(kMaxPacketBytes, 0);
    monoFrame_.assign(static_cast<size_t>(frameSamples_), 0);
    lastFrame_.assign(static_cast<size_t>(frameSamples_ * captureChannels_), 0);
    scratch_.reserve(static_cast<size_t>(captureRate_ * captureChannels_));
    pcm_.clear();
    readOffset_ = 0;
    sampleCount_ = 0;
    return true;
}

void VoiceRecorder::run() {
    // exchange sets the flag and returns the old value, so of any two calls only the first
    // records.
    if (ran_.exchange(true)) return;  // one recorder, one recording

    std::string err;
    const bool ok = initRecording(err);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = ok;
        startError_ = ok ? std::string() : err;
        ready_ = true;
    }
    readyCondition_.notify_all();
    if (!ok) {
        cleanup();
        return;
    }

    // Sleeps only when the device had nothing waiting, so a backlog is read back to back.
    while (!stopRequested()) {
        if (!captureAvailable()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    if (openal_->alcCaptureStop) openal_->alcCaptureStop(device_);
    // After the stop this reads until the device reports no samples, so audio captured before the
    // stop still reaches the file.
    while (captureAvailable()) {
    }
    if (openal_->alcCaptureCloseDevice) openal_->alcCaptureCloseDevice(device_);
    device_ = nullptr;
    // With the device closed, the remainder shorter than a frame is encoded padded.
    encodeFromBuffer(true);

    finishFile();
    if (encoder_ && opus_->opus_encoder_destroy) opus_->opus_encoder_destroy(encoder_);
    encoder_ = nullptr;
}

bool VoiceRecorder::captureAvailable() {
    ALCint available = 0;
    openal_->alcGetIntegerv(device_, ALC_CAPTURE_SAMPLES, 1, &available);
    // Reads at most one second per call, the size scratch_ was reserved for; the rest waits for
    // the next call.
    if (available < 1) return false;
    const int frames = std::min(available, static_cast<ALCint>(captureRate_));
    // Stereo frames hold two values each: 1500 frames at two channels append 3000 values to pcm_.
    scratch_.resize(static_cast<size_t>(frames * captureChannels_));
    openal_->alcCaptureSamples(device_, scratch_.data(), frames);
    pcm_.insert(pcm_.end(), scratch_.begin(), scratch_.end());
    encodeFromBuffer(false);
    return true;
}

bool VoiceRecorder::encodeFrame(const int16_t* interleaved) {
    for (int i = 0; i < frameSamples_; ++i) {
        // Stereo pairs are added as int before halving, so 32767 and 32767 give 32767 without
        // overflow.
        monoFrame_[static_cast<size_t>(i)] =
            captureChannels_ == 2 ? static_cast<int16_t>((interleaved[2 * i] + interleaved[2 * i + 1]) / 2)
                                  : interleaved[i];
    }
    const opus_int32 bytes =
        opus_->opus_encode(encoder_, monoFrame_.data(), frameSamples_, packet_.data(), kMaxPacketBytes);
    if (bytes < 0) {
        recordingError_ = "voice_rec: opus_encode failed err=" + opusErrorText(bytes);
        return false;
    }
    std::string writerErr;
    if (!writer_.addAudioPacket(packet_.data(), bytes, kPacketSamples48k, writerErr)) {
        recordingError_ = "voice_rec: ogg write failed: " + writerErr;
        return false;
    }
    sampleCount_ += kPacketSamples48k;
    return true;
}

void VoiceRecorder::encodeFromBuffer(bool final) {
    if (!opus_ || !encoder_ || !opus_->opus_encode) {
        if (recordingError_.empty()) recordingError_ = "voice_rec: opus encoder unavailable";
        return;
    }
    if (!recordingError_.empty()) {
        pcm_.clear();  // nothing more reaches the file; do not let the buffer grow
        readOffset_ = 0;
        return;
    }
    const size_t frameValues = static_cast<size_t>(frameSamples_ * captureChannels_);
    // Consumes whole frames only: 3000 values at 1920 per stereo frame encode one frame and leave
    // 1080 for the next call.
    while (pcm_.size() - readOffset_ >= frameValues) {
        const int16_t* frame = pcm_.data() + readOffset_;
        readOffset_ += frameValues;
        if (!encodeFrame(frame)) return;
    }
    if (final && readOffset_ < pcm_.size()) {
        // The last partial frame, padded with silence. Its failure is not an error.
        std::fill(lastFrame_.begin(), lastFrame_.end(), 0);
        std::copy(pcm_.begin() + static_cast<std::ptrdiff_t>(readOffset_), pcm_.end(), lastFrame_.begin());
        readOffset_ = pcm_.size();
        // An error from this padded frame is undone, so it neither discards the file nor becomes
        // the recording's result.
        const std::string keep = recordingError_;
        encodeFrame(lastFrame_.data());
        recordingError_ = keep;
    }
    // Consumed values are erased only past 4096, so the front of the vector is not shifted on
    // every small read.
    if (readOffset_ > kCompactAfterSamples) {
        pcm_.erase(pcm_.begin(), pcm_.begin() + static_cast<std::ptrdiff_t>(readOffset_));
        readOffset_ = 0;
    }
}

void VoiceRecorder::finishFile() {
    if (!writer_.isOpen()) return;
    if (!recordingError_.empty()) {
        discardFile();
        return;
    }
    std::string writerErr;
    if (!writer_.flushAudioPage(true, writerErr)) {
        recordingError_ = "voice_rec: ogg finish failed: " + writerErr;
        discardFile();
        return;
    }
    writer_.close();
    // Only a completely written and closed file gets the final name; if the rename fails the .part
    // copy is removed too, leaving no file.
    if (std::rename(partPath_.c_str(), filePath_.c_str()) != 0) {
        recordingError_ = "voice_rec: ogg finish failed: ogg: rename failed";
        std::remove(partPath_.c_str());
    }
}

void VoiceRecorder::discardFile() {
    writer_.close();
    if (!partPath_.empty()) std::remove(partPath_.c_str());
}

void VoiceRecorder::cleanup() {
    // Each handle is set to null after release, so calling cleanup again, as run() and the
    // destructor may, releases nothing twice.
    if (device_ && openal_) {
        if (openal_->alcCaptureStop) openal_->alcCaptureStop(device_);
        if (openal_->alcCaptureCloseDevice) openal_->alcCaptureCloseDevice(device_);
    }
    device_ = nullptr;
    if (encoder_ && opus_ && opus_->opus_encoder_destroy) opus_->opus_encoder_destroy(encoder_);
    encoder_ = nullptr;
    if (writer_.isOpen()) discardFile();  // a file still open here was never finished
}
