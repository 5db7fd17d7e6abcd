#include <bb/system/SystemToast.h>

#include "corvid/platform/trace.h"
#include "desktop_ui.h"
#include "ui_session.h"

namespace bb::system {

namespace {

int toastTimeoutMs() {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue("CORVID_TOAST_TIMEOUT_MS", &ok);
    return ok && v >= 0 ? v : 3000;
}

}  // namespace

SystemToast::SystemToast(QObject* parent)
    : QObject(parent),
      m_button(new SystemUiButton(QString(), this)),
      m_session(std::make_unique<corvid::platform::UiSession>()) {
    corvid::platform::registerSystemMetaTypes();
}

SystemToast::~SystemToast() { corvid::platform::unregisterOpenUi(this); }

bool SystemToast::isShowing() const { return m_session->isOpen(); }

QJsonObject SystemToast::uiDescription() const { return {{"body", m_body}, {"button", m_button->label()}}; }

void SystemToast::show() {
    m_result = SystemUiResult::None;
    m_session->open(this, this);
    corvid::platform::trace(QStringLiteral("toast"),
                            {{"event", "show"}, {"body", m_body}, {"button", m_button->label()}});
    if (corvid::platform::desktopUiAvailable()) {
        m_session->setWindow(corvid::platform::showDesktopMessage(
            QString(), m_body, m_button->label(), QString(), [this](SystemUiResult::Type r) {
                if (m_session->isOpen())
                    finish(r == SystemUiResult::ConfirmButtonSelection && !m_button->label().isEmpty()
                               ? SystemUiResult::ButtonSelection
                               : SystemUiResult::TimeOut);
            }));
    }
    const int timeout = toastTimeoutMs();
    if (timeout > 0 && m_button->label().isEmpty()) {
        const quint64 generation = ++m_timeoutGeneration;
        QTimer::singleShot(timeout, this, [this, generation]() {
            if (generation == m_timeoutGeneration && m_session->isOpen()) finish(SystemUiResult::TimeOut);
        });
    }
}

void SystemToast::cancel() {
    if (m_session->isOpen()) corvid::platform::trace(QStringLiteral("toast"), {{"event", "cancel"}, {"body", m_body}});
    ++m_timeoutGeneration;
    m_session->cancel(this);
}

QString SystemToast::answerUi(const QJsonObject& answer) {
    bool ok = false;
    const auto result =
        corvid::platform::parseUiResult(answer.value(QStringLiteral("result")), SystemUiResult::TimeOut, &ok);
    if (!ok) return QStringLiteral("unknown result for a toast");
    finish(result);
    return QString();
}

void SystemToast::finish(SystemUiResult::Type result) {
    ++m_timeoutGeneration;
    m_result = result;
    corvid::platform::trace(QStringLiteral("toast"), {{"event", "answer"}, {"body", m_body}, {"result", int(result)}});
    m_session->finishLater(this, [this, result]() { Q_EMIT finished(result); });
}

}  // namespace bb::system
