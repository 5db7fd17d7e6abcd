#include "service_main/command_datagram.h"

#include "common/service_token.h"
#include "common/settings_file.h"
#include "common/utf8.h"

namespace corvid::service {

ParsedDatagram parse_command_datagram(std::string_view bytes, size_t fullLength, std::string_view token) {
    ParsedDatagram out;
    if (fullLength > bytes.size() || bytes.size() > kMaxCommandDatagram) {
        out.verdict = DatagramVerdict::Cut;
        return out;
    }
    if (trim_blanks(bytes).empty()) {
        out.verdict = DatagramVerdict::Empty;
        return out;
    }
    if (!is_valid_utf8(bytes)) {
        out.verdict = DatagramVerdict::InvalidUtf8;
        return out;
    }
    size_t eol = bytes.find('\n');
    std::string_view first = trim_blanks(bytes.substr(0, eol == std::string_view::npos ? bytes.size() : eol));
    if (eol == std::string_view::npos || first.empty()) {
        // A lone line is either a bare token or an old-style datagram without one; neither
        // carries a command that may run.
        out.verdict = first.empty()
                          ? DatagramVerdict::MissingToken
                          : (token.empty() || !service_tokens_equal(first, token) ? DatagramVerdict::MissingToken
                                                                                  : DatagramVerdict::Accepted);
        return out;
    }
    if (token.empty() || !service_tokens_equal(first, token)) {
        out.verdict = DatagramVerdict::WrongToken;
        return out;
    }
    size_t pos = eol + 1;
    while (pos < bytes.size()) {
        size_t next = bytes.find('\n', pos);
        if (next == std::string_view::npos) next = bytes.size();
        std::string_view line = trim_blanks(bytes.substr(pos, next - pos));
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
        case DatagramVerdict::InvalidUtf8:
            return "invalid UTF-8";
        case DatagramVerdict::MissingToken:
            return "no token line";
        case DatagramVerdict::WrongToken:
            return "wrong token";
    }
    return "?";
}

}  // namespace corvid::service
