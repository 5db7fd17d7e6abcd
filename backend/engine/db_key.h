// The key ZUVov encrypts its database with: 32 random bytes made once per install
// and kept in a file only the owner can read ("db.key" in the database folder), so
// the session and messages are not stored in the clear. Passed as Base64.
//
// A database ZUVov made before there was a key file was made with the empty key, and
// only opens with it: a folder that holds ZUVov's database (its "td.binlog", or
// "td_test.binlog" on the test servers) but no key file keeps the empty key, and the
// log says so. A key file that exists but cannot be read is never replaced.
#pragma once

#include <string>

// The Base64 key of the database folder, created on first use; "" for a database
// made without a key, and when no key can be read or made (the database is then
// opened without encryption, and a log line says so).
std::string load_or_create_database_key(const std::string& db_dir);
