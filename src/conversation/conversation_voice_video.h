#pragma once
// Voice and video messages in the open chat, as a part of the controller: it owns voice
// playback (src/voice_video) and plays the rows of the conversation, answers the message item
// provider's voice taps, adds its step to the "file" arrival (the pending voice plays when it
// arrives) and stops playback when the interface leaves the foreground, on low memory, when a
// recording starts and when the login is lost.
#include "ui_main/lru_cache.h"
#include "ui_main/part_host.h"
#include "voice_video/voice_playback.h"

#include <QObject>

#include <memory>

class ConversationController;

class ConversationVoiceVideo : public QObject, private VoicePlayback::Host {
    Q_OBJECT
public:
    ConversationVoiceVideo(PartHost &host, ConversationController &conversation,
                           LruCache<qint64, QString> &mediaPathCache);
    ~ConversationVoiceVideo() override;

    VoicePlayback &voice() { return *m_voice; }
    // The mutual stops: everything that plays ends (a recording or a call starts, a page opens).
    void stopAllPlayback();

private:
    // VoicePlayback::Host.
    QString mediaPathForFile(qint64 fileId) override;
    QString filesFolder() const override;
    void publish(const char *key, const QVariant &value) override;
    void touchMessageRowsForMediaFileId(qint64 fileId) override;
    void requestMediaDownload(qint64 fileId) override;
    void appendLog(const QString &text) override { m_host.appendLog(text + QLatin1Char('\n')); }
    void stopVideoNotePlayback() override {}

    PartHost &m_host;
    ConversationController &m_conversation;
    LruCache<qint64, QString> &m_mediaPathCache;
    std::unique_ptr<VoicePlayback> m_voice;
};
