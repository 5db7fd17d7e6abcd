#pragma once
// File names come from other people's messages. A direction character can make a name read
// backwards ("invoice<U+202E>fdp.exe" shows as "invoiceexe.pdf"), a control character can break
// the line, so names are shown and stored without either.
#include <QString>

// The Unicode direction controls: embeddings, overrides, isolates with their ends, and the
// marks LRM, RLM and ALM.
bool is_direction_control(uint codePoint);
// Control characters (C0, DEL, C1) and the direction controls.
bool is_unsafe_name_char(uint codePoint);
// The name without unsafe characters, trimmed; what every screen, toast and picker shows.
QString file_name_for_display(const QString &name);
