#pragma once
// Shared pieces of the proxy and update tests: the recording PartContext, and a local web server
// (tests/tools/route_server.py) over HTTPS with a certificate authority made for the test by
// openssl, or over plain HTTP.
#include "support/fake_part_context.h"

#include <gtest/gtest.h>

#include <bb/cascades/container.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

namespace proxy_test {

// Runs the event loop until the predicate holds or the time is up.
inline bool spin_until(const std::function<bool()> &done, int timeoutMs = 15000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A certificate for "localhost" and 127.0.0.1 that is its own authority.
struct TestCertificate {
    QString cert, key;
    bool make(const QString &dir) {
        cert = dir + "/ca.pem";
        key = dir + "/ca.key";
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                  "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-addext",
                                  "basicConstraints=critical,CA:TRUE", "-keyout", key, "-out", cert});
        return openssl.waitForFinished(60000) && openssl.exitCode() == 0 && QFile::exists(cert);
    }
};

class RouteServer {
public:
    ~RouteServer() { stop(); }

    // HTTPS with the certificate, or plain HTTP when cert is null.
    bool start(const QString &dir, const QString &name, const TestCertificate *cert) {
        m_routes = dir + "/" + name + "-routes.json";
        m_log = dir + "/" + name + "-requests.log";
        setRoutes(QJsonObject{});
        QStringList args{QString::fromLocal8Bit(qgetenv("CORVID_SOURCE_DIR")) + "/tests/tools/route_server.py",
                         "--routes", m_routes, "--log", m_log};
        if (cert)
            args << "--cert" << cert->cert << "--key" << cert->key;
        else
            args << "--plain";
        m_process.start("python3", args);
        if (!m_process.waitForReadyRead(20000)) return false;
        port = m_process.readLine().trimmed().toInt();
        return port > 0;
    }
    void stop() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    void setRoutes(const QJsonObject &routes) {
        QFile f(m_routes + ".tmp");
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(routes).toJson());
        f.close();
        QFile::remove(m_routes);
        QFile::rename(m_routes + ".tmp", m_routes);
    }
    QStringList requests() const {
        QFile f(m_log);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QString hostPort() const { return QStringLiteral("localhost:%1").arg(port); }

    int port = 0;

private:
    QProcess m_process;
    QString m_routes, m_log;
};

inline QJsonObject route(int status, const QString &body, const QJsonObject &headers = {}) {
    return QJsonObject{{"status", status}, {"body", body}, {"headers", headers}};
}

}  // namespace proxy_test
