#pragma once
// Command lines for wirehost, built from the command catalog (common/command_catalog.h):
// the command's word, then each argument after one space. Numbers are written in decimal.
// How a text is written is the command's row's to say, so a caller never encodes by hand:
// - Base64 commands (send64, edit64, sendfile64, ...): the base64 of the text's UTF-8
//   bytes, without line breaks, as the backend decodes it ("" for an empty text);
// - Tokens and Text commands: as it stands (the caller keeps blanks out of a token).
//
//     corvid::commandLine(corvid::Command::Open, {chatId})                  "open 5"
//     corvid::commandLine(corvid::Command::Send64, {chatId, text})          "send64 5 aGk="
//     corvid::commandLine(corvid::Command::Delete, {chatId, QStringLiteral("all"), id})
//
// The result is empty when the arguments do not fit the row: any argument for a command
// that takes none, a text for a Numbers command, a Text command whose text is missing or
// not last. sendLine() ignores an empty line. Nothing here checks for control characters:
// sendLine() refuses a line that holds one.
#include <QString>
#include <QVector>

#include "common/command_catalog.h"

namespace corvid {

// One argument of a command line: a number or a text.
class CommandArg {
public:
    CommandArg(qint64 number) : m_number(number) {}
    CommandArg(const QString &text) : m_isText(true), m_text(text) {}

    bool isText() const { return m_isText; }
    qint64 number() const { return m_number; }
    const QString &text() const { return m_text; }

private:
    bool m_isText = false;
    qint64 m_number = 0;
    QString m_text;
};

QString commandLine(Command command, const QVector<CommandArg> &args = {});

// The base64 text of `text`'s UTF-8 bytes, as Base64 commands carry it.
QString commandBase64(const QString &text);

}  // namespace corvid
