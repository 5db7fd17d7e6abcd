#pragma once
// The decoded voices: one WAV per voice file id in the folder "voice-wav" of ZUVov's files
// folder, written as "<id>.wav.tmp" and renamed when complete. Beside each WAV a small
// "<id>.wav.src" file holds the size of the voice file it was made from: a WAV is used only
// when it is at least 45 bytes, newer than the voice file and made from a file of the same
// size, so a file id that comes back for another voice never plays the old one.
#include <QString>
#include <QtGlobal>

#include <functional>

struct VoiceWavResult {
    QString wavPath;  // empty when there is nothing to play
    bool decoded = false;
};

// The WAV for voice file `voicePath` of file id `fileId`; decodes it when no cached WAV may be
// used. filesFolder empty: nothing is decoded. log receives the "voice: ..." lines.
VoiceWavResult voice_wav_for(const QString &filesFolder, qint64 fileId, const QString &voicePath,
                             const std::function<void(const QString &)> &log);

// True for the paths decoded before playing: ".oga", ".ogg" and ".opus" in any letter case.
bool voice_path_needs_decoding(const QString &path);
