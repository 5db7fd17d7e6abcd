#pragma once
// The grammar of each command's arguments (the last column of common/command_catalog.h),
// read into parameters once, for the backend's argument reader and for tests. Plain C++.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_catalog.h"

namespace corvid {

enum class ParamKind : unsigned char {
    NonZero,   // id: an integer other than 0
    Positive,  // pos: an integer of 1 or more
    Integer,   // int: any integer
    Token,     // tok: a blank-free word
    Base64,    // b64: the base64 of a text
    Text,      // text: the rest of the line, trimmed
    Pick,      // pick: one of the words its name lists ("self|all"), else the first of them
};

struct CommandParam {
    std::string_view name;  // as the usage text shows it
    ParamKind kind = ParamKind::Integer;
    bool optional = false;
    bool list = false;             // one or more words to the end of the line
    std::int64_t fallback = 0;     // an optional number's value when its word is missing or no number
    std::string_view error;        // the reply's "ERR <error>" when the word does not fit; empty: the usage
    bool before_required = false;  // optional, with a required parameter after it
    bool leave_unfit = false;      // "?": a word that does not fit is left for the next parameter
};

constexpr std::size_t kMaxCommandParams = 6;

struct CommandGrammar {
    std::vector<CommandParam> params;
    std::string usage;  // "ERR usage <word> <name> [name] <name...>"
    bool ok = true;     // false when the catalog's grammar text does not read (a test holds every row to it)
};

// Reads one grammar text; `word` is the command's word for the usage text.
CommandGrammar read_command_grammar(std::string_view word, std::string_view grammar);

// The grammar of `command`'s catalog row, read on first use.
const CommandGrammar& command_grammar(Command command);

bool is_number_kind(ParamKind kind);

// The index of `word` among a pick parameter's words (its name, "self|all"); -1 when not one.
int pick_index(std::string_view name, std::string_view word);

}  // namespace corvid
