#pragma once
// What every system UI object (toast, dialog, prompt, list dialog,
// notification dialog) has in common: a body text, an open / answered life
// cycle kept by a UiSession, its entry in the register of open UI that tests
// answer, and the show() and cancel() slots each kind fills in its own way.
// Each kind keeps its own finished signal, because their result types differ.

#include <corvid/platform/system_ui.h>

#include <QObject>
#include <memory>

namespace corvid::platform {

class UiSession;

class SystemUiObject : public QObject, public AnswerableUi {
    Q_OBJECT
public:
    ~SystemUiObject() override;

    QString body() const { return m_body; }
    void setBody(const QString& body) { m_body = body; }
    bool isShowing() const;

public Q_SLOTS:
    virtual void show() = 0;
    virtual void cancel() = 0;

protected:
    explicit SystemUiObject(QObject* parent);
    UiSession& session() const { return *m_session; }

private:
    QString m_body;
    std::unique_ptr<UiSession> m_session;
};

}  // namespace corvid::platform
