#pragma once
// Command lines to the backend: one line of UTF-8, a command word and arguments separated
// by blanks. A line that holds a control character (CR, LF, TAB, NUL, DEL, ...) is refused:
// in local mode a line feed would start a second command, in service mode the datagram is
// split at line feeds. Login lines carry secrets (code, password, phone number), so their
// arguments never reach a log in the clear.
#include <QString>

// The text before the first blank (the whole line when there is none).
QString command_word(const QString &line);

// Whether the line holds a character below 0x20, DEL (0x7F) or a C1 control (0x80-0x9F).
bool command_line_has_control_char(const QString &line);

// The word of a login step: "phone", "code", "password" or "resend".
bool is_login_command_word(const QString &word);

// A form of the line safe to log: the word alone plus "<hidden N chars>" for login lines and
// for any line with control characters; proxy probe lines without their secret; otherwise the
// line cut to maxChars.
QString loggable_command_line(const QString &line, int maxChars = 240);
