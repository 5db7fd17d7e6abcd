/*
 * Builds the cache page once, hidden: a header with a back button and title, and a body with path
 * and size labels, two buttons and a status line. The owner calls prepareForOpen before showing
 * screen(). The size is worked out synchronously by walking the whole folder each time it is
 * shown, recalculated or cleared. Clearing empties the folder, emits clearRequested so the owner
 * forgets the file paths it knew, then shows the outcome and the new size. The page registers with
 * the look, which calls applyLook to recolor it.
 */
#include "files/files_cache_page.h"

#include "files/file_types.h"
#include "ui_kit/layout_helpers.h"
#include "ui_kit/theme.h"

#include <bb/cascades/button.h>
#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>

using namespace bb::cascades;

namespace {

// Text labels are multiline so a long path wraps. The parent takes them, and the margin grows with
// the UI scale.
Label *pageLabel(const char *name, Container *parent, float scale) {
    auto *label = new Label();
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(TextFormat::Plain);
    label->setMultiline(true);
    label->setTopMargin(12.0f * scale);
    parent->add(label);
    return label;
}

}  // namespace

FilesCachePage::FilesCachePage(PartContext &context) : m_context(context) {
    Look &look = context.look();
    const float scale = look.uiScale();
    page = new Container();
    page->setObjectName(QStringLiteral("files_cache_screen"));
    page->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    // The page starts hidden; showing it is left to the owner.
    page->setVisible(false);

    headerBar = look.makeHeaderBar();
    headerBar->setObjectName(QStringLiteral("files_cache_header"));
    // makeIconButton hands back the button's tap handler through this out pointer, and it is
    // connected right below.
    TapHandler *back = nullptr;
    Container *backButton = look.makeIconButton(back_icon_path(), &back);
    backButton->setObjectName(QStringLiteral("files_cache_back"));
    headerBar->add(backButton);
    // Back only emits closeRequested; the owner hides the page.
    connect(back, &TapHandler::tapped, this, [this] { emit closeRequested(); });
    titleLabel = new Label();
    titleLabel->setObjectName(QStringLiteral("files_cache_title"));
    titleLabel->setTextFormat(TextFormat::Plain);
    titleLabel->setText(QStringLiteral("Files cache"));
    titleLabel->setVerticalAlignment(VerticalAlignment::Center);
    set_quota(titleLabel, 1);
    headerBar->add(titleLabel);
    page->add(headerBar);

    auto *body = new Container();
    body->setObjectName(QStringLiteral("files_cache_body"));
    body->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    // Paddings grow with the UI scale; for example, a scale of 1.5 gives 30.
    body->setLeftPadding(20.0f * scale);
    body->setRightPadding(20.0f * scale);
    set_quota(body, 1);
    page->add(body);
    pathLabel = pageLabel("files_cache_path", body, scale);
    sizeLabel = pageLabel("files_cache_size", body, scale);
    recalcButton = new Button();
    recalcButton->setObjectName(QStringLiteral("files_cache_recalc"));
    recalcButton->setText(QStringLiteral("Recalculate size"));
    recalcButton->setTopMargin(12.0f * scale);
    body->add(recalcButton);
    clearButton = new Button();
    clearButton->setObjectName(QStringLiteral("files_cache_clear"));
    clearButton->setText(QStringLiteral("Clear cache"));
    clearButton->setTopMargin(12.0f * scale);
    body->add(clearButton);
    statusLabel = pageLabel("files_cache_status", body, scale);
    // The buttons are held in QPointers, so connect is given the raw pointers.
    connect(recalcButton.data(), &Button::clicked, this, &FilesCachePage::onFilesCacheRecalculate);
    connect(clearButton.data(), &Button::clicked, this, &FilesCachePage::onFilesCacheClear);

    // Registration lets the look call applyLook again when its colors change; the direct call
    // below colors the page at once.
    look.registerPart(this);
    applyLook(look);
}

void FilesCachePage::applyLook(const Look &look) {
    // Every control is checked first, because a QPointer member is null once its control has been
    // deleted.
    if (headerBar) headerBar->setBackground(Color::fromARGB(look.color(ThemeRole::Bar)));
    if (page) page->setBackground(Color::fromARGB(look.color(ThemeRole::Page)));
    for (Label *label : {titleLabel.data(), sizeLabel.data()})
        if (label) label->textStyle()->setColor(Color::fromARGB(look.color(ThemeRole::Text)));
    // The folder and the last clearing's outcome are notes beside the size: grey.
    for (Label *label : {pathLabel.data(), statusLabel.data()})
        if (label) label->textStyle()->setColor(Color::fromARGB(look.color(ThemeRole::Muted)));
}

void FilesCachePage::prepareForOpen() {
    // The outcome of an earlier clearing is wiped, so reopening the page does not show a stale
    // "Cache cleared".
    if (statusLabel) statusLabel->setText(QString());
    refreshFilesCacheInfo();
}

void FilesCachePage::refreshFilesCacheInfo() {
    const QString dir = m_context.filesDir();
    if (pathLabel)
        pathLabel->setText(dir.isEmpty() ? QStringLiteral("Path: (not set)") : QStringLiteral("Path: ") + dir);
    if (sizeLabel)
        sizeLabel->setText(QStringLiteral("Size: ") + files::sizeText(dir.isEmpty() ? 0 : files::dirSizeBytes(dir)));
}

void FilesCachePage::onFilesCacheRecalculate() {
    m_context.appendLog(QStringLiteral("ui: files cache recalc"));
    refreshFilesCacheInfo();
}

void FilesCachePage::onFilesCacheClear() {
    m_context.appendLog(QStringLiteral("ui: files cache clear"));
    const QString dir = m_context.filesDir();
    if (dir.isEmpty()) {
        if (statusLabel) statusLabel->setText(QStringLiteral("Cache dir is not set"));
        return;
    }
    // Hidden entries are kept, and so is the folder itself. A folder that is a link, or not a
    // folder at all, is left untouched and gives false.
    const bool ok = files::emptyFolder(dir);
    // The signal goes out whether or not every entry went, since some files may be gone either
    // way.
    emit clearRequested();
    if (statusLabel)
        statusLabel->setText(ok ? QStringLiteral("Cache cleared")
                                : QStringLiteral("Cache clear failed (some files may be locked)"));
    // The size is read again so the page shows what actually remains.
    refreshFilesCacheInfo();
}
