#pragma once

#include "Session/QuickAddSubmission.h"
#include "UI/Shell/AppContext.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class StoredSetting;

// Between the session and the capture forms (the New Task sheet and the quick-entry panel): the projects a task
// may go to, the tags and projects the typed line is read against, whether a task save runs, the quick-add magic
// switch, and the creation itself. The reads are virtual, so that a test can show a form over a stand-in.
class CaptureModel : public QObject
{
    Q_OBJECT

public:
    // A model without a session (`context.session` null) offers no project and creates nothing.
    explicit CaptureModel(const AppContext& context, QObject* parent = nullptr);
    ~CaptureModel() override;

    virtual QList<ProjectPath> writableProjectPaths() const;
    virtual QSet<qint64> writableProjectIDs() const;
    virtual std::optional<qint64> defaultProjectID() const;
    virtual QList<VikunjaLabel> labelCatalog() const;
    virtual bool isSavingTask() const;
    // The session's clock; the system's without a session.
    virtual Instant now() const;
    bool isMagicEnabled() const;

    // What the line says beyond its title, read against the writable projects and the tags.
    std::optional<ParsedQuickAdd> understood(const QString& line, Instant now, const Calendar& calendar) const;
    // Plans the task from `input` at `now` and runs the whole creation; `finish` runs with whether a task was
    // created, only while `surface` exists.
    virtual void submit(const QuickAddInput& input, Instant now, QObject* surface,
                        std::function<void(bool created)> finish);

signals:
    void writableProjectsChanged();
    void labelCatalogChanged();
    void isSavingTaskChanged();
    void magicChanged();

private:
    QPointer<AppSession> m_session;
    StoredSetting* m_magic = nullptr;
};
