#pragma once
// The public proxy list fetch: three HTTPS sources tried in turn, each with at most five
// redirects. A redirect is followed only to an https address; one that is not followed (no
// valid target, another scheme, the sixth) is an error of that source, as is a body above
// 4 MiB or a stalled transfer, and the fetch moves to the next source. Only a body that
// arrived whole with a 2xx answer reaches listLoaded().
//
// "Fetch (ignore SSL errors)" is the user's explicit choice and accepts certificate errors
// for the list only; the normal fetch checks certificates against the default roots plus
// CORVID_TLS_EXTRA_CA.
//
// Requests go through the application's one network access manager (the context's); the
// page learns of the fetch through the signals.
#include "ui_kit/network_settings.h"
#include "ui_kit/part_context.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QStringList>
#include <QUrl>

class QNetworkReply;

class ProxyListFetch : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBodyBytes = 4 * 1024 * 1024;
    static constexpr int kMaxRedirects = 5;

    ProxyListFetch(PartContext &context, NetworkSettings settings, QObject *parent = nullptr);
    ~ProxyListFetch() override;

    // The two fetch buttons: false checks certificates, true accepts certificate errors.
    void start(bool ignoreSsl);
    // Abandons a running fetch (no toast).
    void stop();
    bool running() const { return !m_reply.isNull(); }

    QStringList publicProxyListUrls() const;
    void setTransferTimeoutMs(int ms) { m_transferTimeoutMs = ms; }

    QStringList proxyListSources;
    int proxyListSourceIndex = 0;
    int proxyListRedirectCount = 0;
    QString proxyListCurrentUrl;
    QString proxyListLastError;
    bool proxyListIgnoreSsl = false;

signals:
    // The whole body of a successful answer.
    void listFetched(const QByteArray &body);
    // The fetch state changed (running, current URL, last error).
    void changed();

private slots:
    void onProxyListSslErrors(const QList<QSslError> &errors);
    void onProxyListFinished();

private:
    void startProxyListRequestForUrl(const QUrl &url);
    void abandonReply();
    // Records the error and requests the next source, or ends the fetch after the last one.
    void failSource(const QString &error, const QUrl &url, int code, int http);

    PartContext &m_context;
    NetworkSettings m_settings;
    QPointer<QNetworkReply> m_reply;
    bool m_bodyTooLarge = false;
    int m_transferTimeoutMs = 30000;
};
