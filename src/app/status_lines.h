#pragma once
// The backend's plain status lines ("AUTH_STATE ", "NEED ", "ME ", "BACKEND_READY ", "FATAL ",
// and "EVENTS_WRITE_FAILED " / "EVENTS_WRITE_RESUMED " when its events file stops taking
// lines and takes them again) and what the status label shows for them. Other lines leave
// the label as it is. Also what a backend started again after an unexpected end tells the
// user.
#include <QString>
#include <QStringList>

#include <optional>

struct StatusLineEffect {
    QString statusText;
    bool appendToLog = false;  // "FATAL " and "EVENTS_WRITE_" lines also go to the log
};

// A line from the backend's standard output or error (trimmed here).
std::optional<StatusLineEffect> status_for_output_line(const QString &line);

// A line of "zuvov.log": only lines beginning "[backend]" count, and there the ready line is
// exactly "BACKEND_READY". The caller logs every "[backend]" line (isBackendLine).
std::optional<StatusLineEffect> status_for_backend_log_line(const QString &line, bool *isBackendLine);

// Splits buffered channel text into complete lines. Text after the last line feed stays in
// buffer. A buffer that grows past maxPending without a line feed is dropped (the caller
// logs it), so a backend that writes without line feeds cannot grow memory without limit.
struct LineSplit {
    QStringList lines;
    int droppedChars = 0;
};
LineSplit take_complete_lines(QString &buffer, const QString &text, int maxPending);

// The toast of a backend started again after it ended unexpectedly, the `endsInARow`-th end
// in a row: the first says so, each later one with its count.
QString backend_restart_toast(int endsInARow);
