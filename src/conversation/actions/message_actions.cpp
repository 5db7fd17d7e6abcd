/*
 * Ties the message menu, selection mode and the forward and delete dialogs to one shared cache of
 * per-message properties, and routes backend events to them. Properties are asked for with a
 * "props" line and tracked in three sets: cached answers, ids in flight, and ids the backend
 * refused. An answer or refusal first updates those sets and the selection bar, then goes to the
 * menu, then to the selection, and reaches the dialogs only if neither claims it. A chat change, a
 * history clear and a lost login each clear the sets and the flows' waiting work. No event arrives
 * until registerEventHandlers has run.
 */
#include "conversation/actions/message_actions.h"

#include "conversation/actions/forward_delete_dialogs.h"
#include "conversation/actions/message_menu.h"
#include "conversation/actions/message_selection.h"
#include "event_link/command_lines.h"
#include "event_link/event_fields.h"
#include "event_link/extra_tags.h"

#include <bb/cascades/label.h>

#include <QJsonDocument>
#include <QJsonObject>

using corvid::EventMember;

// Each flow gets a reference back to this object, which it uses for properties and for the
// selection.
MessageActions::MessageActions(PartContext &context, const OpenChat &openChat, MessageHistory &history, QObject *parent)
    : QObject(parent),
      m_context(context),
      m_openChat(openChat),
      m_selection(std::make_unique<MessageSelection>(context, openChat, history, *this)),
      m_dialogs(std::make_unique<ForwardDeleteDialogs>(context, openChat, history, *this)),
      m_menu(std::make_unique<MessageMenu>(context, openChat, history, *this)) {
    // The flows' signals are passed on unchanged, so the chat page connects only to this object's
    // signals.
    connect(m_selection.get(), &MessageSelection::entered, this, &MessageActions::selectionModeEntered);
    connect(m_selection.get(), &MessageSelection::replyRequested, this, &MessageActions::replyRequested);
    connect(m_menu.get(), &MessageMenu::replyRequested, this, &MessageActions::replyRequested);
    connect(m_menu.get(), &MessageMenu::reactionsRequested, this, &MessageActions::reactionsRequested);
    connect(m_menu.get(), &MessageMenu::saveAsRequested, this, &MessageActions::saveAsRequested);
    connect(m_menu.get(), &MessageMenu::editRequested, this, &MessageActions::editRequested);
}

// Defined here, where the flows' classes are complete, because unique_ptr needs their full types
// to delete them.
MessageActions::~MessageActions() = default;

// The title label goes to the dialogs for the delete confirmation; the other controls go to the
// selection bar.
void MessageActions::attachSelectionBar(const SelectionBarControls &controls) {
    m_dialogs->setChatTitleLabel(controls.chatTitleLabel);
    m_selection->attachBar(controls);
}

// Every handler captures this, so the context must stop calling them before this object is
// destroyed. A lost login is treated like a chat change, whatever its flag.
void MessageActions::registerEventHandlers() {
    m_context.registerEventHandler(corvid::Event::MessageProperties,
                                   [this](const QVariantMap &e) { handleMessageProperties(e); });
    m_context.registerEventHandler(corvid::Event::MessagePropertiesError,
                                   [this](const QVariantMap &e) { handleMessagePropertiesError(e); });
    m_context.registerEventHandler(corvid::Event::DeleteError, [this](const QVariantMap &e) { handleDeleteError(e); });
    m_context.registerEventHandler(corvid::Event::TdError, [this](const QVariantMap &e) { handleTdError(e); });
    m_context.registerLoginResetHandler([this](bool) { resetForLoginLost(); });
}

// -- Resets

void MessageActions::clearPropertiesState() {
    // Once m_requested is emptied, a late answer for the old chat is dropped by answerFor. If the
    // same chat is still open, the late answer is cached as a fresh one.
    m_cache.clear();
    m_requested.clear();
    m_failed.clear();
}

// Unlike a history clear, a chat change also leaves selection mode and drops a waiting reply.
void MessageActions::resetForChatChange() {
    setSelectionMode(false);
    clearPropertiesState();
    m_menu->clearPending();
    m_selection->clearPendingReply();
    m_dialogs->clearPending();
}

void MessageActions::resetForHistoryClear() {
    clearPropertiesState();
    m_menu->clearPending();
    m_dialogs->clearPending();
    // Selection mode stays on, but its header actions are worked out again against the now empty
    // cache.
    if (m_selection->active()) m_selection->updateHeaderActions();
}

void MessageActions::resetForLoginLost() { resetForChatChange(); }

void MessageActions::messageRowsRemoved(const QSet<qint64> &ids) { m_selection->messageRowsRemoved(ids); }

// -- The flows.

void MessageActions::showMessageMenu(qint64 messageId) { m_menu->showMessageMenu(messageId); }
void MessageActions::setSelectionMode(bool on) { m_selection->setSelectionMode(on); }
bool MessageActions::selectionMode() const { return m_selection->active(); }
const QSet<qint64> &MessageActions::selectedMessageIds() const { return m_selection->selectedIds(); }
void MessageActions::toggleMessageSelection(qint64 messageId) { m_selection->toggle(messageId); }
void MessageActions::showForwardDialog(const QList<qint64> &ids, bool exitSelection) {
    m_dialogs->showForwardDialog(ids, exitSelection);
}
void MessageActions::showDeleteDialog(const QList<qint64> &ids, bool exitSelection) {
    m_dialogs->showDeleteDialog(ids, exitSelection);
}

void MessageActions::onMessageMenuRequested(qint64 messageId) {
    // Ids below 1 are ignored here, as in showMessageMenu.
    if (messageId >= 1) showMessageMenu(messageId);
}
void MessageActions::onMessageLongPressed(qint64 messageId) { m_selection->onLongPressed(messageId); }
void MessageActions::onMessageSelectionToggleRequested(qint64 messageId) { m_selection->onToggleRequested(messageId); }

// -- Properties

void MessageActions::requestProperties(qint64 messageId, Asked asked) {
    // Each id is asked for at most once until it is answered or refused, or the state is cleared.
    if (!m_openChat.isOpen() || messageId < 1) return;
    if (m_cache.contains(messageId) || m_requested.contains(messageId)) return;
    // A refused message is asked for again only when the user acts on it, so that a backend
    // that always refuses is not asked once per answer.
    if (asked == Asked::Automatically && m_failed.contains(messageId)) return;
    m_requested.insert(messageId);
    // The line names the open chat, so answerFor can match the answer against the chat that is
    // still open.
    m_context.sendLine(corvid::commandLine(corvid::Command::Props, {m_openChat.currentChatId, messageId}));
}

// Asks for every missing id rather than stopping at the first one. Ids below 1 are skipped and
// count as present, so an empty list gives true. Example: ids {5, 0, 7} with only 5 cached asks
// for 7 and returns false.
bool MessageActions::ensureProperties(const QList<qint64> &ids, Asked asked) {
    bool all = true;
    for (qint64 id : ids) {
        if (id < 1 || m_cache.contains(id)) continue;
        requestProperties(id, asked);
        all = false;
    }
    return all;
}

// The pointer points into the hash, and any insert or clear of the cache can invalidate it, so
// callers should not keep it.
const MessageProperties *MessageActions::cachedProperties(qint64 messageId) const {
    const auto it = m_cache.constFind(messageId);
    return it == m_cache.constEnd() ? nullptr : &it.value();
}

// Gives a default value when the id is below 1 or not cached, so a missing entry looks like empty
// properties.
MessageProperties MessageActions::messagePropertiesForId(qint64 messageId) const {
    const MessageProperties *props = messageId >= 1 ? cachedProperties(messageId) : nullptr;
    return props ? *props : MessageProperties();
}

namespace {

// Chat and message of a properties answer, or false when it is not for the open chat.
bool answerFor(const QVariantMap &event, qint64 openChatId, qint64 *id) {
    // The id is written even when the answer is rejected. Example: open chat 42 and an event for
    // chat 42, id 9 gives true with id 9; chat 0 or id 0 gives false.
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    *id = corvid::eventInt64(event, EventMember::Id);
    return chatId != 0 && *id >= 1 && chatId == openChatId;
}

}  // namespace

// Caching clears both the in-flight and the refused mark for the id. The dialogs are told only
// when neither the menu nor the selection took the answer, and they check all their waiting ids
// themselves.
void MessageActions::handleMessageProperties(const QVariantMap &event) {
    qint64 id = 0;
    if (!answerFor(event, m_openChat.currentChatId, &id)) return;
    m_cache.insert(id, message_properties_from_event(event));
    m_requested.remove(id);
    m_failed.remove(id);
    if (m_selection->active()) m_selection->updateHeaderActions();
    if (m_menu->takeAnswer(id) || m_selection->takeAnswer(id)) return;
    m_dialogs->takeAnswer();
}

// The id moves from in flight to refused, so automatic requests skip it. The refusal is offered in
// the same order as an answer, and the dialogs drop only this id from their waiting flow.
void MessageActions::handleMessagePropertiesError(const QVariantMap &event) {
    qint64 id = 0;
    if (!answerFor(event, m_openChat.currentChatId, &id)) return;
    m_context.appendLog(QStringLiteral("[event] message_properties_error id=%1 code=%2 msg=%3")
                            .arg(id)
                            .arg(corvid::eventInt32(event, EventMember::Code))
                            .arg(corvid::eventText(event, EventMember::Message)));
    m_requested.remove(id);
    m_failed.insert(id);
    if (m_selection->active()) m_selection->updateHeaderActions();
    if (m_menu->takeRefusal(id) || m_selection->takeRefusal(id)) return;
    m_dialogs->takeRefusal(id);
}

// The toast shows whatever chat is open, since this event is not matched to a chat; an empty
// message gives the bare text.
void MessageActions::handleDeleteError(const QVariantMap &event) {
    const QString message = corvid::eventText(event, EventMember::Message);
    m_context.appendLog(QStringLiteral("[event] delete_error code=%1 msg=%2")
                            .arg(corvid::eventInt32(event, EventMember::Code))
                            .arg(message));
    m_context.showToast(message.isEmpty() ? QStringLiteral("Delete failed")
                                          : QStringLiteral("Delete failed: ") + message);
}

void MessageActions::handleTdError(const QVariantMap &event) {
    // The backend tags a forward "forward:<target>:<source>" and passes its error on whole.
    const QJsonObject error = QJsonDocument::fromJson(corvid::eventText(event, EventMember::Json).toUtf8()).object();
    if (!corvid::extraHasTag(error.value(QStringLiteral("@extra")).toString(), corvid::RequestTag::Forward)) return;
    // A message made only of spaces counts as empty after trimming.
    const QString message = error.value(QStringLiteral("message")).toString().trimmed();
    m_context.showToast(message.isEmpty() ? QStringLiteral("Forward failed")
                                          : QStringLiteral("Forward failed: ") + message);
}
