#pragma once

#include "Session/SessionValues.h"
#include "UI/Shell/AppContext.h"

#include <functional>
#include <map>

class HostedScreen;

// Turns the session's presentation into a fresh screen for the main window's sheet. It keeps no state and looks
// nothing up in the session: a screen gets the record the presentation holds. A case whose screen is not built
// has no factory, and `makeScreen` answers null.
class PresentationRouter
{
public:
    using ScreenFactory = std::function<HostedScreen*(const AppContext& context, const AppPresentation& presentation)>;

    // Registers every screen the program has.
    explicit PresentationRouter(AppContext context);

    const AppContext& context() const { return m_context; }

    // A new screen, owned by the caller, or null when the case has none yet.
    HostedScreen* makeScreen(const AppPresentation& presentation) const;
    bool hasScreen(AppPresentation::Kind kind) const { return m_factories.contains(kind); }
    // "New Task" stays disabled until the New Task sheet exists.
    bool hasNewTaskSheet() const { return hasScreen(AppPresentation::Kind::newTask); }

    // Adds or replaces the screen of one case (tests register stand-ins here); an empty factory removes it.
    void registerScreen(AppPresentation::Kind kind, ScreenFactory factory);

private:
    AppContext m_context;
    std::map<AppPresentation::Kind, ScreenFactory> m_factories;
};
