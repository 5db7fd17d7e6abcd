// The files part: its creation and the controller's slots of the files cache page.
#include "app/controller.h"

#include "conversation/conversation_controller.h"
#include "files/files_cache_page.h"
#include "files/files_part.h"

#include <bb/cascades/container.h>
#include <corvid/probe/probe.h>

void DuVezudOzoda::createFilesPart() {
    m_filesPart = std::make_unique<FilesPart>(*this, *m_look, *m_conversationPart,
                                              FilesPart::Shared{[this] { return m_zuvovFilesDir; },
                                                                [this]() -> bb::cascades::Container * {
                                                                    for (bb::cascades::Container *screen : allScreens())
                                                                        if (screen && screen->isVisible())
                                                                            return screen;
                                                                    return nullptr;
                                                                },
                                                                [this] { showMainScreenAfterMenu(); }});
    FilesPart *files = m_filesPart.get();
    m_conversationPart->connectFileActions([files](qint64 messageId) { files->startSaveAsForMessage(messageId); },
                                           [files] { files->onAttach(); });
    connect(&m_filesPart->filesCachePage(), &FilesCachePage::closeRequested, this, &DuVezudOzoda::onCloseFilesCache);
    // Until the side menu offers the page, a test opens it as the menu entry would.
    corvid::probe::registerSignal(QStringLiteral("openFilesCache"),
                                  [this](const QJsonObject &) { onOpenFilesCache(); });
}

void DuVezudOzoda::onOpenFilesCache() {
    appendLog(QStringLiteral("ui: files cache"));
    stopVideoNotePlayback();
    showOnlyScreen(filesCacheScreen);
    m_filesPart->filesCachePage().prepareForOpen();
}

void DuVezudOzoda::onCloseFilesCache() {
    appendLog(QStringLiteral("ui: close files cache"));
    onCloseMenu();
}
