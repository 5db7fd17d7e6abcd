#include "common/command_grammar.h"

#include <array>

namespace corvid {

namespace {

bool read_kind(std::string_view text, ParamKind& kind) {
    static constexpr struct {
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

bool read_fallback(std::string_view text, std::int64_t& value) {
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

// One "<name:kind...!error>" or "[name:kind=value]", brackets included.
bool read_param(std::string_view item, CommandParam& p) {
    if (item.size() < 2) return false;
    const char open = item.front(), close = item.back();
    if (!((open == '<' && close == '>') || (open == '[' && close == ']'))) return false;
    p.optional = open == '[';
    std::string_view body = item.substr(1, item.size() - 2);
    const std::size_t colon = body.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    p.name = body.substr(0, colon);
    std::string_view rest = body.substr(colon + 1);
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
    if (!read_kind(rest, p.kind)) return false;
    if (p.list && (p.optional || !is_number_kind(p.kind))) return false;
    // A word left unread is one that is no number; the next parameter reads it.
    if (p.leave_unfit && (!p.optional || p.list || !is_number_kind(p.kind))) return false;
    // A pick has at least two words to choose from and a first one to fall back to.
    if (p.kind == ParamKind::Pick &&
        (p.optional || p.list || p.fallback != 0 || p.name.find('|') == std::string_view::npos ||
         p.name.front() == '|' || p.name.back() == '|' || p.name.find("||") != std::string_view::npos)) {
        return false;
    }
    return true;
}

}  // namespace

bool is_number_kind(ParamKind kind) {
    return kind == ParamKind::NonZero || kind == ParamKind::Positive || kind == ParamKind::Integer;
}

int pick_index(std::string_view name, std::string_view word) {
    int index = 0;
    while (true) {
        const std::size_t bar = name.find('|');
        if (name.substr(0, bar) == word) return index;
        if (bar == std::string_view::npos) return -1;
        name.remove_prefix(bar + 1);
        ++index;
    }
}

CommandGrammar read_command_grammar(std::string_view word, std::string_view grammar) {
    CommandGrammar g;
    g.usage = "ERR usage ";
    g.usage += word;
    while (!grammar.empty()) {
        const std::size_t space = grammar.find(' ');
        const std::string_view item = grammar.substr(0, space);
        grammar = space == std::string_view::npos ? std::string_view() : grammar.substr(space + 1);
        CommandParam p;
        if (!read_param(item, p) || g.params.size() == kMaxCommandParams) {
            g.ok = false;
            return g;
        }
        g.usage += ' ';
        g.usage += p.optional ? '[' : '<';
        g.usage += p.name;
        if (p.list) g.usage += "...";
        g.usage += p.optional ? ']' : '>';
        g.params.push_back(p);
    }
    // A list or a text takes the rest of the line, so only the last parameter may be one.
    bool required_after = false;
    for (std::size_t i = g.params.size(); i-- > 0;) {
        CommandParam& p = g.params[i];
        if (i + 1 < g.params.size() && (p.list || p.kind == ParamKind::Text)) g.ok = false;
        p.before_required = p.optional && required_after;
        if (p.leave_unfit && !p.before_required) g.ok = false;
        required_after = required_after || !p.optional;
    }
    // A pick may take no word, so it cannot be counted among the words an optional one
    // before a required one leaves to spare.
    bool spares = false, picks = false;
    for (const CommandParam& p : g.params) {
        spares = spares || p.before_required;
        picks = picks || p.kind == ParamKind::Pick;
    }
    if (spares && picks) g.ok = false;
    return g;
}

const CommandGrammar& command_grammar(Command command) {
    static const std::array<CommandGrammar, kCommandCount> grammars = [] {
        std::array<CommandGrammar, kCommandCount> all;
        for (std::size_t i = 0; i < kCommandCount; ++i)
            all[i] = read_command_grammar(kCommandRows[i].word, kCommandRows[i].grammar);
        return all;
    }();
    return grammars[static_cast<std::size_t>(command)];
}

}  // namespace corvid
