/*
 * Keeps a process-wide list of open answerable UIs, so probe commands can list them and answer the
 * newest match, and parses probe results into SystemUiResult values. Each entry holds a QPointer
 * to its owner, so entries whose owner was deleted are pruned before listing or answering.
 * registerOpenUi removes any earlier entry of the same owner and then appends, which keeps the
 * list ordered from oldest to newest. The file also registers the result and request meta types
 * once and decides whether real desktop windows can be shown.
 */
#include "corvid/platform/system_ui.h"

#include <bb/system/InvokeRequest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QJsonValue>
#include <QPointer>
#include <QVector>

namespace corvid::platform {

using bb::system::SystemUiResult;

namespace {

struct OpenUi {
    QPointer<QObject> owner;
    AnswerableUi* ui;
};

// Function-local static, so the list is built on first use regardless of the order of static
// initialisation.
QVector<OpenUi>& openList() {
    static QVector<OpenUi> list;
    return list;
}

void dropDeleted() {
    auto& list = openList();
    list.erase(std::remove_if(list.begin(), list.end(), [](const OpenUi& e) { return e.owner.isNull(); }), list.end());
}

}  // namespace

void registerOpenUi(QObject* owner, AnswerableUi* ui) {
    // Registering again moves the owner to the end of the list, so it becomes the first candidate
    // when answering.
    unregisterOpenUi(owner);
    openList().append({owner, ui});
}

void unregisterOpenUi(QObject* owner) {
    auto& list = openList();
    // Entries of owners that are already deleted are removed in the same pass.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [owner](const OpenUi& e) { return e.owner.isNull() || e.owner == owner; }),
               list.end());
}

QJsonArray describeOpenUis() {
    dropDeleted();
    QJsonArray out;
    for (const OpenUi& e : openList()) {
        // Entries whose owner has been deleted were dropped above, so only live owners are
        // described.
        QJsonObject d = e.ui->uiDescription();
        d.insert(QStringLiteral("kind"), e.ui->uiKind());
        out.append(d);
    }
    return out;
}

QString answerOpenUi(const QJsonObject& answer) {
    dropDeleted();
    const QString kind = answer.value(QStringLiteral("kind")).toString();
    // "name": only the object of that name (several toasts may be open at once).
    const QString name = answer.value(QStringLiteral("name")).toString();
    const auto& list = openList();
    // The search runs from newest to oldest: with two toasts open and no name given, the one shown
    // later gets the answer.
    for (int i = list.size() - 1; i >= 0; --i) {
        AnswerableUi* ui = list.at(i).ui;
        // With a name given, owners of any other object name are skipped before the kind is
        // checked.
        if (!name.isEmpty() && list.at(i).owner->objectName() != name) continue;
        // The first match decides: its answerUi error, if any, is returned, and no older UI is
        // tried.
        if (kind.isEmpty() || ui->uiKind() == kind) return ui->answerUi(answer);
    }
    if (!name.isEmpty())
        return QStringLiteral("no open %1 named %2").arg(kind.isEmpty() ? QStringLiteral("UI") : kind, name);
    return kind.isEmpty() ? QStringLiteral("no system UI is open") : QStringLiteral("no open %1").arg(kind);
}

SystemUiResult::Type parseUiResult(const QJsonValue& v, SystemUiResult::Type fallback, bool* ok) {
    *ok = true;
    // A missing or null result is accepted and yields the caller's fallback, so a toast answer
    // without a result times out.
    if (v.isUndefined() || v.isNull()) return fallback;
    if (v.isDouble()) {
        const int n = v.toInt(-1);
        // Numbers are accepted when they fall between None and Error inclusive; anything outside
        // that range is rejected and returns the fallback.
        if (n >= SystemUiResult::None && n <= SystemUiResult::Error) return SystemUiResult::Type(n);
        *ok = false;
        return fallback;
    }
    static const struct {
        const char* name;
        SystemUiResult::Type type;
    } names[] = {
        {"confirm", SystemUiResult::ConfirmButtonSelection},
        {"cancel", SystemUiResult::CancelButtonSelection},
        {"button", SystemUiResult::ButtonSelection},
        {"item", SystemUiResult::ListItemSelection},
        {"timeout", SystemUiResult::TimeOut},
        {"custom", SystemUiResult::CustomButtonSelection},
        {"none", SystemUiResult::None},
    };
    const QString s = v.toString();
    for (const auto& n : names) {
        // Names match exactly and case-sensitively, so "Confirm" is rejected.
        if (s == QLatin1String(n.name)) return n.type;
    }
    *ok = false;
    return fallback;
}

void registerSystemMetaTypes() {
    // The lambda runs once per process, however many objects call this; both spellings of the
    // result type are registered so that queued signals using either name resolve.
    static const bool once = [] {
        qRegisterMetaType<SystemUiResult::Type>("bb::system::SystemUiResult::Type");
        qRegisterMetaType<SystemUiResult::Type>("SystemUiResult::Type");
        qRegisterMetaType<bb::system::InvokeRequest>("bb::system::InvokeRequest");
        qRegisterMetaType<bb::system::CardDoneMessage>("bb::system::CardDoneMessage");
        return true;
    }();
    Q_UNUSED(once);
}

bool desktopUiAvailable() {
    // Windows need a widget application; a QGuiApplication or a core-only application gets no
    // desktop UI.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    const QString name = QGuiApplication::platformName();
    // The offscreen and minimal platforms show nothing on a screen, so a toast then depends on its
    // timer or on probe answers.
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

}  // namespace corvid::platform

namespace {
// Any program that links the system UI answers the probe's dialog commands.
const bool probeCommandsRegistered = (corvid::platform::registerSystemProbeCommands(), true);
}  // namespace
