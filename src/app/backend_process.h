#pragma once
// The wirehost child's process object: the child asks the kernel to end it when the interface
// ends, however the interface ends (a crash, SIGKILL, SIGHUP when its terminal goes), so a
// backend never outlives it and holds the database lock for nobody.
#include <QProcess>

class BackendProcess : public QProcess {
    Q_OBJECT
public:
    explicit BackendProcess(QObject *parent = nullptr);

protected:
    // Runs in the child between fork and exec.
    void setupChildProcess() override;

private:
    qint64 m_parentPid;
};
