#pragma once
// The whole interface (DuVezudOzoda) in service mode against a UDP socket of the test's own, with
// its data folder, device root and platform trace in a folder made for each test, and toasts
// that stay until answered. A fixture sets its own settings in moreSettings(), which runs just
// before the interface starts.
#include "app/controller.h"
#include "service_stand_in.h"

#include "support/temp_dir.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>

struct ServiceBackedUiFixture : ::testing::Test {
    TempDir dir;
    QUdpSocket service;
    std::unique_ptr<DuVezudOzoda> ui;

    void SetUp() override {
        ASSERT_TRUE(service.bind(QHostAddress(QHostAddress::LocalHost), 0));
        qputenv("CORVID_DATA_DIR", QByteArray::fromStdString(dir.file("data")));
        qputenv("CORVID_DEVICE_ROOT", QByteArray::fromStdString(dir.file("device")));
        qputenv("CORVID_PLATFORM_TRACE", QByteArray::fromStdString(dir.file("trace.jsonl")));
        qputenv("CORVID_TOAST_TIMEOUT_MS", "0");
        qputenv("UI_USE_SERVICE_BACKEND", "1");
        qputenv("CORVID_SERVICE_PORT", QByteArray::number(service.localPort()));
        moreSettings();
        QDir().mkpath(QString::fromStdString(dir.file("data")));
        ui = std::make_unique<DuVezudOzoda>(nullptr);
    }
    void TearDown() override { ui.reset(); }

    // Runs the event loop until the interface's START invocation (half a second after its
    // start) is answered and "state" (800 ms after START) has come; no service program lies
    // beside the tests, so START fails, which lets the held login lines go out too. The
    // command lines that came meanwhile, in order; empty when it took longer than 10 s.
    QStringList startService() {
        QStringList lines;
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            for (const QByteArray &data : received()) lines.append(QString::fromUtf8(data));
            if ((ui->serviceStartAnswered() && lines.contains("state")) || clock.elapsed() > 10000) loop.quit();
        });
        check.start(20);
        loop.exec();
        return ui->serviceStartAnswered() && lines.contains("state") ? lines : QStringList{};
    }

    // Command lines that came to the stand-in service, its proof sent for each challenge.
    QList<QByteArray> received(int quietMs = 0) {
        return service_stand_in_receive(service, QString::fromStdString(dir.file("data/service.token")), quietMs);
    }

    virtual void moreSettings() {}
};
