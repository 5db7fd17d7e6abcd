#pragma once
// The push relay's cursor and its file "herald_since.txt" (the cursor in decimal digits and a
// line feed, mode 0600), so a restarted service asks the relay for what came after it. A raised
// cursor is written a few seconds later, when a burst of polls has passed, but at once when it
// has waited a minute already.
#include <QString>

namespace corvid::service {

class HeraldCursorStore {
public:
    // Waits in design ms: the write after a raise, and the age at which a raise is written at once.
    static constexpr qint64 kWriteDelayMs = 5000;
    static constexpr qint64 kWriteAtOnceMs = 60000;

    explicit HeraldCursorStore(QString path) : path_(std::move(path)) {}

    // Takes the file's cursor; false (the cursor stays) when it is missing or not a number.
    bool load();
    quint64 since() const { return since_; }

    enum class Write { Later, Now };
    // A reply moved the cursor to `cursor` (higher than since()): when to write it.
    Write raise(quint64 cursor, qint64 nowMs);
    // A raised cursor waits for its write.
    bool dirty() const { return dirty_; }
    // Writes the raised cursor; false when the file could not be written (the raise is not
    // tried again: the next one writes).
    bool write();

private:
    const QString path_;
    quint64 since_ = 0;
    bool dirty_ = false;
    qint64 dirtyAt_ = 0;
};

}  // namespace corvid::service
