#include "conversation/conversation_voice_video.h"

#include "conversation/conversation_controller.h"
#include "messages/message_item_provider.h"
#include "ui_main/value_maps.h"

#include <bb/cascades/datamodel.h>
#include <bb/cascades/listview.h>

#include <QDir>

using bb::cascades::ArrayDataModel;

ConversationVoiceVideo::ConversationVoiceVideo(PartHost &host, ConversationController &conversation,
                                               LruCache<qint64, QString> &mediaPathCache)
    : m_host(host),
      m_conversation(conversation),
      m_mediaPathCache(mediaPathCache),
      m_voice(std::make_unique<VoicePlayback>(static_cast<VoicePlayback::Host &>(*this))) {
    if (MessageItemProvider *provider = conversation.messageItemProvider())
        connect(provider, &MessageItemProvider::voiceTapped, m_voice.get(), &VoicePlayback::onVoiceTapped);
    // After the history's own handling of the event, which gives the rows their paths.
    host.registerEventHandler(QStringLiteral("file"), [this](const QVariantMap &event) {
        m_voice->onFileArrived(eventInt64(event, rowkey::id), eventText(event, QStringLiteral("path")));
    });
    host.registerForegroundHandler([this](bool foreground) {
        if (!foreground) stopAllPlayback();
    });
    host.registerLowMemoryHandler([this] { stopAllPlayback(); });
    host.registerLoginResetHandler([this](bool) { stopAllPlayback(); });
    conversation.stopMediaPlayback = [this] { stopAllPlayback(); };
}

ConversationVoiceVideo::~ConversationVoiceVideo() { m_conversation.stopMediaPlayback = nullptr; }

void ConversationVoiceVideo::stopAllPlayback() { m_voice->stopVoicePlayback(); }

QString ConversationVoiceVideo::mediaPathForFile(qint64 fileId) {
    if (!m_mediaPathCache.contains(fileId)) return {};
    const QString path = m_mediaPathCache.value(fileId);
    m_mediaPathCache.insert(fileId, path);  // to the front of the recency list
    return path;
}

QString ConversationVoiceVideo::filesFolder() const {
    // The files folder the backend is started with (ZUVov's downloads).
    return QDir(m_host.dataDir()).filePath(QStringLiteral("cache/zuvov-files"));
}

void ConversationVoiceVideo::publish(const char *key, const QVariant &value) {
    if (auto *list = m_conversation.messagesList()) list->setProperty(key, value);
}

void ConversationVoiceVideo::touchMessageRowsForMediaFileId(qint64 fileId) {
    ArrayDataModel *rows = m_conversation.messagesModel();
    if (!rows || fileId < 1) return;
    for (int i = 0; i < rows->size(); ++i) {
        const QVariantMap row = rows->value(i).toMap();
        if (rowInt(row, rowkey::mediaFileId) == fileId) rows->replace(i, row);
    }
}

void ConversationVoiceVideo::requestMediaDownload(qint64 fileId) {
    MessageHistory &history = m_conversation.history();
    history.wantedMediaFileIds.insert(fileId);
    history.enqueueMediaDownload(fileId, false);
}
