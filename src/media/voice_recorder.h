#pragma once

#include "media/audio_libraries.h"
#include "media/ogg_opus_writer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// One voice message: captures the microphone through OpenAL, encodes 20 ms Opus
// frames (VOIP, voice signal, VBR, complexity 5, 20 kbit/s) and writes them as
// an Ogg Opus file "voice_<ms>.ogg" in the output folder.
//
// run() is the body of the recorder's own thread (VoiceRecordThread, or any
// thread a test starts). The owner waits for the set-up with waitForReady(),
// later calls requestStop(), waits for the thread to end and only then reads
// filePath(), sampleCount() and recordingError().
//
// The file is written under "<name>.part" and gets its final name only once its
// last page is on disk, so a failed or cut recording never leaves a file that
// looks complete: on any failure the partial file is removed.
class VoiceRecorder {
public:
    VoiceRecorder(OpusDynApi* opus, OpenAlDynApi* openal, std::string outputFolder);
    // Releases what is still open. The thread running run() must have ended.
    ~VoiceRecorder();
    VoiceRecorder(const VoiceRecorder&) = delete;
    VoiceRecorder& operator=(const VoiceRecorder&) = delete;

    // Thread body. A recorder records once: a second call returns at once.
    void run();

    // Waits up to timeoutMs for the set-up to end (spurious wake-ups do not cut
    // the wait short). True when capture runs; otherwise the error text is the
    // set-up's, "voice_rec: failed to start" without one, or
    // "voice_rec: timeout waiting for microphone".
    bool waitForReady(int timeoutMs, std::string& err);
    void requestStop();

    // Results; read only after the thread has ended.
    const std::string& filePath() const { return filePath_; }
    int64_t sampleCount() const { return sampleCount_; }
    const std::string& recordingError() const { return recordingError_; }
    int captureRate() const { return captureRate_; }
    int captureChannels() const { return captureChannels_; }

    // Stream serial mixed from a time in milliseconds; never 0.
    static uint32_t streamSerialFromTime(uint64_t ms);

private:
    bool initRecording(std::string& err);
    bool openCaptureDevice();
    bool captureAvailable();  // false when nothing was waiting
    void encodeFromBuffer(bool final);
    bool encodeFrame(const int16_t* interleaved);
    void finishFile();
    void discardFile();
    void cleanup();
    bool stopRequested();
    std::string opusErrorText(int code) const;

    OpusDynApi* opus_;
    OpenAlDynApi* openal_;
    std::string outputFolder_;

    std::mutex mutex_;
    std::condition_variable readyCondition_;
    bool stopRequested_ = false;
    bool ready_ = false;
    bool started_ = false;
    std::string startError_;
    std::atomic<bool> ran_{false};

    int captureRate_ = 0;
    int captureChannels_ = 1;
    int frameSamples_ = 0;
    ALCdevice* device_ = nullptr;
    OpusEncoder* encoder_ = nullptr;
    OggOpusWriter writer_;
    std::string filePath_;
    std::string partPath_;
    std::string recordingError_;
    std::vector<int16_t> pcm_;  // captured samples, interleaved, not yet encoded from readOffset_
    size_t readOffset_ = 0;     // in samples
    std::vector<int16_t> scratch_;
    std::vector<int16_t> monoFrame_;
    std::vector<int16_t> lastFrame_;
    std::vector<unsigned char> packet_;
    int64_t sampleCount_ = 0;
};
