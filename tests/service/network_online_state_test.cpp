// The service's online state: the network configuration manager's at the start and after its
// reports, until the stand-in switch pins it; the lines it logs and the reports it hands on.
#include "service_main/network_online_state.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QList>
#include <memory>
#include <string>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QNetworkConfigurationManager>

namespace {
// What Qt's bearer plugins say about this machine's links.
bool hostOnline() { return QNetworkConfigurationManager().isOnline(); }
}  // namespace
QT_WARNING_POP

using corvid::service::NetworkOnlineState;

namespace {

// The manager the state listens to, reporting as its bearer thread would.
void managerReports(NetworkOnlineState &state, bool online) {
    QObject *manager = nullptr;
    for (QObject *child : state.children())
        if (qstrcmp(child->metaObject()->className(), "QNetworkConfigurationManager") == 0) manager = child;
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(manager, "onlineStateChanged", Q_ARG(bool, online)));
}

struct Fixture {
    QList<bool> reports;
    std::unique_ptr<NetworkOnlineState> state;
    explicit Fixture(int pinnedAtStart) {
        state = std::make_unique<NetworkOnlineState>(pinnedAtStart);
        QObject::connect(state.get(), &NetworkOnlineState::reported, [this](bool online) { reports << online; });
    }
};

std::string stateLine(bool online) { return online ? "service: net isOnline=1\n" : "service: net isOnline=0\n"; }

TEST(NetworkOnlineState, FollowsTheManagerUntilTheSwitchPinsIt) {
    const bool host = hostOnline();
    testing::internal::CaptureStderr();
    Fixture f(-1);
    EXPECT_EQ(f.state->online(), host);
    EXPECT_FALSE(f.state->pinned());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), stateLine(host));

    testing::internal::CaptureStderr();
    managerReports(*f.state, !host);
    managerReports(*f.state, host);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("service: net onlineStateChanged=") + (host ? "0\n" : "1\n") + stateLine(!host) +
                  "service: net onlineStateChanged=" + (host ? "1\n" : "0\n") + stateLine(host));
    EXPECT_EQ(f.reports, QList<bool>({!host, host}));

    // The probe's switch: the manager no longer moves the state, and its reports go nowhere.
    testing::internal::CaptureStderr();
    f.state->pin(false);
    managerReports(*f.state, true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "service: net onlineStateChanged=0\n" + stateLine(false) +
                                                          "service: net onlineStateChanged=1\n" + stateLine(false));
    EXPECT_FALSE(f.state->online());
    EXPECT_EQ(f.reports, QList<bool>({!host, host, false}));
    f.state->pin(true);
    EXPECT_TRUE(f.state->online());
    EXPECT_EQ(f.reports.last(), true);
}

TEST(NetworkOnlineState, TheSwitchAtTheStartPinsTheState) {
    for (const int pinned : {0, 1}) {
        testing::internal::CaptureStderr();
        Fixture f(pinned);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), stateLine(pinned == 1));
        EXPECT_TRUE(f.state->pinned());
        managerReports(*f.state, pinned == 0);
        EXPECT_EQ(f.state->online(), pinned == 1) << pinned;
        EXPECT_TRUE(f.reports.isEmpty()) << pinned;
    }
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
