#pragma once
// Sends invocations and receives the ones meant for this program.
//
// Targets of this package ("com.nimbo.corvid", "com.nimbo.corvid.service") go
// over the local invocation bus (see corvid/platform/invoke_bus.h); a target
// that is not running is started from the program folder first. Anything
// else is an invocation of another application (open a link, open a file):
// it is traced and, only with CORVID_OPEN_EXTERNAL=1, handed to xdg-open.
//
// The first InvokeManager of a program with a target name starts listening
// for that target; every InvokeManager of the program emits invoked().

#include <bb/system/InvokeRequest.h>
#include <bb/system/InvokeTargetReply.h>

#include <QObject>

namespace bb::system {

class InvokeManager : public QObject {
    Q_OBJECT
public:
    explicit InvokeManager(QObject* parent = nullptr);
    ~InvokeManager() override;

    // Null only when the request names neither a target nor a URI.
    InvokeTargetReply* invoke(const InvokeRequest& request);

Q_SIGNALS:
    void invoked(const bb::system::InvokeRequest& request);
    void childCardDone(const bb::system::CardDoneMessage& message);
};

}  // namespace bb::system
