#pragma once
// The search button of the chat list and the chat page's overflow "Search" (onSearch). On the
// chat list it searches chats: loaded titles locally and public chats on the server
// ("search_server64"), offered together in one list dialog whose pick asks the conversation
// to open the chat. On the chat page it searches the open chat's history on the server
// ("chat_search64") and offers the messages; a pick asks the conversation to jump to one.
// Which of the two it is follows the screen shown ("chat_list_screen" or "chat_screen").
//
// A search is known by its request id: events of an older search, of another chat, or that
// end while the chat page is hidden show nothing.
#include "ui_kit/part_context.h"

#include <bb/system/SystemListDialog>
#include <bb/system/SystemPrompt>
#include <bb/system/SystemUiResult>

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

namespace bb::cascades {
class TapEvent;
}

class ChatSearch : public QObject {
    Q_OBJECT
public:
    // Registers for the search events and the login's loss.
    explicit ChatSearch(PartContext &context, QObject *parent = nullptr);
    ~ChatSearch() override;

    // The login was lost: running searches and their dialogs are dropped.
    void reset();

    // The open query prompt and result dialog (null when none).
    bb::system::SystemPrompt *prompt() const { return searchPrompt; }
    bb::system::SystemListDialog *resultsDialog() const { return searchListDialog; }
    // The local matches of the chat search waiting for the server's end, and the message
    // results collected so far.
    const QList<QVariantMap> &localMatches() const { return localSearchRows; }
    const QMap<int, QVariantMap> &messageResults() const { return chatSearchResults; }

signals:
    // A chat picked from the chat search's results.
    void openChatRequested(const QVariantMap &row);
    // A message picked from the open chat's search results: the history scrolls to it,
    // loading the messages around it when needed.
    void jumpRequested(qint64 messageId);

public slots:
    void onSearch(bb::cascades::TapEvent *event = nullptr);
    void onSearchPromptFinished(bb::system::SystemUiResult::Type result);
    void onSearchDialogFinished(bb::system::SystemUiResult::Type result);

    // Events.
    void handleSearchBegin(const QVariantMap &event);
    void handleSearchChat(const QVariantMap &event);
    void handleSearchEnd(const QVariantMap &event);
    void handleChatSearchBegin(const QVariantMap &event);
    void handleChatSearchItem(const QVariantMap &event);
    void handleChatSearchEnd(const QVariantMap &event);

private:
    void registerEventHandlers();
    bool screenShown(const char *name) const;
    qint64 currentChatId() const;
    bool isCurrentChatSearch(const QVariantMap &event) const;
    void showResults(const QString &title, const QStringList &labels, const char *context, const char *key,
                     const QVariantList &values);

    PartContext &m_context;
    QPointer<bb::system::SystemPrompt> searchPrompt;
    QPointer<bb::system::SystemListDialog> searchListDialog;
    QList<QVariantMap> localSearchRows;
    qint64 serverSearchReqId = 0;
    QMap<int, QVariantMap> serverSearchResults;
    qint64 chatSearchReqId = 0;
    qint64 chatSearchChatId = 0;
    QMap<int, QVariantMap> chatSearchResults;
};
