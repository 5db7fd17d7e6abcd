// The key ZUVov encrypts its database with: 32 random bytes made once per install
// and kept in a file only the owner can read ("db.key" in the database folder), so
// the session and messages are not stored in the clear. Passed as Base64.
#pragma once

#include <string>

// The Base64 key of the database folder, created on first use; "" when no key can
// be read or made (the database is then opened without encryption, and a log line
// says so).
std::string load_or_create_database_key(const std::string& db_dir);
