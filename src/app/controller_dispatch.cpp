// The event dispatcher, the login and connection events and the login screen's actions.
#include "app/controller.h"

#include "common/event_catalog.h"
#include "event_link/command_lines.h"
#include "event_link/event_fields.h"
#include "event_link/extra_tags.h"
#include "ui_kit/value_maps.h"

#include "login/login_screen.h"

#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/listview.h>
#include <bb/cascades/textcontrols.h>
#include <bb/data/JsonDataAccess>

void DuVezudOzoda::registerEventHandler(corvid::Event type, EventHandler handler) {
    if (handler) m_eventHandlers[std::size_t(type)].append(std::move(handler));
}

void DuVezudOzoda::registerLoginResetHandler(std::function<void(bool realLogout)> handler) {
    if (handler) m_loginResetHandlers.append(std::move(handler));
}

void DuVezudOzoda::handleEventMap(const QVariantMap &event) {
    // Types outside the catalog are ignored without a log line.
    const std::optional<corvid::Event> type = corvid::eventType(event);
    if (!type) return;

    switch (*type) {
        case corvid::Event::BackendReady:
            setStatus(QStringLiteral("Backend ready"));
            break;
        case corvid::Event::AuthState:
            handleAuthState(event);
            break;
        case corvid::Event::Need:
            setStatus(QStringLiteral("Need: ") + corvid::eventText(event, corvid::EventMember::What));
            break;
        case corvid::Event::CodeInfo:
            handleCodeInfo(event);
            break;
        case corvid::Event::TdError:
            handleTdError(event);
            break;
        case corvid::Event::ConnectionState:
            handleConnectionState(event);
            break;
        case corvid::Event::SendOk:
            appendLog(QStringLiteral("[event] send_ok\n"));
            break;
        case corvid::Event::TdClosed:
            setStatus(QStringLiteral("ZUVov closed"));
            break;
        default:
            break;
    }
    // "hub_notify_message" is for the service; other types go to the parts that registered
    // for them. A copy: a handler may register further handlers.
    const QVector<EventHandler> run = m_eventHandlers[std::size_t(*type)];
    for (const EventHandler &handler : run) handler(event);
}

void DuVezudOzoda::handleAuthState(const QVariantMap &event) {
    const QString state = corvid::eventText(event, corvid::EventMember::State);
    setStatus(QStringLiteral("Auth: ") + state);
    const bool wasAuthorized = authorized;
    authorized = state == QLatin1String("Ready");

    if (!authorized) {
        // A real logout ends this account's session: the next login may be another account,
        // which must not see these chats, users or a chat list that is never reloaded.
        const bool realLogout = state == QLatin1String("WaitPhoneNumber") || state == QLatin1String("Closed") ||
                                state == QLatin1String("LoggingOut");
        dropPerLoginState();
        if (realLogout && (wasAuthorized || chatsRequested)) {
            forgetAccountChats();
            chatsRequested = false;
        }
        const auto resetHandlers = m_loginResetHandlers;
        for (const auto &reset : resetHandlers) reset(realLogout);
    }

    // One screen at a time: whatever page was open (interface, proxy, viewers, chat info)
    // is hidden, not left stacked over the login or chat list.
    bb::cascades::Container *target = !authorized ? loginScreen : (currentChatId() == 0 ? chatListScreen : chatScreen);
    showOnlyScreen(target);
    if (chatsList)
        chatsList->setScrollRole(chatListScreen && chatListScreen->isVisible() ? bb::cascades::ScrollRole::Main
                                                                               : bb::cascades::ScrollRole::None);
    if (messagesList)
        messagesList->setScrollRole(chatScreen && chatScreen->isVisible() ? bb::cascades::ScrollRole::Main
                                                                          : bb::cascades::ScrollRole::None);

    // The links part sends a pending user name's "resolve" after this, in its own handler.
    if (authorized) requestChatsOnce();
}

void DuVezudOzoda::dropPerLoginState() {
    ownUserId = 0;
    ownPhotoFileId = 0;
    ownName.clear();
    ownUsername.clear();
    ownPhone.clear();
}

void DuVezudOzoda::handleCodeInfo(const QVariantMap &event) {
    const QString delivery = corvid::eventText(event, corvid::EventMember::Delivery);
    appendLog(QStringLiteral("[event] code_info delivery=%1\n").arg(delivery));
    QString label = delivery.trimmed();
    if (label.isEmpty()) return;
    if (label == QLatin1String("telegram_message"))
        label = QStringLiteral("Telegram");
    else if (label == QLatin1String("sms"))
        label = QStringLiteral("SMS");
    else if (label == QLatin1String("call"))
        label = QStringLiteral("Call");
    else if (label == QLatin1String("flash_call"))
        label = QStringLiteral("Flash call");
    showToast(QStringLiteral("Code sent via %1").arg(label));
}

void DuVezudOzoda::handleTdError(const QVariantMap &event) {
    const QString json = corvid::eventText(event, corvid::EventMember::Json);
    QVariantMap error;
    if (!json.isEmpty()) {
        bb::data::JsonDataAccess reader;
        const QVariant parsed = reader.loadFromBuffer(json.toUtf8());
        if (!reader.hasError()) error = parsed.toMap();
    }
    const QString message = error.value(QStringLiteral("message")).toString();
    if (message.isEmpty()) {
        appendLog(QStringLiteral("[event] td_error\n"));
        return;
    }
    const QString extra = error.value(QStringLiteral("@extra")).toString();
    using corvid::RequestTag;
    // Failures of the login steps and of what the user sent or reacted with.
    bool concernsUser = false;
    for (RequestTag tag :
         {RequestTag::SetPhone, RequestTag::CheckCode, RequestTag::CheckPassword, RequestTag::Resend,
          RequestTag::SendVideoNote, RequestTag::SendVoice, RequestTag::SendFile, RequestTag::Send, RequestTag::React})
        concernsUser = concernsUser || corvid::extraHasTag(extra, tag);
    if (concernsUser || !authorized) showToast(message);
    appendLog(QStringLiteral("[event] td_error extra=%1 message=%2\n").arg(extra, message));
}

void DuVezudOzoda::handleConnectionState(const QVariantMap &event) {
    connectionState = corvid::eventText(event, corvid::EventMember::State);
    if (connectionState.isEmpty()) connectionState = QStringLiteral("unknown");
    // The message history redraws the pending rows with it (its own handler runs next).
    if (messagesList) messagesList->setProperty("td_connection_state", connectionState);
}

// Login actions: results other than Sent/Held leave the fields as typed and say so.
namespace {
bool delivered(SendResult result) { return result == SendResult::Sent || result == SendResult::Held; }
}  // namespace

void DuVezudOzoda::onSendPhone() {
    appendLog(QStringLiteral("ui: send phone\n"));
    if (!phoneField) return;
    const QString number = login_phone_number(phoneField->text());
    phoneField->setText(number);
    if (number.isEmpty()) {
        showToast(QStringLiteral("Enter phone (+E.164)"));
        return;
    }
    if (!delivered(sendLine(corvid::commandLine(corvid::Command::Phone, {number}))))
        showToast(QStringLiteral("Not sent"));
}

void DuVezudOzoda::onSendCode() {
    appendLog(QStringLiteral("ui: send code\n"));
    const QString code = codeField ? codeField->text() : QString();
    if (!delivered(sendLine(corvid::commandLine(corvid::Command::Code, {code})))) showToast(QStringLiteral("Not sent"));
}

void DuVezudOzoda::onResendCode() {
    appendLog(QStringLiteral("ui: resend code\n"));
    if (!delivered(sendLine(corvid::commandLine(corvid::Command::Resend)))) showToast(QStringLiteral("Not sent"));
}

void DuVezudOzoda::onSendPassword() {
    appendLog(QStringLiteral("ui: send password\n"));
    const QString password = passwordField ? passwordField->text() : QString();
    if (!delivered(sendLine(corvid::commandLine(corvid::Command::Password, {password}))))
        showToast(QStringLiteral("Not sent"));
}
