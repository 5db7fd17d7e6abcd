/*
 * Runs the proxy list download as a chain of single requests, one reply at a time. start resets
 * the run and requests the first source. Each finished answer then follows a redirect, hands the
 * body to listFetched, or goes to failSource. failSource moves on to the next source or ends the
 * run with a toast. m_reply marks the running request, and every handler first checks that the
 * reply is still that one, so late signals from an abandoned reply are dropped.
 */
#include "proxy/proxy_list_fetch.h"

#include "ui_kit/display_cut.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

ProxyListFetch::ProxyListFetch(PartContext &context, NetworkSettings settings, QObject *parent)
    : QObject(parent), m_context(context), m_settings(std::move(settings)) {}

ProxyListFetch::~ProxyListFetch() { abandonReply(); }

QStringList ProxyListFetch::publicProxyListUrls() const {
    const QStringList &h = m_settings.proxyListHosts;
    // QStringList::value gives an empty host when fewer than three hosts are configured.
    return {QStringLiteral("https://%1/Wendmark/mtproto/master/all_proxies.txt").arg(h.value(0)),
            QStringLiteral("https://%1/gh/Wendmark/mtproto@master/all_proxies.txt").arg(h.value(1)),
            QStringLiteral("https://%1/gh/Wendmark/mtproto@master/all_proxies.txt").arg(h.value(2))};
}

void ProxyListFetch::start(bool ignoreSsl) {
    m_context.appendLog(ignoreSsl ? QStringLiteral("ui: proxy fetch list (ignore SSL)")
                                  : QStringLiteral("ui: proxy fetch list"));
    if (running()) {
        m_context.showToast(QStringLiteral("Proxy list fetch is already running"));
        return;
    }
    // The run state is reset before the first request, so a new run starts at source 1 with no
    // redirects counted and no earlier error shown.
    proxyListIgnoreSsl = ignoreSsl;
    proxyListSources = publicProxyListUrls();
    proxyListSourceIndex = 0;
    proxyListRedirectCount = 0;
    proxyListLastError.clear();
    startProxyListRequestForUrl(QUrl(proxyListSources.first()));
}

void ProxyListFetch::stop() {
    if (!running()) return;
    abandonReply();
    emit changed();
}

void ProxyListFetch::abandonReply() {
    // m_reply is cleared and all of the reply's connections to this object are dropped before
    // abort(), so the finished signal abort may raise reaches no handler. The reply is deleted
    // later because this can run inside one of its own signals.
    if (!m_reply) return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void ProxyListFetch::startProxyListRequestForUrl(const QUrl &url) {
    abandonReply();
    // An invalid or non-https address ends the run here with a toast; it does not move on to the
    // next source.
    if (!url.isValid() || url.scheme() != QLatin1String("https")) {
        m_context.showToast(QStringLiteral("Proxy list URL is invalid"));
        emit changed();
        return;
    }
    proxyListCurrentUrl = url.toString();
    QNetworkRequest request = make_network_request(url, m_settings);
    request.setTransferTimeout(m_transferTimeoutMs);
    m_bodyTooLarge = false;
    m_reply = m_context.network().get(request);
    QNetworkReply *reply = m_reply;
    connect(reply, &QNetworkReply::finished, this, &ProxyListFetch::onProxyListFinished);
    connect(reply, &QNetworkReply::sslErrors, this, &ProxyListFetch::onProxyListSslErrors);
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        if (reply != m_reply) return;
        // total is -1 while the size is unknown, so only the received count can trip the cap then.
        if (received > kMaxBodyBytes || total > kMaxBodyBytes) {
            m_bodyTooLarge = true;
            reply->abort();  // finished() follows with OperationCanceledError
        }
    });
    emit changed();
}

void ProxyListFetch::onProxyListSslErrors(const QList<QSslError> &errors) {
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || reply != m_reply) return;
    QStringList texts;
    for (const QSslError &e : errors) texts << e.errorString();
    const QString joined = texts.join(QStringLiteral("; "));
    m_context.appendLog(QStringLiteral("ui: proxy list sslErrors: %1").arg(joined.left(800)));
    proxyListLastError = QStringLiteral("SSL: %1").arg(display_prefix(joined, 240));
    // The error text is kept for the status even when the user's choice lets the request go on.
    if (proxyListIgnoreSsl) {
        reply->ignoreSslErrors();
        m_context.appendLog(QStringLiteral("ui: proxy list ignoring SSL errors"));
    }
    emit changed();
}

void ProxyListFetch::failSource(const QString &error, const QUrl &url, int code, int http) {
    proxyListLastError = QStringLiteral("%1 (code %2, http %3)").arg(error).arg(code).arg(http);
    m_context.appendLog(QStringLiteral("ui: proxy list fetch error url=%1 code=%2 http=%3 err=%4")
                            .arg(url.toString())
                            .arg(code)
                            .arg(http)
                            .arg(error));
    // With three sources, the first two failures each start the next source with its redirect
    // count reset; the third failure ends the run.
    if (proxyListSourceIndex + 1 < proxyListSources.size()) {
        ++proxyListSourceIndex;
        proxyListRedirectCount = 0;
        m_context.appendLog(QStringLiteral("ui: proxy list retry next source %1/%2")
                                .arg(proxyListSourceIndex + 1)
                                .arg(proxyListSources.size()));
        startProxyListRequestForUrl(QUrl(proxyListSources.at(proxyListSourceIndex)));
        return;
    }
    m_context.showToast(QStringLiteral("Proxy list fetch failed (see status)"));
    emit changed();
}

void ProxyListFetch::onProxyListFinished() {
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || reply != m_reply) return;
    const bool tooLarge = m_bodyTooLarge;
    // Reading one byte beyond the cap shows a body that grew past it without a progress signal.
    // Everything is read before abandonReply schedules the reply for deletion.
    const QByteArray body = tooLarge ? QByteArray() : reply->read(kMaxBodyBytes + 1);
    const int code = int(reply->error());
    const QString errorText = reply->errorString();
    const int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl replyUrl = reply->url();
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    abandonReply();

    if (tooLarge || body.size() > kMaxBodyBytes) {
        failSource(QStringLiteral("List is larger than 4 MiB"), replyUrl, code, http);
        return;
    }
    if (code != QNetworkReply::NoError) {
        failSource(errorText, replyUrl, code, http);
        return;
    }
    // A 3xx answer that reaches here is followed by hand, with the target resolved against the
    // reply's URL. The count starts at 0, so five redirects are followed and the sixth fails the
    // source.
    if (http >= 300 && http <= 399) {
        const QUrl resolved = target.isValid() && !target.isEmpty() ? replyUrl.resolved(target) : QUrl();
        if (!resolved.isValid() || resolved.isEmpty()) {
            failSource(QStringLiteral("Redirect without a valid target"), replyUrl, code, http);
        } else if (resolved.scheme() != QLatin1String("https")) {
            failSource(QStringLiteral("Redirect to a non-https address refused"), replyUrl, code, http);
        } else if (proxyListRedirectCount >= kMaxRedirects) {
            failSource(QStringLiteral("Too many redirects"), replyUrl, code, http);
        } else {
            ++proxyListRedirectCount;
            m_context.appendLog(
                QStringLiteral("ui: proxy list redirect %1 -> %2").arg(replyUrl.toString(), resolved.toString()));
            startProxyListRequestForUrl(resolved);
        }
        return;
    }
    // A status of 0 means no HTTP status was reported, and the body is let through.
    if (http != 0 && (http < 200 || http > 299)) {
        failSource(QStringLiteral("HTTP status %1").arg(http), replyUrl, code, http);
        return;
    }
    proxyListLastError.clear();
    emit changed();
    emit listFetched(body);
}
