#pragma once
// What the user typed and has not sent, kept per chat while the program runs. The composer
// shows one chat's text at a time; when the page turns to another chat (or a comment thread,
// which has its own draft under its discussion chat and thread) the text stays with the chat
// it was typed in, so it is never sent to the wrong one by mistake.
#include <QHash>
#include <QString>
#include <QtGlobal>

// The chat a text belongs to: a chat (threadId 0) or one comment thread of a discussion chat.
struct DraftKey {
    qint64 chatId = 0;
    qint64 threadId = 0;

    bool valid() const { return chatId != 0; }
    bool operator==(const DraftKey &other) const { return chatId == other.chatId && threadId == other.threadId; }
    bool operator!=(const DraftKey &other) const { return !(*this == other); }
};

inline uint qHash(const DraftKey &key, uint seed = 0) { return ::qHash(qMakePair(key.chatId, key.threadId), seed); }

class ComposerDrafts {
public:
    // The chat's draft becomes text; a blank text leaves the chat without one.
    void keep(const DraftKey &key, const QString &text);
    // The chat's draft, which the chat no longer keeps (empty when it had none).
    QString take(const DraftKey &key);
    QString draft(const DraftKey &key) const { return m_drafts.value(key); }
    int size() const { return m_drafts.size(); }
    void clear() { m_drafts.clear(); }

private:
    QHash<DraftKey, QString> m_drafts;
};

// A text that did not go out, back in front of what the user has typed since, so neither is
// lost.
QString draft_with_returned_text(const QString &returned, const QString &current);
