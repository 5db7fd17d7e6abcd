#pragma once
// Shared life cycle of a system UI object: open while shown, answered once,
// finished delivered later on the event loop, and a programmatic cancel that
// also swallows a finished still on its way.

#include "corvid/platform/system_ui.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace corvid::platform {

class UiSession {
public:
    bool isOpen() const { return m_open; }

    void open(QObject* owner, AnswerableUi* ui) {
        ++m_generation;
        m_open = true;
        registerOpenUi(owner, ui);
    }

    // Closes without a finished signal; one already queued is dropped too.
    void cancel(QObject* owner) {
        ++m_generation;
        ++m_cancels;
        close(owner);
    }

    // Closes and runs `emitFinished` on the owner's event loop, unless the
    // object is cancelled, shown again or deleted before that.
    template <typename F>
    void finishLater(QObject* owner, F emitFinished) {
        close(owner);
        const quint64 generation = m_generation;
        QTimer::singleShot(0, owner, [this, generation, emitFinished]() {
            if (generation == m_generation) emitFinished();
        });
    }

    // Like finishLater, but still delivered when the object is shown again before that (a
    // toast whose text changes as the user taps its button: the tap must not be lost); a
    // cancel or the object's deletion still drops it.
    template <typename F>
    void finishLaterKeptOverShow(QObject* owner, F emitFinished) {
        close(owner);
        const quint64 cancels = m_cancels;
        QTimer::singleShot(0, owner, [this, cancels, emitFinished]() {
            if (cancels == m_cancels) emitFinished();
        });
    }

    void setWindow(QWidget* w) { m_window = w; }

private:
    void close(QObject* owner) {
        m_open = false;
        unregisterOpenUi(owner);
        if (m_window) {
            m_window->hide();
            m_window->deleteLater();
        }
        m_window = nullptr;
    }

    bool m_open = false;
    quint64 m_generation = 0;
    quint64 m_cancels = 0;
    QPointer<QWidget> m_window;
};

}  // namespace corvid::platform
