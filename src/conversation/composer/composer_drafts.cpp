/*
 * Keeps one unsent text per valid chat key and drops blank ones; take returns the text and forgets
 * it.
 */
#include "conversation/composer/composer_drafts.h"

void ComposerDrafts::keep(const DraftKey &key, const QString &text) {
    if (!key.valid()) return;
    if (text.trimmed().isEmpty())
        m_drafts.remove(key);
    else
        m_drafts.insert(key, text);
}

QString ComposerDrafts::take(const DraftKey &key) { return m_drafts.take(key); }

QString draft_with_returned_text(const QString &returned, const QString &current) {
    // A blank current text is dropped rather than kept after a newline.
    if (current.trimmed().isEmpty()) return returned;
    if (returned.isEmpty()) return current;
    return returned + QLatin1Char('\n') + current;
}
