/*
 * Character tests and the name filter that keep control and direction characters out of file names
 * before they are shown.
 */
#include "ui_kit/file_name_text.h"

#include <QVector>

bool is_direction_control(uint c) {
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

bool is_unsafe_name_char(uint c) {
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f) || is_direction_control(c);
}

QString file_name_for_display(const QString &name) {
    QString kept;
    // Working on code points means a surrogate pair is tested as one character rather than as two
    // halves.
    const QVector<uint> codes = name.toUcs4();
    for (uint c : codes)
        if (!is_unsafe_name_char(c)) kept += QString::fromUcs4(&c, 1);
    // Trimming comes last, so blanks left at the ends after removals go too.
    return kept.trimmed();
}
