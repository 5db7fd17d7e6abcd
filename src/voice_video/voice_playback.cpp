/*
 * Plays voice messages through one MediaPlayer, created on first use as a child of this object,
 * and mirrors its state, position and duration onto the state target with the set_list_voice_*
 * helpers. A tap plays a usable local path: the given path first, then the path cached by the
 * transfers. Without either, it marks the file pending and requests a download; a failed download
 * clears the pending id. Starting a different file resets the player and the published times,
 * decodes Ogg Opus to a cached WAV where needed, and plays the result. A Stopped report or an
 * error clears the playing file.
 */
#include "voice_video/voice_playback.h"

#include "ui_kit/message_list_values.h"
#include "ui_kit/file_transfers.h"
#include "voice_video/voice_wav_cache.h"

#include <corvid/platform/media_state_name.h>

#include <bb/multimedia/MediaPlayer.h>

#include <QDir>
#include <QFileInfo>
#include <QUrl>

using bb::multimedia::MediaError;
using bb::multimedia::MediaPlayer;
using bb::multimedia::MediaState;

namespace {
constexpr unsigned kStatusIntervalMs = 200;
}

bool is_usable_file(const QString &path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

VoicePlayback::VoicePlayback(PartContext &context, QObject *stateTarget, QObject *parent)
    : QObject(parent), m_context(context), m_stateTarget(stateTarget) {
    // A voice whose download failed waits no more: its row stops turning, a tap asks again.
    connect(&context.files(), &FileTransfers::failed, this, [this](qint64 fileId) {
        if (voicePendingFileId == fileId) setPendingFileId(0);
    });
}

VoicePlayback::~VoicePlayback() = default;

void VoicePlayback::log(const QString &line) { m_context.appendLog(line); }

void VoicePlayback::ensurePlayer() {
    if (!voicePlayer) {
        voicePlayer = new MediaPlayer(this);
        voicePlayer->setAudioOutput(bb::multimedia::AudioOutput::DefaultAudioOut);
        voicePlayer->setStatusInterval(kStatusIntervalMs);
        voicePlayer->setVolume(1.0);
        connect(voicePlayer, &MediaPlayer::mediaStateChanged, this, &VoicePlayback::onVoiceMediaStateChanged);
        connect(voicePlayer, &MediaPlayer::durationChanged, this, &VoicePlayback::onVoiceDurationChanged);
        connect(voicePlayer, &MediaPlayer::positionChanged, this, &VoicePlayback::onVoicePositionChanged);
        connect(voicePlayer, &MediaPlayer::error, this, &VoicePlayback::onVoiceError);
    }
    // This is set on every call, not only at creation, so the player never carries a video output.
    voicePlayer->setVideoOutput(bb::multimedia::VideoOutput::None);
}

void VoicePlayback::setPlayingFileId(qint64 fileId) {
    // An unchanged id emits nothing. Otherwise the rows of both the old and the new file redraw,
    // where ids below 1 mean no file: 7 to 9 emits for 7 and then 9, while 7 to 0 emits only for
    // 7.
    if (voicePlayingFileId == fileId) return;
    const qint64 old = voicePlayingFileId;
    voicePlayingFileId = fileId;
    set_list_voice_playing_file_id(m_stateTarget, fileId);
    if (old >= 1) emit rowsShowingFileChanged(old);
    if (fileId >= 1) emit rowsShowingFileChanged(fileId);
}

void VoicePlayback::setPendingFileId(qint64 fileId) {
    if (voicePendingFileId == fileId) return;
    const qint64 old = voicePendingFileId;
    voicePendingFileId = fileId;
    set_list_voice_pending_file_id(m_stateTarget, fileId);
    if (old >= 1) emit rowsShowingFileChanged(old);
    if (fileId >= 1) emit rowsShowingFileChanged(fileId);
}

void VoicePlayback::publishTimes() {
    set_list_voice_play_pos_ms(m_stateTarget, voicePlayPosMs);
    set_list_voice_play_dur_ms(m_stateTarget, voicePlayDurMs);
}

void VoicePlayback::touchPlayingRows() {
    if (voicePlayingFileId >= 1) emit rowsShowingFileChanged(voicePlayingFileId);
}

void VoicePlayback::onVoiceTapped(QString path, qint64 fileId) {
    if (fileId < 1) return;
    // A given path that no longer names a file is dropped, so the cached path is tried before
    // falling back to a download.
    if (!path.isEmpty() && !is_usable_file(path)) path.clear();
    if (path.isEmpty()) {
        const QString cached = m_context.files().mediaPath(fileId);
        if (is_usable_file(cached)) path = cached;
    }
    if (!path.isEmpty()) {
        startVoicePlayback(fileId, path);
        return;
    }
    log(QStringLiteral("ui: voice download file_id=%1").arg(fileId));
    setPendingFileId(fileId);
    m_context.files().requestForUser(fileId);
}

void VoicePlayback::setMessageDurationLookup(std::function<int(qint64)> lookup) {
    m_messageSeconds = std::move(lookup);
}

void VoicePlayback::startVoicePlayback(qint64 fileId, const QString &path) {
    if (fileId < 1 || path.isEmpty() || !is_usable_file(path)) return;
    ensurePlayer();
    // A tap on the file already loaded toggles it instead of restarting it: any state other than
    // Started resumes playback.
    if (voicePlayingFileId == fileId) {
        if (voicePlayer->mediaState() == MediaState::Started)
            voicePlayer->pause();
        else
            voicePlayer->play();
        if (voicePendingFileId == fileId) setPendingFileId(0);
        return;
    }
    emit aboutToPlay();
    // The previous file's rows redraw as not playing, and Stopped is published, before the player
    // is stopped and reset for the new source.
    setPlayingFileId(0);
    set_list_voice_media_state(m_stateTarget, MediaState::Stopped);
    voicePlayer->stop();
    voicePlayer->reset();
    voicePlayPosMs = voicePlayDurMs = 0;
    publishTimes();

    QString source = path;
    // The lookup's seconds (0 when no lookup is set) bound the decode. An empty wavPath abandons
    // the play and drops the pending id if it belongs to this file.
    if (voice_path_needs_decoding(path)) {
        // ZUVov's downloads: the files folder the backend is started with.
        const QString filesFolder = QDir(m_context.dataDir()).filePath(QStringLiteral("cache/zuvov-files"));
        const int seconds = m_messageSeconds ? m_messageSeconds(fileId) : 0;
        const VoiceWavResult wav =
            voice_wav_for(filesFolder, fileId, path, seconds, [this](const QString &line) { log(line); });
        source = wav.wavPath;
        if (wav.tooLong) m_context.showToast(QStringLiteral("Not played: voice longer than stated"));
        if (source.isEmpty()) {
            log(QStringLiteral("voice: opus decode unavailable; cannot play this file"));
            if (voicePendingFileId == fileId) setPendingFileId(0);
            return;
        }
    }
    voicePlayer->setSourceUrl(QUrl::fromLocalFile(source));
    // Only a play() that returns None marks the file as playing; the state itself arrives later
    // through onVoiceMediaStateChanged.
    const MediaError::Type error = voicePlayer->play();
    if (error == MediaError::None) {
        setPlayingFileId(fileId);
    } else {
        log(QStringLiteral("voice: play error=%1").arg(int(error)));
        setPlayingFileId(0);
        // Whatever the player got to before it failed is undone: the next tap starts clean.
        voicePlayer->stop();
        voicePlayer->reset();
    }
    // The pending id is cleared whether play succeeded or failed, so the row stops waiting either
    // way.
    if (voicePendingFileId == fileId) setPendingFileId(0);
}

void VoicePlayback::stopVoicePlayback() {
    // The published state is cleared even when no player has been made yet.
    setPendingFileId(0);
    setPlayingFileId(0);
    set_list_voice_media_state(m_stateTarget, MediaState::Stopped);
    voicePlayPosMs = voicePlayDurMs = 0;
    publishTimes();
    if (voicePlayer) {
        voicePlayer->stop();
        voicePlayer->reset();
    }
}

void VoicePlayback::onVoiceMediaStateChanged(MediaState::Type state) {
    log(QStringLiteral("voice: state=%1 (%2)").arg(int(state)).arg(corvid::platform::mediaStateName(state)));
    // With no voice loaded the player's unload (Unprepared) after a stop or an end is no state
    // the rows know: they keep reading Stopped whichever of the two reports comes last.
    const bool idleUnload = state == MediaState::Unprepared && voicePlayingFileId < 1;
    set_list_voice_media_state(m_stateTarget, idleUnload ? MediaState::Stopped : state);
    touchPlayingRows();
    // A Stopped report, whether from a natural end or from stop(), clears the playing id and the
    // times; the rows have already received Stopped above.
    if (state == MediaState::Stopped && voicePlayingFileId >= 1) {
        setPlayingFileId(0);
        voicePlayPosMs = voicePlayDurMs = 0;
        publishTimes();
    }
}

void VoicePlayback::onVoiceDurationChanged(unsigned int ms) {
    voicePlayDurMs = ms;
    publishTimes();
    touchPlayingRows();
}

void VoicePlayback::onVoicePositionChanged(unsigned int ms) {
    voicePlayPosMs = ms;
    publishTimes();
    touchPlayingRows();
}

void VoicePlayback::onVoiceError(MediaError::Type error, unsigned int position) {
    log(QStringLiteral("voice: error=%1 pos=%2").arg(int(error)).arg(position));
    // Unlike a stop report, an error also drops the pending voice, and Stopped is published only
    // after the times are cleared.
    setPendingFileId(0);
    setPlayingFileId(0);
    voicePlayPosMs = voicePlayDurMs = 0;
    publishTimes();
    set_list_voice_media_state(m_stateTarget, MediaState::Stopped);
}
