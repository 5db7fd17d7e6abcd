/*
 * Checks the probe's command table. registerCommand binds a name to a handler that gets the whole
 * request, and dispatch picks the handler by the request's "cmd" field. The cases expect ok false
 * and an error naming the cause when the handler returns errorReply, when the command is unknown,
 * or when "cmd" is missing. Registering a name again replaces its handler, and registering nullptr
 * removes it.
 */
#include "corvid/probe/probe_registry.h"

#include <gtest/gtest.h>

using corvid::probe::dispatch;
using corvid::probe::registerCommand;

TEST(ProbeRegistry, DispatchesByNameAndReportsFailures) {
    // The handler sets no "ok", yet the case expects ok true from dispatch.
    registerCommand("echo", [](const QJsonObject& req) {
        QJsonObject r;
        r.insert("value", req.value("value"));
        return r;
    });
    registerCommand("fail", [](const QJsonObject&) { return corvid::probe::errorReply("nope"); });

    struct Case {
        QJsonObject request;
        bool ok;
        QString errorContains;
    };
    const Case cases[] = {
        {QJsonObject{{"cmd", "echo"}, {"value", 7}}, true, {}},
        {QJsonObject{{"cmd", "fail"}}, false, "nope"},
        {QJsonObject{{"cmd", "no-such-command"}}, false, "no-such-command"},
        {QJsonObject{{"value", 1}}, false, "cmd"},
    };
    for (const Case& c : cases) {
        const QJsonObject reply = dispatch(c.request);
        EXPECT_EQ(reply.value("ok").toBool(), c.ok) << c.request.value("cmd").toString().toStdString();
        if (!c.ok) {
            EXPECT_TRUE(reply.value("error").toString().contains(c.errorContains));
        }
    }
    EXPECT_EQ(dispatch(QJsonObject{{"cmd", "echo"}, {"value", 7}}).value("value").toInt(), 7);
}

TEST(ProbeRegistry, ReRegisteringReplacesTheHandler) {
    registerCommand("which", [](const QJsonObject&) { return QJsonObject{{"n", 1}}; });
    registerCommand("which", [](const QJsonObject&) { return QJsonObject{{"n", 2}}; });
    EXPECT_EQ(dispatch(QJsonObject{{"cmd", "which"}}).value("n").toInt(), 2);
    registerCommand("which", nullptr);
    EXPECT_FALSE(dispatch(QJsonObject{{"cmd", "which"}}).value("ok").toBool());
}
