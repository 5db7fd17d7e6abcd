/*
 * Reads and edits the system clipboard one MIME type at a time and traces each change. insert()
 * and remove() build a new QMimeData from the current one minus the affected type and hand it to
 * QClipboard, so the other types on the clipboard survive. clear() empties the whole clipboard.
 * When no GUI application exists, every method returns false, an empty value or an empty list.
 */
#include <bb/system/Clipboard.h>

#include "corvid/platform/trace.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace bb::system {

namespace {

// Returns null when the application object is not a QGuiApplication, and every caller treats null
// as "no clipboard".
QClipboard* systemClipboard() {
    // QGuiApplication::clipboard() aborts without a GUI application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    return QGuiApplication::clipboard();
}

// Text in the trace for text types; other types only by size.
QJsonObject describe(const QString& event, const QString& mimeType, const QByteArray& data) {
    QJsonObject o{{"event", event}, {"mime", mimeType}, {"size", int(data.size())}};
    // Text types are decoded as UTF-8 for the trace; other types record only their byte count.
    if (mimeType.startsWith(QLatin1String("text/"))) o.insert(QStringLiteral("text"), QString::fromUtf8(data));
    return o;
}

// QClipboard owns what it hands out, so every change builds a fresh copy.
QMimeData* copyWithout(const QMimeData* from, const QString& skipType) {
    // The caller owns the returned object until it passes it to setMimeData. A null source gives
    // an empty copy.
    auto* out = new QMimeData;
    if (!from) return out;
    for (const QString& type : from->formats()) {
        if (type != skipType) out->setData(type, from->data(type));
    }
    return out;
}

}  // namespace

Clipboard::Clipboard(QObject* parent) : QObject(parent) {}

Clipboard::~Clipboard() = default;

bool Clipboard::insert(const QString& mimeType, const QByteArray& data) {
    QClipboard* cb = systemClipboard();
    // A missing clipboard or a blank or whitespace-only type is traced as a failed insert and
    // changes nothing.
    if (!cb || mimeType.trimmed().isEmpty()) {
        corvid::platform::trace(QStringLiteral("clipboard"), {{"event", "insert"}, {"mime", mimeType}, {"ok", false}});
        return false;
    }
    // For example, if the clipboard holds text/plain and text/html, inserting text/html copies
    // only text/plain and then adds the new text/html data.
    QMimeData* next = copyWithout(cb->mimeData(), mimeType);
    next->setData(mimeType, data);
    cb->setMimeData(next);
    QJsonObject fields = describe(QStringLiteral("insert"), mimeType, data);
    fields.insert(QStringLiteral("ok"), true);
    corvid::platform::trace(QStringLiteral("clipboard"), fields);
    return true;
}

QByteArray Clipboard::value(const QString& mimeType) const {
    QClipboard* cb = systemClipboard();
    const QMimeData* md = cb ? cb->mimeData() : nullptr;
    // An absent type and a present but empty type both give an empty array.
    if (!md || !md->hasFormat(mimeType)) return QByteArray();
    return md->data(mimeType);
}

bool Clipboard::remove(const QString& mimeType) {
    QClipboard* cb = systemClipboard();
    const QMimeData* md = cb ? cb->mimeData() : nullptr;
    // Removing a type that is not there returns false and writes no trace.
    if (!md || !md->hasFormat(mimeType)) return false;
    cb->setMimeData(copyWithout(md, mimeType));
    corvid::platform::trace(QStringLiteral("clipboard"), {{"event", "remove"}, {"mime", mimeType}});
    return true;
}

bool Clipboard::clear() {
    QClipboard* cb = systemClipboard();
    if (!cb) return false;
    cb->clear();
    corvid::platform::trace(QStringLiteral("clipboard"), {{"event", "clear"}});
    return true;
}

QStringList Clipboard::mimeTypes() const {
    QClipboard* cb = systemClipboard();
    const QMimeData* md = cb ? cb->mimeData() : nullptr;
    return md ? md->formats() : QStringList();
}

}  // namespace bb::system
