/*
 * Keeps at most one line per command word, the newest, ordered by arrival; takeAll hands every
 * line out and restore puts unread ones back in front.
 */
#include "app/auth_command_queue.h"

#include "app/command_line.h"

#include <algorithm>

void AuthCommandQueue::hold(const QString &line) {
    const QString word = command_word(line);
    // Walks backwards so removeAt leaves the indexes still to visit unchanged.
    for (int i = m_lines.size() - 1; i >= 0; --i)
        if (command_word(m_lines.at(i)) == word) m_lines.removeAt(i);
    m_lines.append(line);
}

QStringList AuthCommandQueue::takeAll() {
    QStringList taken;
    taken.swap(m_lines);
    return taken;
}

void AuthCommandQueue::restore(const QStringList &lines) {
    QStringList back;
    for (const QString &line : lines) {
        const QString word = command_word(line);
        const bool newer = std::any_of(m_lines.cbegin(), m_lines.cend(),
                                       [&](const QString &held) { return command_word(held) == word; });
        if (!newer) back.append(line);
    }
    m_lines = back + m_lines;
}
