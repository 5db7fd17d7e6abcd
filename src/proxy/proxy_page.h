#pragma once
// The proxy page and everything behind it: the public proxy list (fetched, loaded from the
// shared folder or read back from its saved copy), the probe runs, the "Enable proxy"
// dialog for proxy links, and the page's status text and server list.
#include "proxy/proxy_candidate.h"
#include "proxy/proxy_list_fetch.h"
#include "proxy/proxy_runs.h"
#include "ui_kit/look.h"
#include "ui_kit/part_context.h"

#include <bb/system/SystemUiResult>

#include <QObject>
#include <QPointer>
#include <QVector>

namespace bb::cascades {
class ActivityIndicator;
class ArrayDataModel;
class Button;
class Container;
class Label;
class ListView;
class TapHandler;
}  // namespace bb::cascades
namespace bb::system {
class SystemDialog;
}

class ProxyItemProvider;

class ProxyPage : public QObject, public ThemedPart {
    Q_OBJECT
public:
    explicit ProxyPage(PartContext &context, QObject *parent = nullptr);
    ~ProxyPage() override;

    bb::cascades::Container *screen() const { return m_screen; }
    bb::cascades::TapHandler *backTap() const { return m_backTap; }
    void applyLook(const Look &look) override;

    // Opening: reads the saved list back, redraws and asks the backend for its proxy. The
    // controller shows the page.
    void openPage();
    // Closing: ends the list fetch and every run. The controller then leaves the page.
    void closePage();

    // An invoked or tapped URI: true when it is a proxy link (the "Enable proxy" dialog
    // opens, or "Invalid proxy link" is shown for a "tg://proxy" link that is not usable).
    bool handleProxyLink(const QUrl &uri, const QString &reason);
    void showProxyImportDialog(const MtprotoProxyCandidate &candidate, const QString &reason);

    QString proxyPublicCachePath() const;
    static QString proxySharedImportPath();
    void loadProxyListCacheIfAny();
    void parseMtprotoProxyListText(const QString &text) { m_list = ::parseMtprotoProxyListText(text); }
    void updateProxyScreenText();
    void syncProxyModel();
    void requestProxyState();

    const QVector<MtprotoProxyCandidate> &publicProxyList() const { return m_list; }
    ProxyRuns &runs() { return *m_runs; }
    ProxyListFetch &fetch() { return *m_fetch; }
    bb::cascades::ArrayDataModel *proxyModel() const { return m_model; }
    bb::cascades::Label *statusLabel() const { return m_statusLabel; }
    bb::cascades::Label *serversLabel() const { return m_serversLabel; }
    QPointer<bb::system::SystemDialog> proxyImportDialog;
    MtprotoProxyCandidate pendingProxyImport;
    QString pendingProxyImportReason;

public slots:
    void onProxyFetchList();
    void onProxyFetchListInsecure();
    void onProxyLoadShared();
    void onProxyTrySequential();
    void onProxyNextServer();
    void onProxyStop();
    void onProxyDisable();
    void onProxyImportDialogFinished(bb::system::SystemUiResult::Type result);

private:
    void build();
    void registerEvents();
    // A list text was loaded: the list is replaced and its bytes become the saved copy.
    void acceptListBytes(const QByteArray &bytes);

    PartContext &m_context;
    Look &m_look;
    QVector<MtprotoProxyCandidate> m_list;
    ProxyListFetch *m_fetch = nullptr;
    ProxyRuns *m_runs = nullptr;
    QString m_connectionState;
    QString proxyModelActiveKey;

    bb::cascades::Container *m_screen = nullptr;
    bb::cascades::Container *m_header = nullptr;
    bb::cascades::Label *m_title = nullptr;
    bb::cascades::TapHandler *m_backTap = nullptr;
    bb::cascades::Label *m_infoLabel = nullptr;
    bb::cascades::ActivityIndicator *m_busy = nullptr;
    bb::cascades::Label *m_statusLabel = nullptr;
    bb::cascades::Label *m_serversLabel = nullptr;
    bb::cascades::ListView *m_listView = nullptr;
    bb::cascades::ArrayDataModel *m_model = nullptr;
    ProxyItemProvider *m_provider = nullptr;
};
