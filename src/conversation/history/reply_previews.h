#pragma once
// Reply previews of the open chat: the text of a replied message from the loaded rows or from
// the backend's answer ("preview" asked once per message, "message_preview" answering), and
// the rows' "reply_preview" brought up to date in one rebuild per batch of events. The cache
// holds the chat's (or thread's) previews only: the same message id names another message in
// the next one.
#include "conversation/history/history_rows.h"
#include "ui_kit/open_chat.h"
#include "ui_kit/part_context.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

struct MessageRowContext;

class ReplyPreviews : public QObject {
    Q_OBJECT
public:
    ReplyPreviews(PartContext &context, const OpenChat &openChat, HistoryRows &rows, QObject *parent = nullptr);

    // The best preview known now: the cache, else the loaded row's, else "".
    QString previewFor(qint64 messageId) const;
    // Asks the backend for a message's preview, once.
    void request(qint64 messageId);
    void handleMessagePreview(const QVariantMap &event);
    // A row's text changed: the previews are rebuilt once the events of this turn are in.
    void scheduleRebuild();
    // Brings every reply row's preview up to date; a loaded row wins over the cache.
    void updateRows();
    // Rows of these ids are about to leave the list (deleted, let go far above the screen, the
    // list emptied). An answer cached for one of them may be older than the row's text (edited
    // since), so the cache takes the row's: the replies keep the preview they show.
    void keepTextsOfLeavingRows(const QSet<qint64> &ids);
    void forget();

    // What row building reads and asks for: the chat's type, the files and these previews.
    MessageRowContext rowContext();

    const QHash<qint64, QString> &cache() const { return m_cache; }
    const QSet<qint64> &requestedIds() const { return m_requested; }
    bool rebuildPending() const { return m_rebuildPending; }
    // Rebuilds run so far (for tests and benchmarks).
    int rebuildCount() const { return m_rebuildCount; }

private slots:
    void onRebuildTimeout();

private:
    PartContext &m_context;
    const OpenChat &m_openChat;
    HistoryRows &m_rows;
    QHash<qint64, QString> m_cache;
    QSet<qint64> m_requested;
    bool m_rebuildPending = false;
    int m_rebuildCount = 0;
};
