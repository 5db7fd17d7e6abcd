#pragma once
// The entries of a message's menu, in their fixed order, from the message's properties (the
// properties menu) or from its row alone when the backend could not give them (the heuristic
// menu). Pure functions, so the whole table is tested without dialogs.
#include "conversation/actions/message_properties.h"

#include <QList>
#include <QString>
#include <QVariantMap>

// The row values the menu reads; all empty (and found false) when the row is not loaded.
struct MenuRowValues {
    bool found = false;
    QString text;
    QString contentType;
    QString sendingState;  // trimmed: "" once sent, "pending" or "failed"
    QString mediaType;
    qint64 mediaFileId = 0;
    bool outgoing = false;
};
MenuRowValues menu_row_values(const QVariantMap &row);

struct MenuEntry {
    QString text;
    QString action;  // reply, reactions, forward, pin, save_as, delete, edit, copy, select
    bool operator==(const MenuEntry &other) const { return text == other.text && action == other.action; }
};

// reactionsOpen: the open chat takes reactions (no settings known yet, all allowed, or a
// non-empty allowed list).
QList<MenuEntry> properties_menu_entries(const MessageProperties &props, const MenuRowValues &row, bool reactionsOpen);
QList<MenuEntry> heuristic_menu_entries(const MenuRowValues &row, bool reactionsOpen);
