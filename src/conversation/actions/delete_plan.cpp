/*
 * Turns a selection of message ids into what the delete confirmation shows, and turns the user's
 * answer, or a forward, into backend command lines. plan_delete reads each id's cached properties
 * and puts it in either forAll or selfOnly, then picks the body and the check box from those
 * lists. delete_command_lines and forward_command_lines build their lines through commandLine and
 * drop ids below 1.
 */
#include "conversation/actions/delete_plan.h"

#include "event_link/command_lines.h"

namespace {

// The arguments, then each id of 1 or more.
QVector<corvid::CommandArg> withIds(QVector<corvid::CommandArg> args, const QList<qint64> &ids) {
    // Ids of 0 or below are dropped, so no command carries one; e.g. args {chat, scope} with ids
    // {5, 0, -2, 7} become {chat, scope, 5, 7}.
    for (qint64 id : ids)
        if (id >= 1) args << id;
    return args;
}

QString deleteLine(qint64 chatId, const QString &scope, const QList<qint64> &ids) {
    return corvid::commandLine(corvid::Command::Delete, withIds({chatId, scope}, ids));
}

}  // namespace

DeletePlan plan_delete(const QList<qint64> &ids, const DeleteContext &context) {
    DeletePlan plan;
    for (qint64 id : ids) {
        // Ids below 1, and ids whose properties forbid deleting, stay out of every list; each id
        // that remains goes into exactly one of forAll or selfOnly.
        if (id < 1) continue;
        const MessageProperties props = context.properties(id);
        if (!propertiesAllowDelete(props)) continue;
        plan.deletable << id;
        if (propertyFlag(props, propkey::deleteAll))
            plan.forAll << id;
        else
            plan.selfOnly << id;
    }
    // With nothing deletable, the plan has an empty body and no check box, and the caller refuses
    // on the empty deletable list.
    if (plan.deletable.isEmpty()) return plan;
    plan.body = plan.deletable.size() == 1 ? QStringLiteral("Delete this message?")
                                           : QStringLiteral("%1 messages will be deleted.").arg(plan.deletable.size());
    // The check box appears only when at least one message may be deleted for everyone.
    if (plan.forAll.isEmpty()) return plan;
    plan.hasCheckBox = true;
    if (context.privateChat) {
        bool allOwn = true;
        // In a private chat the box starts ticked only when every deletable message is the user's
        // own; a null isOwn makes allOwn false.
        for (qint64 id : plan.deletable) allOwn = allOwn && context.isOwn && context.isOwn(id);
        const QString title = context.chatTitle.trimmed();
        plan.checkBoxText =
            QStringLiteral("Delete for %1").arg(title.isEmpty() ? QStringLiteral("the other side") : title);
        plan.checkBoxTicked = allOwn;
    } else {
        // e.g. 3 deletable messages with 2 in forAll get the narrower text, because the box then
        // covers only those 2.
        plan.checkBoxText = plan.forAll.size() == plan.deletable.size()
                                ? QStringLiteral("Delete for everyone")
                                : QStringLiteral("Delete my messages for everyone");
        plan.checkBoxTicked = true;
    }
    return plan;
}

QStringList delete_command_lines(qint64 chatId, const QList<qint64> &forAll, const QList<qint64> &selfOnly,
                                 bool forEveryone) {
    QStringList lines;
    // A zero chat id or no ids gives no lines. When unticked, every id, including the for-everyone
    // ones, goes into a single self line.
    if (chatId == 0 || (forAll.isEmpty() && selfOnly.isEmpty())) return lines;
    const QString self = QStringLiteral("self");
    if (!forEveryone) {
        lines << deleteLine(chatId, self, forAll + selfOnly);
        return lines;
    }
    if (!forAll.isEmpty()) lines << deleteLine(chatId, QStringLiteral("all"), forAll);
    if (!selfOnly.isEmpty()) lines << deleteLine(chatId, self, selfOnly);
    return lines;
}

QStringList forward_command_lines(const QList<qint64> &targets, qint64 fromChatId, const QList<qint64> &messageIds) {
    QStringList lines;
    for (qint64 target : targets)
        lines << corvid::commandLine(corvid::Command::Forward, withIds({target, fromChatId}, messageIds));
    return lines;
}
