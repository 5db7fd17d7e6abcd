#pragma once
// Real windows for system UI when a desktop is there (see desktopUiAvailable).
// Each function returns the window, already shown and not modal; the callback
// runs once when the user closes it.

#include <bb/system/SystemUiResult.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace corvid::platform {

using bb::system::SystemUiResult;

QWidget* showDesktopMessage(const QString& title, const QString& body, const QString& confirmLabel,
                            const QString& cancelLabel, std::function<void(SystemUiResult::Type)> done);

QWidget* showDesktopList(const QString& title, const QString& body, const QStringList& items, bool multiple,
                         std::function<void(SystemUiResult::Type, QList<int>)> done);

QWidget* showDesktopPrompt(const QString& title, const QString& body, const QString& text,
                           std::function<void(SystemUiResult::Type, QString)> done);

}  // namespace corvid::platform
