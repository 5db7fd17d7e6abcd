/*
 * Checks one received command datagram in a fixed order and, when every check passes, splits its
 * body into trimmed, non-empty lines. The first check that fails sets the verdict and ends the
 * parse, so lines are filled only for Accepted. datagram_verdict_text gives each verdict's log
 * wording.
 */
#include "service_main/command_datagram.h"

#include "common/service_command_seal.h"
#include "common/settings_file.h"
#include "common/utf8.h"

namespace corvid::service {

ParsedDatagram parse_command_datagram(std::string_view bytes, size_t fullLength, DatagramKeys &keys) {
    ParsedDatagram out;
    // A kernel length above what was received means the buffer cut the datagram; this is checked
    // before any parsing, so no part of a cut datagram is read.
    if (fullLength > bytes.size() || bytes.size() > kMaxCommandDatagram) {
        out.verdict = DatagramVerdict::Cut;
        return out;
    }
    if (trim_blanks(bytes).empty()) {
        out.verdict = DatagramVerdict::Empty;
        return out;
    }
    // Seal opening needs the token; the run and counter it carries are checked only after the MAC.
    const OpenedServiceCommand opened = open_service_command(bytes, keys.token);
    if (opened.check == OpenedServiceCommand::NotSealed) {
        out.verdict = DatagramVerdict::NotSealed;
        return out;
    }
    if (opened.check == OpenedServiceCommand::WrongMac) {
        out.verdict = DatagramVerdict::WrongMac;
        return out;
    }
    if (opened.seal.run != keys.run) {
        out.verdict = DatagramVerdict::OtherRun;
        return out;
    }
    if (!is_valid_utf8(opened.body)) {
        out.verdict = DatagramVerdict::InvalidUtf8;
        return out;
    }
    // The replay check comes last, so a datagram refused for MAC, run or UTF-8 never raises a
    // session's highest counter.
    if (!keys.counters.accept(opened.seal.session, opened.seal.counter)) {
        out.verdict = DatagramVerdict::Replayed;
        return out;
    }
    const std::string_view body = opened.body;
    size_t pos = 0;
    // Each LF ends a line and a last line without LF is kept; blank lines are dropped, e.g.
    // "a\n\nb" gives two lines.
    while (pos < body.size()) {
        size_t next = body.find('\n', pos);
        if (next == std::string_view::npos) next = body.size();
        std::string_view line = trim_blanks(body.substr(pos, next - pos));
        if (!line.empty()) out.lines.emplace_back(line);
        pos = next + 1;
    }
    out.verdict = DatagramVerdict::Accepted;
    return out;
}

const char *datagram_verdict_text(DatagramVerdict verdict) {
    switch (verdict) {
        case DatagramVerdict::Accepted:
            return "accepted";
        case DatagramVerdict::Cut:
            return "cut (longer than the receive buffer)";
        case DatagramVerdict::Empty:
            return "empty";
        case DatagramVerdict::NotSealed:
            return "not sealed";
        case DatagramVerdict::WrongMac:
            return "wrong MAC";
        case DatagramVerdict::OtherRun:
            return "sealed for another run of the service";
        case DatagramVerdict::Replayed:
            return "counter not new (replayed or out of order)";
        case DatagramVerdict::InvalidUtf8:
            return "invalid UTF-8";
    }
    // Reached only for a value outside the enum.
    return "?";
}

}  // namespace corvid::service
