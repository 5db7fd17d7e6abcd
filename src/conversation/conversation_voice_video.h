#pragma once
// Voice and video messages in the open chat, as a part of the controller: it owns voice and
// inline video-note playback (src/voice_video) and plays the rows of the conversation, answers
// the message item provider's voice and video-note taps and stops playback when the interface
// leaves the foreground, on low memory, when a recording starts and when the login is lost.
// The arrival of a file plays the voice message the user waits for, and a video message whose
// arrival intent it recorded with the files.
#include "ui_kit/part_context.h"
#include "voice_video/video_note_playback.h"
#include "voice_video/voice_playback.h"

#include <QObject>

#include <memory>

class ConversationController;

class ConversationVoiceVideo : public QObject, private VoicePlayback::Host, private VideoNotePlayback::Host {
    Q_OBJECT
public:
    ConversationVoiceVideo(PartContext &host, ConversationController &conversation);
    ~ConversationVoiceVideo() override;

    VoicePlayback &voice() { return *m_voice; }
    VideoNotePlayback &videoNotes() { return *m_videoNotes; }
    // The mutual stops: everything that plays ends (a recording or a call starts, a page opens).
    void stopAllPlayback();

private:
    // VoicePlayback::Host and VideoNotePlayback::Host.
    QString mediaPathForFile(qint64 fileId) override;
    QString filesFolder() const override;
    void publish(const char *key, const QVariant &value) override;
    void touchMessageRowsForMediaFileId(qint64 fileId) override;
    void requestMediaDownload(qint64 fileId) override;
    void playVideoNoteOnArrival(qint64 fileId, qint64 messageId) override;
    void appendLog(const QString &text) override { m_host.appendLog(text + QLatin1Char('\n')); }
    void stopVideoNotePlayback() override;
    void showToast(const QString &text) override { m_host.showToast(text); }
    void stopVoicePlayback() override;
    qint64 filePendingFileId() const override;
    void setFilePendingFileId(qint64 fileId) override;
    bb::cascades::Container *videoNoteOverlayRoot() const override;
    bb::cascades::Container *videoNoteOverlayBox() const override;
    bb::cascades::Container *videoNoteBoxFromProvider(qint64 messageId) override;
    bb::cascades::Container *findMediaBoxInList(qint64 messageId) const override;
    QString windowGroupId() const override;

    PartContext &m_host;
    ConversationController &m_conversation;
    std::unique_ptr<VoicePlayback> m_voice;
    std::unique_ptr<VideoNotePlayback> m_videoNotes;
};
