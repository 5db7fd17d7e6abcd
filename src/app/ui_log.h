#pragma once
// The interface's own account of what happens: the status line (the login screen shows it),
// the in-memory log with its hidden debug view, "ui_debug.log" in the data folder, the status
// lines the local backend prints on its standard output and error, and, while the view is
// open, the "[backend]" lines of the backend's "zuvov.log". The controller owns one and
// forwards setStatus/appendLog/appendUiFileLog to it.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace bb::cascades {
class TextArea;
}

class UiLog : public QObject {
    Q_OBJECT
public:
    explicit UiLog(const QString &dataDir, QObject *parent = nullptr);
    ~UiLog() override;

    const QString &statusText() const { return m_statusText; }
    void setStatus(const QString &text);

    // The last kLogKeepChars characters; shown in the view while it is open (and then echoed
    // on standard error).
    const QString &logText() const { return m_logText; }
    // One line, given without its end (the line feed is added here).
    void append(const QString &line);
    // One line with a UTC stamp in "ui_debug.log" (nothing before the first backend start).
    void appendToFile(const QString &text);
    // The same, for a line the next backend start must not wipe (why a backend ended, with
    // its stamp): each start writes the last kKeptFileLines of them again into the emptied
    // file.
    void appendToFileKept(const QString &text);

    // The debug view: hidden until toggled; the controller places it under the screens.
    bb::cascades::TextArea *view() const;
    bool viewOpen() const;
    // Shows or hides the view; true when it shows now. Opening it brings the text up to date
    // and starts the tail of "zuvov.log" at that file's present end.
    bool toggleView();
    // Low memory: the log is emptied (the view too, when open).
    void clear();

    // A backend start attempt: "ui_debug.log" starts empty but for the kept lines, and the
    // tail of "zuvov.log" starts at its present end.
    void beginBackendRun();

    // What the local backend wrote on each channel; complete lines may set the status.
    void takeStdout(const QString &text);
    void takeStderr(const QString &text);
    // New "[backend]" lines of "zuvov.log" into the log (and the status they carry); true
    // when the file had new bytes.
    bool tailBackendLog();

    static constexpr int kLogKeepChars = 12000;
    static constexpr int kKeptFileLines = 8;

signals:
    void statusChanged(const QString &text);

private:
    void takeChannelText(QString &buffer, const QString &text);
    QByteArray stampedFileLine(const QString &text) const;
    void writeToFile(const QByteArray &line);
    void forgetBackendLogPosition();

    QString m_dataDir;
    QString m_statusText;
    QString m_logText;
    QPointer<bb::cascades::TextArea> m_view;
    bool m_viewStale = false;
    // Empty until the first backend start.
    QString m_uiLogPath;
    QList<QByteArray> m_keptFileLines;  // stamped, oldest first
    QString m_backendLogPath;
    qint64 m_backendLogOffset = 0;
    QByteArray m_backendLogPartial;
    QString m_stdoutBuffer;
    QString m_stderrBuffer;
};
