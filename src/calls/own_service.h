#pragma once
// Whether an invocation came from this package's own corvid-service: the invocation bus takes
// the sender's process id from its socket, and the sender is ours when that process runs the
// corvid-service of the program folder. Only that service may have a call answered or
// declined without the user's eyes.
#include <QString>

namespace bb::system {
class InvokeRequest;
}

bool invocationFromOwnService(const bb::system::InvokeRequest &request, const QString &appDir);
