/*
 * Keeps the last 16 file sends in the order they were sent, and hands back the one a
 * "send_refused" names.
 */
#include "conversation/composer/file_sends.h"

void FileSends::add(const FileSend &send) {
    // Sends without a chat or a path are never stored, so they can never match a refusal.
    if (send.target.chatId == 0 || send.path.isEmpty()) return;
    m_sends.append(send);
    while (m_sends.size() > kKept) m_sends.removeFirst();
}

std::optional<FileSend> FileSends::refused(const QString &commandWord, qint64 chatId, const QString &path) {
    for (int i = 0; i < m_sends.size(); ++i) {
        const FileSend &send = m_sends.at(i);
        if (send.target.chatId == chatId && send.path == path &&
            commandWord == QLatin1String(corvid::command_word(send.command).data()))
            return m_sends.takeAt(i);
    }
    return std::nullopt;
}

QString file_send_refusal_text(const QString &error) {
    if (error == QLatin1String("no_such_file")) return QStringLiteral("file not found");
    if (error == QLatin1String("forbidden_path")) return QStringLiteral("file not allowed");
    // Unknown reasons are shown as given.
    return error.isEmpty() ? QStringLiteral("file refused") : error;
}
