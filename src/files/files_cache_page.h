#pragma once
// The "Files cache" page: where the backend keeps downloaded files, how much room they take,
// and emptying that folder (the folder itself stays). The folder is the context's files
// folder (empty: not set yet).
#include "ui_kit/look.h"
#include "ui_kit/part_context.h"

#include <bb/cascades/container.h>

#include <QObject>
#include <QPointer>

namespace bb::cascades {
class Button;
class Container;
class Label;
class TapEvent;
}  // namespace bb::cascades

class FilesCachePage : public QObject, public ThemedPart {
    Q_OBJECT
public:
    explicit FilesCachePage(PartContext &context);

    bb::cascades::Container *screen() const { return page; }
    void applyLook(const Look &look) override;

    // Empties the status and fills path and size.
    void prepareForOpen();
    void refreshFilesCacheInfo();

    QPointer<bb::cascades::Container> page;
    QPointer<bb::cascades::Container> headerBar;
    QPointer<bb::cascades::Label> titleLabel;
    QPointer<bb::cascades::Label> pathLabel;
    QPointer<bb::cascades::Label> sizeLabel;
    QPointer<bb::cascades::Label> statusLabel;
    QPointer<bb::cascades::Button> recalcButton;
    QPointer<bb::cascades::Button> clearButton;

public slots:
    void onFilesCacheRecalculate();
    void onFilesCacheClear();

signals:
    // The folder was emptied (or tried): the owner forgets what it knew about downloaded files.
    void clearRequested();
    void closeRequested();

private:
    PartContext &m_context;
};
