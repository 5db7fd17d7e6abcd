/*
 * Implements a notification dialog whose buttons each carry an invocation request. appendButton
 * keeps buttons and requests in parallel lists, so index i in one matches index i in the other.
 * show clears the last answer and opens the dialog's UI session. answerUi takes a button index,
 * sends that button's invocation and has the session emit finished later. Each step is traced with
 * the dialog's description.
 */
#include <bb/platform/NotificationDialog.h>
#include <bb/system/InvokeManager.h>

#include "../system/ui_session.h"
#include "corvid/platform/invoke_bus.h"
#include "corvid/platform/trace.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QPointer>

namespace bb::platform {

using namespace corvid::platform;

NotificationDialog::NotificationDialog(QObject* parent) : SystemUiObject(parent) {
    qRegisterMetaType<NotificationResult::Type>("bb::platform::NotificationResult::Type");
}

void NotificationDialog::appendButton(bb::system::SystemUiButton* button, const bb::system::InvokeRequest& request) {
    // The dialog becomes the button's parent and so owns it from here on.
    button->setParent(this);
    m_buttons.append(button);
    m_invocations.append(request);
}

void NotificationDialog::appendButton(const QString& label, const bb::system::InvokeRequest& request) {
    appendButton(new bb::system::SystemUiButton(label), request);
}

QJsonObject NotificationDialog::uiDescription() const {
    QJsonArray buttons;
    // Only the labels are described; the invocations attached to the buttons stay out of the
    // description and the trace.
    for (const auto* b : m_buttons) buttons.append(b->label());
    return {{"title", m_title}, {"body", body()}, {"repeat", m_repeat}, {"buttons", buttons}};
}

void NotificationDialog::show() {
    // Clearing these first keeps an answer from an earlier show from being reported for this one.
    m_result = NotificationResult::None;
    m_pressed = nullptr;
    session().open(this, this);
    QJsonObject line = uiDescription();
    line.insert(QStringLiteral("event"), QStringLiteral("show"));
    trace(QStringLiteral("notification_dialog"), line);
}

void NotificationDialog::cancel() {
    if (session().isOpen()) trace(QStringLiteral("notification_dialog"), {{"event", "cancel"}, {"title", m_title}});
    session().cancel(this);
}

QString NotificationDialog::answerUi(const QJsonObject& answer) {
    const int index = answer.value(QStringLiteral("index")).toInt(-1);
    // A missing or non-numeric index reads as -1 and is refused, e.g. "the dialog has no button
    // -1", leaving the dialog open.
    if (index < 0 || index >= m_buttons.size()) return QStringLiteral("the dialog has no button %1").arg(index);
    m_pressed = m_buttons.at(index);
    m_result = NotificationResult::ButtonSelection;
    trace(QStringLiteral("notification_dialog"),
          {{"event", "answer"}, {"title", m_title}, {"button", m_pressed->label()}});
    // The system sends a pressed button's invocation whether or not the program keeps the
    // dialog: the invocation is sent by one invoker of the process, not by the dialog, so a
    // program that releases the dialog when it finishes does not cut the sending short.
    static QPointer<bb::system::InvokeManager> invoker;
    // Created on the first answer and parented to the application; the QPointer lets it be
    // recreated if that object has been destroyed.
    if (!invoker) invoker = new bb::system::InvokeManager(QCoreApplication::instance());
    // invoke gives no reply for a request with neither target nor URI; otherwise the reply deletes
    // itself once it has finished.
    if (auto* reply = invoker->invoke(m_invocations.at(index)))
        QObject::connect(reply, &bb::system::InvokeTargetReply::finished, reply, &QObject::deleteLater);
    // finished is emitted later by the session, not from inside answerUi.
    session().finishLater(this, [this]() { Q_EMIT finished(NotificationResult::ButtonSelection); });
    return QString();
}

}  // namespace bb::platform
