// Reply previews: the text of a replied message from the loaded rows or from the backend's
// answer, asked for once per message, and brought into the rows in one rebuild per batch of
// events.
#include "conversation/history/message_history.h"

#include "conversation/history/reply_preview_text.h"
#include "ui_kit/value_maps.h"

#include <bb/cascades/datamodel.h>

#include <QHash>
#include <QVector>

QString MessageHistory::makeReplyPreviewForMessageId(qint64 id) const {
    const auto cached = replyPreviewCache.constFind(id);
    if (cached != replyPreviewCache.constEnd()) return cached.value();
    const int index = findMessageRowIndexById(id);
    if (index < 0) return QString();
    return replyPreviewTextFromMessageRow(m_model->value(index).toMap());
}

void MessageHistory::requestReplyPreviewForMessageId(qint64 id) {
    if (id < 1 || currentChatId() == 0 || replyPreviewCache.contains(id) || replyPreviewRequestedIds.contains(id))
        return;
    replyPreviewRequestedIds.insert(id);
    m_context.sendLine(QStringLiteral("preview %1 %2").arg(currentChatId()).arg(id));
}

void MessageHistory::handleMessagePreview(const QVariantMap &event) {
    if (!isOpenChatEvent(event)) return;
    const qint64 id = eventInt64(event, rowkey::id);
    if (id < 1) return;
    const QString text = normalizedReplyPreviewText(eventText(event, rowkey::text));
    if (text.isEmpty()) return;
    replyPreviewCache.insert(id, text);
    replyPreviewRequestedIds.remove(id);
    if (!replyPreviewsRebuildPending) scheduleReplyPreviewsRebuild();
}

// A loaded row wins over the cache. Only the replied ids are looked up, through the id
// index, so a rebuild costs one pass over the rows whatever the cache holds.
void MessageHistory::updateReplyPreviewsInModel() {
    if (!m_model || m_model->isEmpty()) return;
    struct Reply {
        int index;
        qint64 repliedId;
    };
    QVector<Reply> replies;
    for (int i = 0; i < m_model->size(); ++i) {
        const qint64 repliedId = rowInt(m_model->value(i).toMap(), rowkey::replyToMessageId);
        if (repliedId >= 1) replies.append({i, repliedId});
    }
    QHash<qint64, QString> previews;
    for (const Reply &reply : qAsConst(replies)) {
        if (previews.contains(reply.repliedId)) continue;
        const int loaded = findMessageIndexById(reply.repliedId);
        previews.insert(reply.repliedId, loaded >= 0 ? replyPreviewTextFromMessageRow(m_model->value(loaded).toMap())
                                                     : replyPreviewCache.value(reply.repliedId));
    }
    for (const Reply &reply : qAsConst(replies)) {
        const QString preview = previews.value(reply.repliedId);
        if (preview.isEmpty()) continue;  // a preview is never removed or emptied
        QVariantMap row = m_model->value(reply.index).toMap();
        if (rowText(row, rowkey::replyPreview) == preview && row.contains(rowkey::replyPreview)) continue;
        row.insert(rowkey::replyPreview, preview);
        m_model->replace(reply.index, row);
    }
}

void MessageHistory::scheduleReplyPreviewsRebuild() {
    if (replyPreviewsRebuildPending) return;
    replyPreviewsRebuildPending = true;
    QTimer::singleShot(0, this, &MessageHistory::onReplyPreviewsRebuildTimeout);
}

void MessageHistory::onReplyPreviewsRebuildTimeout() {
    replyPreviewsRebuildPending = false;
    ++replyPreviewRebuildCount;
    updateReplyPreviewsInModel();
}
