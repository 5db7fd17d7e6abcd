/*
 * Formats row values for display and turns plain message text into rich text with anchors. Each
 * time label turns Unix seconds into a local date and time and compares it with today's local
 * date. From that it picks the time alone, the weekday, day and month with time, or day, month and
 * year. linkify_plain_text strips direction controls, walks every address match, escapes the text
 * between matches with line breaks, and wraps each trimmed address in an anchor whose label is
 * forced left to right.
 */
#include "ui_kit/format_text.h"

#include "ui_kit/file_name_text.h"

#include <QRegularExpression>

namespace {

QString weekday_short_en(int dayOfWeek) {
    static const char *const names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    if (dayOfWeek < 1 || dayOfWeek > 7) return QString();
    return QString::fromLatin1(names[dayOfWeek - 1]);
}

// The value is read as an unsigned 32-bit count of seconds, as the device's clock keeps it.
QDateTime local_date_time(qint64 unixSeconds) {
    return QDateTime::fromSecsSinceEpoch(static_cast<quint32>(unixSeconds), Qt::LocalTime);
}

QString day_month(const QDate &date) {
    return QString::number(date.day()) + QLatin1Char(' ') + month_short_en(date.month());
}

// The C and POSIX locales' short time format carries seconds ("08:53:13"); the rows show
// the time of day in hours and minutes there, as every named locale does.
QString short_time(const QTime &time, const QLocale &locale) {
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    // A named locale whose short format is the same as C's also falls into the hours-and-minutes
    // branch.
    if (locale.language() == QLocale::C || format == QLocale::c().timeFormat(QLocale::ShortFormat))
        return time.toString(QStringLiteral("HH:mm"));
    return locale.toString(time, format);
}

bool is_link_tail_char(QChar c) {
    static const QString tail = QStringLiteral(".,!?;:)]}\"'>");
    return tail.contains(c);
}

bool is_link_break_char(QChar c) {
    static const QString breaks = QStringLiteral("/.?&=-_#");
    return breaks.contains(c);
}

QString without_direction_controls(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!is_direction_control(c.unicode())) out.append(c);
    return out;
}

// A link's label is drawn left to right in the order of its address, whatever surrounds it.
const QString kLeftToRightOverride(QChar(0x202d));
const QString kPopDirection(QChar(0x202c));

}  // namespace

QString month_short_en(int month) {
    static const char *const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (month < 1 || month > 12) return QString();
    return QString::fromLatin1(names[month - 1]);
}

QString escape_html(const QString &text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    out.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    out.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return out;
}

QString escape_html_with_br(const QString &text) {
    QString out = escape_html(text);
    // CR LF must become LF before lone CRs are replaced; the other order would turn CR LF into two
    // LFs and so two breaks.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    out.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    return out;
}

QString format_bytes_compact(qint64 bytes) {
    if (bytes < 0) bytes = 0;
    const double v = static_cast<double>(bytes);
    if (v < 1024.0) return QString::number(bytes) + QStringLiteral(" B");
    if (v < 1048576.0) return QString::number(v / 1024.0, 'f', 1) + QStringLiteral(" KB");
    if (v < 1073741824.0) return QString::number(v / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(v / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
}

QString format_duration_mmss(int seconds) {
    if (seconds < 1) return QString();
    if (seconds > 86400) seconds = 86400;
    // Minutes are not wrapped into hours: 3725 s gives 62 and 5, so "62:05"; the cap gives at most
    // "1440:00".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString format_message_time_at(qint64 unixSeconds, const QDateTime &now, const QLocale &locale) {
    if (unixSeconds < 1) return QString();
    const QDateTime when = local_date_time(unixSeconds);
    const QDate date = when.date();
    const QDate today = now.toLocalTime().date();
    const QString time = short_time(when.time(), locale);
    if (date == today) return time;
    // A message exactly one year old to the day still gets day, month and time; one day older
    // shows the year instead.
    if (date < today.addYears(-1)) return day_month(date) + QLatin1Char(' ') + QString::number(date.year());
    return day_month(date) + QLatin1Char(' ') + time;
}

QString format_last_activity_at(qint64 unixSeconds, const QDateTime &now, const QLocale &locale) {
    if (unixSeconds < 1) return QString();
    const QDateTime when = local_date_time(unixSeconds);
    const QDate date = when.date();
    const QDate today = now.toLocalTime().date();
    // Positive when the date lies before today; a date in the future gives a negative count, skips
    // both day branches and shows day and month.
    const qint64 daysBack = date.daysTo(today);
    if (daysBack == 0) return short_time(when.time(), locale);
    if (daysBack >= 1 && daysBack <= 7) return weekday_short_en(date.dayOfWeek());
    if (date < today.addYears(-1)) return day_month(date) + QLatin1Char(' ') + QString::number(date.year());
    return day_month(date);
}

QString format_message_time(qint64 unixSeconds) {
    return format_message_time_at(unixSeconds, QDateTime::currentDateTime(), QLocale::system());
}

QString format_last_activity(qint64 unixSeconds) {
    return format_last_activity_at(unixSeconds, QDateTime::currentDateTime(), QLocale::system());
}

QColor link_colour(bool dark) { return dark ? QColor(0x8C, 0xC4, 0xFF) : QColor(0x00, 0x00, 0xFF); }

bool linkify_plain_text(const QString &rawText, QString &out, const QColor &linkColour) {
    out.clear();
    const QString text = without_direction_controls(rawText);
    // This is spliced in after the escaped target, so the anchor reads <a href="target"
    // style="color:#rrggbb">; an invalid colour leaves the href alone.
    const QString anchorStyle =
        linkColour.isValid() ? QStringLiteral("\" style=\"color:") + linkColour.name(QColor::HexRgb) : QString();
    if (text.isEmpty()) return false;
    static const QRegularExpression linkPattern(
        QStringLiteral("(?:https?://|www\\.|") + QRegularExpression::escape(kShortLinkHost) + QStringLiteral("/)\\S+"),
        QRegularExpression::CaseInsensitiveOption);
    const QString wwwPrefix = QStringLiteral("www.");
    const QString shortPrefix = kShortLinkHost + QLatin1Char('/');

    bool linked = false;
    int position = 0;
    QRegularExpressionMatchIterator matches = linkPattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const int start = match.capturedStart();
        const int length = match.capturedLength();
        // Empty matches and matches starting before the end of the previous link are skipped.
        if (length < 1 || start < position) continue;

        out += escape_html_with_br(text.mid(position, start - position));
        QString link = match.captured();
        // Trailing punctuation is taken off the address and written after the anchor as plain
        // text: a match ending in ")." links without those two characters.
        int cut = link.size();
        while (cut > 0 && is_link_tail_char(link.at(cut - 1))) --cut;
        const QString tail = link.mid(cut);
        link.truncate(cut);

        QString target = link;
        if (link.startsWith(wwwPrefix, Qt::CaseInsensitive))
            target = QStringLiteral("http://") + link;
        else if (link.startsWith(shortPrefix, Qt::CaseInsensitive))
            target = QStringLiteral("https://") + link;

        QString label;
        // Labels of 32 or more characters get a zero-width space after each of / . ? & = - _ #, so
        // a long address can wrap there; the href is untouched.
        if (link.size() >= 32) {
            label.reserve(link.size() + 8);
            for (const QChar c : link) {
                label += c;
                if (is_link_break_char(c)) label += QChar(0x200B);
            }
        } else {
            label = link;
        }

        // Target, label and tail are escaped separately; the label sits between the direction
        // override and its pop inside the anchor.
        out += QStringLiteral("<a href=\"") + escape_html(target) + anchorStyle + QStringLiteral("\">") +
               kLeftToRightOverride + escape_html(label) + kPopDirection + QStringLiteral("</a>") +
               escape_html_with_br(tail);
        position = start + length;
        linked = true;
    }
    // Text after the last link, or all of it when none matched, is escaped the same way.
    out += escape_html_with_br(text.mid(position));
    return linked;
}

QString bb10EmojiForReactionDisplay(QString emoji) {
    if (emoji.isEmpty()) return emoji;
    emoji.remove(QChar(0xFE0F));
    emoji.remove(QChar(0xFE0E));
    static const struct {
        char32_t from;
        char32_t to;
    } substitutes[] = {
        {0x1F923, 0x1F602},  // rolling on the floor laughing -> face with tears of joy
        {0x1F92F, 0x1F62E},  // exploding head -> face with open mouth
        {0x1F92C, 0x1F621},  // face with symbols on mouth -> pouting face
    };
    for (const auto &s : substitutes) {
        // Each code point lies outside the basic plane, so fromUcs4 gives a two-unit string and
        // replace swaps every occurrence.
        emoji.replace(QString::fromUcs4(&s.from, 1), QString::fromUcs4(&s.to, 1));
    }
    return emoji;
}
