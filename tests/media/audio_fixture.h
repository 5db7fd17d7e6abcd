/*
 * Helps audio tests build, store and compare signals. A test typically makes a tone with toneWav,
 * writes it with writeWav, and runs a tool on it through runTool with its paths wrapped by quoted.
 * It then reads the result back with readWav and compares loudness envelopes. Wav carries the
 * rate, the channel count and the 16-bit samples between these steps.
 */
#pragma once

// Helpers for tests that record through the stand-in capture library: WAV files
// in and out, command-line tools, and a comparison of two signals' loudness
// envelopes (robust against codec phase changes and a small delay).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>

// The samples are signed 16-bit PCM, so one frame is channels consecutive values.
struct Wav {
    unsigned rate = 0;
    unsigned channels = 0;
    std::vector<int16_t> samples;  // interleaved
};

// Writes the 44-byte PCM header in little-endian order: RIFF, a 16-byte fmt chunk with format 1,
// then data followed by the samples. For example, one second of mono at 8000 Hz gives dataBytes
// 16000 and a RIFF size of 16036.
inline bool writeWav(const std::string& path, const Wav& wav) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.put(static_cast<char>(v));
        out.put(static_cast<char>(v >> 8));
    };
    const uint32_t dataBytes = static_cast<uint32_t>(wav.samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    u32(16);
    u16(1);
    u16(static_cast<uint16_t>(wav.channels));
    u32(wav.rate);
    // The byte rate and the block align both assume 2 bytes per sample.
    u32(wav.rate * wav.channels * 2);
    u16(static_cast<uint16_t>(wav.channels * 2));
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    for (int16_t s : wav.samples) u16(static_cast<uint16_t>(s));
    // Reports only the stream state after the writes; the file is closed when out goes out of
    // scope.
    return static_cast<bool>(out);
}

// Walks the chunks that follow the 12-byte RIFF/WAVE header. It takes the channels and the rate
// from fmt and stops at the first data chunk. Other chunks are skipped, with an odd size padded to
// even as RIFF requires.
inline bool readWav(const std::string& path, Wav& wav) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto le = [&](size_t pos, int n) {
        uint32_t v = 0;
        // Assembles n bytes in little-endian order by shifting in from the highest byte down.
        for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[pos + i];
        return v;
    };
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF") return false;
    for (size_t pos = 12; pos + 8 <= b.size();) {
        const std::string id(b.begin() + pos, b.begin() + pos + 4);
        uint32_t size = le(pos + 4, 4);
        if (id == "fmt ") {
            wav.channels = le(pos + 10, 2);
            wav.rate = le(pos + 12, 4);
        } else if (id == "data") {
            // Limits a declared data size that runs past the end of the file, so a cut-off file
            // gives the samples that are present.
            size = std::min<uint32_t>(size, static_cast<uint32_t>(b.size() - pos - 8));
            wav.samples.resize(size / 2);
            for (size_t i = 0; i < wav.samples.size(); ++i)
                wav.samples[i] = static_cast<int16_t>(le(pos + 8 + 2 * i, 2));
            // Fails when the rate or the channel count is still 0, as when no fmt chunk came
            // before data in a default Wav.
            return wav.rate != 0 && wav.channels != 0;
        }
        pos += 8 + size + (size & 1);
    }
    return false;
}

// A tone per channel: amplitude, frequency and sign per channel.
inline Wav toneWav(unsigned rate, double seconds, std::vector<double> channelGains, double hz = 440.0) {
    Wav wav;
    wav.rate = rate;
    wav.channels = static_cast<unsigned>(channelGains.size());
    // Each gain scales a peak of 10000, so gain -0.5 gives a tone with peak 5000 in opposite
    // phase.
    const size_t frames = static_cast<size_t>(seconds * rate);
    wav.samples.resize(frames * wav.channels);
    for (size_t i = 0; i < frames; ++i)
        for (unsigned ch = 0; ch < wav.channels; ++ch)
            wav.samples[i * wav.channels + ch] =
                static_cast<int16_t>(std::lround(channelGains[ch] * 10000.0 * std::sin(2 * M_PI * hz * i / rate)));
    return wav;
}

struct ToolRun {
    int status = -1;
    std::string output;  // stdout and stderr together
};

// Runs the command through the shell with stderr merged into stdout and collects all output. The
// status is -1 when popen fails or the command did not exit normally, such as when a signal killed
// it.
inline ToolRun runTool(const std::string& command) {
    ToolRun run;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return run;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) run.output.append(buf.data(), n);
    const int status = pclose(p);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// command -v succeeds only when the shell can find the tool.
inline bool toolInstalled(const std::string& tool) { return runTool("command -v " + tool + " >/dev/null").status == 0; }

// Wraps s in single quotes for the shell, turning each embedded quote into '\'' (close, escaped
// quote, reopen); e.g. it's becomes 'it'\''s'.
inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// RMS of the first channel in 10 ms windows.
inline std::vector<double> loudnessEnvelope(const Wav& wav) {
    // At 48000 Hz the window is 480 frames, and a partial window at the end is dropped.
    const size_t window = wav.rate / 100;
    const size_t frames = wav.samples.size() / wav.channels;
    std::vector<double> env;
    for (size_t start = 0; start + window <= frames; start += window) {
        double sum = 0;
        for (size_t i = start; i < start + window; ++i) {
            // Only the first channel of each frame is read.
            const double s = wav.samples[i * wav.channels];
            sum += s * s;
        }
        env.push_back(std::sqrt(sum / window));
    }
    return env;
}

inline double rms(const Wav& wav) {
    double sum = 0;
    for (int16_t s : wav.samples) sum += static_cast<double>(s) * s;
    // Takes the RMS over every sample of all channels, and gives 0 for an empty Wav.
    return wav.samples.empty() ? 0 : std::sqrt(sum / wav.samples.size());
}

// Best Pearson correlation of the two envelopes over lags of up to ±maxLag windows.
inline double bestEnvelopeCorrelation(const std::vector<double>& a, const std::vector<double>& b, int maxLag = 10) {
    // Starts at -1, the lowest correlation; that is also the result when no lag had 10 overlapping
    // windows or an envelope was constant.
    double best = -1;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        std::vector<double> x, y;
        for (size_t i = 0; i < a.size(); ++i) {
            // A positive lag pairs a[i] with a later window of b, which matches b being delayed
            // relative to a.
            const long j = static_cast<long>(i) + lag;
            if (j < 0 || j >= static_cast<long>(b.size())) continue;
            x.push_back(a[i]);
            y.push_back(b[static_cast<size_t>(j)]);
        }
        // Lags that overlap fewer than 10 windows (100 ms) are skipped as too short to judge.
        if (x.size() < 10) continue;
        double mx = 0, my = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            mx += x[i];
            my += y[i];
        }
        mx /= x.size();
        my /= y.size();
        double sxy = 0, sxx = 0, syy = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            sxy += (x[i] - mx) * (y[i] - my);
            sxx += (x[i] - mx) * (x[i] - mx);
            syy += (y[i] - my) * (y[i] - my);
        }
        if (sxx > 0 && syy > 0) best = std::max(best, sxy / std::sqrt(sxx * syy));
    }
    return best;
}
