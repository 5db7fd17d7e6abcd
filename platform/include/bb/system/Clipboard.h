#pragma once
// The system clipboard, one entry per MIME type. It sits on the process's Qt
// clipboard (with the offscreen platform that clipboard lives inside the
// process), so a paste elsewhere in the same program sees what was inserted.
// Each change leaves one trace line ("clipboard"); text types carry their text.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

namespace bb::system {

class Clipboard : public QObject {
    Q_OBJECT
public:
    explicit Clipboard(QObject* parent = nullptr);
    ~Clipboard() override;

    // Adds or replaces the entry of one type and keeps the others. False when
    // the type is empty or no clipboard is available (no GUI application).
    bool insert(const QString& mimeType, const QByteArray& data);
    // The entry of one type; empty when there is none.
    QByteArray value(const QString& mimeType) const;
    // Removes one type's entry; false when there was none.
    bool remove(const QString& mimeType);
    // Empties the clipboard; false without a clipboard.
    bool clear();
    // Types present right now.
    QStringList mimeTypes() const;
};

}  // namespace bb::system
