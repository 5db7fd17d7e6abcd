/*
 * Helpers that turn one chat row's fields into sort keys and into text that is safe to show. The
 * row keys are read through rowInt, and chat_row_precedes combines them into one ordering for the
 * list. The text helpers build on one another: display_name_text runs chat_list_one_line before it
 * drops control and direction characters, and the preview and name filters share
 * is_unsafe_name_char from file_name_text.
 */
#include "ui_kit/chat_row.h"

#include "ui_kit/display_cut.h"
#include "ui_kit/value_maps.h"
#include "ui_kit/file_name_text.h"

#include <QTextBoundaryFinder>

namespace {

constexpr int kPreviewMaxChars = 240;

}  // namespace

qint64 chat_row_order(const QVariantMap &row) { return rowInt(row, rowkey::order); }

qint64 chat_row_last_date(const QVariantMap &row) {
    const qint64 date = rowInt(row, rowkey::lastDate);
    // A negative date is clamped so that, within the unpinned group, it sorts as if the row had no
    // date at all.
    return date < 0 ? 0 : date;
}

qint64 chat_row_id(const QVariantMap &row) { return rowInt(row, rowkey::id); }

bool chat_row_precedes(const QVariantMap &a, const QVariantMap &b) {
    const qint64 orderA = chat_row_order(a);
    const qint64 orderB = chat_row_order(b);
    // Example: orders 5 and 3 put the 5 first; orders 5 and 5 fall through to the ids, so ids 10
    // and 7 put 10 first.
    if (orderA != orderB) return orderA > orderB;
    // Dates decide only between rows whose order is 0. Example: both orders 0 with dates 100 and
    // 200 put the 200 row first.
    if (orderA == 0) {
        const qint64 dateA = chat_row_last_date(a);
        const qint64 dateB = chat_row_last_date(b);
        if (dateA != dateB) return dateA > dateB;
    }
    return chat_row_id(a) > chat_row_id(b);
}

QString chat_list_preview_text(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // CR and LF each become their own blank, so CR LF gives two blanks here, unlike
        // chat_list_one_line. These characters must be matched before the unsafe check below,
        // which would otherwise drop them and join the words.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            out.append(QLatin1Char(' '));
        else if (!is_unsafe_name_char(c.unicode()))
            out.append(c);
    }
    // The length is counted after filtering. The cut falls between grapheme clusters and is marked
    // with three ASCII dots, not U+2026.
    return elide_for_display(out, kPreviewMaxChars, QStringLiteral("..."));
}

QString chat_list_one_line(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            // The LF of a CR LF pair is skipped, so "a\r\nb" gives "a b" with a single blank.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
            out.append(QLatin1Char(' '));
        } else if (c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            out.append(QLatin1Char(' '));
        } else {
            out.append(c);
        }
    }
    return out;
}

QString display_name_text(const QString &name) {
    // Line breaks must become blanks before the filter below runs, because it drops every code
    // below 0x20 and would glue the lines together.
    const QString line = chat_list_one_line(name);
    QString out;
    out.reserve(line.size());
    for (const QChar c : line) {
        if (c == QLatin1Char('\t'))
            out.append(QLatin1Char(' '));
        else if (!is_unsafe_name_char(c.unicode()))
            out.append(c);
    }
    return out;
}

QString avatar_placeholder_letter(const QString &title) {
    // Direction marks and other invisible format characters are not a letter to show.
    QString trimmed = title.trimmed();
    int start = 0;
    while (start < trimmed.size() && trimmed.at(start).category() == QChar::Other_Format) ++start;
    trimmed = trimmed.mid(start).trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("?");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    // This is the end of the first grapheme. When the finder reports no boundary, the fallback
    // keeps a single UTF-16 unit.
    const int end = graphemes.toNextBoundary();
    const QString first = end > 0 ? trimmed.left(end) : trimmed.left(1);
    // The upper case applies to the whole cluster, so an accented letter keeps its marks.
    return first.toUpper();
}
