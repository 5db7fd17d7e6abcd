// Persistence: every change to an account is one JSON line appended to a journal in
// the database folder. A restarted client rebuilds the scenario's world and replays
// the journal, so it finds the same login, chats and messages sent earlier.
#pragma once

#include <string>
#include <vector>

#include "json_util.h"

namespace zsim {

class Journal {
public:
    // Reads the journal of a database folder (creating the folder when missing).
    // Returns false when the folder cannot be used; the error says why.
    bool open(const std::string& database_directory, std::vector<Json>& entries, std::string& error);
    void append(const Json& entry);
    // Forgets everything: used when the account logs out.
    void clear();
    bool is_open() const { return !path_.empty(); }

private:
    std::string path_;
};

}  // namespace zsim
