#pragma once
// The search button of the chat list and of the chat page. On the chat list it searches chats:
// loaded titles locally and public chats on the server ("search_server64"), offered together
// in one list dialog whose pick opens the chat. On the chat page it searches the open chat's
// history on the server ("chat_search64") and offers the messages; a pick jumps to one.
//
// A search is known by its request id: events of an older search, of another chat, or that
// end while the chat page is hidden show nothing.
#include "ui_kit/part_context.h"

#include <bb/system/SystemUiResult>

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

namespace bb::cascades {
class TapEvent;
}
namespace bb::system {
class SystemListDialog;
class SystemPrompt;
}  // namespace bb::system

class ChatSearch : public QObject {
    Q_OBJECT
public:
    class Host {
    public:
        virtual SendResult sendLine(const QString &line) = 0;
        virtual void showToast(const QString &text) = 0;
        virtual void appendLog(const QString &text) = 0;
        virtual bool chatListVisible() const = 0;
        virtual bool chatPageVisible() const = 0;
        virtual qint64 currentChatId() const = 0;
        // The chat list's rows, in list order.
        virtual QList<QVariantMap> chatRows() const = 0;
        virtual void openChatFromRow(const QVariantMap &row) = 0;
        // Scrolls the open chat to a message, loading the history around it when needed.
        virtual void jumpToMessage(qint64 messageId) = 0;

    protected:
        ~Host() = default;
    };

    explicit ChatSearch(Host &host, QObject *parent = nullptr);
    ~ChatSearch() override;

    void registerEventHandlers(PartContext &host);
    // The login was lost: running searches and their dialogs are dropped.
    void reset();

    QPointer<bb::system::SystemPrompt> searchPrompt;
    QPointer<bb::system::SystemListDialog> searchListDialog;
    QList<QVariantMap> localSearchRows;
    qint64 serverSearchReqId = 0;
    QMap<int, QVariantMap> serverSearchResults;
    qint64 chatSearchReqId = 0;
    qint64 chatSearchChatId = 0;
    QMap<int, QVariantMap> chatSearchResults;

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
    bool isCurrentChatSearch(const QVariantMap &event) const;
    void showResults(const QString &title, const QStringList &labels, const char *context, const char *key,
                     const QVariantList &values);

    Host &m_host;
};
