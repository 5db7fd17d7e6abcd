#include "app/command_line.h"

#include <QStringList>

QString command_word(const QString &line) {
    const int blank = line.indexOf(QLatin1Char(' '));
    return blank < 0 ? line : line.left(blank);
}

bool command_line_has_control_char(const QString &line) {
    for (const QChar c : line) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F)) return true;
        // Line and paragraph separators end a line for some readers as well.
        if (u == 0x2028 || u == 0x2029) return true;
    }
    return false;
}

bool is_login_command_word(const QString &word) {
    return word == QLatin1String("phone") || word == QLatin1String("code") || word == QLatin1String("password") ||
           word == QLatin1String("resend");
}

QString loggable_command_line(const QString &line, int maxChars) {
    QString word = command_word(line);
    if (command_line_has_control_char(word)) word = QStringLiteral("?");
    if (is_login_command_word(word) || command_line_has_control_char(line)) {
        const int rest = line.size() - command_word(line).size();
        if (rest <= 0) return word.left(80);
        return word.left(80) + QStringLiteral(" <hidden %1 chars>").arg(rest - 1);
    }
    // "proxy_test_mtproto <seq> <server> <port> <secret>" and "proxy_try_mtproto ...": the
    // secret is hidden.
    if (word == QLatin1String("proxy_test_mtproto") || word == QLatin1String("proxy_try_mtproto")) {
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() >= 5)
            return (QStringList(parts.mid(0, 4)).join(QLatin1Char(' ')) + QStringLiteral(" <hidden>")).left(maxChars);
        return word + QStringLiteral(" <hidden>");
    }
    return line.left(maxChars);
}
