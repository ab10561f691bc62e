/*
 * Swaps the window's content whenever the session's phase changes. showPhase() retires the old
 * page, builds the one for the new phase, and ties the window title to it. m_page and m_shownPhase
 * together record what is on screen, so a repeated signal for the same phase leaves the page and
 * its state alone.
 */
#include "UI/Shell/RootView.h"

#include "Session/AppSession.h"
#include "UI/Common/BusyIndicator.h"
#include "UI/SignIn/LoginView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

QWidget* restoringPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("main.restoring"));
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    auto* indicator = new BusyIndicator(0, page);
    layout->addWidget(indicator, 0, Qt::AlignHCenter);
    auto* label = new QLabel(RootView::tr("Restoring Session\u2026"), page);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

} // namespace

RootView::RootView(const AppContext& context, MainViewServices services, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_services(std::move(services))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The signal covers later changes only; the direct call builds the page for the phase the
    // session is already in.
    connect(m_context.session, &AppSession::phaseChanged, this, &RootView::showPhase);
    showPhase();
}

MainView* RootView::mainView() const
{
    // The cast gives null for the restoring and signed-out pages, which are plain widgets.
    return qobject_cast<MainView*>(m_page.data());
}

void RootView::showPhase()
{
    const SessionPhase phase = m_context.session->phase();
    if (m_page && m_shownPhase == phase)
        return;
    // The change can come from inside the old page's own handler: it goes later, never in place.
    if (m_page) {
        // The old page lives until the event loop deletes it, and a late title change must not
        // overwrite the new page's title.
        disconnect(m_page, &QWidget::windowTitleChanged, this, nullptr);
        if (MainView* signedIn = mainView())
            signedIn->retire();
        layout()->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    m_shownPhase = phase;
    QWidget* page = nullptr;
    switch (phase) {
    case SessionPhase::restoring:
        page = restoringPage(this);
        break;
    case SessionPhase::signedOut: {
        page = new QWidget(this);
        page->setObjectName(QStringLiteral("main.signedOut"));
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new LoginView(std::make_unique<SignInModel>(m_context.session), page));
        break;
    }
    case SessionPhase::signedIn:
        // m_services is kept as a member because each new sign-in builds another MainView from it.
        page = new MainView(m_context, m_services, this);
        break;
    }
    m_page = page;
    layout()->addWidget(page);
    // A child added to a window that is already visible stays hidden until it is shown.
    page->show();
    // The page's title is the window's.
    setWindowTitle(page->windowTitle());
    connect(page, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
}
