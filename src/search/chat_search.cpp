#include "search/chat_search.h"

#include "search/search_results.h"
#include "ui_kit/dialog_drop.h"
#include "ui_kit/value_maps.h"

#include <bb/system/SystemListDialog>
#include <bb/system/SystemPrompt>

using bb::system::SystemListDialog;
using bb::system::SystemPrompt;
using bb::system::SystemUiResult;

namespace {
const char *kContext = "search_context";
const char *kRows = "search_rows";
const char *kIds = "search_ids";
const QString kReq = QStringLiteral("req");
const QString kChatId = QStringLiteral("chat_id");
const QString kIdx = QStringLiteral("idx");
}  // namespace

ChatSearch::ChatSearch(Host &host, QObject *parent) : QObject(parent), m_host(host) {}

ChatSearch::~ChatSearch() {
    delete searchPrompt.data();
    delete searchListDialog.data();
}

void ChatSearch::registerEventHandlers(PartContext &host) {
    using Handler = void (ChatSearch::*)(const QVariantMap &);
    const std::pair<corvid::Event, Handler> handlers[] = {
        {corvid::Event::SearchBegin, &ChatSearch::handleSearchBegin},
        {corvid::Event::SearchChat, &ChatSearch::handleSearchChat},
        {corvid::Event::SearchEnd, &ChatSearch::handleSearchEnd},
        {corvid::Event::ChatSearchBegin, &ChatSearch::handleChatSearchBegin},
        {corvid::Event::ChatSearchItem, &ChatSearch::handleChatSearchItem},
        {corvid::Event::ChatSearchEnd, &ChatSearch::handleChatSearchEnd},
    };
    for (const auto &[type, handler] : handlers)
        host.registerEventHandler(type, [this, handler](const QVariantMap &event) { (this->*handler)(event); });
}

void ChatSearch::reset() {
    dropDialog(searchPrompt);
    dropDialog(searchListDialog);
    localSearchRows.clear();
    serverSearchResults.clear();
    chatSearchResults.clear();
    // Answers of a search of the lost login match no request any more.
    ++serverSearchReqId;
    ++chatSearchReqId;
    chatSearchChatId = 0;
}

void ChatSearch::onSearch(bb::cascades::TapEvent *) {
    m_host.appendLog(QStringLiteral("ui: search\n"));
    dropDialog(searchPrompt);
    dropDialog(searchListDialog);
    QString context;
    if (m_host.chatListVisible())
        context = QStringLiteral("chats");
    else if (m_host.chatPageVisible())
        context = QStringLiteral("messages");
    else
        return;
    auto *prompt = new SystemPrompt(this);
    searchPrompt = prompt;
    prompt->inputField()->setEmptyText(QStringLiteral("Query"));
    if (context == QLatin1String("chats")) {
        prompt->setTitle(QStringLiteral("Search chats"));
        prompt->setBody(QStringLiteral("Search in your chats/channels (contains). If not found, searches server."));
    } else {
        prompt->setTitle(QStringLiteral("Search in chat"));
        prompt->setBody(QStringLiteral("Search in the whole chat history"));
    }
    prompt->setProperty(kContext, context);
    connect(prompt, &SystemPrompt::finished, this, &ChatSearch::onSearchPromptFinished);
    prompt->show();
}

void ChatSearch::onSearchPromptFinished(SystemUiResult::Type result) {
    auto *prompt = qobject_cast<SystemPrompt *>(sender());
    if (!prompt) return;
    if (prompt == searchPrompt) searchPrompt = nullptr;
    const QString context = prompt->property(kContext).toString();
    const QString query = prompt->inputFieldTextEntry().trimmed();
    prompt->deleteLater();
    if (result != SystemUiResult::ConfirmButtonSelection || query.isEmpty()) return;
    dropDialog(searchListDialog);
    if (context == QLatin1String("chats")) {
        localSearchRows = local_chat_matches(m_host.chatRows(), query);
        serverSearchReqId = qMax<qint64>(1, serverSearchReqId + 1);
        serverSearchResults.clear();
        m_host.sendLine(
            QStringLiteral("search_server64 %1 %2 30").arg(serverSearchReqId).arg(search_query_argument(query)));
        m_host.showToast(QStringLiteral("Searching on server…"));
    } else if (context == QLatin1String("messages")) {
        const qint64 chatId = m_host.currentChatId();
        if (chatId == 0) {
            m_host.showToast(QStringLiteral("No chat"));
            return;
        }
        chatSearchReqId = qMax<qint64>(1, chatSearchReqId + 1);
        chatSearchChatId = chatId;
        chatSearchResults.clear();
        m_host.sendLine(QStringLiteral("chat_search64 %1 %2 %3 0 60")
                            .arg(chatSearchReqId)
                            .arg(chatId)
                            .arg(search_query_argument(query)));
        m_host.showToast(QStringLiteral("Searching in chat history…"));
    }
}

void ChatSearch::onSearchDialogFinished(SystemUiResult::Type) {
    auto *dialog = qobject_cast<SystemListDialog *>(sender());
    if (!dialog) return;
    if (dialog == searchListDialog) searchListDialog = nullptr;
    dialog->deleteLater();
    const QList<int> picked = dialog->selectedIndices();
    if (picked.isEmpty()) return;
    const int index = picked.first();
    const QString context = dialog->property(kContext).toString();
    if (context == QLatin1String("server_chats")) {
        const QVariantList rows = dialog->property(kRows).toList();
        if (index >= 0 && index < rows.size()) m_host.openChatFromRow(rows.at(index).toMap());
    } else if (context == QLatin1String("messages")) {
        const QVariantList ids = dialog->property(kIds).toList();
        if (index < 0 || index >= ids.size()) return;
        const qint64 id = ids.at(index).toLongLong();
        if (id >= 1 && m_host.currentChatId() != 0) m_host.jumpToMessage(id);
    }
}

// -- Chat search events.

void ChatSearch::handleSearchBegin(const QVariantMap &event) {
    const qint64 req = eventInt64(event, kReq);
    if (req == 0 || req != serverSearchReqId) return;
    serverSearchResults.clear();
}

void ChatSearch::handleSearchChat(const QVariantMap &event) {
    const qint64 req = eventInt64(event, kReq);
    if (req == 0 || req != serverSearchReqId) return;
    serverSearchResults.insert(eventInt32(event, kIdx), server_chat_row(event));
}

void ChatSearch::handleSearchEnd(const QVariantMap &event) {
    const qint64 req = eventInt64(event, kReq);
    if (req == 0 || req != serverSearchReqId) return;
    const ChatSearchEntries entries = chat_search_entries(localSearchRows, serverSearchResults);
    serverSearchResults.clear();
    localSearchRows.clear();
    if (entries.labels.isEmpty()) {
        m_host.showToast(QStringLiteral("No matches"));
        return;
    }
    showResults(QStringLiteral("Search chats"), entries.labels, "server_chats", kRows, entries.rows);
}

// -- Message search events.

bool ChatSearch::isCurrentChatSearch(const QVariantMap &event) const {
    const qint64 req = eventInt64(event, kReq);
    const qint64 chatId = eventInt64(event, kChatId);
    return req != 0 && chatId != 0 && req == chatSearchReqId && chatId == chatSearchChatId;
}

void ChatSearch::handleChatSearchBegin(const QVariantMap &event) {
    if (isCurrentChatSearch(event)) chatSearchResults.clear();
}

void ChatSearch::handleChatSearchItem(const QVariantMap &event) {
    if (!isCurrentChatSearch(event)) return;
    const QVariantMap row = message_search_row(event);
    if (!row.isEmpty()) chatSearchResults.insert(eventInt32(event, kIdx), row);
}

void ChatSearch::handleChatSearchEnd(const QVariantMap &event) {
    if (!isCurrentChatSearch(event)) return;
    const qint64 chatId = eventInt64(event, kChatId);
    if (chatId != m_host.currentChatId() || !m_host.chatPageVisible()) {
        chatSearchResults.clear();
        return;
    }
    const MessageSearchEntries entries = message_search_entries(chatSearchResults);
    chatSearchResults.clear();
    if (entries.labels.isEmpty()) {
        m_host.showToast(QStringLiteral("No matches"));
        return;
    }
    showResults(QStringLiteral("Search in chat"), entries.labels, "messages", kIds, entries.ids);
}

void ChatSearch::showResults(const QString &title, const QStringList &labels, const char *context, const char *key,
                             const QVariantList &values) {
    dropDialog(searchListDialog);
    auto *dialog = new SystemListDialog(this);
    searchListDialog = dialog;
    dialog->setTitle(title);
    dialog->setDismissAutomatically(true);
    dialog->confirmButton()->setLabel(QString());
    dialog->appendItems(labels);
    dialog->setProperty(kContext, QString::fromLatin1(context));
    dialog->setProperty(key, values);
    connect(dialog, qOverload<SystemUiResult::Type>(&SystemListDialog::finished), this,
            &ChatSearch::onSearchDialogFinished);
    dialog->show();
}
