#pragma once
// Command lines to the backend: one line of UTF-8, a command word and arguments separated
// by blanks. A line that holds a control character (CR, LF, TAB, NUL, DEL, ...) is refused:
// in local mode a line feed would start a second command, in service mode the datagram is
// split at line feeds. Login lines carry secrets (code, password, phone number), so their
// arguments never reach a log in the clear, nor does an argument that a command's grammar
// names "secret". Which words are login steps and where a secret stands come from the
// command catalog (common/command_catalog.h), never from lists of our own.
#include <QString>

#include "common/command_grammar.h"

// The text before the first blank (the whole line when there is none).
QString command_word(const QString &line);

// Whether the line holds a character below 0x20, DEL (0x7F) or a C1 control (0x80-0x9F).
bool command_line_has_control_char(const QString &line);

// The word of a login step, a command whose catalog gate is Login ("phone", "code",
// "password", "resend").
bool is_login_command_word(const QString &word);

// How many of a line's `words` argument words stand for sure before the argument the
// grammar names "secret", so they may be logged: -1 when the grammar has no secret; 0 when
// the secret's word is in doubt (a parameter before it may take a word or not) or the line
// has no word for it, so every argument is to be hidden.
int loggable_words_before_secret(const corvid::CommandGrammar &grammar, int words);

// A form of the line safe to log: the word alone plus "<hidden N chars>" for login lines and
// for any line with control characters; a line with a secret argument (the proxy probes)
// cut before the secret, "<hidden>" in its place; otherwise the line cut to maxChars.
QString loggable_command_line(const QString &line, int maxChars = 240);
