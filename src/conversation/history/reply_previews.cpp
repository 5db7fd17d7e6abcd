/*
 * Keeps the open chat's reply previews. previewFor answers from the cache or a loaded row, request
 * sends "preview" at most once per id, and handleMessagePreview caches the answer and schedules a
 * rebuild. The rebuild waits for a zero-delay timer, so a burst of events costs one pass of
 * updateRows, which writes each reply row's "reply_preview". Rows about to leave hand their text
 * to the cache first, and forget empties both the cache and the pending requests.
 */
#include "conversation/history/reply_previews.h"

#include "conversation/history/message_rows.h"
#include "conversation/history/reply_preview_text.h"
#include "event_link/command_lines.h"
#include "event_link/event_fields.h"
#include "ui_kit/value_maps.h"

#include <bb/cascades/datamodel.h>

#include <QTimer>
#include <QVector>

ReplyPreviews::ReplyPreviews(PartContext &context, const OpenChat &openChat, HistoryRows &rows, QObject *parent)
    : QObject(parent), m_context(context), m_openChat(openChat), m_rows(rows) {}

QString ReplyPreviews::previewFor(qint64 messageId) const {
    const auto cached = m_cache.constFind(messageId);
    // The cache is read before the loaded rows here, while updateRows lets a loaded row win over
    // the cache.
    if (cached != m_cache.constEnd()) return cached.value();
    const int index = m_rows.hintedIndexOf(messageId);
    if (index < 0) return QString();
    return replyPreviewTextFromMessageRow(m_rows.model()->value(index).toMap());
}

void ReplyPreviews::request(qint64 messageId) {
    const qint64 chatId = m_openChat.currentChatId;
    // An id below 1, no open chat, an answer already cached or a request still out all send
    // nothing, so a reply row drawn many times sends one line.
    if (messageId < 1 || chatId == 0 || m_cache.contains(messageId) || m_requested.contains(messageId)) return;
    m_requested.insert(messageId);
    m_context.sendLine(corvid::commandLine(corvid::Command::Preview, {chatId, messageId}));
}

void ReplyPreviews::handleMessagePreview(const QVariantMap &event) {
    const qint64 chatId = corvid::eventInt64(event, corvid::EventMember::ChatId);
    // An answer for a chat that is no longer open is dropped, since its ids would name other
    // messages here.
    if (chatId == 0 || chatId != m_openChat.currentChatId) return;
    const qint64 id = corvid::eventInt64(event, corvid::EventMember::Id);
    if (id < 1) return;
    const QString text = normalizedReplyPreviewText(corvid::eventText(event, corvid::EventMember::Text));
    // An empty answer is not cached and its id stays in m_requested, so request never asks for it
    // again.
    if (text.isEmpty()) return;
    m_cache.insert(id, text);
    m_requested.remove(id);
    scheduleRebuild();
}

// Only the replied ids are looked up, through the id index, so a rebuild costs one pass over
// the rows whatever the cache holds.
void ReplyPreviews::updateRows() {
    bb::cascades::ArrayDataModel *model = m_rows.model();
    if (!model || model->isEmpty()) return;
    struct Reply {
        int index;
        qint64 repliedId;
    };
    QVector<Reply> replies;
    for (int i = 0; i < model->size(); ++i) {
        const qint64 repliedId = rowInt(model->value(i).toMap(), rowkey::replyToMessageId);
        if (repliedId >= 1) replies.append({i, repliedId});
    }
    // Each replied id is resolved once even when several rows reply to it: the loaded row's own
    // text first, else the cache, else an empty string.
    QHash<qint64, QString> previews;
    for (const Reply &reply : qAsConst(replies)) {
        if (previews.contains(reply.repliedId)) continue;
        const int loaded = m_rows.indexOf(reply.repliedId);
        previews.insert(reply.repliedId, loaded >= 0 ? replyPreviewTextFromMessageRow(model->value(loaded).toMap())
                                                     : m_cache.value(reply.repliedId));
    }
    for (const Reply &reply : qAsConst(replies)) {
        const QString preview = previews.value(reply.repliedId);
        if (preview.isEmpty()) continue;  // a preview is never removed or emptied
        QVariantMap row = model->value(reply.index).toMap();
        // Only rows whose preview is absent or different are replaced, so rows already showing the
        // right text raise no model update.
        if (rowText(row, rowkey::replyPreview) == preview && row.contains(rowkey::replyPreview)) continue;
        row.insert(rowkey::replyPreview, preview);
        model->replace(reply.index, row);
    }
}

void ReplyPreviews::keepTextsOfLeavingRows(const QSet<qint64> &ids) {
    // Only ids still found in the rows are overwritten with the row's text; the others keep their
    // cached answer.
    const auto keep = [this](qint64 id) {
        const HistoryRows::Ref ref = m_rows.find(id);
        if (ref.found()) m_cache.insert(id, replyPreviewTextFromMessageRow(ref.row));
    };
    // Only answers the cache holds can be stale; the smaller side is walked.
    if (ids.size() < m_cache.size()) {
        for (qint64 id : ids)
            if (m_cache.contains(id)) keep(id);
    } else {
        // The keys are copied first because keep writes into m_cache during the walk.
        const QList<qint64> cached = m_cache.keys();
        for (qint64 id : cached)
            if (ids.contains(id)) keep(id);
    }
}

void ReplyPreviews::scheduleRebuild() {
    // Calls made in the same turn of the event loop collapse into one rebuild; the flag is cleared
    // when the timer fires, before updateRows runs.
    if (m_rebuildPending) return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, &ReplyPreviews::onRebuildTimeout);
}

void ReplyPreviews::onRebuildTimeout() {
    m_rebuildPending = false;
    ++m_rebuildCount;
    updateRows();
}

void ReplyPreviews::forget() {
    m_cache.clear();
    m_requested.clear();
}

MessageRowContext ReplyPreviews::rowContext() {
    // Both lambdas capture this, so the context must not be used after this object is gone.
    return MessageRowContext{m_openChat.currentChatType, m_context.files(),
                             [this](qint64 id) { return previewFor(id); }, [this](qint64 id) { request(id); }};
}
