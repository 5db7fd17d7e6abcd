#pragma once
// Runs the corvid program in a temporary package tree ("app/native" beside "data") and talks
// to it through the test probe socket. Used by the program-level tests of the shell.
#include "support/temp_dir.h"

#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// corvid as a child that ends with the test process, however the test ends.
class TestChildProcess : public QProcess {
public:
    TestChildProcess();

protected:
    void setupChildProcess() override;

private:
    qint64 m_parent;
};

class CorvidRun {
public:
    CorvidRun();
    ~CorvidRun();

    QString programDir() const;
    QString dataDir() const;
    QString dataFile(const QString &name) const;

    // Copies a program from the build's package folder (CORVID_PROGRAM_DIR).
    void installPackaged(const QString &name);
    // The real backend with the simulated ZUVov library.
    void installRealBackend();
    // The package's assets (the interface's icons), so pictures of the screens show them.
    void installAssets();
    // The test stand-in as "wirehost".
    void installFakeBackend();

    // Starts corvid offscreen with the probe on; extra variables are added to a clean
    // environment (TG_API_ID/TG_API_HASH demo values included). Waits for the probe.
    bool start(const QProcessEnvironment &extra = {});
    QJsonObject probe(const QJsonObject &request, int timeoutMs = 5000);
    QJsonObject shell() { return probe(QJsonObject{{"cmd", "shell"}}); }
    QString status() { return shell().value("status").toString(); }
    // Finds a control in the probe's tree by object name.
    QJsonObject control(const QString &name);

    // Asks the program to quit through the probe and waits for it to exit.
    bool quit(int timeoutMs = 8000);
    QByteArray standardError();
    QProcess &process() { return m_process; }
    QString fakeLogPath() const { return dataFile("ui_fake_backend.log"); }
    QString readFile(const QString &path) const;
    // The bodies of the toasts shown so far, in order, from the program's trace file.
    QStringList shownToasts() const;

private:
    TempDir m_root;
    TestChildProcess m_process;
    QByteArray m_stderr;
    QString m_probePath;
};

// Reads a marker file's stamp (0 when missing or not a number).
qint64 readMarkerStamp(const QString &path);
qint64 nowMs();
