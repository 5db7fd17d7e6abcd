#pragma once
// The interface's log is read line by line (the debug view, standard error, bug reports), so
// every entry is exactly one line: callers hand the text without its end and this adds it.
#include <QString>

// The stored form of one log line: trailing line breaks dropped, any line break left inside
// turned into a blank (one call, one line, even when outside text brings its own breaks),
// then exactly one line feed.
QString complete_log_line(const QString &line);
