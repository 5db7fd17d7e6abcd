/*
 * Routes what arrives from outside the chat view: system invocations, taps on web links and the
 * backend's answers to user-name lookups. It owns a SharePicker and a HubOpenRequest, forwards
 * their signals as its own, and retries pending work on login, chat events and the end of the chat
 * list. A tg resolve link waits in m_pendingUserName, with m_resolveSent marking a lookup in
 * flight; the answer or its error clears them.
 */
#include "links/invocations.h"

#include "event_link/command_lines.h"
#include "event_link/event_fields.h"
#include "links/link_checks.h"
#include "links/tg_resolve.h"
#include "ui_kit/file_transfers.h"
#include "ui_kit/value_maps.h"

#include <bb/system/InvokeManager.h>
#include <bb/system/InvokeRequest.h>
#include <bb/system/InvokeTargetReply.h>

#include <cstdio>

using bb::system::InvokeRequest;
using corvid::Command;
using corvid::EventMember;

// The invoke manager is a child of this object; the share picker and the Hub request are owned
// through unique_ptr.
Invocations::Invocations(PartContext &context, const QString &settingsDir)
    : m_context(context),
      m_invoke(new bb::system::InvokeManager(this)),
      m_share(std::make_unique<SharePicker>(context, settingsDir)),
      m_hub(std::make_unique<HubOpenRequest>(context)) {
    // Signal-to-signal connections: the helpers' requests leave as this object's own signals.
    connect(m_share.get(), &SharePicker::openChatByIdRequested, this, &Invocations::openChatByIdRequested);
    connect(m_share.get(), &SharePicker::chatListWanted, this, &Invocations::chatListWanted);
    connect(m_hub.get(), &HubOpenRequest::backToChatsRequested, this, &Invocations::backToChatsRequested);
    connect(m_hub.get(), &HubOpenRequest::openChatRequested, this, &Invocations::openChatRequested);
    connect(m_hub.get(), &HubOpenRequest::jumpRequested, this, &Invocations::jumpRequested);
    connect(m_hub.get(), &HubOpenRequest::chatListWanted, this, &Invocations::chatListWanted);
    registerEventHandlers();
    // A request the service left while the interface was not running.
    m_hub->load();
}

Invocations::~Invocations() = default;

void Invocations::registerEventHandlers() {
    // A pending user name, share or Hub request waits for the login and for the chat list.
    m_context.registerEventHandler(corvid::Event::AuthState, [this](const QVariantMap &) {
        // Any auth state other than logged in is ignored; once logged in, the pending user name is
        // sent, then the Hub request and the share dialog get their turn.
        if (!m_context.isAuthorized()) return;
        sendPendingResolve();
        m_hub->tryApply();
        m_share->showShareDialog();
    });
    // A chat event may bring the row a pending Hub request waits for.
    m_context.registerEventHandler(corvid::Event::Chat, [this](const QVariantMap &) { m_hub->tryApply(); });
    // With the chat list complete, both the Hub request and a pending share retry against it.
    m_context.registerEventHandler(corvid::Event::ChatsEnd, [this](const QVariantMap &) {
        m_hub->tryApply();
        m_share->tryApplyPendingShare();
    });
    m_context.registerEventHandler(corvid::Event::TgResolve,
                                   [this](const QVariantMap &event) { handleTgResolve(event); });
    m_context.registerEventHandler(corvid::Event::TgResolveError,
                                   [this](const QVariantMap &event) { handleTgResolveError(event); });
}

// Sent and Held both count as success; any other result shows "Not sent" and gives false.
bool Invocations::sent(SendResult result) {
    if (result == SendResult::Sent || result == SendResult::Held) return true;
    m_context.showToast(QStringLiteral("Not sent"));
    return false;
}

// The import is done by whoever is connected to proxyLinkImportRequested and writes through the
// pointer; with no receiver, taken stays false.
bool Invocations::importProxyLink(const QString &link, const QString &reason) {
    bool taken = false;
    emit proxyLinkImportRequested(link, reason, &taken);
    return taken;
}

Invocations::Route Invocations::onInvoked(const InvokeRequest &request) {
    const QUrl uri = request.uri();
    m_context.appendLog(QStringLiteral("ui: invoked action=%1 uri=%2").arg(request.action(), uri_for_log(uri)));
    if (request.action() == QLatin1String("bb.action.SHARE")) {
        m_share->handleShareInvoke(request);
        return Route::Handled;
    }
    if (!uri.isValid() || uri.isEmpty()) return Route::Handled;
    const QString scheme = uri.scheme().toLower();
    if (scheme == QLatin1String("tg")) {
        m_hub->cancel();
        handleTgUrl(uri, QStringLiteral("invoke"));
    } else if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        importProxyLink(uri.toString(QUrl::FullyEncoded), QStringLiteral("invoke"));
    } else if (scheme == QLatin1String("corvid")) {
        const QString host = uri.host().toLower();
        if (host == QLatin1String("hub")) {
            m_hub->load();
            m_hub->tryApply();
            m_share->tryApplyPendingShare();
        } else if (host == QLatin1String("call")) {
            return Route::Call;
        }
    }
    return Route::Handled;
}

// False only for a URL that is not tg; every tg link counts as handled, an unsupported command
// included, which gets a toast.
bool Invocations::handleTgUrl(const QUrl &url, const QString &reason) {
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("tg")) return false;
    const QString command = tg_link_command(url);
    if (command == QLatin1String("proxy")) {
        if (!importProxyLink(url.toString(QUrl::FullyEncoded), reason)) {
            m_context.appendLog(QStringLiteral("ui: tg proxy invalid uri=%1 reason=%2").arg(uri_for_log(url), reason));
            m_context.showToast(QStringLiteral("Invalid proxy link"));
        }
        return true;
    }
    if (command == QLatin1String("resolve")) {
        handleResolve(url, reason);
        return true;
    }
    m_context.appendLog(
        QStringLiteral("ui: tg unsupported cmd=%1 uri=%2 reason=%3").arg(command, uri_for_log(url), reason));
    m_context.showToast(QStringLiteral("Unsupported tg link"));
    return true;
}

void Invocations::handleResolve(const QUrl &url, const QString &reason) {
    const QString name = tg_resolve_name(url);
    // The name goes into a command line: only a plain user name may (no blanks, no line
    // feeds, no control characters).
    if (!tg_username_valid(name)) {
        m_context.appendLog((name.isEmpty() ? QStringLiteral("ui: tg resolve missing domain uri=%1 reason=%2")
                                            : QStringLiteral("ui: tg resolve invalid username uri=%1 reason=%2"))
                                .arg(uri_for_log(url), reason));
        m_context.showToast(QStringLiteral("Invalid tg link"));
        return;
    }
    // A new name replaces any earlier one and clears the sent flag so this name is sent even if an
    // earlier lookup was still out.
    m_pendingUserName = name;
    m_resolveSent = false;
    m_context.appendLog(QStringLiteral("ui: tg resolve pending username=%1 reason=%2").arg(name, reason));
    // Not logged in: the name stays pending and sendPendingResolve sends it on the next logged-in
    // auth event.
    if (!m_context.isAuthorized()) {
        m_context.showToast(QStringLiteral("Open @%1 after login").arg(name));
        return;
    }
    m_resolveSent = true;
    m_context.appendLog(QStringLiteral("ui: tg resolve send username=%1").arg(name));
    // When sending fails the flag goes back, so the next login tries again.
    if (!sent(m_context.sendLine(corvid::commandLine(Command::Resolve, {name})))) m_resolveSent = false;
}

void Invocations::sendPendingResolve() {
    const QString name = m_pendingUserName.trimmed();
    // The flag is set before sending, so repeated auth events send each pending name at most once.
    if (name.isEmpty() || m_resolveSent) return;
    m_resolveSent = true;
    m_context.appendLog(QStringLiteral("ui: tg resolve send username=%1").arg(name));
    m_context.sendLine(corvid::commandLine(Command::Resolve, {name}));
}

void Invocations::handleTgResolve(const QVariantMap &event) {
    m_context.appendLog(QStringLiteral("ui: tg_resolve username=%1 chat_id=%2")
                            .arg(corvid::eventText(event, EventMember::Username))
                            .arg(corvid::eventInt64(event, EventMember::ChatId)));
    // tg_resolve_outcome compares the answer with the pending name; an answer for another name
    // only clears the sent flag and keeps the name pending.
    const ResolveOutcome outcome = tg_resolve_outcome(event, m_pendingUserName);
    m_resolveSent = false;
    if (!outcome.forPendingName) return;
    m_pendingUserName.clear();
    if (!outcome.toast.isEmpty()) m_context.showToast(outcome.toast);
    if (outcome.chatRow.isEmpty()) return;
    // A picture already here is shown at once; opening the chat fetches one that is not.
    QVariantMap row = outcome.chatRow;
    const QString avatar = m_context.files().avatarPath(rowInt(row, rowkey::photoSmallId));
    if (!avatar.isEmpty()) row.insert(rowkey::avatarPath, avatar);
    emit openChatRequested(row);
}

void Invocations::handleTgResolveError(const QVariantMap &event) {
    m_context.appendLog(QStringLiteral("ui: tg_resolve_error username=%1 code=%2 msg=%3")
                            .arg(corvid::eventText(event, EventMember::Username))
                            .arg(corvid::eventInt64(event, EventMember::Code))
                            .arg(corvid::eventText(event, EventMember::Message)));
    // An error always shows its toast; the pending name is dropped only when the error is for it.
    const ResolveOutcome outcome = tg_resolve_error_outcome(event, m_pendingUserName);
    if (outcome.forPendingName) m_pendingUserName.clear();
    m_resolveSent = false;
    m_context.showToast(outcome.toast);
}

void Invocations::onWebLinkActivated(const QString &link) {
    const QString text = link.trimmed();
    // Order matters: tg links first, then proxy import, then plain web addresses, which need a
    // scheme and must pass web_link_openable before they are opened.
    if (text.startsWith(QLatin1String("tg:"), Qt::CaseInsensitive)) {
        handleTgUrl(QUrl(text), QStringLiteral("web"));
        return;
    }
    if (importProxyLink(text, QStringLiteral("web"))) return;
    if (text.isEmpty()) return;
    const QString address = web_link_with_scheme(text);
    if (address.isEmpty()) {
        m_context.appendLog(QStringLiteral("ui: invoke url ignored (no scheme): %1").arg(uri_for_log(text)));
        return;
    }
    const QUrl url(address);
    if (!web_link_openable(url)) {
        m_context.appendLog(QStringLiteral("ui: invoke url invalid/blocked: %1").arg(uri_for_log(address)));
        return;
    }
    InvokeRequest request;
    request.setAction(QStringLiteral("bb.action.OPEN"));
    request.setUri(url);
    bb::system::InvokeTargetReply *reply = m_invoke->invoke(request);
    if (!reply) {
        m_context.appendLog(QStringLiteral("ui: invoke failed (no reply) url=%1").arg(uri_for_log(address)));
        return;
    }
    // The address rides on the reply as a property so onInvokeFinished can log it.
    reply->setProperty("invoke_path", address);
    connect(reply, &bb::system::InvokeTargetReply::finished, this, &Invocations::onInvokeFinished);
}

void Invocations::onInvokeFinished() {
    // The reply is taken from sender(); every finish goes to stderr, only errors to the app log,
    // and the reply is freed later in either case.
    auto *reply = qobject_cast<bb::system::InvokeTargetReply *>(sender());
    if (!reply) return;
    const QString path = uri_for_log(reply->property("invoke_path").toString());
    std::fprintf(stderr, "ui: invoke finished error=%d code=%d path=%s\n", int(reply->error()), reply->errorCode(),
                 path.toUtf8().constData());
    if (reply->error() != bb::system::InvokeReplyError::None)
        m_context.appendLog(QStringLiteral("ui: invoke error=%1 code=%2 path=%3")
                                .arg(int(reply->error()))
                                .arg(reply->errorCode())
                                .arg(path));
    reply->deleteLater();
}
