/*
 * Runs both searches through system dialogs. onSearch opens a query prompt tagged with its
 * context, and confirming it sends the server command under a fresh request id. The search events
 * collect rows into index-keyed maps, and the end event turns them into a list dialog whose pick
 * emits a signal. Guarded pointers hold the open dialogs so that a new search, a reset or
 * destruction can drop them. Request ids and the chat id gate every event.
 */
#include "search/chat_search.h"

#include "event_link/command_lines.h"
#include "event_link/event_fields.h"
#include "search/search_results.h"
#include "ui_kit/dialog_drop.h"
#include "ui_kit/open_chat.h"
#include "ui_kit/value_maps.h"

#include <bb/cascades/container.h>

#include <bb/system/SystemListDialog>
#include <bb/system/SystemPrompt>

using bb::system::SystemListDialog;
using bb::system::SystemPrompt;
using bb::system::SystemUiResult;
using corvid::Command;
using corvid::EventMember;

namespace {
// Names of the dynamic properties under which a dialog carries its context and its result rows or
// message ids, read back when the dialog finishes.
const char *kContext = "search_context";
const char *kRows = "search_rows";
const char *kIds = "search_ids";
}  // namespace

ChatSearch::ChatSearch(PartContext &context, QObject *parent) : QObject(parent), m_context(context) {
    registerEventHandlers();
    m_context.registerLoginResetHandler([this](bool) { reset(); });
}

ChatSearch::~ChatSearch() {
    // A guarded pointer reads null once its dialog is gone, so a dialog already freed is not
    // deleted twice.
    delete searchPrompt.data();
    delete searchListDialog.data();
}

void ChatSearch::registerEventHandlers() {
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
        m_context.registerEventHandler(type, [this, handler](const QVariantMap &event) { (this->*handler)(event); });
}

bool ChatSearch::screenShown(const char *name) const {
    const bb::cascades::Container *screen = m_context.visibleScreen();
    return screen && screen->objectName() == QLatin1String(name);
}

qint64 ChatSearch::currentChatId() const { return m_context.openChat().currentChatId; }

void ChatSearch::reset() {
    dropDialog(searchPrompt);
    dropDialog(searchListDialog);
    localSearchRows.clear();
    serverSearchResults.clear();
    chatSearchResults.clear();
    // Answers of a search of the lost login match no request any more.
    ++serverSearchReqId;
    ++chatSearchReqId;
    // With the chat id at zero, isCurrentChatSearch rejects any late message event, because it
    // requires a nonzero chat id match.
    chatSearchChatId = 0;
}

void ChatSearch::onSearch(bb::cascades::TapEvent *) {
    m_context.appendLog(QStringLiteral("ui: search"));
    // A new tap first drops any prompt or result dialog still open, so at most one of each exists.
    dropDialog(searchPrompt);
    dropDialog(searchListDialog);
    QString context;
    if (screenShown("chat_list_screen"))
        context = QStringLiteral("chats");
    else if (screenShown("chat_screen"))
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
    // The context travels on the prompt itself, so the finished slot knows which search was
    // confirmed.
    prompt->setProperty(kContext, context);
    connect(prompt, &SystemPrompt::finished, this, &ChatSearch::onSearchPromptFinished);
    prompt->show();
}

void ChatSearch::onSearchPromptFinished(SystemUiResult::Type result) {
    // The prompt comes from sender(); the member is cleared only if it still points at this
    // prompt.
    auto *prompt = qobject_cast<SystemPrompt *>(sender());
    if (!prompt) return;
    if (prompt == searchPrompt) searchPrompt = nullptr;
    const QString context = prompt->property(kContext).toString();
    const QString query = prompt->inputFieldTextEntry().trimmed();
    // Context and query are read before deleteLater; the prompt stays usable until control returns
    // to the event loop.
    prompt->deleteLater();
    // A cancelled prompt or an all-blank query ends here, after the prompt is already scheduled
    // for deletion.
    if (result != SystemUiResult::ConfirmButtonSelection || query.isEmpty()) return;
    dropDialog(searchListDialog);
    if (context == QLatin1String("chats")) {
        localSearchRows = local_chat_matches(m_context.chatRows(), query);
        // The id rises by one per search and is at least 1, because events with request 0 are
        // ignored; 0 becomes 1, 5 becomes 6. The local matches wait here for the server's end
        // event.
        serverSearchReqId = qMax<qint64>(1, serverSearchReqId + 1);
        serverSearchResults.clear();
        m_context.sendLine(corvid::commandLine(Command::SearchServer64, {serverSearchReqId, query, 30}));
        m_context.showToast(QStringLiteral("Searching on server…"));
    } else if (context == QLatin1String("messages")) {
        const qint64 chatId = currentChatId();
        if (chatId == 0) {
            m_context.showToast(QStringLiteral("No chat"));
            return;
        }
        chatSearchReqId = qMax<qint64>(1, chatSearchReqId + 1);
        chatSearchChatId = chatId;
        chatSearchResults.clear();
        m_context.sendLine(corvid::commandLine(Command::ChatSearch64, {chatSearchReqId, chatId, query, 0, 60}));
        m_context.showToast(QStringLiteral("Searching in chat history…"));
    }
}

void ChatSearch::onSearchDialogFinished(SystemUiResult::Type) {
    auto *dialog = qobject_cast<SystemListDialog *>(sender());
    if (!dialog) return;
    if (dialog == searchListDialog) searchListDialog = nullptr;
    dialog->deleteLater();
    // Reading after deleteLater works because deletion waits for the event loop.
    const QList<int> picked = dialog->selectedIndices();
    if (picked.isEmpty()) return;
    const int index = picked.first();
    const QString context = dialog->property(kContext).toString();
    // The context says whether the stored values are chat rows or message ids; a picked index
    // outside the stored list is dropped.
    if (context == QLatin1String("server_chats")) {
        const QVariantList rows = dialog->property(kRows).toList();
        if (index >= 0 && index < rows.size()) emit openChatRequested(rows.at(index).toMap());
    } else if (context == QLatin1String("messages")) {
        const QVariantList ids = dialog->property(kIds).toList();
        if (index < 0 || index >= ids.size()) return;
        const qint64 id = ids.at(index).toLongLong();
        if (id >= 1 && currentChatId() != 0) emit jumpRequested(id);
    }
}

// -- Chat search events.

void ChatSearch::handleSearchBegin(const QVariantMap &event) {
    const qint64 req = corvid::eventInt64(event, EventMember::Req);
    // Request 0 never matches, and any other id must be the latest search's, so a begin from an
    // older search leaves the current results alone.
    if (req == 0 || req != serverSearchReqId) return;
    serverSearchResults.clear();
}

void ChatSearch::handleSearchChat(const QVariantMap &event) {
    const qint64 req = corvid::eventInt64(event, EventMember::Req);
    if (req == 0 || req != serverSearchReqId) return;
    // Rows are keyed by the event's index, so they come out in index order whatever order they
    // arrive in; a repeated index replaces the earlier row.
    serverSearchResults.insert(corvid::eventInt32(event, EventMember::Idx), server_chat_row(event));
}

void ChatSearch::handleSearchEnd(const QVariantMap &event) {
    const qint64 req = corvid::eventInt64(event, EventMember::Req);
    if (req == 0 || req != serverSearchReqId) return;
    // Local matches and server rows merge into one list, and both collections are cleared whether
    // or not anything matched.
    const ChatSearchEntries entries = chat_search_entries(localSearchRows, serverSearchResults);
    serverSearchResults.clear();
    localSearchRows.clear();
    if (entries.labels.isEmpty()) {
        m_context.showToast(QStringLiteral("No matches"));
        return;
    }
    showResults(QStringLiteral("Search chats"), entries.labels, "server_chats", kRows, entries.rows);
}

// -- Message search events.

bool ChatSearch::isCurrentChatSearch(const QVariantMap &event) const {
    const qint64 req = corvid::eventInt64(event, EventMember::Req);
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    return req != 0 && chatId != 0 && req == chatSearchReqId && chatId == chatSearchChatId;
}

void ChatSearch::handleChatSearchBegin(const QVariantMap &event) {
    if (isCurrentChatSearch(event)) chatSearchResults.clear();
}

void ChatSearch::handleChatSearchItem(const QVariantMap &event) {
    if (!isCurrentChatSearch(event)) return;
    const QVariantMap row = message_search_row(event);
    if (!row.isEmpty()) chatSearchResults.insert(corvid::eventInt32(event, EventMember::Idx), row);
}

void ChatSearch::handleChatSearchEnd(const QVariantMap &event) {
    if (!isCurrentChatSearch(event)) return;
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    // Results that arrive after the user left the chat page or switched chats are discarded
    // without a dialog.
    if (chatId != currentChatId() || !screenShown("chat_screen")) {
        chatSearchResults.clear();
        return;
    }
    const MessageSearchEntries entries = message_search_entries(chatSearchResults);
    chatSearchResults.clear();
    if (entries.labels.isEmpty()) {
        m_context.showToast(QStringLiteral("No matches"));
        return;
    }
    showResults(QStringLiteral("Search in chat"), entries.labels, "messages", kIds, entries.ids);
}

// Replaces any open result dialog with a new one that carries its context and values as
// properties; the finished slot maps the picked index back to a value by position.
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
    // qOverload selects the finished signal that carries a result type, because the list dialog
    // declares more than one.
    connect(dialog, qOverload<SystemUiResult::Type>(&SystemListDialog::finished), this,
            &ChatSearch::onSearchDialogFinished);
    dialog->show();
}
