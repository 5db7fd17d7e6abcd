/*
 * Builds non-modal Qt dialogs for messages, list choices and text prompts from one shared frame.
 * makeFrame creates a self-deleting dialog with an optional plain-text body and accept and reject
 * buttons. Each show function adds its own widgets, places the button box last and connects
 * QDialog::finished to the caller's callback. resultOf maps any code other than Accepted to
 * cancel, so closing the window by other means also reports cancel.
 */
#include "desktop_ui.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace corvid::platform {

namespace {

struct Frame {
    QDialog* dialog;
    QVBoxLayout* layout;
    QDialogButtonBox* buttons;
};

Frame makeFrame(const QString& title, const QString& body, const QString& confirmLabel, const QString& cancelLabel) {
    auto* d = new QDialog;
    // The dialog deletes itself once closed, so the returned pointer must not be used after the
    // finished callback; the child widgets captured by the callbacks go with it.
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowTitle(title);
    auto* layout = new QVBoxLayout(d);
    if (!body.isEmpty()) {
        auto* label = new QLabel(body, d);
        // Plain text keeps a body that contains markup characters from being rendered as rich
        // text.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    auto* buttons = new QDialogButtonBox(d);
    // An empty label adds no button, so a frame may end up with one of the two buttons or with
    // none.
    if (!confirmLabel.isEmpty()) buttons->addButton(confirmLabel, QDialogButtonBox::AcceptRole);
    if (!cancelLabel.isEmpty()) buttons->addButton(cancelLabel, QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return {d, layout, buttons};
}

SystemUiResult::Type resultOf(int code) {
    return code == QDialog::Accepted ? SystemUiResult::ConfirmButtonSelection : SystemUiResult::CancelButtonSelection;
}

}  // namespace

QWidget* showDesktopMessage(const QString& title, const QString& body, const QString& confirmLabel,
                            const QString& cancelLabel, std::function<void(SystemUiResult::Type)> done) {
    // When neither label is given, an OK confirm button is supplied so the message can always be
    // dismissed.
    Frame f =
        makeFrame(title, body, confirmLabel.isEmpty() && cancelLabel.isEmpty() ? QStringLiteral("OK") : confirmLabel,
                  cancelLabel);
    // Adding the button box after the body puts it below the label; the list and prompt variants
    // add their own widget first, above the buttons.
    f.layout->addWidget(f.buttons);
    QObject::connect(f.dialog, &QDialog::finished, f.dialog, [done](int code) { done(resultOf(code)); });
    f.dialog->show();
    return f.dialog;
}

QWidget* showDesktopList(const QString& title, const QString& body, const QStringList& items, bool multiple,
                         std::function<void(SystemUiResult::Type, QList<int>)> done) {
    Frame f = makeFrame(title, body, multiple ? QStringLiteral("Done") : QString(), QStringLiteral("Cancel"));
    auto* list = new QListWidget(f.dialog);
    list->addItems(items);
    list->setSelectionMode(multiple ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    f.layout->addWidget(list);
    f.layout->addWidget(f.buttons);
    // In single mode there is no Done button: clicking an item accepts at once, and Cancel
    // rejects.
    if (!multiple) QObject::connect(list, &QListWidget::itemClicked, f.dialog, &QDialog::accept);
    QObject::connect(f.dialog, &QDialog::finished, f.dialog, [done, list](int code) {
        QList<int> picked;
        // Indices are collected only on accept, so a cancelled list reports an empty selection.
        // They follow row order: selecting rows 2 and then 0 yields [0, 2].
        if (code == QDialog::Accepted) {
            for (int i = 0; i < list->count(); ++i) {
                if (list->item(i)->isSelected()) picked.append(i);
            }
        }
        done(resultOf(code), picked);
    });
    f.dialog->show();
    return f.dialog;
}

QWidget* showDesktopPrompt(const QString& title, const QString& body, const QString& text,
                           std::function<void(SystemUiResult::Type, QString)> done) {
    Frame f = makeFrame(title, body, QStringLiteral("OK"), QStringLiteral("Cancel"));
    auto* edit = new QLineEdit(text, f.dialog);
    f.layout->addWidget(edit);
    f.layout->addWidget(f.buttons);
    QObject::connect(f.dialog, &QDialog::finished, f.dialog,
                     [done, edit](int code) { done(resultOf(code), edit->text()); });
    f.dialog->show();
    return f.dialog;
}

}  // namespace corvid::platform
