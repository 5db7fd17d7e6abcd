#pragma once
// The command lines that need a login, held while a backend that must log in again is on its
// way: the one before it ended while the user was logged in (or a new run of corvid-service
// runs a new one), and the new one refuses these lines until it reports Ready. The interface
// (BackendLink) and the service (BackendSupervisor) hold them by this one rule:
// - which lines: those whose command the catalog marks as needing a login, told by the line's
//   first word (command_catalog.h); every other line goes at once;
// - how many: kMaxLines. What becomes of a line that finds them full depends on whether its
//   owner can still answer for it (`WhenFull`): the interface refuses a new line aloud while
//   its sender can give it back, and keeps past the bound a line it had taken already (a held
//   line is sent or given back, never dropped); the service, which cannot tell a datagram's
//   sender, drops the oldest and counts them for its log;
// - how long: until the new backend's Ready. An owner that bounds the wait (the service: a
//   minute after the new backend's start) asks `overdue` on its own timer and then lets the
//   lines go as they are;
// - in what order: oldest first, behind nothing that came later (`release`);
// - a lost login (the new backend asks for one: the account's session ended) drops them
//   (`drop`): they are not run for whoever logs in next.
// Plain C++ without a clock: times are passed in.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace corvid {

// Whether the backend runs this line only when logged in (by its first word; blanks before it
// are skipped).
bool command_line_needs_login(std::string_view line);

class LoginWaitQueue {
public:
    static constexpr std::size_t kMaxLines = 200;

    // What becomes of a line that needs a login and finds kMaxLines waiting.
    enum class WhenFull {
        RefuseTheLine,     // it is not kept (Hold::Refused): its sender still has it
        KeepPastTheBound,  // it is kept: a line taken already, which may be neither refused nor dropped
        DropTheOldest,     // it is kept and the oldest line makes room (counted in `dropped`)
    };
    enum class Hold { GoesNow, Held, Refused };

    bool waiting() const { return waiting_; }
    // A backend that must log in again is on its way: from now on the lines that need a login
    // wait. Lines held already stay held (a backend may end again before its Ready).
    void begin();
    // Holds the line when the wait is on and the line needs a login; GoesNow otherwise.
    Hold hold(const std::string &line, WhenFull whenFull);
    // Ends the wait (Ready, or the owner lets the lines go as they are); the held lines, oldest first.
    std::vector<std::string> release();
    // The login is lost: ends the wait and forgets the held lines; how many there were.
    std::size_t drop();
    // Whether a wait bounded to `limitMs` after the new backend's start is over at `nowMs`
    // (`startedMs` 0: no backend started yet, so the time has not begun).
    bool overdue(std::int64_t startedMs, std::int64_t nowMs, std::int64_t limitMs) const;

    const std::deque<std::string> &lines() const { return lines_; }
    std::size_t size() const { return lines_.size(); }
    // Lines dropped for the bound since the wait began.
    std::size_t dropped() const { return dropped_; }

private:
    bool waiting_ = false;
    std::deque<std::string> lines_;
    std::size_t dropped_ = 0;
};

}  // namespace corvid
