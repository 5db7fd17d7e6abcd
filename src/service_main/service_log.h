#pragma once
// Every log line of the service goes to standard error as "service: <text>\n".
namespace corvid::service {
void service_log(const char *format, ...) __attribute__((format(printf, 1, 2)));
}
