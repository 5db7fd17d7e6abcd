// Cost of playing and sending a voice message.
//
// Decoding: a voice of 5 minutes of speech (written by opusenc with the recorder's settings)
// goes through the interface's Ogg Opus to WAV decoder and, in the same run, through
// `opusdec --rate 48000`; prints both times and their ratio (goal: the decoder within 1.2x of
// opusdec).
//
// Stopping: the recorder runs against the stand-in capture library in real time, and the time
// from the stop request to the recorder thread's end is measured; that wait is what the
// interface thread blocks for between the release of the button and "sendvoice64" (goal:
// under 100 ms).
//
//   bench_media_voice_decode [seconds]      (default 300)
#include "media/ogg_opus_decoder.h"
#include "media/voice_recorder.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

bool run(const std::string& command) {
    const int rc = std::system(command.c_str());
    if (rc != 0) std::fprintf(stderr, "failed (%d): %s\n", rc, command.c_str());
    return rc == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 300;
    const TempDir work;
    const std::string& dir = work.path();
    const std::string raw = dir + "/raw.wav", once = dir + "/once.wav", speech = dir + "/speech.wav";
    const std::string voice = dir + "/voice.ogg";
    if (!run("espeak-ng -w " + raw +
             " 'A voice message is decoded once into a wave file that stays in the cache, so the second "
             "tap plays at once. The decoder reads the Ogg pages and hands each packet to Opus.'") ||
        !run("sox " + raw + " -r 48000 -c 1 -b 16 " + once) ||
        !run("sox " + once + " " + speech + " repeat 200 trim 0 " + std::to_string(seconds)) ||
        !run("opusenc --quiet --bitrate 20 --vbr --comp 5 --framesize 20 --speech " + speech + " " + voice))
        return 1;
    OpusDynApi* opus = ensure_opus_dyn_api_loaded();
    if (!opus || !opus->hasEncoder()) {
        std::fprintf(stderr, "libopus not found\n");
        return 1;
    }

    const int rounds = 3;
    double ours = 1e9, theirs = 1e9;
    for (int round = 0; round < rounds; ++round) {
        std::string error;
        const double t0 = now();
        if (!decode_oga_opus_to_wav(voice, dir + "/ours.wav", error)) {
            std::fprintf(stderr, "decode failed: %s\n", error.c_str());
            return 1;
        }
        ours = std::min(ours, now() - t0);
        const double t1 = now();
        if (!run("opusdec --quiet --rate 48000 " + voice + " " + dir + "/theirs.wav")) return 1;
        theirs = std::min(theirs, now() - t1);
    }
    std::printf("voice decode, %d s of speech, best of %d rounds\n", seconds, rounds);
    std::printf("  %-30s %8.3f s\n", "decodeOgaOpusToWav", ours);
    std::printf("  %-30s %8.3f s\n", "opusdec --rate 48000", theirs);
    std::printf("  ratio decoder/opusdec time: %.2f (goal: at most 1.2)\n", ours / theirs);

    OpenAlDynApi openal;
    if (!load_openal_dyn_api({FAKE_OPENAL}, openal)) {
        std::fprintf(stderr, "stand-in capture library missing: %s\n", FAKE_OPENAL);
        return 1;
    }
    setenv("FAKE_OPENAL_WAV", once.c_str(), 1);
    setenv("FAKE_OPENAL_SPEED", "1", 1);
    std::vector<double> stops;
    for (int round = 0; round < 5; ++round) {
        VoiceRecorder recorder(opus, &openal, dir + "/rec" + std::to_string(round));
        std::thread thread([&] { recorder.run(); });
        std::string err;
        if (!recorder.waitForReady(2000, err)) {
            std::fprintf(stderr, "recorder did not start: %s\n", err.c_str());
            thread.join();
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const double t0 = now();
        recorder.requestStop();
        thread.join();
        stops.push_back((now() - t0) * 1000);
    }
    std::sort(stops.begin(), stops.end());
    std::printf("release to sendvoice64 (stop and join of the recorder), 5 recordings of 1.5 s\n");
    std::printf("  median %.1f ms, slowest %.1f ms (goal: under 100 ms)\n", stops[stops.size() / 2], stops.back());
    return 0;
}
