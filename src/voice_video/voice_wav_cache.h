#pragma once
// The decoded voices: one WAV per voice file id in the folder "voice-wav" of ZUVov's files
// folder, written as "<id>.wav.tmp" and renamed when complete. Beside each WAV a small
// "<id>.wav.src" file holds the size of the voice file it was made from: a WAV is used only
// when it is at least 45 bytes, newer than the voice file and made from a file of the same
// size, so a file id that comes back for another voice never plays the old one.
#include <QString>
#include <QtGlobal>

#include <functional>

//
// A decode is bounded by what the message and the file say (voice_decode_limits): a voice that
// holds more audio than that is refused, not decoded. After each decode the folder keeps at
// most kVoiceWavCacheBytes of WAVs: the oldest go first, never the one just made.
struct VoiceWavResult {
    QString wavPath;  // empty when there is nothing to play
    bool decoded = false;
    bool tooLong = false;  // refused: more audio than the message or the file size allow
};

// The most bytes of decoded voices kept in the folder.
constexpr qint64 kVoiceWavCacheBytes = qint64(256) << 20;

// The WAV for voice file `voicePath` of file id `fileId`, whose message says it lasts
// messageSeconds (0: not known); decodes it when no cached WAV may be used. filesFolder empty:
// nothing is decoded. log receives the "voice: ..." lines.
VoiceWavResult voice_wav_for(const QString &filesFolder, qint64 fileId, const QString &voicePath, int messageSeconds,
                             const std::function<void(const QString &)> &log);

// Removes the oldest WAVs (and their side files) of the folder until the rest fit in
// maxBytes; `keep` is never removed. The number of WAVs removed.
int trim_voice_wav_folder(const QString &folder, qint64 maxBytes, const QString &keep);

// True for the paths decoded before playing: ".oga", ".ogg" and ".opus" in any letter case.
bool voice_path_needs_decoding(const QString &path);
