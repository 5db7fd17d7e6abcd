#include <bb/system/SystemDialog.h>

#include "corvid/platform/trace.h"
#include "desktop_ui.h"
#include "ui_session.h"

namespace bb::system {

SystemDialog::SystemDialog(QObject* parent) : SystemDialog(QStringLiteral("OK"), QStringLiteral("Cancel"), parent) {}

SystemDialog::SystemDialog(const QString& confirmLabel, const QString& cancelLabel, QObject* parent)
    : QObject(parent),
      m_confirm(new SystemUiButton(confirmLabel, this)),
      m_cancel(new SystemUiButton(cancelLabel, this)),
      m_session(std::make_unique<corvid::platform::UiSession>()) {
    corvid::platform::registerSystemMetaTypes();
}

SystemDialog::~SystemDialog() { corvid::platform::unregisterOpenUi(this); }

bool SystemDialog::isShowing() const { return m_session->isOpen(); }

QJsonObject SystemDialog::uiDescription() const {
    QJsonObject d{{"title", m_title}, {"body", m_body}, {"confirm", m_confirm->label()}, {"cancel", m_cancel->label()}};
    if (m_includeRememberMe)
        d.insert(QStringLiteral("remember_me"),
                 QJsonObject{{"text", m_rememberMeText}, {"checked", m_rememberMeChecked}});
    return d;
}

void SystemDialog::show() {
    m_result = SystemUiResult::None;
    m_session->open(this, this);
    QJsonObject line = uiDescription();
    line.insert(QStringLiteral("event"), QStringLiteral("show"));
    corvid::platform::trace(QStringLiteral("dialog"), line);
    if (corvid::platform::desktopUiAvailable()) {
        m_session->setWindow(corvid::platform::showDesktopMessage(m_title, m_body, m_confirm->label(),
                                                                  m_cancel->label(), [this](SystemUiResult::Type r) {
                                                                      if (m_session->isOpen()) finish(r);
                                                                  }));
    }
}

void SystemDialog::cancel() {
    if (m_session->isOpen())
        corvid::platform::trace(QStringLiteral("dialog"), {{"event", "cancel"}, {"title", m_title}});
    m_session->cancel(this);
}

QString SystemDialog::answerUi(const QJsonObject& answer) {
    bool ok = false;
    const auto result = corvid::platform::parseUiResult(answer.value(QStringLiteral("result")),
                                                        SystemUiResult::ConfirmButtonSelection, &ok);
    if (!ok) return QStringLiteral("unknown result for a dialog");
    const QJsonValue remember = answer.value(QStringLiteral("remember"));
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
    m_session->finishLater(this, [this, result]() { Q_EMIT finished(result); });
}

}  // namespace bb::system
