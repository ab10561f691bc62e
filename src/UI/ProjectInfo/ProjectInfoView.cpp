#include "UI/ProjectInfo/ProjectInfoView.h"

#include "Session/AppearanceSettings.h"
#include "UI/Markdown/DescriptionView.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

ProjectInfoView::ProjectInfoView(const AppContext& context, std::unique_ptr<ProjectInfoModel> model, QWidget* parent)
    : HostedScreen(parent)
    , m_context(context)
    , m_model(std::move(model))
{
    setObjectName(QStringLiteral("projectInfo.sheet"));
    // The title is data, shown as it is.
    setWindowTitle(m_model->title());

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("projectInfo.scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Visible scroll indicators; a bar that comes and goes would also lay the text out again at each width tried.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* page = new QWidget(m_scroll);
    page->setObjectName(QStringLiteral("projectInfo.page"));
    auto* pageLayout = new QVBoxLayout(page);
    // The style's standard margins, scaled with the zoom.
    m_description = new DescriptionView(page);
    m_description->setObjectName(QStringLiteral("projectInfo.description"));
    m_description->setEmptyText(tr("This project has no description."));
    pageLayout->addWidget(m_description);
    pageLayout->addStretch(1);
    m_scroll->setWidget(page);

    auto* buttons = new QDialogButtonBox(this);
    m_close = buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
    m_close->setObjectName(QStringLiteral("projectInfo.close"));
    m_close->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(buttons);

    connect(m_close, &QPushButton::clicked, this, &HostedScreen::dismissRequested);
    if (m_context.appearance)
        connect(m_context.appearance, &AppearanceSettings::interfaceZoomChanged, this,
                &ProjectInfoView::applyMinimumSize);
    applyMinimumSize();
}

ProjectInfoView::~ProjectInfoView() = default;

void ProjectInfoView::showEvent(QShowEvent* event)
{
    HostedScreen::showEvent(event);
    if (m_prepared)
        return;
    // Once per presentation: a later change of the format or the project shows when the sheet opens again.
    m_prepared = true;
    m_content = m_model->content();
    m_description->setContent(m_content);
}

void ProjectInfoView::applyMinimumSize()
{
    // Read from the settings: the sheet sizes its dialog before the screen sits in its surface.
    const double zoom = m_context.appearance ? m_context.appearance->interfaceZoom() : 1.0;
    setSheetMinimumSize(QSize(int(std::lround(420 * zoom)), int(std::lround(320 * zoom))));
}
