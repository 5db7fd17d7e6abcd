/*
 * Shows a toast through its own UI session, optionally as a desktop message window, and ends it
 * with a result that is later emitted as finished through the session. show resets the result,
 * opens the session and arms a time-out only when the button label is empty. A desktop window
 * answer, a probe answer via answerUi, or the timer all lead to finish. A generation counter,
 * bumped by show, cancel and finish, lets a timer from an earlier showing see that it is outdated
 * and do nothing.
 */
#include <bb/system/SystemToast.h>

#include "corvid/platform/trace.h"
#include "desktop_ui.h"
#include "ui_session.h"

namespace bb::system {

namespace {

int toastTimeoutMs() {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue("CORVID_TOAST_TIMEOUT_MS", &ok);
    // Negative or unparsable values fall back to 3000 ms; 0 is accepted and, in show, turns the
    // automatic time-out off.
    return ok && v >= 0 ? v : 3000;
}

}  // namespace

SystemToast::SystemToast(QObject* parent) : SystemUiObject(parent), m_button(new SystemUiButton(QString(), this)) {}

QJsonObject SystemToast::uiDescription() const { return {{"body", body()}, {"button", m_button->label()}}; }

void SystemToast::show() {
    m_result = SystemUiResult::None;
    session().open(this, this);
    corvid::platform::trace(QStringLiteral("toast"),
                            {{"event", "show"}, {"body", body()}, {"button", m_button->label()}});
    if (corvid::platform::desktopUiAvailable()) {
        session().setWindow(corvid::platform::showDesktopMessage(
            QString(), body(), m_button->label(), QString(), [this](SystemUiResult::Type r) {
                // The window can close after cancel or another answer has already ended the
                // session, and this check keeps finish from running a second time. Confirm counts
                // as a button press only when the toast has a button label; closing the plain OK
                // window of a label-less toast counts as a time-out.
                if (session().isOpen())
                    finish(r == SystemUiResult::ConfirmButtonSelection && !m_button->label().isEmpty()
                               ? SystemUiResult::ButtonSelection
                               : SystemUiResult::TimeOut);
            }));
    }
    const int timeout = toastTimeoutMs();
    if (timeout > 0 && m_button->label().isEmpty()) {
        // Example: show is called twice quickly. The first timer captured generation 1 and the
        // second show bumps it to 2, so the first timer's callback sees a mismatch and returns.
        const quint64 generation = ++m_timeoutGeneration;
        QTimer::singleShot(timeout, this, [this, generation]() {
            if (generation == m_timeoutGeneration && session().isOpen()) finish(SystemUiResult::TimeOut);
        });
    }
}

void SystemToast::cancel() {
    if (session().isOpen()) corvid::platform::trace(QStringLiteral("toast"), {{"event", "cancel"}, {"body", body()}});
    // Bumping the generation makes any pending time-out from this showing a no-op, even if the
    // session is reopened before that timer fires.
    ++m_timeoutGeneration;
    session().cancel(this);
}

QString SystemToast::answerUi(const QJsonObject& answer) {
    bool ok = false;
    const auto result =
        corvid::platform::parseUiResult(answer.value(QStringLiteral("result")), SystemUiResult::TimeOut, &ok);
    // The TimeOut fallback applies only when result is absent or null; an unrecognised value is
    // refused without finishing the toast.
    if (!ok) return QStringLiteral("unknown result for a toast");
    finish(result);
    return QString();
}

void SystemToast::finish(SystemUiResult::Type result) {
    ++m_timeoutGeneration;
    m_result = result;
    corvid::platform::trace(QStringLiteral("toast"), {{"event", "answer"}, {"body", body()}, {"result", int(result)}});
    // The button is the user's answer and reaches the owner even when the toast is shown again
    // (with a new text) before it arrives; a time-out belongs to the showing it ended.
    if (result == SystemUiResult::ButtonSelection || result == SystemUiResult::CustomButtonSelection)
        session().finishLaterKeptOverShow(this, [this, result]() { Q_EMIT finished(result); });
    else
        session().finishLater(this, [this, result]() { Q_EMIT finished(result); });
}

}  // namespace bb::system
