#pragma once
// Where the proxy list and the update manifest come from, and which certificates are trusted.
//
// The hosts are settings, not compiled in: the environment (CORVID_PROXY_LIST_HOSTS, three
// comma-separated host[:port] values; CORVID_UPDATE_HOST, one host[:port]) wins over the
// data folder's "network_hosts.env" (KEY=VALUE lines; only these two keys are read). The
// request paths stay fixed. CORVID_TLS_EXTRA_CA names a PEM file of extra trusted roots;
// nothing here turns certificate checks off.
#include <QList>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

struct NetworkSettings {
    QStringList proxyListHosts;  // always three
    QString updateHost;          // empty: no update host is configured
    QList<QSslCertificate> extraCaCertificates;
};

// A host[:port] value made only of host-name characters and an optional decimal port.
bool network_host_is_valid(const QString &hostPort);

NetworkSettings load_network_settings(const QString &dataDir);

// A GET request with the program's User-Agent and the default roots plus the extra ones.
QNetworkRequest make_network_request(const QUrl &url, const NetworkSettings &settings);

// The User-Agent every list and update request carries.
QByteArray network_user_agent();
