#pragma once

#include "Session/SessionValues.h"
#include "UI/Shell/AppContext.h"
#include "UI/Shell/MainView.h"

#include <QPointer>
#include <QWidget>

// The main window's content by the session's phase: "Restoring Session…", the sign-in screen, or the signed-in
// view. Every change of phase builds its page anew. Its window title is the page's (empty but for the signed-in
// view's).
class RootView : public QWidget
{
    Q_OBJECT

public:
    RootView(const AppContext& context, MainViewServices services, QWidget* parent = nullptr);

    QWidget* page() const { return m_page; }
    // The signed-in view while signed in, else null.
    MainView* mainView() const;

private:
    void showPhase();

    AppContext m_context;
    MainViewServices m_services;
    QPointer<QWidget> m_page;
    std::optional<SessionPhase> m_shownPhase;
};
