/*
 * Turns one log entry into exactly one line ending in a single line feed.
 */
#include "ui_kit/log_line.h"

namespace {
bool is_line_break(QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); }
}  // namespace

QString complete_log_line(const QString &line) {
    int end = line.size();
    while (end > 0 && is_line_break(line.at(end - 1))) --end;
    QString out = line.left(end);
    for (QChar &c : out)
        if (is_line_break(c)) c = QLatin1Char(' ');
    out.append(QLatin1Char('\n'));
    return out;
}
