#pragma once
// The one thing every part of the interface is handed at construction: what it may ask of the
// controller that owns it (send a line, toast, log, register for events and the life cycle,
// show a screen) and the objects that own what several screens show (the files). The parts
// live in their own folders and libraries and see the controller only through this interface;
// what one part must tell another goes through Qt signals of the part that owns the fact,
// connected by the controller. docs/ARCHITECTURE.md has the whole map.
#include "common/event_catalog.h"
#include "ui_kit/log_line.h"

#include <QString>
#include <QVariantMap>

#include <functional>

class FileTransfers;
class InfoTables;
class Look;
class QNetworkAccessManager;
struct OpenChat;
struct ActiveCallState;

namespace bb::cascades {
class Container;
}

// What sendLine did with a line.
enum class SendResult {
    Sent,        // written to the child / sent as a datagram
    Held,        // held until the backend has started (service: until it has proven itself)
    NotRunning,  // no backend runs: the line was not sent (a start is scheduled)
    Refused,     // control characters, too long for a datagram, or no room left among the held lines
    Failed,      // the write or the datagram failed
    Ignored,     // empty line
};

class PartContext {
public:
    using EventHandler = std::function<void(const QVariantMap &event)>;

    // The one road for commands to the backend.
    virtual SendResult sendLine(const QString &line) = 0;
    virtual void showToast(const QString &text) = 0;
    // One line of the on-screen log, given without its end: the line feed is added here, so
    // no caller can leave it out or double it.
    void appendLog(const QString &line) { appendCompleteLogLine(complete_log_line(line)); }
    // A diagnostic line for the interface's debug file, not the on-screen log.
    virtual void appendUiFileLog(const QString &) {}

    // Handlers run for events of their type, after the controller's own, in registration order.
    virtual void registerEventHandler(corvid::Event type, EventHandler handler) = 0;
    // Per-login state of a part, dropped when the login is lost; realLogout is set when the
    // account's session ended (another account may log in next).
    virtual void registerLoginResetHandler(std::function<void(bool realLogout)> handler) = 0;
    // Told when a backend started again while the user stayed logged in (its predecessor
    // ended, here or in the service) reports Ready: it knows nothing of what the old one was
    // told of the screen, such as the open chat.
    virtual void registerBackendRestartedHandler(std::function<void()>) {}
    // Media and timers of a part: told when the interface goes to the background (false: stop
    // playback and capture without sending) or comes back (true), and on low memory (release
    // what can be rebuilt).
    virtual void registerForegroundHandler(std::function<void(bool foreground)> handler) = 0;
    virtual void registerLowMemoryHandler(std::function<void()> handler) = 0;

    // Shows exactly one screen and hides every other one.
    virtual void showOnlyScreen(bb::cascades::Container *screen) = 0;
    // The screen shown now (null when none).
    virtual bb::cascades::Container *visibleScreen() const = 0;
    // Back from a page over the main screens: the login screen when not logged in, else the
    // open chat, else the chat list.
    virtual void showMainScreen() = 0;
    // Whether the backend's login is finished ("auth_state" Ready); handlers of "auth_state"
    // read the state of the event being handled.
    virtual bool isAuthorized() const = 0;

    virtual QString dataDir() const = 0;
    virtual QString appDir() const = 0;
    // The backend's files folder (empty until the backend link set it).
    virtual QString filesDir() const = 0;

    // The owners of what several screens show, and the application's one network access
    // manager:
    // - downloads, files on their way and the local paths of files already here;
    virtual FileTransfers &files() = 0;
    // - the per-chat and per-user information tables (read only: they fill themselves);
    virtual const InfoTables &infoTables() const = 0;
    // - the chat on screen and its comment thread (the conversation part's, read only);
    virtual const OpenChat &openChat() const = 0;
    // - the chat list's rows (the chat list part's, read only): one chat's (empty when it is
    //   not in the list) and all of them, in list order;
    virtual QVariantMap chatRow(qint64 chatId) const = 0;
    virtual QList<QVariantMap> chatRows() const = 0;
    // - the one call the interface tracks (the call part's, read only);
    virtual const ActiveCallState &activeCall() const = 0;
    // - the theme, the interface scale and the header controls;
    virtual Look &look() = 0;
    // - the network access manager (update check, proxy list).
    virtual QNetworkAccessManager &network() = 0;

protected:
    ~PartContext() = default;
    // Where appendLog's finished line (ending in exactly one line feed) goes.
    virtual void appendCompleteLogLine(const QString &line) = 0;
};
