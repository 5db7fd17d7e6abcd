#pragma once
// Shared set-up for the toolkit tests: one Application per test program and a
// helper that shows a control tree as the whole scene.

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "bb/cascades/application.h"
#include "bb/cascades/control.h"
#include "bb/cascades/pane.h"
#include "corvid/probe/probe.h"
#include "support/probe_tree.h"

namespace toolkit_test {

void settle();

inline bb::cascades::Application* app() {
    static int argc = 1;
    static char name[] = "toolkit_test";
    static char* argv[] = {name, nullptr};
    // Tests never need a display, whoever starts them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* instance = new bb::cascades::Application(argc, argv);
    return instance;
}

// Creates the application before any test builds controls.
struct AppEnvironment : ::testing::Environment {
    void SetUp() override { app(); }
};

// Shows `root` as the content of a fresh page and lays it out.
inline bb::cascades::Page* show(bb::cascades::Control* root) {
    app();
    auto* page = new bb::cascades::Page;
    page->setContent(root);
    app()->setScene(page);
    settle();
    return page;
}

inline void settle() {
    for (int i = 0; i < 3; ++i) {
        bb::cascades::flushLayout();
        QCoreApplication::processEvents();
    }
    bb::cascades::flushLayout();
}

using probe_tree::findNode;

// Where test artifacts go: the build tree's "artifacts" folder.
inline QString artifactsDir() {
    QString binary = qEnvironmentVariable("CORVID_BINARY_DIR");
    if (binary.isEmpty()) binary = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../..");
    return binary + "/artifacts";
}

inline QJsonObject tree() { return corvid::probe::call("tree").value("tree").toObject(); }

}  // namespace toolkit_test
