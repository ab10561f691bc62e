#pragma once

#include "Model/DescriptionContent.h"
#include "Model/VikunjaModels.h"

#include <QObject>
#include <QPointer>

class AppSession;

// The sheet's content is a description content like any other.
using ProjectDescriptionContent = DescriptionContent;

// What the project information sheet shows: the project as it was presented, and its description read by the
// session's description format. Nothing here follows the session: the sheet reads it once, when first shown.
// Both reads are virtual, so that a test can show the sheet over a stand-in.
class ProjectInfoModel : public QObject
{
    Q_OBJECT

public:
    ProjectInfoModel(AppSession* session, Project project, QObject* parent = nullptr);

    // The project's title, shown as it is.
    virtual QString title() const;
    // Plain text or Markdown by the format in force now; Markdown without a session.
    virtual ProjectDescriptionContent content() const;

private:
    QPointer<AppSession> m_session;
    Project m_project;
};
