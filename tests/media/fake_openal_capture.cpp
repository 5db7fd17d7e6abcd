// Stand-in OpenAL capture library for tests and benchmarks: it exports the
// capture entry points the voice recorder loads and plays a WAV file (or a
// 440 Hz tone) in place of a microphone. Point CORVID_OPENAL_LIBRARY at it.
//
// Settings, read each time a device is opened:
//   FAKE_OPENAL_WAV            16-bit PCM WAV to deliver (mono or stereo, any rate;
//                              converted to the device's rate and channels).
//                              Unset: an endless 440 Hz tone, amplitude 8000.
//   FAKE_OPENAL_SPEED          1 (default) delivers in real time, N at N times real
//                              time, 0 as fast as the caller reads (up to the buffer).
//   FAKE_OPENAL_MAX_FRAMES     stop delivering after this many sample frames.
//   FAKE_OPENAL_ACCEPT         comma list of "<rate>/mono" or "<rate>/stereo" the
//                              device opens with; unset: every 16-bit format.
//   FAKE_OPENAL_OPEN_DELAY_MS  sleep this long inside alcCaptureOpenDevice.
//   FAKE_OPENAL_STOP_DELAY_MS  sleep this long inside alcCaptureStop (a driver that hangs).
//   FAKE_OPENAL_START_ERROR    "1": alcCaptureStart fails (alcGetError reports it).
//   FAKE_OPENAL_LOG            file that gets one line per open, start, stop, close.
// fake_openal_exhausted() reports whether the input has been delivered in full.
// Build flags FAKE_OPENAL_WITHOUT_GET_ERROR / FAKE_OPENAL_WITHOUT_CAPTURE_SAMPLES
// leave those entry points out, for the loader's tests.

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

struct ALCdevice_struct {
    unsigned rate = 0;
    int channels = 1;
    size_t bufferFrames = 0;
    std::vector<int16_t> source;  // interleaved at the device's channels; empty: tone
    size_t maxFrames = SIZE_MAX;
    int stopDelayMs = 0;
    double speed = 1.0;
    bool capturing = false;
    std::chrono::steady_clock::time_point startedAt;
    size_t producedAtStart = 0;  // frames produced before the current start
    size_t produced = 0;         // frames made available so far (clock or reads)
    size_t read = 0;             // frames handed out
    ALCenum error = ALC_NO_ERROR;
};

namespace {

std::mutex gLock;
std::atomic<bool> gExhausted{false};
ALCenum gGlobalError = ALC_NO_ERROR;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

void logLine(const std::string& line) {
    const std::string path = env("FAKE_OPENAL_LOG");
    if (path.empty()) return;
    if (FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

uint32_t le(const unsigned char* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Reads a 16-bit PCM WAV and converts it (linear interpolation, channel copy or
// plain average) to the device's rate and channel count.
bool loadWav(const std::string& path, unsigned rate, int channels, std::vector<int16_t>& out) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4)) return false;
    unsigned wavRate = 0, wavChannels = 0, bits = 0;
    const unsigned char* data = nullptr;
    size_t dataSize = 0;
    for (size_t pos = 12; pos + 8 <= b.size();) {
        const uint32_t size = le(&b[pos + 4], 4);
        const size_t body = pos + 8;
        const size_t avail = std::min<size_t>(size, b.size() - body);
        if (!std::memcmp(&b[pos], "fmt ", 4) && avail >= 16) {
            wavChannels = le(&b[body + 2], 2);
            wavRate = le(&b[body + 4], 4);
            bits = le(&b[body + 14], 2);
        } else if (!std::memcmp(&b[pos], "data", 4)) {
            data = &b[body];
            dataSize = avail;
        }
        pos = body + size + (size & 1);
    }
    if (!data || bits != 16 || wavRate == 0 || (wavChannels != 1 && wavChannels != 2)) return false;
    const size_t inFrames = dataSize / (2 * wavChannels);
    auto sampleAt = [&](size_t frame, unsigned ch) {
        return static_cast<int16_t>(le(data + 2 * (frame * wavChannels + ch), 2));
    };
    const size_t outFrames = static_cast<size_t>(static_cast<double>(inFrames) * rate / wavRate);
    out.resize(outFrames * channels);
    for (size_t i = 0; i < outFrames; ++i) {
        const double pos = static_cast<double>(i) * wavRate / rate;
        const size_t i0 = std::min(static_cast<size_t>(pos), inFrames - 1);
        const size_t i1 = std::min(i0 + 1, inFrames - 1);
        const double frac = pos - static_cast<double>(i0);
        double v[2];
        for (unsigned ch = 0; ch < wavChannels; ++ch) v[ch] = sampleAt(i0, ch) * (1.0 - frac) + sampleAt(i1, ch) * frac;
        for (int ch = 0; ch < channels; ++ch) {
            double s;
            if (wavChannels == static_cast<unsigned>(channels))
                s = v[ch];
            else if (channels == 2)
                s = v[0];
            else
                s = (v[0] + v[1]) / 2;
            out[i * channels + ch] = static_cast<int16_t>(std::lround(std::clamp(s, -32768.0, 32767.0)));
        }
    }
    return true;
}

bool formatAccepted(unsigned rate, int channels) {
    const std::string accept = env("FAKE_OPENAL_ACCEPT");
    if (accept.empty()) return true;
    const std::string wanted = std::to_string(rate) + (channels == 2 ? "/stereo" : "/mono");
    std::stringstream list(accept);
    std::string item;
    while (std::getline(list, item, ','))
        if (item == wanted) return true;
    return false;
}

size_t totalFrames(const ALCdevice* d) {
    return d->source.empty() ? d->maxFrames : std::min(d->maxFrames, d->source.size() / d->channels);
}

// Frames available to read now.
size_t available(ALCdevice* d) {
    const size_t total = totalFrames(d);
    if (d->capturing) {
        size_t target;
        if (d->speed <= 0) {
            target = d->read + d->bufferFrames;  // as fast as the reader asks
        } else {
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - d->startedAt).count();
            target = d->producedAtStart + static_cast<size_t>(seconds * d->rate * d->speed);
        }
        d->produced = std::max(d->produced, std::min(target, total));
    }
    // The device buffer holds bufferFrames; older audio is lost, as on overrun.
    if (d->produced - d->read > d->bufferFrames) d->read = d->produced - d->bufferFrames;
    if (d->read >= total) gExhausted = true;
    return d->produced - d->read;
}

}  // namespace

FAKE_EXPORT ALCdevice* alcCaptureOpenDevice(const ALCchar* name, ALCuint rate, ALCenum format, ALCsizei samples) {
    const int delay = std::atoi(env("FAKE_OPENAL_OPEN_DELAY_MS").c_str());
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    std::lock_guard<std::mutex> lock(gLock);
    const int channels = format == AL_FORMAT_STEREO16 ? 2 : format == AL_FORMAT_MONO16 ? 1 : 0;
    const std::string what = std::to_string(rate) + (channels == 2 ? " stereo" : " mono");
    if (name || channels == 0 || rate == 0 || samples < 1 || !formatAccepted(rate, channels)) {
        logLine("open " + what + " refused");
        gGlobalError = ALC_INVALID_VALUE;
        return nullptr;
    }
    auto* d = new ALCdevice;
    d->rate = rate;
    d->channels = channels;
    d->bufferFrames = static_cast<size_t>(samples);
    const std::string wav = env("FAKE_OPENAL_WAV");
    if (!wav.empty() && !loadWav(wav, rate, channels, d->source)) {
        logLine("open " + what + " bad wav " + wav);
        delete d;
        gGlobalError = ALC_INVALID_VALUE;
        return nullptr;
    }
    const std::string maxFrames = env("FAKE_OPENAL_MAX_FRAMES");
    if (!maxFrames.empty()) d->maxFrames = std::strtoull(maxFrames.c_str(), nullptr, 10);
    d->stopDelayMs = std::atoi(env("FAKE_OPENAL_STOP_DELAY_MS").c_str());
    const std::string speed = env("FAKE_OPENAL_SPEED");
    d->speed = speed.empty() ? 1.0 : std::atof(speed.c_str());
    gExhausted = false;
    logLine("open " + what);
    return d;
}

FAKE_EXPORT ALCboolean alcCaptureCloseDevice(ALCdevice* d) {
    if (!d) return ALC_FALSE;
    logLine("close");
    delete d;
    return ALC_TRUE;
}

FAKE_EXPORT void alcCaptureStart(ALCdevice* d) {
    if (!d) return;
    std::lock_guard<std::mutex> lock(gLock);
    if (env("FAKE_OPENAL_START_ERROR") == "1") {
        d->error = ALC_INVALID_DEVICE;
        logLine("start failed");
        return;
    }
    d->capturing = true;
    d->startedAt = std::chrono::steady_clock::now();
    d->producedAtStart = d->produced;
    logLine("start");
}

FAKE_EXPORT void alcCaptureStop(ALCdevice* d) {
    if (!d) return;
    if (d->stopDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(d->stopDelayMs));
    std::lock_guard<std::mutex> lock(gLock);
    available(d);  // what was captured up to now stays readable
    d->capturing = false;
    logLine("stop");
}

#ifndef FAKE_OPENAL_WITHOUT_CAPTURE_SAMPLES
FAKE_EXPORT void alcCaptureSamples(ALCdevice* d, ALCvoid* buffer, ALCsizei samples) {
    if (!d) return;
    std::lock_guard<std::mutex> lock(gLock);
    if (samples < 0 || static_cast<size_t>(samples) > available(d)) {
        d->error = ALC_INVALID_VALUE;
        return;
    }
    auto* out = static_cast<int16_t*>(buffer);
    for (ALCsizei i = 0; i < samples; ++i, ++d->read) {
        for (int ch = 0; ch < d->channels; ++ch) {
            int16_t s;
            if (!d->source.empty())
                s = d->source[d->read * d->channels + ch];
            else
                s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * static_cast<double>(d->read) / d->rate));
            *out++ = s;
        }
    }
    available(d);
}
#endif

FAKE_EXPORT void alcGetIntegerv(ALCdevice* d, ALCenum param, ALCsizei size, ALCint* values) {
    if (!values || size < 1) return;
    std::lock_guard<std::mutex> lock(gLock);
    if (d && param == ALC_CAPTURE_SAMPLES) {
        values[0] = static_cast<ALCint>(available(d));
        return;
    }
    if (d)
        d->error = ALC_INVALID_ENUM;
    else
        gGlobalError = ALC_INVALID_ENUM;
}

#ifndef FAKE_OPENAL_WITHOUT_GET_ERROR
FAKE_EXPORT ALCenum alcGetError(ALCdevice* d) {
    std::lock_guard<std::mutex> lock(gLock);
    ALCenum& slot = d ? d->error : gGlobalError;
    const ALCenum e = slot;
    slot = ALC_NO_ERROR;
    return e;
}
#endif

FAKE_EXPORT int fake_openal_exhausted() { return gExhausted ? 1 : 0; }
