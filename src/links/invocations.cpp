// The invocation entry, "tg" links and links tapped in the interface.
#include "links/invocations.h"

#include "links/link_checks.h"
#include "ui_kit/value_maps.h"

#include <bb/system/InvokeManager.h>
#include <bb/system/InvokeRequest.h>
#include <bb/system/InvokeTargetReply.h>
#include <bb/system/SystemListDialog.h>

#include <cstdio>

using bb::system::InvokeRequest;

Invocations::Invocations(PartContext &host, Hooks hooks) : m_host(host), m_hooks(std::move(hooks)) {
    registerEventHandlers();
    // A request the service left while the interface was not running.
    loadHubOpenRequest();
}

Invocations::~Invocations() { delete shareDialog.data(); }

void Invocations::registerEventHandlers() {
    // A pending share or Hub request waits for the login and for the chat list.
    m_host.registerEventHandler(corvid::Event::AuthState, [this](const QVariantMap &) {
        if (!m_hooks.authorized()) return;
        tryApplyHubOpenRequest();
        showShareDialog();
    });
    m_host.registerEventHandler(corvid::Event::Chat, [this](const QVariantMap &) { tryApplyHubOpenRequest(); });
    m_host.registerEventHandler(corvid::Event::ChatsEnd, [this](const QVariantMap &) {
        tryApplyHubOpenRequest();
        tryApplyPendingShare();
    });
}

bool Invocations::sent(SendResult result) {
    if (result == SendResult::Sent || result == SendResult::Held) return true;
    m_host.showToast(QStringLiteral("Not sent"));
    return false;
}

Invocations::Route Invocations::onInvoked(const InvokeRequest &request) {
    const QUrl uri = request.uri();
    m_host.appendLog(QStringLiteral("ui: invoked action=%1 uri=%2\n").arg(request.action(), uri_for_log(uri)));
    if (request.action() == QLatin1String("bb.action.SHARE")) {
        handleShareInvoke(request);
        return Route::Handled;
    }
    if (!uri.isValid() || uri.isEmpty()) return Route::Handled;
    const QString scheme = uri.scheme().toLower();
    if (scheme == QLatin1String("tg")) {
        cancelHubOpenRequest();
        handleTgUrl(uri, QStringLiteral("invoke"));
    } else if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (m_hooks.importProxyLink)
            m_hooks.importProxyLink(uri.toString(QUrl::FullyEncoded), QStringLiteral("invoke"));
    } else if (scheme == QLatin1String("corvid")) {
        const QString host = uri.host().toLower();
        if (host == QLatin1String("hub")) {
            loadHubOpenRequest();
            tryApplyHubOpenRequest();
            tryApplyPendingShare();
        } else if (host == QLatin1String("call")) {
            return Route::Call;
        }
    }
    return Route::Handled;
}

bool Invocations::handleTgUrl(const QUrl &url, const QString &reason) {
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("tg")) return false;
    const QString command = tg_link_command(url);
    if (command == QLatin1String("proxy")) {
        const QString link = url.toString(QUrl::FullyEncoded);
        if (!m_hooks.importProxyLink || !m_hooks.importProxyLink(link, reason)) {
            m_host.appendLog(QStringLiteral("ui: tg proxy invalid uri=%1 reason=%2\n").arg(uri_for_log(url), reason));
            m_host.showToast(QStringLiteral("Invalid proxy link"));
        }
        return true;
    }
    if (command == QLatin1String("resolve")) {
        const QString name = tg_resolve_name(url);
        // The name goes into a command line: only a plain user name may (no blanks, no line
        // feeds, no control characters).
        if (!tg_username_valid(name)) {
            m_host.appendLog((name.isEmpty() ? QStringLiteral("ui: tg resolve missing domain uri=%1 reason=%2\n")
                                             : QStringLiteral("ui: tg resolve invalid username uri=%1 reason=%2\n"))
                                 .arg(uri_for_log(url), reason));
            m_host.showToast(QStringLiteral("Invalid tg link"));
            return true;
        }
        *pendingTgUsername = name;
        *pendingTgResolveSent = false;
        m_host.appendLog(QStringLiteral("ui: tg resolve pending username=%1 reason=%2\n").arg(name, reason));
        const bool authorized = m_hooks.authorized();
        if (!authorized) m_host.showToast(QStringLiteral("Open @%1 after login").arg(name));
        if (authorized) {
            *pendingTgResolveSent = true;
            m_host.appendLog(QStringLiteral("ui: tg resolve send username=%1\n").arg(name));
            if (!sent(m_host.sendLine(QStringLiteral("resolve ") + name))) *pendingTgResolveSent = false;
        }
        return true;
    }
    m_host.appendLog(
        QStringLiteral("ui: tg unsupported cmd=%1 uri=%2 reason=%3\n").arg(command, uri_for_log(url), reason));
    m_host.showToast(QStringLiteral("Unsupported tg link"));
    return true;
}

void Invocations::onWebLinkActivated(const QString &link) {
    const QString text = link.trimmed();
    if (text.startsWith(QLatin1String("tg:"), Qt::CaseInsensitive)) {
        handleTgUrl(QUrl(text), QStringLiteral("web"));
        return;
    }
    if (m_hooks.importProxyLink && m_hooks.importProxyLink(text, QStringLiteral("web"))) return;
    if (text.isEmpty()) return;
    const QString address = web_link_with_scheme(text);
    if (address.isEmpty()) {
        m_host.appendLog(QStringLiteral("ui: invoke url ignored (no scheme): %1\n").arg(uri_for_log(text)));
        return;
    }
    const QUrl url(address);
    if (!web_link_openable(url)) {
        m_host.appendLog(QStringLiteral("ui: invoke url invalid/blocked: %1\n").arg(uri_for_log(address)));
        return;
    }
    InvokeRequest request;
    request.setAction(QStringLiteral("bb.action.OPEN"));
    request.setUri(url);
    bb::system::InvokeTargetReply *reply = m_hooks.invokeManager ? m_hooks.invokeManager->invoke(request) : nullptr;
    if (!reply) {
        m_host.appendLog(QStringLiteral("ui: invoke failed (no reply) url=%1\n").arg(uri_for_log(address)));
        return;
    }
    reply->setProperty("invoke_path", address);
    connect(reply, &bb::system::InvokeTargetReply::finished, this, &Invocations::onInvokeFinished);
}

void Invocations::onInvokeFinished() {
    auto *reply = qobject_cast<bb::system::InvokeTargetReply *>(sender());
    if (!reply) return;
    const QString path = uri_for_log(reply->property("invoke_path").toString());
    std::fprintf(stderr, "ui: invoke finished error=%d code=%d path=%s\n", int(reply->error()), reply->errorCode(),
                 path.toUtf8().constData());
    if (reply->error() != bb::system::InvokeReplyError::None)
        m_host.appendLog(QStringLiteral("ui: invoke error=%1 code=%2 path=%3\n")
                             .arg(int(reply->error()))
                             .arg(reply->errorCode())
                             .arg(path));
    reply->deleteLater();
}

void Invocations::requestChatsOnce() {
    if (!m_hooks.chatsRequested || *m_hooks.chatsRequested) return;
    *m_hooks.chatsRequested = true;
    m_host.sendLine(QStringLiteral("chats 60"));
}
