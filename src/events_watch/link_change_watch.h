#pragma once
// Tells when the host's links or addresses change, from the kernel's own route notices
// (a netlink socket), so the online state can be asked again at that moment instead of on a
// timer that wakes the program every few seconds while nothing happens.
#include <QObject>

class QSocketNotifier;

namespace corvid {

class LinkChangeWatch : public QObject {
    Q_OBJECT
public:
    explicit LinkChangeWatch(QObject *parent = nullptr);
    ~LinkChangeWatch() override;

    // False where the kernel's notices can't be had (no netlink); the caller keeps polling then.
    bool isOpen() const { return fd_ >= 0; }

signals:
    // One or more links or addresses changed (the notices that came together count once).
    void changed();

private:
    void onReadable();

    int fd_ = -1;
    QSocketNotifier *notifier_ = nullptr;
};

}  // namespace corvid
