/*
 * Checks the arguments against the catalog row's shape first, then writes the command word and
 * each argument, encoding a text by that shape; arguments that fail the check give an empty line.
 */
#include "event_link/command_lines.h"

namespace corvid {

namespace {

bool fitsRow(CommandArgs shape, const QVector<CommandArg> &args) {
    switch (shape) {
        case CommandArgs::None:
            return args.isEmpty();
        case CommandArgs::Numbers:
            for (const CommandArg &arg : args)
                if (arg.isText()) return false;
            return true;
        // These shapes accept any mix of numbers and texts.
        case CommandArgs::Tokens:
        case CommandArgs::Base64:
            return true;
        case CommandArgs::Text:
            // Numbers, then the one text that runs to the end of the line.
            for (int i = 0; i + 1 < args.size(); ++i)
                if (args[i].isText()) return false;
            // An empty list fails here, so a Text command with no arguments gives an empty line.
            return !args.isEmpty() && args.last().isText();
    }
    // Reached only for a shape value outside the listed cases.
    return false;
}

}  // namespace

QString commandBase64(const QString &text) {
    // QByteArray::toBase64 never breaks lines; the removal keeps the rule explicit.
    QString encoded = QString::fromLatin1(text.toUtf8().toBase64());
    encoded.remove(QLatin1Char('\r'));
    encoded.remove(QLatin1Char('\n'));
    return encoded;
}

QString commandLine(Command command, const QVector<CommandArg> &args) {
    const CommandArgs shape = command_args(command);
    if (!fitsRow(shape, args)) return QString();
    const std::string_view word = command_word(command);
    QString line = QString::fromLatin1(word.data(), int(word.size()));
    for (const CommandArg &arg : args) {
        line += QLatin1Char(' ');
        // A number stays decimal whatever the shape: {5, "hi"} for send64 gives "send64 5 aGk=".
        if (!arg.isText())
            line += QString::number(arg.number());
        else if (shape == CommandArgs::Base64)
            line += commandBase64(arg.text());
        else
            line += arg.text();
    }
    return line;
}

}  // namespace corvid
