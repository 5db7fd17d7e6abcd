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
    // b64: the reply's "ERR <word> <refusal>" for a word that is no base64 (or whose text is
    // empty where it may not be), and "ERR <word> <text_refusal>" for a text that is no UTF-8
    // or holds a NUL byte (the same as `refusal` when the grammar names one).
    std::string_view refusal = "bad_base64";
    std::string_view text_refusal = "bad_base64";
    bool any_text = false;  // b64 "*": the text may be empty and hold NUL bytes
};

constexpr std::size_t kMaxCommandParams = 6;

constexpr bool is_number_kind(ParamKind kind) {
    return kind == ParamKind::NonZero || kind == ParamKind::Positive || kind == ParamKind::Integer;
}

// A grammar's parameters, read at compile time as well as at run time: the backend looks an
// argument's name up in its command's row while it builds (backend/protocol/command_args.h).
struct GrammarParams {
    CommandParam params[kMaxCommandParams] = {};
    std::size_t count = 0;
    bool ok = true;  // false when the text does not read
};

namespace grammar_detail {

constexpr bool read_kind(std::string_view text, ParamKind& kind) {
    constexpr struct {
        std::string_view name;
        ParamKind kind;
    } kKinds[] = {{"id", ParamKind::NonZero}, {"pos", ParamKind::Positive}, {"int", ParamKind::Integer},
                  {"tok", ParamKind::Token},  {"b64", ParamKind::Base64},   {"text", ParamKind::Text},
                  {"pick", ParamKind::Pick}};
    for (const auto& k : kKinds) {
        if (k.name == text) {
            kind = k.kind;
            return true;
        }
    }
    return false;
}

constexpr bool read_fallback(std::string_view text, std::int64_t& value) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    std::int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    value = negative ? -v : v;
    return true;
}

// A b64 parameter's "~refusal" or "~refusal~text_refusal".
constexpr bool read_refusals(std::string_view text, CommandParam& p) {
    const std::size_t tilde = text.find('~');
    p.refusal = text.substr(0, tilde);
    p.text_refusal = tilde == std::string_view::npos ? p.refusal : text.substr(tilde + 1);
    return !p.refusal.empty() && !p.text_refusal.empty() && p.text_refusal.find('~') == std::string_view::npos;
}

// One "<name:kind...!error>", "[name:kind=value]" or "<name:b64*~refusal>", brackets included.
constexpr bool read_param(std::string_view item, CommandParam& p) {
    if (item.size() < 2) return false;
    const char open = item.front(), close = item.back();
    if (!((open == '<' && close == '>') || (open == '[' && close == ']'))) return false;
    p.optional = open == '[';
    std::string_view body = item.substr(1, item.size() - 2);
    const std::size_t colon = body.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    p.name = body.substr(0, colon);
    std::string_view rest = body.substr(colon + 1);
    bool refusals = false;
    if (const std::size_t tilde = rest.find('~'); tilde != std::string_view::npos) {
        if (!read_refusals(rest.substr(tilde + 1), p)) return false;
        rest = rest.substr(0, tilde);
        refusals = true;
    }
    if (const std::size_t bang = rest.find('!'); bang != std::string_view::npos) {
        p.error = rest.substr(bang + 1);
        rest = rest.substr(0, bang);
        if (p.error.empty()) return false;
    }
    if (const std::size_t eq = rest.find('='); eq != std::string_view::npos) {
        if (!p.optional || !read_fallback(rest.substr(eq + 1), p.fallback)) return false;
        rest = rest.substr(0, eq);
    }
    constexpr std::string_view kList = "...";
    if (rest.size() > kList.size() && rest.substr(rest.size() - kList.size()) == kList) {
        p.list = true;
        rest = rest.substr(0, rest.size() - kList.size());
    }
    if (!rest.empty() && rest.back() == '?') {
        p.leave_unfit = true;
        rest.remove_suffix(1);
    }
    if (!rest.empty() && rest.back() == '*') {
        p.any_text = true;
        rest.remove_suffix(1);
    }
    if (!read_kind(rest, p.kind)) return false;
    if (p.list && (p.optional || !is_number_kind(p.kind))) return false;
    // A word left unread is one that is no number; the next parameter reads it.
    if (p.leave_unfit && (!p.optional || p.list || !is_number_kind(p.kind))) return false;
    // Only a text read from base64 has refusals of its own and may be any text.
    if ((refusals || p.any_text) && (p.kind != ParamKind::Base64 || p.list || !p.error.empty())) return false;
    // A pick has at least two words to choose from and a first one to fall back to.
    if (p.kind == ParamKind::Pick &&
        (p.optional || p.list || p.fallback != 0 || p.name.find('|') == std::string_view::npos ||
         p.name.front() == '|' || p.name.back() == '|' || p.name.find("||") != std::string_view::npos)) {
        return false;
    }
    return true;
}

}  // namespace grammar_detail

// Reads one grammar text into its parameters.
constexpr GrammarParams read_grammar_params(std::string_view grammar) {
    GrammarParams g;
    while (!grammar.empty()) {
        const std::size_t space = grammar.find(' ');
        const std::string_view item = grammar.substr(0, space);
        grammar = space == std::string_view::npos ? std::string_view() : grammar.substr(space + 1);
        CommandParam p;
        if (g.count == kMaxCommandParams || !grammar_detail::read_param(item, p)) {
            g.ok = false;
            return g;
        }
        g.params[g.count++] = p;
    }
    // A list or a text takes the rest of the line, so only the last parameter may be one.
    bool required_after = false;
    for (std::size_t i = g.count; i-- > 0;) {
        CommandParam& p = g.params[i];
        if (i + 1 < g.count && (p.list || p.kind == ParamKind::Text)) g.ok = false;
        p.before_required = p.optional && required_after;
        if (p.leave_unfit && !p.before_required) g.ok = false;
        required_after = required_after || !p.optional;
    }
    // A pick may take no word, so it cannot be counted among the words an optional one
    // before a required one leaves to spare.
    bool spares = false, picks = false;
    for (std::size_t i = 0; i < g.count; ++i) {
        spares = spares || g.params[i].before_required;
        picks = picks || g.params[i].kind == ParamKind::Pick;
    }
    if (spares && picks) g.ok = false;
    return g;
}

struct CommandGrammar {
    std::vector<CommandParam> params;
    std::string usage;  // "ERR usage <word> <name> [name] <name...>"
    bool ok = true;     // false when the catalog's grammar text does not read (a test holds every row to it)
};

// Reads one grammar text; `word` is the command's word for the usage text.
CommandGrammar read_command_grammar(std::string_view word, std::string_view grammar);

// The grammar of `command`'s catalog row, read on first use.
const CommandGrammar& command_grammar(Command command);

// The index of `word` among a pick parameter's words (its name, "self|all"); -1 when not one.
int pick_index(std::string_view name, std::string_view word);

}  // namespace corvid
