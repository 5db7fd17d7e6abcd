/*
 * Plays one WAV file's PCM samples through OpenAL, whose library is opened with dlopen and whose
 * functions are looked up by name. openAl() caches the outcome, success or failure, for the whole
 * process under a mutex, so every AudioSink shares one device and context. load() maps
 * MediaFileInfo to an OpenAL format and reads the data chunk into one buffer bound to one source.
 * The transport methods act on that source only while it exists, and release() deletes both.
 */
#include "audio_sink.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <QFile>
#include <QMutex>

#include <dlfcn.h>

namespace corvid::platform {

namespace {

// The OpenAL entry points we use, resolved once per process.
struct OpenAl {
    // Set only after every function resolved and a context was made current; later calls rely on
    // it.
    bool ready = false;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    LPALGENSOURCES genSources = nullptr;
    LPALDELETESOURCES deleteSources = nullptr;
    LPALGENBUFFERS genBuffers = nullptr;
    LPALDELETEBUFFERS deleteBuffers = nullptr;
    LPALBUFFERDATA bufferData = nullptr;
    LPALSOURCEI sourcei = nullptr;
    LPALSOURCEF sourcef = nullptr;
    LPALSOURCEPLAY sourcePlay = nullptr;
    LPALSOURCEPAUSE sourcePause = nullptr;
    LPALSOURCESTOP sourceStop = nullptr;
    LPALGETERROR getError = nullptr;
};

template <typename T>
bool resolve(void* lib, const char* name, T* out) {
    *out = reinterpret_cast<T>(dlsym(lib, name));
    return *out != nullptr;
}

// The first call does all the work and later calls only return the cached result, so a failure
// such as a missing library is never retried.
OpenAl* openAl() {
    static OpenAl al;
    static bool tried = false;
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    if (tried) return al.ready ? &al : nullptr;
    tried = true;
    // Setting CORVID_AUDIO_OUTPUT to "none" disables output for the process before any library is
    // opened.
    if (qgetenv("CORVID_AUDIO_OUTPUT") == "none") return nullptr;
    void* lib = dlopen("libopenal.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    LPALCOPENDEVICE openDevice = nullptr;
    LPALCCREATECONTEXT createContext = nullptr;
    LPALCMAKECONTEXTCURRENT makeCurrent = nullptr;
    LPALCCLOSEDEVICE closeDevice = nullptr;
    // The && chain stops at the first missing symbol, and any single miss leaves the whole sink
    // unusable.
    const bool all =
        resolve(lib, "alcOpenDevice", &openDevice) && resolve(lib, "alcCreateContext", &createContext) &&
        resolve(lib, "alcMakeContextCurrent", &makeCurrent) && resolve(lib, "alcCloseDevice", &closeDevice) &&
        resolve(lib, "alGenSources", &al.genSources) && resolve(lib, "alDeleteSources", &al.deleteSources) &&
        resolve(lib, "alGenBuffers", &al.genBuffers) && resolve(lib, "alDeleteBuffers", &al.deleteBuffers) &&
        resolve(lib, "alBufferData", &al.bufferData) && resolve(lib, "alSourcei", &al.sourcei) &&
        resolve(lib, "alSourcef", &al.sourcef) && resolve(lib, "alSourcePlay", &al.sourcePlay) &&
        resolve(lib, "alSourcePause", &al.sourcePause) && resolve(lib, "alSourceStop", &al.sourceStop) &&
        resolve(lib, "alGetError", &al.getError);
    if (!all) return nullptr;
    // The device and context stay for the life of the process.
    al.device = openDevice(nullptr);
    if (!al.device) return nullptr;
    al.context = createContext(al.device, nullptr);
    // If the context cannot be created or made current, the device is closed so a half-opened
    // device is not kept.
    if (!al.context || !makeCurrent(al.context)) {
        closeDevice(al.device);
        return nullptr;
    }
    al.ready = true;
    return &al;
}

ALenum alFormat(const MediaFileInfo& info) {
    // Only audioFormat 1 with one or two channels of 8 or 16 bits maps to an OpenAL format;
    // anything else returns 0, which load() rejects.
    if (info.audioFormat != 1) return 0;
    if (info.channels == 1)
        return info.bitsPerSample == 8 ? AL_FORMAT_MONO8 : info.bitsPerSample == 16 ? AL_FORMAT_MONO16 : 0;
    if (info.channels == 2)
        return info.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : info.bitsPerSample == 16 ? AL_FORMAT_STEREO16 : 0;
    return 0;
}

}  // namespace

AudioSink::~AudioSink() { release(); }

bool AudioSink::load(const QString& path, const MediaFileInfo& info) {
    // Releasing first means a failed load leaves the sink silent instead of keeping the previous
    // clip.
    release();
    const ALenum format = alFormat(info);
    if (info.kind != MediaFileInfo::Kind::Wav || format == 0 || info.dataSize <= 0) return false;
    OpenAl* al = openAl();
    if (!al) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(info.dataOffset)) return false;
    const QByteArray pcm = f.read(info.dataSize);
    const int frame = info.channels * info.bitsPerSample / 8;
    // This trims a trailing partial frame. For stereo 16-bit audio, frame is 4, so 1003 bytes read
    // gives 1000 usable bytes.
    const int usable = int(pcm.size() / frame * frame);
    if (usable <= 0) return false;
    // Clears any stale error so the check below sees only errors from these calls.
    al->getError();
    ALuint buffer = 0, source = 0;
    al->genBuffers(1, &buffer);
    al->genSources(1, &source);
    al->bufferData(buffer, format, pcm.constData(), usable, info.sampleRate);
    al->sourcei(source, AL_BUFFER, ALint(buffer));
    if (al->getError() != AL_NO_ERROR) {
        al->deleteSources(1, &source);
        al->deleteBuffers(1, &buffer);
        return false;
    }
    m_buffer = buffer;
    m_source = source;
    m_sampleRate = info.sampleRate;
    return true;
}

void AudioSink::play() {
    // A nonzero source means openAl() succeeded before, so it returns the cached pointer here.
    if (m_source) openAl()->sourcePlay(m_source);
}

void AudioSink::pause() {
    if (m_source) openAl()->sourcePause(m_source);
}

void AudioSink::stop() {
    if (m_source) openAl()->sourceStop(m_source);
}

void AudioSink::seek(unsigned int ms) {
    // Converts milliseconds to a sample offset in 64 bits. For example, 1500 ms at 44100 Hz is
    // sample 66150.
    if (m_source) openAl()->sourcei(m_source, AL_SAMPLE_OFFSET, ALint(qint64(ms) * m_sampleRate / 1000));
}

void AudioSink::setVolume(double volume) {
    if (m_source) openAl()->sourcef(m_source, AL_GAIN, ALfloat(qBound(0.0, volume, 1.0)));
}

void AudioSink::release() {
    if (!m_source) return;
    OpenAl* al = openAl();
    al->sourceStop(m_source);
    ALuint source = m_source, buffer = m_buffer;
    al->deleteSources(1, &source);
    al->deleteBuffers(1, &buffer);
    // Zeroing the handles makes a second release, such as the destructor after load(), do nothing.
    m_source = m_buffer = 0;
}

}  // namespace corvid::platform
