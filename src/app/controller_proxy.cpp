// The proxy page and the update check: the sidebar's "Proxy" and "Check updates" entries, the
// page's back button, and the probe's way to reach these slots while
// no sidebar shows them.
#include "app/controller.h"

#include "ui_kit/network_settings.h"
#include "proxy/proxy_page.h"
#include "updates/update_checker.h"

#include <bb/cascades/container.h>
#include <bb/cascades/gestures.h>
#include <corvid/probe/probe_registry.h>

#include <QPointer>

void DuVezudOzoda::createProxyParts() {
    m_proxyPart = std::make_unique<ProxyPage>(*this);
    connect(m_proxyPart->backTap(), &bb::cascades::TapHandler::tapped, this, [this] { onCloseProxy(); });
    m_updatesPart = std::make_unique<UpdateChecker>(*this, load_network_settings(m_dataDir));

    // The sidebar's entries, by slot name, for tests.
    QPointer<DuVezudOzoda> self(this);
    corvid::probe::registerCommand(QStringLiteral("menu_slot"), [self](const QJsonObject &request) {
        if (!self) return corvid::probe::errorReply(QStringLiteral("no controller"));
        const QString slot = request.value(QStringLiteral("slot")).toString();
        if (slot == QLatin1String("onOpenProxy")) {
            self->onOpenProxy();
        } else if (slot == QLatin1String("onCloseProxy")) {
            self->onCloseProxy();
        } else if (slot == QLatin1String("onCheckUpdates")) {
            self->onCheckUpdates();
        } else {
            return corvid::probe::errorReply(QStringLiteral("unknown menu slot: %1").arg(slot));
        }
        return corvid::probe::okReply(QJsonObject{});
    });
}

void DuVezudOzoda::onOpenProxy() {
    stopVideoNotePlayback();
    m_proxyPart->openPage();
    showOnlyScreen(proxyScreen);
}

void DuVezudOzoda::onCloseProxy() {
    m_proxyPart->closePage();
    if (proxyScreen) proxyScreen->setVisible(false);
    onCloseMenu();
}

void DuVezudOzoda::onCheckUpdates() {
    appendLog(QStringLiteral("ui: check updates"));
    m_updatesPart->onCheckUpdates();
}
