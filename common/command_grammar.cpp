/*
 * Builds each command's parameter list and usage text from its catalog grammar once, into a table
 * indexed by Command, and finds a word's place among a pick's words.
 */
#include "common/command_grammar.h"

#include <array>

namespace corvid {

int pick_index(std::string_view name, std::string_view word) {
    int index = 0;
    while (true) {
        const std::size_t bar = name.find('|');
        // For "self|all", "self" gives 0 and "all" 1; on the last piece bar is npos, and substr
        // takes the rest of the name.
        if (name.substr(0, bar) == word) return index;
        if (bar == std::string_view::npos) return -1;
        name.remove_prefix(bar + 1);
        ++index;
    }
}

CommandGrammar read_command_grammar(std::string_view word, std::string_view grammar) {
    const GrammarParams read = read_grammar_params(grammar);
    CommandGrammar g;
    // A grammar that does not read still yields the parameters and usage read so far, so callers
    // must look at ok.
    g.ok = read.ok;
    g.usage = "ERR usage ";
    g.usage += word;
    for (std::size_t i = 0; i < read.count; ++i) {
        const CommandParam& p = read.params[i];
        g.usage += ' ';
        // "history" with "<chat_id:id> [limit:int=30]" gives "ERR usage history <chat_id>
        // [limit]"; a list adds "..." inside its brackets.
        g.usage += p.optional ? '[' : '<';
        g.usage += p.name;
        if (p.list) g.usage += "...";
        g.usage += p.optional ? ']' : '>';
        g.params.push_back(p);
    }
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
