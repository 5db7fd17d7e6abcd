/*
 * Implements a text prompt answered from a desktop prompt window or through answerUi. show clears
 * the last result and entered text, opens the UI session and traces the title, body and hint. Both
 * answer paths go through finish. It keeps the text only on confirm, cuts it to the input field's
 * maximum length and has the session emit finished later.
 */
#include <bb/system/SystemPrompt.h>

#include "corvid/platform/trace.h"
#include "desktop_ui.h"
#include "ui_session.h"

namespace bb::system {

SystemPrompt::SystemPrompt(QObject* parent)
    : SystemUiObject(parent),
      m_input(new SystemUiInputField(this)),
      m_confirm(new SystemUiButton(QStringLiteral("OK"), this)),
      m_cancel(new SystemUiButton(QStringLiteral("Cancel"), this)) {}

QJsonObject SystemPrompt::uiDescription() const {
    // The hint is the field's empty text; the default text is not part of the description.
    return {{"title", m_title}, {"body", body()}, {"hint", m_input->emptyText()}};
}

void SystemPrompt::show() {
    m_result = SystemUiResult::None;
    // Cleared so that text from an earlier show is not reported for this one.
    m_entered.clear();
    session().open(this, this);
    QJsonObject line = uiDescription();
    line.insert(QStringLiteral("event"), QStringLiteral("show"));
    corvid::platform::trace(QStringLiteral("prompt"), line);
    if (corvid::platform::desktopUiAvailable()) {
        session().setWindow(corvid::platform::showDesktopPrompt(m_title, body(), m_input->defaultText(),
                                                                [this](SystemUiResult::Type r, QString text) {
                                                                    if (session().isOpen()) finish(r, text);
                                                                }));
    }
}

void SystemPrompt::cancel() {
    if (session().isOpen())
        corvid::platform::trace(QStringLiteral("prompt"), {{"event", "cancel"}, {"title", m_title}});
    session().cancel(this);
}

QString SystemPrompt::answerUi(const QJsonObject& answer) {
    bool ok = false;
    const auto result = corvid::platform::parseUiResult(answer.value(QStringLiteral("result")),
                                                        SystemUiResult::ConfirmButtonSelection, &ok);
    if (!ok) return QStringLiteral("unknown result for a prompt");
    // A missing text falls back to the field's default text, and a missing result counts as a
    // confirm.
    finish(result, answer.value(QStringLiteral("text")).toString(m_input->defaultText()));
    return QString();
}

void SystemPrompt::finish(SystemUiResult::Type result, const QString& text) {
    m_result = result;
    // Any answer other than confirm leaves the entered text empty.
    QString entered = result == SystemUiResult::ConfirmButtonSelection ? text : QString();
    // A negative maximum means no limit; with a maximum of 4, "secret" is kept as "secr".
    if (m_input->maximumLength() >= 0) entered.truncate(m_input->maximumLength());
    m_entered = entered;
    // The text itself stays out of the trace: a prompt may ask for anything.
    corvid::platform::trace(
        QStringLiteral("prompt"),
        {{"event", "answer"}, {"title", m_title}, {"result", int(result)}, {"text_length", entered.size()}});
    // finished is emitted later by the session, after the entered text has been stored.
    session().finishLater(this, [this, result]() { Q_EMIT finished(result); });
}

}  // namespace bb::system
