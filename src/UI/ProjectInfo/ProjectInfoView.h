#pragma once

#include "UI/ProjectInfo/ProjectInfoModel.h"
#include "UI/Shell/AppContext.h"
#include "UI/Shell/HostedScreen.h"

#include <memory>

class DescriptionView;
class QPushButton;
class QScrollArea;

// The read-only sheet with one project's description: plain text or rendered Markdown by the backend's description
// format, or "This project has no description.". Its title is the project's title. The content is prepared once,
// when the sheet is first shown, from the project as it was presented; later changes show on the next presentation.
// It reads its model only; `context` gives the zoom.
class ProjectInfoView : public HostedScreen
{
    Q_OBJECT

public:
    ProjectInfoView(const AppContext& context, std::unique_ptr<ProjectInfoModel> model, QWidget* parent = nullptr);
    ~ProjectInfoView() override;

    const ProjectDescriptionContent& content() const { return m_content; }
    DescriptionView* descriptionView() const { return m_description; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QPushButton* closeButton() const { return m_close; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyMinimumSize();

    AppContext m_context;
    std::unique_ptr<ProjectInfoModel> m_model;
    ProjectDescriptionContent m_content;
    bool m_prepared = false;
    DescriptionView* m_description = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPushButton* m_close = nullptr;
};
