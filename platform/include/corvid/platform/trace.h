#pragma once
// The platform trace: one JSON object per line in the file named by
// CORVID_PLATFORM_TRACE, for everything the stand-in shows or sends (toasts,
// dialogs, invocations, notifications, media and camera calls). Tests read it
// to see what the product asked of the platform.
//
// Every line carries "kind", "ts" (ms since the epoch) and "pid", then the
// fields of the call. The file is opened O_APPEND and each line goes out in one
// write(), so lines from several processes never interleave. It is created
// 0600: dialog titles and notification bodies hold user data.

#include <QJsonObject>
#include <QString>

namespace corvid::platform {

// Appends one line; false when tracing is off or the write failed.
bool trace(const QString& kind, const QJsonObject& fields = {});

// True when CORVID_PLATFORM_TRACE names a file.
bool traceEnabled();

// The URI as it may appear in the trace: values of query items that can hold
// secrets (proxy secrets, codes, passwords, tokens, phone numbers) are replaced.
QString traceSafeUri(const QString& uri);

}  // namespace corvid::platform
