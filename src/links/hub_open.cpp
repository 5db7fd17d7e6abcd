// The Hub's request file "hub_open.env": the service asks the interface to show the chat list
// or a chat when the user opens one of its notifications.
#include "links/invocations.h"

#include "links/link_checks.h"
#include "ui_kit/env_list.h"

#include <QFile>

#include <cstdio>

// Clearing the mode is what marks no request as pending: tryApplyHubOpenRequest returns at once on
// an empty mode.
void Invocations::cancelHubOpenRequest() {
    hubOpenMode.clear();
    hubOpenChatId = 0;
    hubOpenMessageId = 0;
}

// The same line goes to the app log and to stderr, so each caller ends it with its own line feed.
void Invocations::hubLog(const QString &line) {
    m_host.appendLog(line);
    std::fputs(line.toUtf8().constData(), stderr);
}

// Clears first so a failed read leaves no old request behind, and removes the file once read so
// each request is acted on at most once. Missing or unparsable ids stay 0; a message id below 1 is
// ignored.
void Invocations::loadHubOpenRequest() {
    cancelHubOpenRequest();
    const QString path = m_host.dataDir() + QStringLiteral("/hub_open.env");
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
    hubOpenMode = mode;
    qint64 id = 0;
    // Group and channel ids are negative: any id but 0 names a chat.
    if (parse_hub_id(get_env_value(env, QStringLiteral("HUB_CHAT_ID")), &id) && id != 0) hubOpenChatId = id;
    if (parse_hub_id(get_env_value(env, QStringLiteral("HUB_MESSAGE_ID")), &id) && id >= 1) hubOpenMessageId = id;
    const QString reason = get_env_value(env, QStringLiteral("HUB_REASON")).trimmed();
    m_host.appendLog(QStringLiteral("ui: hub_open loaded mode=%1 chat_id=%2 message_id=%3 reason=%4\n")
                         .arg(hubOpenMode)
                         .arg(hubOpenChatId)
                         .arg(hubOpenMessageId)
                         .arg(reason.left(64)));
    std::fprintf(stderr, "ui: hub_open loaded mode=%s chat_id=%lld message_id=%lld\n", hubOpenMode.toUtf8().constData(),
                 static_cast<long long>(hubOpenChatId), static_cast<long long>(hubOpenMessageId));
}

// Waits while not logged in. "chats", or "chat" without an id, returns to the chat list; the chat
// already on screen gets only the jump, scrolled at once; an unlisted chat asks for the chat list
// and stays pending for the next call; otherwise the chat is opened and the jump follows.
void Invocations::tryApplyHubOpenRequest() {
    if (hubOpenMode.isEmpty() || !m_hooks.authorized()) return;
    if (hubOpenMode == QLatin1String("chats")) {
        hubLog(QStringLiteral("ui: hub_open apply mode=chats\n"));
        m_hooks.backToChats();
        cancelHubOpenRequest();
        return;
    }
    if (hubOpenChatId == 0) {
        hubLog(QStringLiteral("ui: hub_open missing chat_id (fallback to chats)\n"));
        m_hooks.backToChats();
        cancelHubOpenRequest();
        return;
    }
    const qint64 chatId = hubOpenChatId, messageId = hubOpenMessageId;
    if (m_hooks.currentChatId() == chatId && m_hooks.chatScreenVisible()) {
        hubLog(QStringLiteral("ui: hub_open already in chat %1\n").arg(chatId));
        cancelHubOpenRequest();
        if (messageId >= 1) m_hooks.jumpToMessage(messageId, true);
        return;
    }
    const int index = m_hooks.findChatIndex(chatId);
    if (index < 0) {
        hubLog(QStringLiteral("ui: hub_open waiting for chat row id=%1\n").arg(chatId));
        requestChatsOnce();
        return;
    }
    hubLog(QStringLiteral("ui: hub_open open chat_id=%1 message_id=%2\n").arg(chatId).arg(messageId));
    // Cleared before opening, so a call made while the chat opens finds nothing left to apply.
    cancelHubOpenRequest();
    m_hooks.openChatAt(index);
    if (messageId >= 1) m_hooks.jumpToMessage(messageId, false);
}
