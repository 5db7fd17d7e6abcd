/*
 * Implements a confirm-and-cancel system dialog that can be answered from a desktop message
 * window, when one is available, or through answerUi with a JSON answer. show resets the result,
 * opens the dialog's UI session and traces its description. Both answer paths end in finish, which
 * records and traces the result and has the session emit finished later. cancel closes the
 * session, tracing only when it was open.
 */
#include <bb/system/SystemDialog.h>

#include "corvid/platform/trace.h"
#include "desktop_ui.h"
#include "ui_session.h"

namespace bb::system {

// The default labels are OK and Cancel.
SystemDialog::SystemDialog(QObject* parent) : SystemDialog(QStringLiteral("OK"), QStringLiteral("Cancel"), parent) {}

SystemDialog::SystemDialog(const QString& confirmLabel, const QString& cancelLabel, QObject* parent)
    : SystemUiObject(parent),
      m_confirm(new SystemUiButton(confirmLabel, this)),
      m_cancel(new SystemUiButton(cancelLabel, this)) {}

QJsonObject SystemDialog::uiDescription() const {
    QJsonObject d{{"title", m_title}, {"body", body()}, {"confirm", m_confirm->label()}, {"cancel", m_cancel->label()}};
    // The remember-me check box appears in the description only when the dialog includes it.
    if (m_includeRememberMe)
        d.insert(QStringLiteral("remember_me"),
                 QJsonObject{{"text", m_rememberMeText}, {"checked", m_rememberMeChecked}});
    return d;
}

void SystemDialog::show() {
    m_result = SystemUiResult::None;
    // The session is opened before the window is created so that setWindow attaches the window to
    // this open session.
    session().open(this, this);
    QJsonObject line = uiDescription();
    line.insert(QStringLiteral("event"), QStringLiteral("show"));
    corvid::platform::trace(QStringLiteral("dialog"), line);
    if (corvid::platform::desktopUiAvailable()) {
        session().setWindow(corvid::platform::showDesktopMessage(m_title, body(), m_confirm->label(), m_cancel->label(),
                                                                 [this](SystemUiResult::Type r) {
                                                                     // A window answer that arrives after the session has
                                                                     // closed, for example after cancel, is ignored.
                                                                     if (session().isOpen()) finish(r);
                                                                 }));
    }
}

void SystemDialog::cancel() {
    if (session().isOpen())
        corvid::platform::trace(QStringLiteral("dialog"), {{"event", "cancel"}, {"title", m_title}});
    session().cancel(this);
}

QString SystemDialog::answerUi(const QJsonObject& answer) {
    bool ok = false;
    // An answer without a result counts as a confirm.
    const auto result = corvid::platform::parseUiResult(answer.value(QStringLiteral("result")),
                                                        SystemUiResult::ConfirmButtonSelection, &ok);
    if (!ok) return QStringLiteral("unknown result for a dialog");
    const QJsonValue remember = answer.value(QStringLiteral("remember"));
    // Each rejection returns before finish, so the dialog stays open; a valid remember value is
    // stored before the result is reported.
    if (!remember.isUndefined()) {
        if (!m_includeRememberMe) return QStringLiteral("the dialog has no check box");
        if (!remember.isBool()) return QStringLiteral("remember takes true or false");
        m_rememberMeChecked = remember.toBool();
    }
    finish(result);
    return QString();
}

void SystemDialog::finish(SystemUiResult::Type result) {
    m_result = result;
    corvid::platform::trace(QStringLiteral("dialog"),
                            {{"event", "answer"}, {"title", m_title}, {"result", int(result)}});
    // The finished signal is left to the session to emit later instead of being emitted here.
    session().finishLater(this, [this, result]() { Q_EMIT finished(result); });
}

}  // namespace bb::system
