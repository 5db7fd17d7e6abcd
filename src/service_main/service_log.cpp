/*
 * Formats a printf-style message into a 1024-byte buffer, cutting longer text off, and writes it
 * to standard error, flushed per line.
 */
#include "service_main/service_log.h"

#include <cstdarg>
#include <cstdio>

namespace corvid::service {

void service_log(const char *format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fprintf(stderr, "service: %s\n", text);
    std::fflush(stderr);
}

}  // namespace corvid::service
