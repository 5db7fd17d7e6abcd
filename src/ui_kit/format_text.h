#pragma once
// Turns raw row values (Unix times, byte counts, durations, reaction emoji, plain message
// text) into the strings the list item providers show. All pure: no state, no caches.
// Dates are those of the local time zone; month and weekday names are fixed English
// abbreviations, the time of day follows the locale's short time format.
#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QString>

// Host of the messenger's short links ("t.me/name"); one constant for every place that
// recognises or completes such links.
inline const QString kShortLinkHost = QStringLiteral("t.me");

// "Jan".."Dec" for 1..12, empty for any other number.
QString month_short_en(int month);

// & < > " ' replaced by entities (the ampersand first, so entities are not escaped twice).
QString escape_html(const QString &text);
// escape_html, then CR LF, lone CR and LF each become one "<br/>".
QString escape_html_with_br(const QString &text);

// 1024-based: "0 B".."1023 B", "1.5 KB", "3.0 MB", "2.00 GB". Negative counts as 0.
QString format_bytes_compact(qint64 bytes);
// "m:ss" with minutes not split into hours, capped at 86400 s; empty below 1 s.
QString format_duration_mmss(int seconds);

// Time label of a message: today the short time; older than a year "5 Mar 2023";
// otherwise "5 Mar 14:07". Empty for values below 1.
QString format_message_time(qint64 unixSeconds);
// Date label of a chat row: today the short time; 1..7 days back the weekday ("Mon");
// older than a year "5 Mar 2023"; otherwise "5 Mar". Empty for values below 1.
QString format_last_activity(qint64 unixSeconds);

// The same with the clock and locale given, so the day boundaries can be checked.
QString format_message_time_at(qint64 unixSeconds, const QDateTime &now, const QLocale &locale);
QString format_last_activity_at(qint64 unixSeconds, const QDateTime &now, const QLocale &locale);

// Rich-text form of a plain message text with web addresses turned into anchors; every
// other character is escaped. Returns whether at least one link was made. With a valid
// colour the anchors are drawn in it instead of the toolkit's link colour.
// A link must read as the address it opens: the text is taken without its explicit direction
// controls (an override "<U+202E>moc.elgoog" would draw a link backwards, as if to another
// host), and each label is drawn left to right between U+202D and U+202C.
bool linkify_plain_text(const QString &text, QString &out, const QColor &linkColour = QColor());

// Link colour readable on the theme's bubbles: the toolkit's blue on the light theme, a light
// blue on the dark theme (the plain blue is hardly visible on its dark grey).
QColor link_colour(bool dark);

// The reaction emoji as the device draws it: variation selectors removed, three emoji the
// device lacks replaced by near ones. Display only; the reaction sent stays as it was.
QString bb10EmojiForReactionDisplay(QString emoji);
