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

}  // namespace

void reply_command_usage(Command command) { print_line(corvid::command_grammar(command).usage); }

bool read_command_args(Command command, const std::string& rest_in, CommandArgValues& out) {
    const corvid::CommandGrammar& grammar = corvid::command_grammar(command);
    std::string rest = trim(rest_in);
    const std::size_t count = grammar.params.size();
    for (std::size_t i = 0; i < count; ++i) {
        const CommandParam& p = grammar.params[i];
        const bool last = i + 1 == count;
        if (p.list) {
            if (read_list(p.kind, rest, out.list_)) continue;
            refuse(command, grammar, p);
            return false;
        }
        const std::string word = last ? rest : next_param(rest);
        if (corvid::is_number_kind(p.kind)) {
            std::int64_t v = 0;
            if (parse_i64(word, v) && fits(p.kind, v)) {
                out.numbers_[i] = v;
            } else if (p.optional) {
                out.numbers_[i] = p.fallback;
            } else {
                refuse(command, grammar, p);
                return false;
            }
        } else if (word.empty() && !p.optional) {
            refuse(command, grammar, p);
            return false;
        } else {
            out.texts_[i] = word;
        }
    }
    return true;
}
