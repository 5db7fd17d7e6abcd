/*
 * Plays a video message inline over its own row: a single foreign window is parked hidden in the
 * overlay box, moved into the tapped row's media box while playing, and filled by a MediaPlayer
 * through its window id. An 80 ms overlay timer moves the window back into the right box on each
 * tick and ends playback when that box can no longer be found. The playing message and file ids,
 * media state, position and duration are written into the message list, and rowsShowingFileChanged
 * asks the rows showing a file to repaint their progress ring. A tapped file that is not on disk
 * is downloaded and played on arrival through the file transfers. Every end goes through
 * stopVideoNotePlayback, which parks the window again.
 */
#include "voice_video/video_note_playback.h"

#include "voice_video/video_note_ring.h"
#include "voice_video/voice_playback.h"

#include "ui_kit/message_list_values.h"
#include "ui_kit/file_transfers.h"
#include "ui_kit/message_row_values.h"

#include <bb/cascades/application.h>
#include <bb/cascades/container.h>
#include <bb/cascades/foreignwindowcontrol.h>
#include <bb/cascades/listview.h>
#include <bb/multimedia/MediaPlayer.h>
#include <corvid/platform/media_state_name.h>

#include <QUrl>

#include <cstdio>

using namespace bb::cascades;
using bb::multimedia::MediaError;
using bb::multimedia::MediaPlayer;
using bb::multimedia::MediaState;

namespace {
// Both the overlay timer's period and the player's first status interval; applyStatusInterval
// later replaces the latter.
constexpr int kOverlayTickMs = 80;
const char kCantPlayInline[] = "Can't play video message inline";

QString windowGroupId() {
    auto *app = bb::cascades::Application::instance();
    return app && app->mainWindow() ? app->mainWindow()->groupId() : QString();
}

}  // namespace

// boxOfMessage is an optional lookup, tried after the tapped box and before a search of the list.
VideoNotePlayback::VideoNotePlayback(PartContext &context, const Surfaces &surfaces, BoxOfMessage boxOfMessage,
                                     QObject *parent)
    : QObject(parent), m_context(context), m_surfaces(surfaces), m_boxOfMessage(std::move(boxOfMessage)) {
    connect(&videoNoteOverlayTimer, &QTimer::timeout, this, &VideoNotePlayback::onVideoNoteOverlayTick);
}

VideoNotePlayback::~VideoNotePlayback() = default;

void VideoNotePlayback::log(const QString &line) { m_context.appendLog(line); }

// Returns the first "msg_media_box" container in the list whose row carries the message id; null
// without a list or a match.
Container *VideoNotePlayback::findMediaBoxInList(qint64 messageId) const {
    ListView *list = m_surfaces.messagesList;
    if (!list) return nullptr;
    for (Container *box : list->findChildren<Container *>(QStringLiteral("msg_media_box")))
        if (row_message_id(box) == messageId) return box;
    return nullptr;
}

// The surface is made only once and only when the overlay box exists; until then it stays null,
// and callers treat that as a failure to attach.
void VideoNotePlayback::ensureSurface() {
    if (videoNotePlaySurface) return;
    Container *park = m_surfaces.overlayBox.data();
    if (!park) return;
    videoNotePlaySurface = new ForeignWindowControl();
    videoNotePlaySurface->setObjectName(QStringLiteral("msg_video_note_play_surface"));
    videoNotePlaySurface->setWindowId(QStringLiteral("corvidVideoNotePlay"));
    videoNotePlaySurface->setWindowGroup(windowGroupId());
    videoNotePlaySurface->setHorizontalAlignment(HorizontalAlignment::Fill);
    videoNotePlaySurface->setVerticalAlignment(VerticalAlignment::Fill);
    videoNotePlaySurface->setUpdatedProperties(0xb);
    // Touches pass through the video window to the controls beneath it.
    videoNotePlaySurface->setTouchPropagationMode(TouchPropagationMode::PassThrough);
    videoNotePlaySurface->setVisible(false);
    park->insert(0, videoNotePlaySurface);
}

// The player and its four connections are made once; outputs, window group and window id are set
// again on each call so that they follow the current surface.
void VideoNotePlayback::ensurePlayer() {
    if (!videoNotePlayer) {
        videoNotePlayer = new MediaPlayer(this);
        videoNotePlayer->setStatusInterval(kOverlayTickMs);
        videoNotePlayer->setVolume(1.0);
        connect(videoNotePlayer, &MediaPlayer::mediaStateChanged, this,
                &VideoNotePlayback::onVideoNoteMediaStateChanged);
        connect(videoNotePlayer, &MediaPlayer::durationChanged, this, &VideoNotePlayback::onVideoNoteDurationChanged);
        connect(videoNotePlayer, &MediaPlayer::positionChanged, this, &VideoNotePlayback::onVideoNotePositionChanged);
        connect(videoNotePlayer, &MediaPlayer::error, this, &VideoNotePlayback::onVideoNoteError);
    }
    videoNotePlayer->setAudioOutput(bb::multimedia::AudioOutput::DefaultAudioOut);
    videoNotePlayer->setVideoOutput(bb::multimedia::VideoOutput::PrimaryDisplay);
    videoNotePlayer->setWindowGroupId(windowGroupId());
    if (videoNotePlaySurface) videoNotePlayer->setWindowId(videoNotePlaySurface->windowId());
}

// Both the old and the new file are announced so that rows showing the old clip drop their ring;
// ids below 1 mean no file and are not announced.
void VideoNotePlayback::setPlayingFileId(qint64 fileId) {
    if (videoNotePlayingFileId == fileId) return;
    const qint64 old = videoNotePlayingFileId;
    videoNotePlayingFileId = fileId;
    set_list_video_note_playing_file_id(m_surfaces.messagesList, fileId);
    if (old >= 1) emit rowsShowingFileChanged(old);
    if (fileId >= 1) emit rowsShowingFileChanged(fileId);
}

void VideoNotePlayback::publishTimes() {
    set_list_video_note_play_pos_ms(m_surfaces.messagesList, videoNotePlayPosMs);
    set_list_video_note_play_dur_ms(m_surfaces.messagesList, videoNotePlayDurMs);
}

// The interval follows the duration and the ring's step count, and the player is told only when
// the value changes.
void VideoNotePlayback::applyStatusInterval() {
    const uint32_t interval = video_note_status_interval(videoNotePlayDurMs, videoNoteRingSteps);
    if (interval == videoNoteStatusIntervalMs) return;
    videoNoteStatusIntervalMs = interval;
    if (videoNotePlayer) videoNotePlayer->setStatusInterval(interval);
}

void VideoNotePlayback::touchPlayingRows() {
    if (videoNotePlayingFileId >= 1) emit rowsShowingFileChanged(videoNotePlayingFileId);
}

// The path is chosen in order: the given one if usable, then the cached media file. With neither,
// a file already pending only gains play-on-arrival, while any other starts a download; in both
// cases the tapped box is kept as the anchor.
void VideoNotePlayback::onVideoNoteTapped(QObject *mediaBox, QString path, qint64 fileId, qint64 messageId) {
    if (fileId < 1) return;
    videoNoteAnchorBox = qobject_cast<Container *>(mediaBox);
    if (!path.isEmpty() && !is_usable_file(path)) path.clear();
    if (path.isEmpty()) {
        const QString cached = m_context.files().mediaPath(fileId);
        if (is_usable_file(cached)) path = cached;
    }
    if (!path.isEmpty()) {
        startVideoNotePlayback(messageId, fileId, path);
        return;
    }
    if (m_context.files().pendingFileId() == fileId) {
        m_context.files().playVideoNoteOnArrival(fileId, messageId);
        return;
    }
    log(QStringLiteral("ui: video_note download file_id=%1").arg(fileId));
    m_context.files().setPendingFileId(fileId);
    m_context.files().playVideoNoteOnArrival(fileId, messageId);
    m_context.files().wantMedia(fileId);
}

void VideoNotePlayback::failStart(const QString &logLine) {
    log(logLine);
    stopVideoNotePlayback();
    m_context.showToast(QString::fromUtf8(kCantPlayInline));
}

// A tap on the clip that already plays toggles pause and play; any other clip stops the current
// one and starts fresh.
void VideoNotePlayback::startVideoNotePlayback(qint64 messageId, qint64 fileId, const QString &path) {
    if (fileId < 1 || path.isEmpty()) return;
    if (!is_usable_file(path)) {
        log(QStringLiteral("video_note: missing file: %1").arg(path));
        return;
    }
    emit aboutToPlay();
    if (videoNotePlayer && videoNotePlayingFileId == fileId) {
        // The overlay is re-attached before the toggle so a paused clip resumes over the right
        // row.
        if (!updateVideoNoteOverlayForMessage(messageId)) {
            failStart(QStringLiteral("video_note: cannot attach overlay for message_id=%1 (toggle)").arg(messageId));
            return;
        }
        if (videoNotePlayer->mediaState() == MediaState::Started)
            videoNotePlayer->pause();
        else
            videoNotePlayer->play();
        if (!videoNoteOverlayTimer.isActive()) videoNoteOverlayTimer.start(kOverlayTickMs);
        // A pending marker for this file is cleared once it plays, so a late arrival does not
        // start it again.
        if (m_context.files().pendingFileId() == fileId) m_context.files().setPendingFileId(0);
        return;
    }
    // The stop forgets the tapped box; the new clip is laid over that same box.
    const QPointer<Container> tapped = videoNoteAnchorBox;
    stopVideoNotePlayback();
    videoNoteAnchorBox = tapped;
    videoNotePlayingMessageId = messageId;
    set_list_video_note_playing_message_id(m_surfaces.messagesList, messageId);
    if (!updateVideoNoteOverlayForMessage(messageId)) {
        failStart(QStringLiteral("video_note: cannot attach overlay for message_id=%1").arg(messageId));
        return;
    }
    if (!videoNotePlaySurface) {
        failStart(QStringLiteral("video_note: missing playback surface"));
        return;
    }
    ensurePlayer();
    setPlayingFileId(fileId);
    // The list state and times are reset before the new source loads, so rows do not show the old
    // clip's progress.
    set_list_video_note_media_state(m_surfaces.messagesList, MediaState::Stopped);
    videoNotePlayPosMs = videoNotePlayDurMs = 0;
    publishTimes();
    // -1 means no ring step drawn yet, so the first position report repaints.
    videoNoteRingStep = -1;
    applyStatusInterval();

    // Stop and reset clear the previous source before the new one is set.
    videoNotePlayer->stop();
    videoNotePlayer->reset();
    log(QStringLiteral("video_note: play message_id=%1 file_id=%2 path=%3").arg(messageId).arg(fileId).arg(path));
    videoNotePlayer->setSourceUrl(QUrl::fromLocalFile(path));
    // A failed start stops everything and tells the user.
    const MediaError::Type error = videoNotePlayer->play();
    if (error != MediaError::None) {
        log(QStringLiteral("video_note: play error=%1").arg(int(error)));
        stopVideoNotePlayback();
        m_context.showToast(QStringLiteral("Playback failed"));
        return;
    }
    videoNoteOverlayTimer.start(kOverlayTickMs);
    if (m_context.files().pendingFileId() == fileId) m_context.files().setPendingFileId(0);
}

// Finds the row box in order: the tapped box when its row still carries this message, then
// boxOfMessage, then a search of the list. The box must show a "video_note"; the surface then
// moves into it at index 1 and takes its preferred size when both sides exceed 1. Because this
// runs on every tick, a row reused for another message is noticed by the mismatch and the lookup
// runs again.
bool VideoNotePlayback::updateVideoNoteOverlayForMessage(qint64 messageId) {
    Container *park = m_surfaces.overlayBox.data();
    if (messageId < 1 || !park) return false;
    Container *box = nullptr;
    if (videoNoteAnchorBox) {
        const qint64 anchored = row_message_id(videoNoteAnchorBox);
        if (anchored == messageId)
            box = videoNoteAnchorBox;
        else
            std::fprintf(stderr, "video_note: anchor mismatch anchor_mid=%lld expected=%lld\n",
                         static_cast<long long>(anchored), static_cast<long long>(messageId));
    }
    if (!box && m_boxOfMessage) box = m_boxOfMessage(messageId);
    if (!box) box = findMediaBoxInList(messageId);
    if (!box) {
        std::fprintf(stderr, "video_note: media box not found for message_id=%lld\n",
                     static_cast<long long>(messageId));
        return false;
    }
    const QString type = row_media_type(box);
    if (type != QLatin1String("video_note")) {
        std::fprintf(stderr, "video_note: unexpected media_type=%s for message_id=%lld\n", type.toUtf8().constData(),
                     static_cast<long long>(messageId));
        return false;
    }
    ensureSurface();
    if (!videoNotePlaySurface) {
        std::fprintf(stderr, "video_note: missing playback surface\n");
        return false;
    }
    if (videoNotePlaySurface->parent() != box) {
        if (auto *holder = qobject_cast<Container *>(videoNotePlaySurface->parent()))
            holder->remove(videoNotePlaySurface);
        box->insert(1, videoNotePlaySurface);
    }
    const float w = box->preferredWidth(), h = box->preferredHeight();
    if (w > 1 && h > 1) {
        videoNotePlaySurface->setPreferredSize(w, h);
        videoNotePlaySurface->setMinWidth(w);
        videoNotePlaySurface->setMaxWidth(w);
        videoNotePlaySurface->setMinHeight(h);
        videoNotePlaySurface->setMaxHeight(h);
    }
    videoNotePlaySurface->setVisible(true);
    // A positive step count from the box size replaces the previous one and may change the status
    // interval.
    if (const int32_t steps = video_note_ring_steps(w, h); steps > 0) {
        videoNoteRingSteps = steps;
        applyStatusInterval();
    }
    hideOverlayLayers();
    return true;
}

void VideoNotePlayback::hideOverlayLayers() {
    if (Container *park = m_surfaces.overlayBox.data()) park->setVisible(false);
    if (Container *root = m_surfaces.overlayRoot.data()) root->setVisible(false);
}

// Returns the hidden surface to index 0 of the overlay box unless it is already there.
void VideoNotePlayback::parkSurface() {
    if (videoNotePlaySurface) {
        videoNotePlaySurface->setVisible(false);
        Container *park = m_surfaces.overlayBox.data();
        if (park && videoNotePlaySurface->parent() != park) {
            if (auto *holder = qobject_cast<Container *>(videoNotePlaySurface->parent()))
                holder->remove(videoNotePlaySurface);
            park->insert(0, videoNotePlaySurface);
        }
    }
    hideOverlayLayers();
}

// While a message and file play, each tick re-attaches the surface; a failed attach ends playback
// unless a stop is already running. With nothing playing, the timer stops itself.
void VideoNotePlayback::onVideoNoteOverlayTick() {
    if (videoNotePlayingMessageId >= 1 && videoNotePlayingFileId >= 1) {
        if (!updateVideoNoteOverlayForMessage(videoNotePlayingMessageId) && !videoNoteStopping) stopVideoNotePlayback();
        return;
    }
    videoNoteOverlayTimer.stop();
    parkSurface();
}

void VideoNotePlayback::stopVideoNotePlayback() {
    // videoNoteStopping makes nested calls return at once, for example from the Stopped state or
    // error handlers that the player's stop and reset can trigger.
    if (videoNoteStopping) return;
    videoNoteStopping = true;
    videoNoteOverlayTimer.stop();
    if (videoNotePlayer) {
        videoNotePlayer->stop();
        videoNotePlayer->reset();
    }
    parkSurface();
    videoNotePlayingMessageId = 0;
    set_list_video_note_playing_message_id(m_surfaces.messagesList, 0);
    setPlayingFileId(0);
    // The anchor is dropped so that a later tap picks its own box.
    videoNoteAnchorBox = nullptr;
    set_list_video_note_media_state(m_surfaces.messagesList, MediaState::Stopped);
    videoNotePlayPosMs = videoNotePlayDurMs = 0;
    publishTimes();
    videoNoteStopping = false;
}

void VideoNotePlayback::onVideoNoteMediaStateChanged(MediaState::Type state) {
    log(QStringLiteral("video_note: state=%1 (%2)").arg(int(state)).arg(corvid::platform::mediaStateName(state)));
    set_list_video_note_media_state(m_surfaces.messagesList, state);
    touchPlayingRows();
    // A Stopped report that does not come from a running stop, such as the end of the clip, tears
    // the playback down.
    if (state == MediaState::Stopped && !videoNoteStopping) stopVideoNotePlayback();
}

void VideoNotePlayback::onVideoNoteDurationChanged(unsigned int ms) {
    videoNotePlayDurMs = ms;
    publishTimes();
    // A new duration changes where each ring step falls, so the step is reset to force a repaint.
    videoNoteRingStep = -1;
    applyStatusInterval();
    touchPlayingRows();
}

void VideoNotePlayback::onVideoNotePositionChanged(unsigned int ms) {
    videoNotePlayPosMs = ms;
    publishTimes();
    if (videoNotePlayingFileId < 1) return;
    // Rows repaint only when the step changes or while the step is negative, which keeps repaints
    // to the ring's steps.
    const int32_t step = video_note_ring_step(ms, videoNotePlayDurMs, videoNoteRingSteps);
    if (step < 0) {
        videoNoteRingStep = -1;
        touchPlayingRows();
    } else if (step != videoNoteRingStep) {
        videoNoteRingStep = step;
        touchPlayingRows();
    }
}

void VideoNotePlayback::onVideoNoteError(MediaError::Type error, unsigned int position) {
    log(QStringLiteral("video_note: error=%1 pos=%2").arg(int(error)).arg(position));
    // Any player error ends playback unless a stop is already running; the user gets no toast
    // here.
    if (!videoNoteStopping) stopVideoNotePlayback();
}
