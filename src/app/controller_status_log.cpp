// Status lines of the backend, the in-memory log and its view, "ui_debug.log" and the tail of
// "zuvov.log" while the log view is open.
#include "app/controller.h"

#include "app/status_lines.h"

#include "login/login_screen.h"

#include <bb/cascades/label.h>
#include <bb/cascades/textcontrols.h>
#include <bb/system/SystemToast.h>

#include <QDateTime>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {
constexpr int kLogKeepChars = 12000;
// Child output without a line feed is not kept beyond this (a backend gone wrong must not
// grow the interface's memory without limit).
constexpr int kMaxPendingOutputChars = 1 << 20;
}  // namespace

void DuVezudOzoda::setStatus(const QString &text) {
    m_statusText = text;
    if (m_loginPart) m_loginPart->setStatus(text);
}

void DuVezudOzoda::showToast(const QString &text) {
    auto *toast = new bb::system::SystemToast(this);
    toast->setBody(text);
    // Released once it has been shown, so toasts do not pile up for the life of the program.
    connect(toast, &bb::system::SystemToast::finished, toast, &QObject::deleteLater);
    toast->show();
}

void DuVezudOzoda::onStdout() {
    const QByteArray bytes = m_backend.readAllStandardOutput();
    if (!bytes.isEmpty()) handleChannelOutput(m_stdoutBuffer, QString::fromUtf8(bytes));
}

void DuVezudOzoda::onStderr() {
    const QByteArray bytes = m_backend.readAllStandardError();
    if (!bytes.isEmpty()) handleChannelOutput(m_stderrBuffer, QString::fromUtf8(bytes));
}

void DuVezudOzoda::handleOutput(const QString &text) { handleChannelOutput(m_stdoutBuffer, text); }

// Each channel has its own buffer, so a half line on one channel never joins a line of the
// other one.
void DuVezudOzoda::handleChannelOutput(QString &buffer, const QString &text) {
    const LineSplit split = take_complete_lines(buffer, text, kMaxPendingOutputChars);
    if (split.droppedChars > 0)
        appendLog(QStringLiteral("ui: backend output without line feed dropped (%1 chars)\n").arg(split.droppedChars));
    for (const QString &line : split.lines) {
        const std::optional<StatusLineEffect> effect = status_for_output_line(line);
        if (!effect) continue;
        setStatus(effect->statusText);
        if (effect->appendToLog) appendLog(line.trimmed() + QLatin1Char('\n'));
    }
}

bool DuVezudOzoda::tailZuvovLog() {
    if (m_backendLogPath.isEmpty()) return false;
    QFile file(m_backendLogPath);
    if (!file.open(QIODevice::ReadOnly)) return false;
    if (file.size() < m_backendLogOffset) {
        m_backendLogOffset = 0;
        m_backendLogPartial.clear();
    }
    if (!file.seek(m_backendLogOffset)) {
        m_backendLogOffset = 0;
        m_backendLogPartial.clear();
        if (!file.seek(0)) return false;
    }
    const QByteArray bytes = file.readAll();
    m_backendLogOffset = file.pos();
    if (bytes.isEmpty()) return false;
    // Bytes are cut into lines before decoding, so a character split across reads stays whole.
    m_backendLogPartial.append(bytes);
    int start = 0;
    for (;;) {
        const int lf = m_backendLogPartial.indexOf('\n', start);
        if (lf < 0) break;
        const QString line = QString::fromUtf8(m_backendLogPartial.constData() + start, lf - start);
        start = lf + 1;
        bool backendLine = false;
        const std::optional<StatusLineEffect> effect = status_for_backend_log_line(line, &backendLine);
        if (!backendLine) continue;
        appendLog(line + QLatin1Char('\n'));
        if (effect) setStatus(effect->statusText);
    }
    m_backendLogPartial.remove(0, start);
    if (m_backendLogPartial.size() > kMaxPendingOutputChars) m_backendLogPartial.clear();
    return true;
}

void DuVezudOzoda::appendLog(const QString &text) {
    m_logText.append(text);
    if (m_logText.size() > kLogKeepChars) m_logText = m_logText.right(kLogKeepChars);
    if (m_logView && m_logView->isVisible()) {
        m_logView->setText(m_logText);
        m_logViewStale = false;
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    } else {
        m_logViewStale = true;
    }
}

void DuVezudOzoda::appendUiFileLog(const QString &text) {
    if (m_uiLogPath.isEmpty()) return;
    QFile file(m_uiLogPath);
    if (!file.open(QIODevice::Append | QIODevice::Text)) return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray line = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ ")).toUtf8();
    line.append(text.toUtf8());
    if (!text.endsWith(QLatin1Char('\n'))) line.append('\n');
    file.write(line);
    file.flush();
}

void DuVezudOzoda::onToggleDebugLog() {
    if (!m_logView) return;
    m_logView->setVisible(!m_logView->isVisible());
    if (!m_logView->isVisible()) return;
    if (m_logViewStale) {
        m_logView->setText(m_logText);
        m_logViewStale = false;
    }
    if (!m_backendLogPath.isEmpty()) {
        QFile file(m_backendLogPath);
        if (file.open(QIODevice::ReadOnly)) m_backendLogOffset = file.size();
    }
    m_backendLogPartial.clear();
    m_pollActivityCountdown = 10;
}
