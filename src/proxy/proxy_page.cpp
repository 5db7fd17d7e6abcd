/*
 * Builds the proxy screen (header, info text, control buttons, status text and server list) and
 * joins it to a ProxyListFetch for the download, a ProxyRuns for connection attempts, and the
 * backend's proxy and connection events. m_list is replaced by a downloaded body, the shared file
 * or the saved copy. After each such change updateProxyScreenText rewrites the status, spinner and
 * rows from the fetch, the runs and the last connection state. A proxy link opens a confirmation
 * dialog whose candidate waits in pendingProxyImport until the dialog finishes, and a confirmed
 * candidate goes to the runs.
 */
#include "proxy/proxy_page.h"
#include "common/data_folder.h"

#include "event_link/command_lines.h"
#include "event_link/event_fields.h"
#include "proxy/proxy_item_provider.h"
#include "proxy/proxy_list_cache.h"
#include "proxy/proxy_status_text.h"
#include "ui_kit/layout_helpers.h"
#include "ui_kit/theme.h"
#include "ui_kit/message_list_values.h"

#include <bb/cascades/activityindicator.h>
#include <bb/cascades/button.h>
#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>
#include <bb/cascades/listview.h>
#include <bb/cascades/scrollview.h>
#include <bb/system/SystemDialog>
#include <corvid/platform/paths.h>

#include <QFile>

using namespace bb::cascades;

namespace {

constexpr unsigned kSecondaryDark = 0xFFB0B0B0u;
constexpr unsigned kSecondaryLight = 0xFF666666u;
constexpr unsigned kMidGrey = 0xFF888888u;

// Plain text that may shrink to zero width, so a long status line wraps (when multiline) rather
// than widening the page.
Label *text_label(Container *parent, const QString &name, const QString &text, float fontPercent, bool multiline) {
    auto *label = new Label(parent);
    label->setObjectName(name);
    label->setText(text);
    label->setTextFormat(TextFormat::Plain);
    label->setMultiline(multiline);
    label->setMinWidth(0);
    label->setHorizontalAlignment(HorizontalAlignment::Fill);
    label->textStyle()->setFontSize(FontSize::PercentageValue);
    label->textStyle()->setFontSizeValue(fontPercent);
    return label;
}

}  // namespace

ProxyPage::ProxyPage(PartContext &context, QObject *parent)
    : QObject(parent), m_context(context), m_look(context.look()) {
    // The fetch and the runs are made and connected before build() and registerEvents(), since the
    // button slots and event handlers call into them. Both are children of the page.
    m_fetch = new ProxyListFetch(context, load_network_settings(context.dataDir()), this);
    m_runs = new ProxyRuns(context, m_list, this);
    connect(m_fetch, &ProxyListFetch::changed, this, &ProxyPage::updateProxyScreenText);
    connect(m_fetch, &ProxyListFetch::listFetched, this, &ProxyPage::acceptListBytes);
    connect(m_runs, &ProxyRuns::stateChanged, this, &ProxyPage::updateProxyScreenText);
    // build() must run before applyLook(), which colours the widgets build() makes. The final
    // updateProxyScreenText fills the status before the first opening.
    build();
    m_look.registerPart(this);
    applyLook(m_look);
    registerEvents();
    updateProxyScreenText();
}

// The six proxy events, in the dispatcher's order, and the connection state the page shows.
void ProxyPage::registerEvents() {
    // Each handler forwards the event map to the runs, whose proxyStatus and run fields
    // updateProxyScreenText reads.
    m_context.registerEventHandler(corvid::Event::ProxyState,
                                   [this](const QVariantMap &e) { m_runs->handleProxyStateEvent(e); });
    m_context.registerEventHandler(corvid::Event::ProxyStateError,
                                   [this](const QVariantMap &e) { m_runs->handleProxyStateErrorEvent(e); });
    m_context.registerEventHandler(corvid::Event::ProxyTestOk,
                                   [this](const QVariantMap &e) { m_runs->handleProxyTestOkEvent(e); });
    m_context.registerEventHandler(corvid::Event::ProxyTestError,
                                   [this](const QVariantMap &e) { m_runs->handleProxyTestErrorEvent(e); });
    m_context.registerEventHandler(corvid::Event::ProxyTryAdded,
                                   [this](const QVariantMap &e) { m_runs->handleProxyTryAddedEvent(e); });
    m_context.registerEventHandler(corvid::Event::ProxyTryError,
                                   [this](const QVariantMap &e) { m_runs->handleProxyTryErrorEvent(e); });
    m_context.registerEventHandler(corvid::Event::ConnectionState, [this](const QVariantMap &e) {
        // The state is kept even while the page is hidden, and shown at the next refresh.
        m_connectionState = corvid::eventText(e, corvid::EventMember::State);
        if (m_screen && m_screen->isVisible()) updateProxyScreenText();
    });
}

ProxyPage::~ProxyPage() {
    if (proxyImportDialog) proxyImportDialog->deleteLater();
}

void ProxyPage::build() {
    const float s = m_look.uiScale();
    m_screen = new Container();
    m_screen->setObjectName(QStringLiteral("proxy_screen"));
    m_screen->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    m_screen->setHorizontalAlignment(HorizontalAlignment::Fill);
    m_screen->setVerticalAlignment(VerticalAlignment::Fill);

    m_header = m_look.makeHeaderBar();
    m_header->setObjectName(QStringLiteral("proxy_header"));
    TapHandler *tap = nullptr;
    Container *back = m_look.makeIconButton(back_icon_path(), &tap);
    back->setObjectName(QStringLiteral("proxy_back"));
    m_backTap = tap;
    m_header->add(back);
    // The title as every page header has it: the default size, beside the back button.
    m_title = new Label(m_header);
    m_title->setObjectName(QStringLiteral("proxy_header_title"));
    m_title->setTextFormat(TextFormat::Plain);
    m_title->setText(QStringLiteral("Proxy"));
    m_title->setVerticalAlignment(VerticalAlignment::Center);
    set_quota(m_title, 1);
    m_screen->add(m_header);

    auto *body = new Container(m_screen);
    body->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    set_quota(body, 1);
    body->setHorizontalAlignment(HorizontalAlignment::Fill);
    body->setVerticalAlignment(VerticalAlignment::Fill);

    auto *content = new Container();
    content->setObjectName(QStringLiteral("proxy_content"));
    content->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    content->setHorizontalAlignment(HorizontalAlignment::Fill);
    content->setLeftPadding(18 * s);
    content->setRightPadding(18 * s);
    content->setTopPadding(18 * s);
    content->setBottomPadding(18 * s);
    m_infoLabel = text_label(content, QStringLiteral("proxy_info"),
                             QStringLiteral("MTProto proxies (mtg/mtproxy).\nSource: Wendmark/mtproto (public list)."),
                             80 * s, true);
    m_busy = new ActivityIndicator(content);
    m_busy->setObjectName(QStringLiteral("proxy_busy"));
    m_busy->setHorizontalAlignment(HorizontalAlignment::Center);
    m_busy->setTopMargin(10);
    m_busy->setVisible(false);
    // Each entry names a button, its text and the page slot its click calls. The buttons stack in
    // this order below the info text.
    const struct {
        const char *name;
        const char *text;
        void (ProxyPage::*slot)();
    } buttons[] = {
        {"proxy_fetch", "Fetch proxy list", &ProxyPage::onProxyFetchList},
        {"proxy_fetch_insecure", "Fetch (ignore SSL errors)", &ProxyPage::onProxyFetchListInsecure},
        {"proxy_load_shared", "Load from shared file", &ProxyPage::onProxyLoadShared},
        {"proxy_try", "Try connect (in order)", &ProxyPage::onProxyTrySequential},
        {"proxy_next", "Next server", &ProxyPage::onProxyNextServer},
        {"proxy_stop", "Stop", &ProxyPage::onProxyStop},
        {"proxy_disable", "Disable proxy", &ProxyPage::onProxyDisable},
    };
    for (const auto &b : buttons) {
        auto *button = new Button(content);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setText(QString::fromUtf8(b.text));
        button->setHorizontalAlignment(HorizontalAlignment::Fill);
        connect(button, &Button::clicked, this, b.slot);
    }
    m_statusLabel = text_label(content, QStringLiteral("proxy_status"), QString(), 80 * s, true);
    m_statusLabel->setTopMargin(12);

    // The scroll view holds the controls and is capped at 520 × s, so the servers container below,
    // with quota 1, keeps the rest of the body's height.
    auto *scroll = new ScrollView(content, body);
    scroll->setObjectName(QStringLiteral("proxy_scroll"));
    scroll->setScrollMode(ScrollMode::Vertical);
    scroll->setHorizontalAlignment(HorizontalAlignment::Fill);
    scroll->setVerticalAlignment(VerticalAlignment::Top);
    scroll->setMaxHeight(520 * s);

    auto *servers = new Container(body);
    servers->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    set_quota(servers, 1);
    servers->setHorizontalAlignment(HorizontalAlignment::Fill);
    servers->setVerticalAlignment(VerticalAlignment::Fill);
    servers->setTopPadding(6 * s);
    m_serversLabel = text_label(servers, QStringLiteral("proxy_servers"), QStringLiteral("Servers"), 70 * s, false);
    m_serversLabel->setTopMargin(12);
    m_serversLabel->setLeftMargin(18 * s);
    m_serversLabel->textStyle()->setColor(Color::fromARGB(kMidGrey));
    m_listView = new ListView(servers);
    // The model is a child of the list view. The provider gets the scale once here, so its rows
    // keep the scale of the build.
    m_model = new ArrayDataModel(m_listView);
    m_listView->setObjectName(QStringLiteral("proxy_list"));
    set_list_dark_theme(m_listView, m_look.darkTheme());
    set_quota(m_listView, 1);
    m_provider = new ProxyItemProvider(s, m_context.appDir(), m_listView);
    m_listView->setListItemProvider(m_provider);
    m_listView->setDataModel(m_model);
}

void ProxyPage::applyLook(const Look &look) {
    const bool dark = look.darkTheme();
    if (m_header) m_header->setBackground(Color::fromARGB(look.color(ThemeRole::Bar)));
    if (m_title) m_title->textStyle()->setColor(Color::fromARGB(look.color(ThemeRole::Text)));
    const Color secondary = Color::fromARGB(dark ? kSecondaryDark : kSecondaryLight);
    if (m_infoLabel) m_infoLabel->textStyle()->setColor(secondary);
    if (m_statusLabel) m_statusLabel->textStyle()->setColor(secondary);
    // Only a change of theme rebuilds; the property records the theme the current rows were made
    // with.
    if (m_listView && m_listView->property(listvalue::kDarkTheme).toBool() != dark) {
        set_list_dark_theme(m_listView, dark);
        // Rows take their colours when they are made: make them again.
        if (m_model && !m_model->isEmpty()) {
            // A line feed replaces the stored key, so syncProxyModel finds it different from the
            // active key and makes every row again, unless the active key is itself a line feed.
            proxyModelActiveKey = QStringLiteral("\n");
            syncProxyModel();
        }
    }
}

// -- Opening and closing.

void ProxyPage::openPage() {
    m_context.appendLog(QStringLiteral("ui: proxy"));
    // The saved copy is loaded first, so the text set next already counts it.
    loadProxyListCacheIfAny();
    updateProxyScreenText();
    m_context.sendLine(corvid::commandLine(corvid::Command::ProxyGet));
}

void ProxyPage::closePage() {
    m_context.appendLog(QStringLiteral("ui: close proxy"));
    // Closing abandons any running download (stop() shows no toast) before the runs stop, and the
    // text then reflects that.
    m_fetch->stop();
    m_runs->stopAllForClose();
    updateProxyScreenText();
}

void ProxyPage::requestProxyState() { m_context.sendLine(corvid::commandLine(corvid::Command::ProxyGet)); }

// -- The list and its files.

QString ProxyPage::proxyPublicCachePath() const {
    return m_context.dataDir() + QLatin1Char('/') + QLatin1String(corvid::data_folder::kProxyListCache);
}

QString ProxyPage::proxySharedImportPath() {
    return corvid::platform::devicePath(
        QStringLiteral("/accounts/1000/shared/misc/larkfield/public_mtproto_proxies.txt"));
}

void ProxyPage::loadProxyListCacheIfAny() {
    QFile file(proxyPublicCachePath());
    if (!file.open(QIODevice::ReadOnly)) return;
    // A missing or unreadable file keeps the current list. At most 4 MiB is read, the same cap as
    // a download, and invalid UTF-8 is decoded with replacement characters.
    m_list = ::parseMtprotoProxyListText(QString::fromUtf8(file.read(ProxyListFetch::kMaxBodyBytes)));
}

void ProxyPage::acceptListBytes(const QByteArray &bytes) {
    // The raw bytes, not the parsed records, are saved, so the next opening parses the same text.
    m_list = ::parseMtprotoProxyListText(QString::fromUtf8(bytes));
    // The saved copy is read back at the next opening. When it cannot be written the list is
    // in use until then, the earlier copy stays, and the user is not told it was loaded.
    QString error;
    if (!save_proxy_list_cache(proxyPublicCachePath(), bytes, &error)) {
        m_context.appendLog(QStringLiteral("ui: proxy list not saved: %1").arg(error));
        m_fetch->proxyListLastError = QStringLiteral("Can't save proxy list: %1").arg(error);
        m_context.showToast(QStringLiteral("Proxy list could not be saved"));
    } else {
        // The count is of records after parsing, so skipped and duplicate lines are not counted.
        m_context.showToast(QStringLiteral("Loaded %1 proxies").arg(m_list.size()));
    }
    updateProxyScreenText();
}

void ProxyPage::onProxyFetchList() { m_fetch->start(false); }
void ProxyPage::onProxyFetchListInsecure() { m_fetch->start(true); }

void ProxyPage::onProxyLoadShared() {
    m_context.appendLog(QStringLiteral("ui: proxy load shared file"));
    // The download is stopped first, so a later answer can't replace the list taken from the
    // shared file. The runs are told to stop before the list changes.
    m_fetch->stop();
    m_runs->onProxyStop();
    const QString path = proxySharedImportPath();
    QFile file(path);
    if (!file.exists()) {
        m_fetch->proxyListLastError = QStringLiteral("Shared file not found: %1").arg(path);
        m_context.showToast(QStringLiteral("Shared proxy file not found"));
        updateProxyScreenText();
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_fetch->proxyListLastError = QStringLiteral("Can't open shared file: %1").arg(path);
        m_context.showToast(QStringLiteral("Can't open shared proxy file"));
        updateProxyScreenText();
        return;
    }
    const QByteArray bytes = file.read(ProxyListFetch::kMaxBodyBytes);
    file.close();
    // The last error is cleared here; acceptListBytes may set a save error again.
    m_fetch->proxyListLastError.clear();
    acceptListBytes(bytes);
}

// -- The runs' buttons.

void ProxyPage::onProxyTrySequential() { m_runs->onProxyTrySequential(); }
void ProxyPage::onProxyNextServer() { m_runs->onProxyNextServer(); }
void ProxyPage::onProxyStop() { m_runs->onProxyStop(); }
void ProxyPage::onProxyDisable() { m_runs->onProxyDisable(); }

// -- Proxy links and the "Enable proxy" dialog.

bool ProxyPage::handleProxyLink(const QUrl &uri, const QString &reason) {
    const QString scheme = uri.scheme().toLower();
    // The URL is turned back into text and parsed again, so links that reach the page pass the
    // same checks as list lines.
    const QString text = uri.toString(QUrl::FullyEncoded);
    MtprotoProxyCandidate candidate;
    if (scheme == QLatin1String("tg")) {
        if (uri.host().toLower() != QLatin1String("proxy")) return false;
        if (parseMtprotoProxyLink(text, candidate)) {
            showProxyImportDialog(candidate, reason);
        } else {
            m_context.appendLog(
                QStringLiteral("ui: tg proxy invalid uri=%1 reason=%2").arg(proxy_link_for_log(text), reason));
            m_context.showToast(QStringLiteral("Invalid proxy link"));
        }
        return true;
    }
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
        parseMtprotoProxyLink(text, candidate)) {
        showProxyImportDialog(candidate, reason);
        return true;
    }
    return false;
}

void ProxyPage::showProxyImportDialog(const MtprotoProxyCandidate &candidate, const QString &reason) {
    pendingProxyImport = candidate;
    pendingProxyImportReason = reason;
    // A dialog already open is cancelled and replaced; the pending candidate now belongs to the
    // new one.
    if (proxyImportDialog) {
        proxyImportDialog->cancel();
        proxyImportDialog->deleteLater();
    }
    auto *dialog = new bb::system::SystemDialog(QStringLiteral("Enable"), QStringLiteral("Cancel"), this);
    dialog->setTitle(QStringLiteral("Enable proxy"));
    // The body shows the secret shortened by proxyImportSecretPreview; the full secret stays in
    // pendingProxyImport.
    dialog->setBody(QStringLiteral("Server: %1\nPort: %2\nSecret: %3\n\nEnable this MTProto proxy?")
                        .arg(candidate.server)
                        .arg(candidate.port)
                        .arg(proxyImportSecretPreview(candidate.secret)));
    connect(dialog, &bb::system::SystemDialog::finished, this, &ProxyPage::onProxyImportDialogFinished);
    proxyImportDialog = dialog;
    dialog->show();
}

void ProxyPage::onProxyImportDialogFinished(bb::system::SystemUiResult::Type result) {
    auto *dialog = qobject_cast<bb::system::SystemDialog *>(sender());
    if (!dialog) return;
    // The pending candidate is taken and cleared whatever the button, so a cancelled dialog leaves
    // nothing behind.
    if (dialog == proxyImportDialog) proxyImportDialog = nullptr;
    const MtprotoProxyCandidate candidate = pendingProxyImport;
    const QString reason = pendingProxyImportReason;
    pendingProxyImport.clear();
    pendingProxyImportReason.clear();
    dialog->deleteLater();
    if (result != bb::system::SystemUiResult::ConfirmButtonSelection) return;
    // A second check runs before the attempt: a trimmed-empty server or secret, or a port of 0 or
    // less, is refused with a toast.
    if (candidate.server.trimmed().isEmpty() || candidate.port <= 0 || candidate.secret.trimmed().isEmpty()) {
        m_context.showToast(QStringLiteral("Invalid proxy"));
        return;
    }
    m_runs->startProxyImportAttempt(candidate, reason);
}

// -- The page's text and list.

void ProxyPage::updateProxyScreenText() {
    if (!m_statusLabel) return;
    ProxyScreenFacts f;
    f.listSize = m_list.size();
    f.status = m_runs->proxyStatus;
    f.fetchRunning = m_fetch->running();
    f.fetchUrl = m_fetch->proxyListCurrentUrl;
    f.lastFetchError = m_fetch->proxyListLastError;
    f.sharedImportPath = proxySharedImportPath();
    f.connectionState = m_connectionState;
    f.tryRun = &m_runs->proxyTryRun;
    f.nextRun = &m_runs->proxyNextRun;
    const int tryIndex = m_runs->proxyTryRun.index, nextIndex = m_runs->proxyNextRun.index;
    // An index outside the list leaves the entry null, so a run index that no longer fits the
    // current list shows no entry. The pointers into m_list are used only within this call.
    if (tryIndex >= 0 && tryIndex < m_list.size()) f.tryEntry = &m_list.at(tryIndex);
    if (nextIndex >= 0 && nextIndex < m_list.size()) f.nextEntry = &m_list.at(nextIndex);
    m_statusLabel->setText(proxy_status_text(f));
    if (m_serversLabel) m_serversLabel->setText(proxy_servers_header(m_list.size()));
    if (m_busy) {
        // The spinner shows and runs only while a request is in flight.
        m_busy->setVisible(f.fetchRunning);
        m_busy->setRunning(f.fetchRunning);
    }
    syncProxyModel();
}

void ProxyPage::syncProxyModel() {
    if (!m_model) return;
    const ProxyStatus &st = m_runs->proxyStatus;
    // A row is marked only when the status is known and the proxy is enabled; otherwise the empty
    // key marks none.
    const QString activeKey = st.known && st.enabled ? st.serverKey : QString();
    // Rebuilt when the count, the active key or any row's server or port differs, so a list
    // replaced by another of the same length is never left on screen.
    bool same = m_model->size() == m_list.size() && activeKey == proxyModelActiveKey;
    // The secret is not compared, since rows show only server and port.
    for (int i = 0; same && i < m_list.size(); ++i) {
        const QVariantMap row = m_model->value(i).toMap();
        same = row.value(QStringLiteral("server")).toString() == m_list.at(i).server &&
               row.value(QStringLiteral("port")).toInt() == m_list.at(i).port;
    }
    if (same) return;
    proxyModelActiveKey = activeKey;
    QVariantList rows;
    rows.reserve(m_list.size());
    for (const MtprotoProxyCandidate &c : m_list) {
        rows.append(QVariantMap{
            {QStringLiteral("server"), c.server},
            {QStringLiteral("port"), c.port},
            {QStringLiteral("active"), !activeKey.isEmpty() && activeKey == proxyServerKey(c.server, c.port)}});
    }
    // The model is cleared and filled whole, so a rebuild replaces every row map.
    m_model->clear();
    m_model->append(rows);
}
