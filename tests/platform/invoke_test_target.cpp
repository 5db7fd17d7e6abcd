// A stand-in application for the invocation tests: it receives invocations
// through an InvokeManager and appends each one as a JSON line to
// "received.jsonl" in the data folder. It writes its process id to
// "target.pid" there and ends after CORVID_TEST_TARGET_LIFETIME_MS (default
// 20000) so that a failed test never leaves it behind for long.

#include <bb/system/InvokeManager.h>
#include <corvid/platform/paths.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString data = corvid::platform::dataDir();
    QFile pid(data + "/target.pid");
    if (pid.open(QIODevice::WriteOnly)) pid.write(QByteArray::number(qint64(::getpid())));
    pid.close();

    bb::system::InvokeManager manager;
    QObject::connect(&manager, &bb::system::InvokeManager::invoked, [&](const bb::system::InvokeRequest& r) {
        QFile out(data + "/received.jsonl");
        if (!out.open(QIODevice::Append)) return;
        const QJsonObject o{{"target", r.target()},
                            {"action", r.action()},
                            {"uri", r.uri().toString()},
                            {"mime", r.mimeType()},
                            {"data", QString::fromUtf8(r.data())},
                            {"source", r.source().installId()},
                            {"source_pid", double(r.source().groupId())},
                            {"program", QCoreApplication::applicationFilePath()}};
        out.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
    });
    bool ok = false;
    const int lifetime = qEnvironmentVariableIntValue("CORVID_TEST_TARGET_LIFETIME_MS", &ok);
    QTimer::singleShot(ok && lifetime > 0 ? lifetime : 20000, &app, &QCoreApplication::quit);
    return app.exec();
}
