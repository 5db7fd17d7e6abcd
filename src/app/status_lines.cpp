/*
 * Maps the backend's status lines to status-label text and says which of them also go to the log.
 * One parser reads the trimmed lines of the child's output channels, and the other reads log lines
 * that carry the "[backend]" tag. take_complete_lines cuts streamed channel text into whole lines
 * and keeps the unfinished rest in the caller's buffer. backend_restart_toast words the notice
 * shown when the backend is started again.
 */
#include "app/status_lines.h"

#include <QStringList>

std::optional<StatusLineEffect> status_for_output_line(const QString &raw) {
    // Trimming strips leading blanks and a trailing "\r", so the prefix tests below still match.
    // The mid offsets are the prefix lengths: "AUTH_STATE ok" gives "Auth: ok".
    const QString line = raw.trimmed();
    if (line.startsWith(QLatin1String("AUTH_STATE ")))
        return StatusLineEffect{QStringLiteral("Auth: ") + line.mid(11), false};
    if (line.startsWith(QLatin1String("NEED "))) return StatusLineEffect{QStringLiteral("Need: ") + line.mid(5), false};
    if (line.startsWith(QLatin1String("ME "))) return StatusLineEffect{line, false};
    if (line.startsWith(QLatin1String("BACKEND_READY ")))
        return StatusLineEffect{QStringLiteral("Backend ready"), false};
    // These two kinds set appendToLog, so the caller also writes the trimmed line to the in-memory
    // log.
    if (line.startsWith(QLatin1String("FATAL "))) return StatusLineEffect{line, true};
    if (line.startsWith(QLatin1String("EVENTS_WRITE_"))) return StatusLineEffect{line, true};
    // Any other line gives no effect, and the status label keeps its text.
    return std::nullopt;
}

std::optional<StatusLineEffect> status_for_backend_log_line(const QString &line, bool *isBackendLine) {
    const QLatin1String tag("[backend]");
    // The tag is tested on the untrimmed line, so a line with a blank before "[backend]" does not
    // count.
    const bool backend = line.startsWith(tag);
    // The flag is written before the early return, so the caller learns the line kind even when
    // the line changes no status. A null pointer is skipped.
    if (isBackendLine) *isBackendLine = backend;
    if (!backend) return std::nullopt;
    // Only the text after the 9-character tag is matched, trimmed.
    const QString rest = line.mid(tag.size()).trimmed();
    if (rest.startsWith(QLatin1String("AUTH_STATE ")))
        return StatusLineEffect{QStringLiteral("Auth: ") + rest.mid(11), false};
    if (rest.startsWith(QLatin1String("NEED "))) return StatusLineEffect{QStringLiteral("Need: ") + rest.mid(5), false};
    if (rest.startsWith(QLatin1String("ME "))) return StatusLineEffect{rest, false};
    if (rest == QLatin1String("BACKEND_READY")) return StatusLineEffect{QStringLiteral("Backend ready"), false};
    // FATAL asks for no extra log entry here, because the caller already logs every "[backend]"
    // line.
    if (rest.startsWith(QLatin1String("FATAL "))) return StatusLineEffect{rest, false};
    return std::nullopt;
}

LineSplit take_complete_lines(QString &buffer, const QString &text, int maxPending) {
    LineSplit split;
    // New text is appended before splitting, so a line split across two reads joins up. With
    // buffer "ab" and text "c\nd", this gives the line "abc" and leaves "d" in the buffer.
    buffer.append(text);
    int start = 0;
    for (;;) {
        const int lf = buffer.indexOf(QLatin1Char('\n'), start);
        if (lf < 0) break;
        // The line feed itself is not kept in the line.
        split.lines.append(buffer.mid(start, lf - start));
        start = lf + 1;
    }
    // The consumed prefix is removed once, after the scan, rather than on each line.
    buffer.remove(0, start);
    // Only the remainder after the last line feed is measured, and a maxPending of 0 or less turns
    // the limit off. droppedChars reports the size of the remainder that was discarded.
    if (maxPending > 0 && buffer.size() > maxPending) {
        split.droppedChars = buffer.size();
        buffer.clear();
    }
    return split;
}

QString backend_restart_toast(int endsInARow) {
    // Zero and negative counts read like a first end. A count of 3 gives "(3 times in a row)".
    if (endsInARow <= 1) return QStringLiteral("Backend ended unexpectedly; restarting\u2026");
    return QStringLiteral("Backend ended unexpectedly again (%1 times in a row); restarting\u2026").arg(endsInARow);
}
