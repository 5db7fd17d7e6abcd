#include "app/command_line.h"

#include <QStringList>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "common/command_catalog.h"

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

namespace {

std::optional<corvid::Command> catalog_command(const QString &word) {
    return corvid::command_from_word(word.toStdString());
}

// The name the catalog's grammars give an argument that never reaches a log.
constexpr std::string_view kSecretParam = "secret";

std::vector<corvid::CommandParam>::const_iterator secret_param(const corvid::CommandGrammar &grammar) {
    return std::find_if(grammar.params.cbegin(), grammar.params.cend(),
                        [](const corvid::CommandParam &p) { return p.name == kSecretParam; });
}

}  // namespace

bool is_login_command_word(const QString &word) {
    const std::optional<corvid::Command> command = catalog_command(word);
    return command && corvid::command_is_login_step(*command);
}

int loggable_words_before_secret(const corvid::CommandGrammar &grammar, int words) {
    const auto &params = grammar.params;
    const auto secret = secret_param(grammar);
    if (secret == params.cend()) return -1;
    const int required =
        int(std::count_if(params.cbegin(), params.cend(), [](const corvid::CommandParam &p) { return !p.optional; }));
    // As the backend reads a line: an optional parameter before a required one takes a word
    // only when the line has words beyond one for each required parameter.
    int spare = std::max(0, words - required);
    int shown = 0;
    for (auto p = params.cbegin(); p != secret; ++p) {
        // A parameter that may take a word or not on this line leaves the secret's place open.
        const bool mayTakeNone = p->kind == corvid::ParamKind::Pick || p->list || p->leave_unfit ||
                                 (p->optional && !p->before_required) || (p->before_required && spare == 0);
        if (mayTakeNone) return 0;
        if (p->before_required) --spare;
        ++shown;
    }
    return words > shown ? shown : 0;
}

QString loggable_command_line(const QString &line, int maxChars) {
    QString word = command_word(line);
    if (command_line_has_control_char(word)) word = QStringLiteral("?");
    if (is_login_command_word(word) || command_line_has_control_char(line)) {
        const int rest = line.size() - command_word(line).size();
        if (rest <= 0) return word.left(80);
        return word.left(80) + QStringLiteral(" <hidden %1 chars>").arg(rest - 1);
    }
    // A line whose grammar has a secret ("proxy_test_mtproto <seq> <server> <port> <secret>"):
    // the secret and what follows it are hidden.
    const std::optional<corvid::Command> command = catalog_command(word);
    const corvid::CommandGrammar *grammar = command ? &corvid::command_grammar(*command) : nullptr;
    if (grammar && secret_param(*grammar) != grammar->params.cend()) {
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const int shown = loggable_words_before_secret(*grammar, parts.size() - 1);
        if (shown > 0)
            return (QStringList(parts.mid(0, shown + 1)).join(QLatin1Char(' ')) + QStringLiteral(" <hidden>"))
                .left(maxChars);
        return word + QStringLiteral(" <hidden>");
    }
    return line.left(maxChars);
}
