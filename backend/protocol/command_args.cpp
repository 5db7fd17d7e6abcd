#include "command_args.h"

#include "json_text.h"
#include "output_channels.h"

namespace {

using corvid::CommandParam;
using corvid::ParamKind;

bool fits(ParamKind kind, std::int64_t v) {
    switch (kind) {
        case ParamKind::NonZero:
            return v != 0;
        case ParamKind::Positive:
            return v >= 1;
        default:
            return true;
    }
}

// Every word of `text` as a number that fits `kind`; at least one.
bool read_list(ParamKind kind, std::string text, std::vector<std::int64_t>& out) {
    out.clear();
    while (!text.empty()) {
        const std::string word = next_param(text);
        if (word.empty()) continue;
        std::int64_t v = 0;
        if (!parse_i64(word, v) || !fits(kind, v)) return false;
        out.push_back(v);
    }
    return !out.empty();
}

void refuse(Command command, const corvid::CommandGrammar& grammar, const CommandParam& p) {
    if (p.error.empty()) {
        print_line(grammar.usage);
        return;
    }
    std::string reply = "ERR ";
    reply += p.error;
    print_line(reply);
    std::string log = "ERR ";
    log += corvid::command_word(command);
    log += ' ';
    log += p.error;
    dbg(log);
}

// How many words the line has beyond one for each required parameter: what an optional
// parameter before a required one may take.
std::size_t spare_words(const corvid::CommandGrammar& grammar, const std::string& rest) {
    std::size_t words = 0, required = 0;
    bool in_word = false;
    for (char c : rest) {
        if (c != ' ' && !in_word) ++words;
        in_word = c != ' ';
    }
    for (const CommandParam& p : grammar.params) required += p.optional ? 0 : 1;
    return words > required ? words - required : 0;
}

}  // namespace

void reply_command_usage(Command command) { print_line(corvid::command_grammar(command).usage); }

bool read_command_args(Command command, const std::string& rest_in, CommandArgValues& out) {
    const corvid::CommandGrammar& grammar = corvid::command_grammar(command);
    std::string rest = trim(rest_in);
    const std::size_t count = grammar.params.size();
    std::size_t spare = 0;
    for (const CommandParam& p : grammar.params) {
        if (p.before_required) {
            spare = spare_words(grammar, rest);
            break;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const CommandParam& p = grammar.params[i];
        const bool last = i + 1 == count;
        if (p.before_required) {
            if (spare == 0) {
                out.numbers_[i] = p.fallback;
                continue;
            }
            --spare;
        }
        const bool must_fit = !p.optional || p.before_required;
        if (p.list) {
            if (read_list(p.kind, rest, out.list_)) continue;
            refuse(command, grammar, p);
            return false;
        }
        std::string taken;
        const std::string& word = last ? rest : (taken = next_param(rest));
        if (corvid::is_number_kind(p.kind)) {
            std::int64_t v = 0;
            if (parse_i64(word, v) && fits(p.kind, v)) {
                out.numbers_[i] = v;
            } else if (!must_fit) {
                out.numbers_[i] = p.fallback;
            } else {
                refuse(command, grammar, p);
                return false;
            }
        } else if (word.empty() && must_fit) {
            refuse(command, grammar, p);
            return false;
        } else {
            out.texts_[i] = word;
        }
    }
    return true;
}
