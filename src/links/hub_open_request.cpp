/*
 * Holds one Hub request read from hub_open.env and carries it out once the login and the chat list
 * allow. load reads and deletes the file and keeps only a mode of "chats" or "chat" with its ids;
 * tryApply, called again as events arrive, emits what the request names and clears it, or emits
 * chatListWanted and keeps it. An empty mode means nothing is pending.
 */
#include "links/hub_open_request.h"

#include "links/link_checks.h"
#include "ui_kit/env_list.h"
#include "ui_kit/log_line.h"
#include "ui_kit/open_chat.h"

#include <bb/cascades/container.h>

#include <QFile>

#include <cstdio>

HubOpenRequest::HubOpenRequest(PartContext &context, QObject *parent) : QObject(parent), m_context(context) {}

void HubOpenRequest::cancel() {
    m_mode.clear();
    m_chatId = 0;
    m_messageId = 0;
}

// Only the stderr copy passes through complete_log_line; the app log gets the line as given.
void HubOpenRequest::log(const QString &line) {
    m_context.appendLog(line);
    std::fputs(complete_log_line(line).toUtf8().constData(), stderr);
}

// The chat screen is recognised by its object name; no visible screen counts as not shown.
bool HubOpenRequest::chatScreenShown() const {
    const bb::cascades::Container *screen = m_context.visibleScreen();
    return screen && screen->objectName() == QLatin1String("chat_screen");
}

void HubOpenRequest::load() {
    cancel();
    const QString path = m_context.dataDir() + QStringLiteral("/hub_open.env");
    QStringList env;
    load_env_file(env, path);
    if (env.isEmpty()) {
        // An unreadable or empty request is dropped all the same.
        if (QFile::exists(path)) QFile::remove(path);
        return;
    }
    QFile::remove(path);
    const QString mode = get_env_value(env, QStringLiteral("HUB_OPEN")).trimmed().toLower();
    if (mode != QLatin1String("chats") && mode != QLatin1String("chat")) return;
    m_mode = mode;
    qint64 id = 0;
    // Group and channel ids are negative: any id but 0 names a chat.
    if (parse_hub_id(get_env_value(env, QStringLiteral("HUB_CHAT_ID")), &id) && id != 0) m_chatId = id;
    if (parse_hub_id(get_env_value(env, QStringLiteral("HUB_MESSAGE_ID")), &id) && id >= 1) m_messageId = id;
    const QString reason = get_env_value(env, QStringLiteral("HUB_REASON")).trimmed();
    m_context.appendLog(QStringLiteral("ui: hub_open loaded mode=%1 chat_id=%2 message_id=%3 reason=%4")
                            .arg(m_mode)
                            .arg(m_chatId)
                            .arg(m_messageId)
                            .arg(reason.left(64)));
    std::fprintf(stderr, "ui: hub_open loaded mode=%s chat_id=%lld message_id=%lld\n", m_mode.toUtf8().constData(),
                 static_cast<long long>(m_chatId), static_cast<long long>(m_messageId));
}

void HubOpenRequest::tryApply() {
    if (m_mode.isEmpty() || !m_context.isAuthorized()) return;
    if (m_mode == QLatin1String("chats")) {
        log(QStringLiteral("ui: hub_open apply mode=chats"));
        emit backToChatsRequested();
        cancel();
        return;
    }
    if (m_chatId == 0) {
        log(QStringLiteral("ui: hub_open missing chat_id (fallback to chats)"));
        emit backToChatsRequested();
        cancel();
        return;
    }
    const qint64 chatId = m_chatId, messageId = m_messageId;
    // Already open means both that the chat id matches and that the chat screen is in view; the
    // jump then scrolls at once.
    if (m_context.openChat().currentChatId == chatId && chatScreenShown()) {
        log(QStringLiteral("ui: hub_open already in chat %1").arg(chatId));
        cancel();
        if (messageId >= 1) emit jumpRequested(messageId, true);
        return;
    }
    const QVariantMap row = m_context.chatRow(chatId);
    // An empty row means the chat is not listed yet; the request stays, and the next call retries
    // after the list arrives.
    if (row.isEmpty()) {
        log(QStringLiteral("ui: hub_open waiting for chat row id=%1").arg(chatId));
        emit chatListWanted();
        return;
    }
    log(QStringLiteral("ui: hub_open open chat_id=%1 message_id=%2").arg(chatId).arg(messageId));
    // Cleared before the signals, so a handler that calls tryApply again finds nothing pending.
    cancel();
    emit openChatRequested(row);
    if (messageId >= 1) emit jumpRequested(messageId, false);
}
