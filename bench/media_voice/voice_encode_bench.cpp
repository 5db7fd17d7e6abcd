// Cost of recording a voice message: 5 minutes of speech go through the
// recorder path (stand-in capture library delivering as fast as it is read,
// libopus, the Ogg writer) and, in the same run, through `opusenc` with the same
// encoder settings. Prints the real-time factor of both and their ratio.
//
//   bench_media_voice [seconds]      (default 300)
#include "media/voice_recorder.h"
#include "support/temp_dir.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Seconds on the monotonic steady clock, so intervals are not disturbed by wall-clock changes;
// only differences between two calls mean anything.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// CPU time of children that have already been waited for, summed over user and system. std::system
// waits for its shell, so a difference taken around one run() covers that shell and the encoder it
// started.
double childCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A nonzero result covers a failed command as well as a shell that could not run it; the raw wait
// status is printed as it is.
bool run(const std::string& command) {
    const int rc = std::system(command.c_str());
    if (rc != 0) std::fprintf(stderr, "failed (%d): %s\n", rc, command.c_str());
    return rc == 0;
}

// Figures from one round. bytes is the output file size, which later gives the bitrate.
struct Measure {
    double wall = 0;
    double cpu = 0;
    uintmax_t bytes = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 300;
    const TempDir work;
    const std::string& dir = work.path();
    // Three stages of the input: synthesized speech, the same resampled to 48 kHz mono 16-bit, and
    // that repeated and trimmed to the requested length.
    const std::string raw = dir + "/raw.wav", once = dir + "/once.wav", speech = dir + "/speech.wav";

    // Speech: one spoken paragraph, resampled to 48 kHz mono and repeated.
    if (!run("espeak-ng -w " + raw +
             " 'Voice messages are captured from the microphone, encoded with Opus "
             "and written as Ogg pages while the user keeps the button pressed. The interface never waits for "
             "audio: a thread of its own reads the capture device every few milliseconds.'") ||
        !run("sox " + raw + " -r 48000 -c 1 -b 16 " + once) ||
        !run("sox " + once + " " + speech + " repeat 200 trim 0 " + std::to_string(seconds)))
        return 1;

    OpenAlDynApi openal;
    if (!load_openal_dyn_api({FAKE_OPENAL}, openal)) {
        std::fprintf(stderr, "stand-in capture library missing: %s\n", FAKE_OPENAL);
        return 1;
    }
    OpusDynApi* opus = ensure_opus_dyn_api_loaded();
    if (!opus || !opus->hasEncoder()) {
        std::fprintf(stderr, "libopus with encoder not found\n");
        return 1;
    }
    // Polled by the main thread to learn when the capture library has handed out all its frames;
    // it comes from the same handle that load_openal_dyn_api filled.
    auto exhausted = reinterpret_cast<int (*)()>(dlsym(openal.handle, "fake_openal_exhausted"));
    setenv("FAKE_OPENAL_WAV", speech.c_str(), 1);
    setenv("FAKE_OPENAL_SPEED", "0", 1);
    // Caps delivery at exactly the trimmed length at 48 kHz mono, e.g. 300 s gives 14,400,000
    // frames.
    setenv("FAKE_OPENAL_MAX_FRAMES", std::to_string(seconds * 48000).c_str(), 1);

    const int rounds = 3;
    // The 1e9 wall times make the first round always replace them. Each path keeps the round with
    // the lowest wall time, together with that round's CPU and size.
    Measure best{1e9, 1e9, 0}, bestEnc{1e9, 1e9, 0};
    for (int round = 0; round < rounds; ++round) {
        const std::string out = dir + "/rec" + std::to_string(round);
        VoiceRecorder recorder(opus, &openal, out);
        double cpu = 0;
        // CLOCK_THREAD_CPUTIME_ID is read on this thread after run() returns, so cpu is the
        // recording thread's own CPU. It is written before join() and read after it, and join()
        // orders the two.
        std::thread thread([&] {
            recorder.run();
            timespec ts{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            cpu = ts.tv_sec + ts.tv_nsec / 1e9;
        });
        std::string err;
        // The thread is joined before returning because destroying a joinable std::thread calls
        // std::terminate.
        if (!recorder.waitForReady(10000, err)) {
            std::fprintf(stderr, "recorder did not start: %s\n", err.c_str());
            thread.join();
            return 1;
        }
        const double start = now();  // set-up (loading the WAV into the stand-in) is not counted
        while (!exhausted()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Stop is requested only once every frame has been delivered. The wall time also includes
        // whatever run() does after the stop, up to the join.
        recorder.requestStop();
        thread.join();
        const double wall = now() - start;
        if (!recorder.recordingError().empty()) {
            std::fprintf(stderr, "recording error: %s\n", recorder.recordingError().c_str());
            return 1;
        }
        if (wall < best.wall) best = {wall, cpu, fs::file_size(recorder.filePath())};

        const std::string opusOut = dir + "/opusenc" + std::to_string(round) + ".opus";
        const double cpu0 = childCpuSeconds();
        const double t0 = now();
        // These opusenc options ask for 20 kbit/s VBR, complexity 5, 20 ms frames and speech
        // tuning.
        if (!run("opusenc --quiet --bitrate 20 --vbr --comp 5 --framesize 20 --speech " + speech + " " + opusOut))
            return 1;
        const double encWall = now() - t0;
        if (encWall < bestEnc.wall) bestEnc = {encWall, childCpuSeconds() - cpu0, fs::file_size(opusOut)};
    }

    // Real-time factor is audio seconds over wall seconds, e.g. 300 s encoded in 1.5 s prints
    // 200.0. Bitrate is bytes*8/seconds/1000, e.g. 750,000 bytes over 300 s prints 20.0.
    const double audio = seconds;
    std::printf("voice encode, %d s of 48 kHz mono speech, best of %d rounds\n", seconds, rounds);
    std::printf("  %-28s %8s %8s %12s %10s\n", "path", "wall s", "cpu s", "x real time", "kbit/s");
    std::printf("  %-28s %8.3f %8.3f %12.1f %10.1f\n", "recorder (stand-in capture)", best.wall, best.cpu,
                audio / best.wall, best.bytes * 8 / audio / 1000);
    std::printf("  %-28s %8.3f %8.3f %12.1f %10.1f\n", "opusenc (same settings)", bestEnc.wall, bestEnc.cpu,
                audio / bestEnc.wall, bestEnc.bytes * 8 / audio / 1000);
    // Opusenc wall over recorder wall, e.g. 3.0 s / 1.5 s prints 2.00.
    std::printf("  ratio recorder/opusenc speed: %.2f (above 1: the recorder path is faster)\n",
                bestEnc.wall / best.wall);
    return 0;
}
