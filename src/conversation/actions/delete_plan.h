#pragma once
// What the delete confirmation shows and sends: the messages sorted by what the backend allows
// (deletable at all, for everyone, only for the user), the body, the "for everyone" check box
// (its text and first state), and the command lines for the user's answer.
#include "conversation/actions/message_properties.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct DeletePlan {
    QList<qint64> deletable;  // in the given order
    QList<qint64> forAll;
    QList<qint64> selfOnly;
    QString body;
    bool hasCheckBox = false;
    QString checkBoxText;
    bool checkBoxTicked = false;
};

struct DeleteContext {
    bool privateChat = false;  // "private" or "secret"
    QString chatTitle;         // the header's title as shown
    // Whether the user sent the message; false for a message whose row is not loaded.
    std::function<bool(qint64)> isOwn;
    // The cached properties of an id; an empty map when none.
    std::function<MessageProperties(qint64)> properties;
};

DeletePlan plan_delete(const QList<qint64> &ids, const DeleteContext &context);

// "delete <chat> all <ids>" for the for-everyone messages when forEveryone, then
// "delete <chat> self <ids>" for the rest; without forEveryone, one "delete <chat> self" line
// for all of them. Ids below 1 are left out.
QStringList delete_command_lines(qint64 chatId, const QList<qint64> &forAll, const QList<qint64> &selfOnly,
                                 bool forEveryone);

// One "forward <target> <source> <ids...>" line per target; ids below 1 are left out.
QStringList forward_command_lines(const QList<qint64> &targets, qint64 fromChatId, const QList<qint64> &messageIds);
