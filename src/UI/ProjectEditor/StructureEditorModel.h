#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class AppSession;

// What the project and tag sheets read of the session in common: whether a project or tag save runs. A save that
// the session took announces `saved`; the sheet closes then. The reads are virtual, so that a test can show a
// sheet over a stand-in.
class StructureEditorModel : public QObject
{
    Q_OBJECT

public:
    // A model without a session saves nothing and never reports a save running.
    explicit StructureEditorModel(AppSession* session, QObject* parent = nullptr);

    virtual bool isSaving() const;

signals:
    void isSavingChanged();
    // The session took the change.
    void saved();

protected:
    AppSession* session() const;
    // Announces `saved` once `save` answers true or a value, while this model exists: closing the sheet never stops
    // the save.
    template <class Answer> void announceWhenSaved(QCoro::Task<Answer> save) { (void)awaitSave(this, std::move(save)); }

private:
    template <class Answer>
    static QCoro::Task<void> awaitSave(QPointer<StructureEditorModel> model, QCoro::Task<Answer> save)
    {
        const bool saved = static_cast<bool>(co_await std::move(save));
        if (saved && model)
            emit model->saved();
    }

    QPointer<AppSession> m_session;
};
