/*
 * Holds the status text and an in-memory log capped at kLogKeepChars, and mirrors the log into a
 * hidden TextArea while that view is open. It appends UTC-stamped lines to the UI log file and
 * turns the backend's channel text and new "zuvov.log" bytes into log lines and status changes.
 * beginBackendRun sets both file paths. Until it has run, file writes do nothing and
 * tailBackendLog returns false. The tail offset and the partial-line bytes are reset whenever a
 * run begins or the view is opened.
 */
#include "app/ui_log.h"

#include "app/status_lines.h"
#include "ui_kit/data_file.h"
#include "ui_kit/log_line.h"

#include <bb/cascades/textcontrols.h>

#include <QDateTime>
#include <QFile>

#include <cstdio>

namespace {
// Child output without a line feed is not kept beyond this (a backend gone wrong must not
// grow the interface's memory without limit).
constexpr int kMaxPendingOutputChars = 1 << 20;
}  // namespace

// The view is made here, hidden and read-only, and it has no parent until the controller places
// it.
UiLog::UiLog(const QString &dataDir, QObject *parent) : QObject(parent), m_dataDir(dataDir) {
    m_view = new bb::cascades::TextArea();
    m_view->setObjectName(QStringLiteral("debug_log"));
    m_view->setEditable(false);
    m_view->setText(QString());
    m_view->setPreferredHeight(220);
    m_view->setVisible(false);
}

// The scene releases the view once it holds it; one never placed is released here.
UiLog::~UiLog() {
    // m_view is a QPointer, so a view already deleted by the scene reads as null here and is not
    // deleted twice.
    if (m_view && !m_view->parent()) delete m_view.data();
}

void UiLog::setStatus(const QString &text) {
    m_statusText = text;
    emit statusChanged(text);
}

void UiLog::append(const QString &line) {
    const QString text = complete_log_line(line);
    m_logText.append(text);
    // Only the newest characters are kept. At 12050 characters, the first 50 are dropped.
    if (m_logText.size() > kLogKeepChars) m_logText = m_logText.right(kLogKeepChars);
    // While the view is open, each line refreshes it and is echoed to standard error. While it is
    // closed, the view is only marked stale, and toggleView refreshes it on opening.
    if (viewOpen()) {
        m_view->setText(m_logText);
        m_viewStale = false;
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    } else {
        m_viewStale = true;
    }
}

QByteArray UiLog::stampedFileLine(const QString &text) const {
    // The stamp is UTC with milliseconds, followed by a space and then the text.
    QByteArray line = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ ")).toUtf8();
    line.append(text.toUtf8());
    // A line feed is added only when the text lacks one, so lines never end doubled.
    if (!text.endsWith(QLatin1Char('\n'))) line.append('\n');
    return line;
}

void UiLog::writeToFile(const QByteArray &line) {
    // The path is empty before the first backend start, so lines written then go nowhere.
    if (m_uiLogPath.isEmpty()) return;
    QFile file(m_uiLogPath);
    // A file that cannot be opened loses the line without any report.
    if (!file.open(QIODevice::Append | QIODevice::Text)) return;
    // Permissions are reset to owner read and write on every write.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(line);
    file.flush();
}

void UiLog::appendToFile(const QString &text) { writeToFile(stampedFileLine(text)); }

void UiLog::appendToFileKept(const QString &text) {
    const QByteArray line = stampedFileLine(text);
    m_keptFileLines.append(line);
    while (m_keptFileLines.size() > kKeptFileLines) m_keptFileLines.removeFirst();
    writeToFile(line);
}

bb::cascades::TextArea *UiLog::view() const { return m_view; }

bool UiLog::viewOpen() const { return m_view && m_view->isVisible(); }

bool UiLog::toggleView() {
    if (!m_view) return false;
    m_view->setVisible(!m_view->isVisible());
    // Closing the view returns here and leaves the tail position alone.
    if (!m_view->isVisible()) return false;
    if (m_viewStale) {
        m_view->setText(m_logText);
        m_viewStale = false;
    }
    if (!m_backendLogPath.isEmpty()) {
        QFile file(m_backendLogPath);
        // The tail starts at the file's present end, so opening the view shows only lines written
        // after that. If the file cannot be opened, the old offset stays.
        if (file.open(QIODevice::ReadOnly)) m_backendLogOffset = file.size();
    }
    // The bytes of a half line belong to the old position and are dropped.
    m_backendLogPartial.clear();
    return true;
}

void UiLog::clear() {
    m_logText.clear();
    m_viewStale = false;
    if (viewOpen()) m_view->setText(QString());
}

void UiLog::beginBackendRun() {
    // The paths are set afresh on each run from the data folder.
    m_uiLogPath = dataFile(m_dataDir, corvid::data_folder::kUiDebugLog);
    m_backendLogPath = dataFile(m_dataDir, corvid::data_folder::kBackendLog);
    QFile uiLog(m_uiLogPath);
    // The file is truncated, and then the kept lines are written back, so explanations of earlier
    // ends survive into the new run.
    if (uiLog.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        uiLog.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        for (const QByteArray &line : m_keptFileLines) uiLog.write(line);
        uiLog.close();
    }
    QFile backendLog(m_backendLogPath);
    // A missing or unreadable file starts the tail at 0.
    m_backendLogOffset = backendLog.open(QIODevice::ReadOnly) ? backendLog.size() : 0;
    m_backendLogPartial.clear();
}

void UiLog::takeStdout(const QString &text) { takeChannelText(m_stdoutBuffer, text); }
void UiLog::takeStderr(const QString &text) { takeChannelText(m_stderrBuffer, text); }

// Each channel has its own buffer, so a half line on one channel never joins a line of the
// other one.
void UiLog::takeChannelText(QString &buffer, const QString &text) {
    const LineSplit split = take_complete_lines(buffer, text, kMaxPendingOutputChars);
    // A discarded remainder is noted in the log with its size.
    if (split.droppedChars > 0)
        append(QStringLiteral("ui: backend output without line feed dropped (%1 chars)").arg(split.droppedChars));
    for (const QString &line : split.lines) {
        const std::optional<StatusLineEffect> effect = status_for_output_line(line);
        if (!effect) continue;
        setStatus(effect->statusText);
        // Only FATAL and EVENTS_WRITE_ lines are logged here, trimmed. The others only set the
        // status.
        if (effect->appendToLog) append(line.trimmed());
    }
}

void UiLog::forgetBackendLogPosition() {
    m_backendLogOffset = 0;
    m_backendLogPartial.clear();
}

bool UiLog::tailBackendLog() {
    if (m_backendLogPath.isEmpty()) return false;
    QFile file(m_backendLogPath);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // A file shorter than the offset was emptied or replaced, so reading starts again from the
    // beginning.
    if (file.size() < m_backendLogOffset) forgetBackendLogPosition();
    if (!file.seek(m_backendLogOffset)) {
        forgetBackendLogPosition();
        if (!file.seek(0)) return false;
    }
    const QByteArray bytes = file.readAll();
    // The offset moves to where reading stopped, even when nothing new was read.
    m_backendLogOffset = file.pos();
    if (bytes.isEmpty()) return false;
    // Bytes are cut into lines before decoding, so a character split across reads stays whole.
    m_backendLogPartial.append(bytes);
    int start = 0;
    for (;;) {
        const int lf = m_backendLogPartial.indexOf('\n', start);
        if (lf < 0) break;
        // Each complete line is decoded without its line feed.
        const QString line = QString::fromUtf8(m_backendLogPartial.constData() + start, lf - start);
        start = lf + 1;
        bool backendLine = false;
        const std::optional<StatusLineEffect> effect = status_for_backend_log_line(line, &backendLine);
        // Lines without the tag are neither logged nor used for the status.
        if (!backendLine) continue;
        append(line);
        if (effect) setStatus(effect->statusText);
    }
    m_backendLogPartial.remove(0, start);
    // An unfinished remainder beyond the limit is discarded, as for channel text.
    if (m_backendLogPartial.size() > kMaxPendingOutputChars) m_backendLogPartial.clear();
    return true;
}
