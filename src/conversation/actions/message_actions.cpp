#include "conversation/actions/message_actions.h"

#include <bb/cascades/container.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/label.h>
#include <bb/system/SystemDialog.h>
#include <bb/system/SystemListDialog.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using bb::cascades::TapHandler;

MessageActions::MessageActions(Host &host, const OpenChat &openChat, QObject *parent)
    : QObject(parent), m_host(host), m_openChat(openChat) {
    pendingMenuTimer.setSingleShot(true);
    pendingMenuTimer.setInterval(kPendingMenuTimeoutMs);
    connect(&pendingMenuTimer, &QTimer::timeout, this, &MessageActions::onPendingMenuTimeout);
}

MessageActions::~MessageActions() {
    for (QObject *dialog : {static_cast<QObject *>(messageMenuDialog), static_cast<QObject *>(forwardDialog),
                            static_cast<QObject *>(deleteDialog)})
        delete dialog;
}

namespace {

// The bar's icon buttons each hold one tap handler.
TapHandler *tapOf(bb::cascades::Container *button) {
    return button ? button->findChild<TapHandler *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void nameIfUnnamed(QObject *object, const char *name) {
    if (object && object->objectName().isEmpty()) object->setObjectName(QLatin1String(name));
}

}  // namespace

void MessageActions::attachSelectionBar(const SelectionBarControls &controls) {
    m_bar = controls;
    if (m_bar.cancelTap) {
        nameIfUnnamed(m_bar.cancelTap->parent(), "selection_cancel");
        connect(m_bar.cancelTap, &TapHandler::tapped, this, &MessageActions::onSelectionCancelTapped);
    }
    nameIfUnnamed(m_bar.countLabel.data(), "selection_count");
    nameIfUnnamed(m_bar.replyButton.data(), "selection_reply");
    nameIfUnnamed(m_bar.deleteButton.data(), "selection_delete");
    nameIfUnnamed(m_bar.forwardButton.data(), "selection_forward");
    if (TapHandler *tap = tapOf(m_bar.replyButton))
        connect(tap, &TapHandler::tapped, this, &MessageActions::onSelectionReplyTapped);
    if (TapHandler *tap = tapOf(m_bar.deleteButton))
        connect(tap, &TapHandler::tapped, this, &MessageActions::onSelectionDeleteTapped);
    if (TapHandler *tap = tapOf(m_bar.forwardButton))
        connect(tap, &TapHandler::tapped, this, &MessageActions::onSelectionForwardTapped);
    updateSelectionCountLabel();
    updateSelectionHeaderActions();
}

void MessageActions::registerEventHandlers(PartContext &context) {
    context.registerEventHandler(corvid::Event::MessageProperties,
                                 [this](const QVariantMap &e) { handleMessageProperties(e); });
    context.registerEventHandler(corvid::Event::MessagePropertiesError,
                                 [this](const QVariantMap &e) { handleMessagePropertiesError(e); });
    context.registerEventHandler(corvid::Event::DeleteError, [this](const QVariantMap &e) { handleDeleteError(e); });
    context.registerEventHandler(corvid::Event::TdError, [this](const QVariantMap &e) { handleTdError(e); });
    context.registerLoginResetHandler([this](bool) { resetForLoginLost(); });
}

// -- Resets

void MessageActions::clearPendingRequests() {
    pendingMenuMessageId = 0;
    pendingMenuTimer.stop();
    pendingReplyMessageId = 0;
    pendingForwardIds.clear();
    pendingForwardExitSelection = false;
    pendingDeleteIds.clear();
    pendingDeleteExitSelection = false;
}

void MessageActions::clearPropertiesState() {
    messagePropertiesCache.clear();
    propertiesRequestedIds.clear();
    propertiesFailedIds.clear();
}

void MessageActions::resetForChatChange() {
    setSelectionMode(false);
    clearPropertiesState();
    clearPendingRequests();
}

void MessageActions::resetForHistoryClear() {
    clearPropertiesState();
    pendingMenuMessageId = 0;
    pendingMenuTimer.stop();
    pendingForwardIds.clear();
    pendingForwardExitSelection = false;
    pendingDeleteIds.clear();
    pendingDeleteExitSelection = false;
    if (selectionModeActive) updateSelectionHeaderActions();
}

void MessageActions::resetForLoginLost() {
    setSelectionMode(false);
    clearPropertiesState();
    clearPendingRequests();
}

void MessageActions::messageRowsRemoved(const QSet<qint64> &ids) {
    bool changed = false;
    for (qint64 id : ids) changed = m_selectedMessageIds.remove(id) || changed;
    if (!changed) return;
    updateSelectionCountLabel();
    if (selectionModeActive && m_selectedMessageIds.isEmpty())
        setSelectionMode(false);
    else
        updateSelectionHeaderActions();
}

// -- Properties

void MessageActions::requestMessageProperties(qint64 messageId) { requestProperties(messageId, Asked::ByUser); }

void MessageActions::requestProperties(qint64 messageId, Asked asked) {
    if (!m_openChat.isOpen() || messageId < 1) return;
    if (messagePropertiesCache.contains(messageId) || propertiesRequestedIds.contains(messageId)) return;
    // A refused message is asked for again only when the user acts on it, so that a backend
    // that always refuses is not asked once per answer.
    if (asked == Asked::Automatically && propertiesFailedIds.contains(messageId)) return;
    propertiesRequestedIds.insert(messageId);
    m_host.sendLine(QStringLiteral("props %1 %2").arg(m_openChat.currentChatId).arg(messageId));
}

bool MessageActions::ensureMessagePropertiesForIds(const QList<qint64> &ids) {
    return ensureProperties(ids, Asked::ByUser);
}

bool MessageActions::ensureProperties(const QList<qint64> &ids, Asked asked) {
    bool all = true;
    for (qint64 id : ids) {
        if (id < 1 || messagePropertiesCache.contains(id)) continue;
        requestProperties(id, asked);
        all = false;
    }
    return all;
}

const MessageProperties *MessageActions::cachedProperties(qint64 messageId) const {
    const auto it = messagePropertiesCache.constFind(messageId);
    return it == messagePropertiesCache.constEnd() ? nullptr : &it.value();
}

MessageProperties MessageActions::messagePropertiesForId(qint64 messageId) const {
    const MessageProperties *props = messageId >= 1 ? cachedProperties(messageId) : nullptr;
    return props ? *props : MessageProperties();
}

namespace {

// Chat and message of a properties answer, or false when it is not for the open chat.
bool answerFor(const QVariantMap &event, qint64 openChatId, qint64 *id) {
    const qint64 chatId = eventInt64(event, QStringLiteral("chat_id"));
    *id = eventInt64(event, QStringLiteral("id"));
    return chatId != 0 && *id >= 1 && chatId == openChatId;
}

}  // namespace

void MessageActions::handleMessageProperties(const QVariantMap &event) {
    qint64 id = 0;
    if (!answerFor(event, m_openChat.currentChatId, &id)) return;
    messagePropertiesCache.insert(id, message_properties_from_event(event));
    propertiesRequestedIds.remove(id);
    propertiesFailedIds.remove(id);
    if (selectionModeActive) updateSelectionHeaderActions();

    if (pendingMenuMessageId == id) {
        pendingMenuMessageId = 0;
        pendingMenuTimer.stop();
        showMessageMenu(id);
        return;
    }
    if (pendingReplyMessageId == id) {
        pendingReplyMessageId = 0;
        if (selectionModeActive && m_selectedMessageIds.size() == 1 && m_selectedMessageIds.contains(id)) {
            if (propertyFlag(messagePropertiesForId(id), propkey::reply)) {
                m_host.replyToMessage(id);
                setSelectionMode(false);
            } else {
                m_host.showToast(QStringLiteral("Cannot reply to selected message"));
            }
        }
        return;
    }
    if (!pendingForwardIds.isEmpty()) {
        const QList<qint64> ids = pendingForwardIds;
        if (ensureProperties(ids, Asked::Automatically)) {
            pendingForwardIds.clear();
            const bool exit = pendingForwardExitSelection;
            pendingForwardExitSelection = false;
            showForwardDialog(ids, exit);
            return;
        }
    }
    if (!pendingDeleteIds.isEmpty()) {
        const QList<qint64> ids = pendingDeleteIds;
        if (ensureProperties(ids, Asked::Automatically)) {
            pendingDeleteIds.clear();
            const bool exit = pendingDeleteExitSelection;
            pendingDeleteExitSelection = false;
            showDeleteDialog(ids, exit);
        }
    }
}

void MessageActions::handleMessagePropertiesError(const QVariantMap &event) {
    qint64 id = 0;
    if (!answerFor(event, m_openChat.currentChatId, &id)) return;
    m_host.appendLog(QStringLiteral("[event] message_properties_error id=%1 code=%2 msg=%3\n")
                         .arg(id)
                         .arg(eventInt32(event, QStringLiteral("code")))
                         .arg(eventText(event, QStringLiteral("message"))));
    propertiesRequestedIds.remove(id);
    propertiesFailedIds.insert(id);
    if (selectionModeActive) updateSelectionHeaderActions();

    if (pendingMenuMessageId == id) {
        pendingMenuMessageId = 0;
        pendingMenuTimer.stop();
        showMessageMenuHeuristic(id);
        return;
    }
    if (pendingReplyMessageId == id) {
        pendingReplyMessageId = 0;
        m_host.showToast(QStringLiteral("Cannot reply to selected message"));
        return;
    }
    struct Waiting {
        QList<qint64> &ids;
        bool &exitSelection;
        const char *some;
        const char *none;
        void (MessageActions::*show)(const QList<qint64> &, bool);
    };
    for (Waiting w : {Waiting{pendingForwardIds, pendingForwardExitSelection, "Some messages can't be forwarded",
                              "Cannot forward selected messages", &MessageActions::showForwardDialog},
                      Waiting{pendingDeleteIds, pendingDeleteExitSelection, "Some messages can't be deleted",
                              "Cannot delete selected messages", &MessageActions::showDeleteDialog}}) {
        if (!w.ids.contains(id)) continue;
        w.ids.removeAll(id);
        m_host.showToast(QString::fromUtf8(w.some));
        if (w.ids.isEmpty()) {
            w.exitSelection = false;
            m_host.showToast(QString::fromUtf8(w.none));
        } else if (ensureProperties(w.ids, Asked::Automatically)) {
            const QList<qint64> ids = w.ids;
            w.ids.clear();
            const bool exit = w.exitSelection;
            w.exitSelection = false;
            (this->*w.show)(ids, exit);
        }
        return;
    }
}

void MessageActions::handleDeleteError(const QVariantMap &event) {
    const QString message = eventText(event, QStringLiteral("message"));
    m_host.appendLog(QStringLiteral("[event] delete_error code=%1 msg=%2\n")
                         .arg(eventInt32(event, QStringLiteral("code")))
                         .arg(message));
    m_host.showToast(message.isEmpty() ? QStringLiteral("Delete failed") : QStringLiteral("Delete failed: ") + message);
}

void MessageActions::handleTdError(const QVariantMap &event) {
    // The backend tags a forward "forward:<target>:<source>" and passes its error on whole.
    const QJsonObject error = QJsonDocument::fromJson(eventText(event, QStringLiteral("json")).toUtf8()).object();
    if (!error.value(QStringLiteral("@extra")).toString().startsWith(QLatin1String("forward:"))) return;
    const QString message = error.value(QStringLiteral("message")).toString().trimmed();
    m_host.showToast(message.isEmpty() ? QStringLiteral("Forward failed")
                                       : QStringLiteral("Forward failed: ") + message);
}
