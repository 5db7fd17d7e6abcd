/*
 * Returns a playable WAV for a voice file, decoding the Ogg Opus source into a "voice-wav"
 * subfolder only when the cached copy cannot be reused. voice_wav_for first asks cachedWavFits,
 * which needs a WAV of usable size, no older than the voice file, whose ".src" side file records
 * the voice file's byte size. Otherwise it decodes into a ".tmp" file, renames it over the target,
 * writes the side file, then trims the folder to the cache budget while sparing the new WAV. The
 * side file is deleted before the rename and rewritten after it, so an old size never stands
 * beside a new WAV.
 */
#include "voice_video/voice_wav_cache.h"

#include "media/ogg_opus_decoder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Anything smaller counts as unusable, so an empty or cut-off WAV leads to a fresh decode.
constexpr qint64 kUsableWavBytes = 45;  // a header and at least one byte of samples

QString sourceSizeFile(const QString &wav) { return wav + QStringLiteral(".src"); }

// Reads at most 32 bytes of the side file and parses them as a decimal number. A missing,
// unreadable or non-numeric side file gives -1, which no file size equals, so the cache check
// fails.
qint64 recordedSourceSize(const QString &wav) {
    QFile f(sourceSizeFile(wav));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    bool ok = false;
    const qint64 size = f.read(32).trimmed().toLongLong(&ok);
    return ok ? size : -1;
}

bool cachedWavFits(const QString &wav, const QFileInfo &voice) {
    const QFileInfo info(wav);
    if (!info.isFile() || info.size() < kUsableWavBytes) return false;
    // A voice file modified after the WAV was written means the WAV may hold older content.
    if (info.lastModified() < voice.lastModified()) return false;
    return recordedSourceSize(wav) == voice.size();
}

}  // namespace

bool voice_path_needs_decoding(const QString &path) {
    return path.endsWith(QLatin1String(".oga"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".ogg"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".opus"), Qt::CaseInsensitive);
}

// Walks the WAVs newest first (QDir::Time), with the running total starting at the kept file's
// size. Each file that still fits is added and kept; each that does not is deleted with its side
// file. Example: maxBytes 100, kept 40, others newest to oldest 30, 50, 20. The 30 fits (70), the
// 50 does not and is removed, and the 20 fits (90) and stays. Only successful removals are
// counted; symlinks are not listed.
int trim_voice_wav_folder(const QString &folder, qint64 maxBytes, const QString &keep) {
    const QFileInfoList wavs =
        QDir(folder).entryInfoList({QStringLiteral("*.wav")}, QDir::Files | QDir::NoSymLinks, QDir::Time);
    const QFileInfo keptInfo(keep);
    const QString kept = keptInfo.absoluteFilePath();
    qint64 total = keptInfo.isFile() ? keptInfo.size() : 0;
    int removed = 0;
    // Newest first: what fits after the kept file stays, the older rest goes.
    for (const QFileInfo &info : wavs) {
        // Compared by absolute path, so a relative `keep` still matches its entry.
        if (info.absoluteFilePath() == kept) continue;
        if (total + info.size() <= maxBytes) {
            total += info.size();
            continue;
        }
        if (QFile::remove(info.absoluteFilePath())) {
            QFile::remove(sourceSizeFile(info.absoluteFilePath()));
            ++removed;
        }
    }
    return removed;
}

VoiceWavResult voice_wav_for(const QString &filesFolder, qint64 fileId, const QString &voicePath, int messageSeconds,
                             const std::function<void(const QString &)> &log) {
    VoiceWavResult result;
    // No files folder gives an empty result, neither decoded nor too long.
    if (filesFolder.isEmpty()) return result;
    const QString folder = QDir(filesFolder).filePath(QStringLiteral("voice-wav"));
    if (!QDir().mkpath(folder)) return result;
    const QString target = QDir(folder).filePath(QString::number(fileId) + QStringLiteral(".wav"));
    const QFileInfo voice(voicePath);
    if (cachedWavFits(target, voice)) {
        result.wavPath = target;
        return result;
    }
    const QString temporary = target + QStringLiteral(".tmp");
    // A temporary left by an earlier run is removed so the decoder starts from nothing.
    QFile::remove(temporary);
    log(QStringLiteral("voice: decoding opus->wav file_id=%1").arg(fileId));
    std::string error;
    const OggOpusLimits limits = voice_decode_limits(voice.size(), messageSeconds);
    if (!decode_oga_opus_to_wav(QFile::encodeName(voicePath).toStdString(), QFile::encodeName(temporary).toStdString(),
                                error, nullptr, limits)) {
        log(QStringLiteral("voice: decode failed: %1").arg(QString::fromStdString(error)));
        QFile::remove(temporary);
        // A length refusal is recognised only by the error text starting with
        // kOggOpusTooLongError; any other failure leaves tooLong false.
        result.tooLong = error.rfind(kOggOpusTooLongError, 0) == 0;
        return result;
    }
    // QFile::rename does not overwrite an existing file, so the old WAV must go first. Its side
    // file goes too, so no stale size can vouch for whatever ends up at the target.
    QFile::remove(target);
    QFile::remove(sourceSizeFile(target));
    if (!QFile::rename(temporary, target)) {
        log(QStringLiteral("voice: rename wav tmp failed"));
        QFile::remove(temporary);
        return result;
    }
    QFile size(sourceSizeFile(target));
    // If the side file cannot be written, the new WAV is still returned, but the next call finds
    // no recorded size and decodes again.
    if (size.open(QIODevice::WriteOnly | QIODevice::Truncate)) size.write(QByteArray::number(voice.size()));
    result.wavPath = target;
    result.decoded = true;
    // Trimming runs only after a successful decode, never on a cache hit or a failure.
    const int trimmed = trim_voice_wav_folder(folder, kVoiceWavCacheBytes, target);
    if (trimmed > 0) log(QStringLiteral("voice: removed %1 older decoded voices").arg(trimmed));
    return result;
}
