// corvid-invoke: sends one invocation from the command line, as another
// application would. A target of this package that is not running is
// started first. Exit status: 0 delivered, 1 not delivered, 2 bad usage.

#include <bb/system/InvokeManager.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Sends one invocation to a target of this package, "
                       "or to another application (open a link or a file)."));
    parser.addHelpOption();
    const QCommandLineOption target(QStringLiteral("target"), QStringLiteral("Target, e.g. com.nimbo.corvid.service."),
                                    QStringLiteral("name"));
    const QCommandLineOption action(QStringLiteral("action"), QStringLiteral("Action, e.g. bb.action.OPEN."),
                                    QStringLiteral("action"));
    const QCommandLineOption uri(QStringLiteral("uri"), QStringLiteral("URI, e.g. corvid://hub?screen=chats."),
                                 QStringLiteral("uri"));
    const QCommandLineOption mime(QStringLiteral("mime"), QStringLiteral("MIME type of the data."),
                                  QStringLiteral("type"));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Data, as text."), QStringLiteral("text"));
    parser.addOptions({target, action, uri, mime, data});
    parser.process(app);
    // --uri alone is enough; otherwise both --target and --action are needed. --target alone fails
    // the second test and exits 2, as do stray positional arguments.
    if (!parser.positionalArguments().isEmpty() || (!parser.isSet(target) && !parser.isSet(uri)) ||
        (!parser.isSet(action) && !parser.isSet(uri))) {
        std::fprintf(stderr, "corvid-invoke: give --target and --action, or --uri (see --help)\n");
        return 2;
    }
    bb::system::InvokeRequest request;
    request.setTarget(parser.value(target));
    request.setAction(parser.value(action));
    request.setMimeType(parser.value(mime));
    // Unset options give empty strings, so target, action and MIME type are always set, possibly
    // empty; the URI is set only when given.
    if (parser.isSet(uri)) request.setUri(QUrl(parser.value(uri)));
    request.setData(parser.value(data).toUtf8());

    bb::system::InvokeManager manager;
    bb::system::InvokeTargetReply* reply = manager.invoke(request);
    // A null reply is reported as a usage problem (2), not as a failed delivery (1).
    if (!reply) {
        std::fprintf(stderr, "corvid-invoke: nothing to invoke\n");
        return 2;
    }
    // The outcome arrives asynchronously; this handler picks the exit code, which exec then
    // returns.
    QObject::connect(reply, &bb::system::InvokeTargetReply::finished, &app, [reply]() {
        if (reply->error() != bb::system::InvokeReplyError::None) {
            std::fprintf(stderr, "corvid-invoke: %s\n", qPrintable(reply->errorText()));
            QCoreApplication::exit(1);
        } else {
            QCoreApplication::exit(0);
        }
    });
    // Runs until the handler calls exit, then returns 0 or 1.
    return app.exec();
}
