#include "command_args.h"

#include "common/utf8.h"
#include "json_text.h"
#include "output_channels.h"

namespace {

using corvid::CommandParam;
using corvid::ParamKind;

// Every row reads, and no row names two arguments alike: a handler reads by name.
constexpr bool catalog_names_read() {
    for (const corvid::CommandRow& row : corvid::kCommandRows) {
        const corvid::GrammarParams g = corvid::read_grammar_params(row.grammar);
        if (!g.ok) return false;
        for (std::size_t i = 0; i < g.count; ++i)
            for (std::size_t j = i + 1; j < g.count; ++j)
                if (g.params[i].name == g.params[j].name) return false;
    }
    return true;
}
static_assert(catalog_names_read(), "a catalog grammar does not read or names two arguments alike");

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

// Whether the line's next word is a number that fits `kind`.
bool next_word_fits(ParamKind kind, std::string rest) {
    std::int64_t v = 0;
    return parse_i64(next_param(rest), v) && fits(kind, v);
}

enum class TextCheck { Ok, BadBase64, BadText };

// A b64 word's text: base64 that decodes (to a text that is not empty, unless the parameter
// allows it), UTF-8 without NUL bytes (any UTF-8 for b64*).
TextCheck decode_text(const CommandParam& p, const std::string& word, std::string& text) {
    const bool may_be_empty = p.optional || p.any_text;
    if (!base64_decode(word, text) || (!may_be_empty && text.empty())) return TextCheck::BadBase64;
    if ((!p.any_text && text.find('\0') != std::string::npos) || !corvid::is_valid_utf8(text))
        return TextCheck::BadText;
    return TextCheck::Ok;
}

}  // namespace

void reply_command_usage(Command command) { print_line(corvid::command_grammar(command).usage); }

void refuse_command_args(Command command, std::size_t failed) {
    const corvid::CommandGrammar& grammar = corvid::command_grammar(command);
    refuse(command, grammar, grammar.params[failed]);
}

bool read_command_args(Command command, const std::string& rest, CommandArgValues& out) {
    std::size_t failed = 0;
    if (!read_command_words(command, rest, out, failed)) {
        refuse_command_args(command, failed);
        return false;
    }
    return decode_command_texts(command, out);
}

bool decode_command_texts(Command command, CommandArgValues& out) {
    const corvid::CommandGrammar& grammar = corvid::command_grammar(command);
    for (std::size_t i = 0; i < grammar.params.size(); ++i) {
        const CommandParam& p = grammar.params[i];
        // An optional text the line left out stays empty.
        if (p.kind != ParamKind::Base64 || out.texts_[i].empty()) continue;
        std::string text;
        const TextCheck check = decode_text(p, out.texts_[i], text);
        if (check != TextCheck::Ok) {
            std::string reply = "ERR ";
            reply += corvid::command_word(command);
            reply += ' ';
            reply += check == TextCheck::BadBase64 ? p.refusal : p.text_refusal;
            print_line(reply);
            return false;
        }
        out.texts_[i] = std::move(text);
    }
    return true;
}

bool read_command_words(Command command, const std::string& rest_in, CommandArgValues& out, std::size_t& failed) {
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
    // A "?" parameter that left its word: the next one takes that word alone.
    bool word_left = false;
    for (std::size_t i = 0; i < count; ++i) {
        const CommandParam& p = grammar.params[i];
        const bool last = i + 1 == count && !word_left;
        word_left = false;
        failed = i;
        if (p.before_required) {
            if (spare == 0 || (p.leave_unfit && !next_word_fits(p.kind, rest))) {
                out.numbers_[i] = p.fallback;
                word_left = p.leave_unfit && spare != 0;
                continue;
            }
            --spare;
        }
        const bool must_fit = !p.optional || p.before_required;
        if (p.list) {
            if (read_list(p.kind, rest, out.list_)) continue;
            return false;
        }
        if (p.kind == ParamKind::Pick) {
            // In the middle a word that is none of the pick's is the next parameter's.
            std::string after = rest;
            const std::string word = last ? rest : next_param(after);
            const int index = corvid::pick_index(p.name, word);
            if (index < 0 && last && !word.empty()) return false;
            if (index >= 0 && !last) rest = after;
            out.numbers_[i] = index >= 0 ? index : 0;
            out.texts_[i] = index >= 0 ? word : std::string(p.name.substr(0, p.name.find('|')));
            continue;
        }
        std::string taken;
        const std::string& word = last ? rest : (taken = next_param(rest));
        if (corvid::is_number_kind(p.kind)) {
            std::int64_t v = 0;
            out.texts_[i] = word;
            if (parse_i64(word, v) && fits(p.kind, v)) {
                out.numbers_[i] = v;
            } else if (!must_fit) {
                out.numbers_[i] = p.fallback;
            } else {
                return false;
            }
        } else if (word.empty() && must_fit) {
            return false;
        } else {
            out.texts_[i] = word;
        }
    }
    return true;
}
