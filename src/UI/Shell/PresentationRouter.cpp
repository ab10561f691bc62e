/*
 * Maps each kind of presentation to a factory that builds the matching view, usually with a model
 * made for that one screen. The constructor fills the table once, and makeScreen() looks the kind
 * up and calls its factory with the router's context and the presentation. Kinds that edit or show
 * a record read it from the presentation, while the others need only the context. The table stays
 * open afterwards: registerScreen() can replace or remove an entry, and the next makeScreen() sees
 * the change.
 */
#include "UI/Shell/PresentationRouter.h"

#include "UI/Capture/QuickAddView.h"
#include "UI/ConnectServer/ConnectServerView.h"
#include "UI/Launcher/CommandLauncherView.h"
#include "UI/Launcher/LauncherModel.h"
#include "UI/ProjectEditor/LabelEditorView.h"
#include "UI/ProjectEditor/ProjectEditorView.h"
#include "UI/ProjectInfo/ProjectInfoView.h"
#include "UI/Settings/PresentedSettingsView.h"
#include "UI/Shell/HostedScreen.h"
#include "UI/TaskEditor/TaskEditorView.h"

// No factory captures the router. Each gets the context as an argument when makeScreen() runs, so
// an entry depends only on what it is handed.
PresentationRouter::PresentationRouter(AppContext context)
    : m_context(std::move(context))
{
    // Each screen joins this table when it is built.
    registerScreen(AppPresentation::Kind::settings, [](const AppContext& context, const AppPresentation&) {
        return new PresentedSettingsView(context);
    });
    registerScreen(AppPresentation::Kind::newTask, [](const AppContext& context, const AppPresentation&) {
        return new QuickAddView(std::make_unique<CaptureModel>(context));
    });
    // A presentation of this kind must hold a project, because project() is dereferenced without a
    // test. The same rule holds for task() under editTask, project() under editProject and label()
    // under editLabel.
    registerScreen(AppPresentation::Kind::projectInfo,
                   [](const AppContext& context, const AppPresentation& presentation) -> HostedScreen* {
                       return new ProjectInfoView(
                           context, std::make_unique<ProjectInfoModel>(context.session, *presentation.project()));
                   });
    registerScreen(AppPresentation::Kind::editTask,
                   [](const AppContext& context, const AppPresentation& presentation) -> HostedScreen* {
                       return new TaskEditorView(context, *presentation.task());
                   });
    // Shares its view with editProject; only the model differs. Here it gets std::nullopt in place
    // of a project, plus the presentation's parent ID.
    registerScreen(AppPresentation::Kind::newProject,
                   [](const AppContext& context, const AppPresentation& presentation) -> HostedScreen* {
                       return new ProjectEditorView(context,
                                                    std::make_unique<ProjectEditorModel>(context.session, std::nullopt,
                                                                                         presentation.parentID()));
                   });
    registerScreen(AppPresentation::Kind::editProject,
                   [](const AppContext& context, const AppPresentation& presentation) -> HostedScreen* {
                       return new ProjectEditorView(
                           context, std::make_unique<ProjectEditorModel>(context.session, *presentation.project()));
                   });
    registerScreen(AppPresentation::Kind::newLabel, [](const AppContext& context, const AppPresentation&) {
        return new LabelEditorView(context, std::make_unique<LabelEditorModel>(context.session, std::nullopt));
    });
    registerScreen(AppPresentation::Kind::editLabel,
                   [](const AppContext& context, const AppPresentation& presentation) -> HostedScreen* {
                       return new LabelEditorView(
                           context, std::make_unique<LabelEditorModel>(context.session, *presentation.label()));
                   });
    registerScreen(AppPresentation::Kind::connectServer, [](const AppContext& context, const AppPresentation&) {
        return new ConnectServerView(context, std::make_unique<ConnectServerModel>(context.session));
    });
    // Quick go-to and the command palette are one view and one model class, told apart only by the
    // mode.
    registerScreen(AppPresentation::Kind::quickGoTo, [](const AppContext& context, const AppPresentation&) {
        return new CommandLauncherView(std::make_unique<LauncherModel>(context, CommandLauncherMode::quickGoTo));
    });
    registerScreen(AppPresentation::Kind::commandPalette, [](const AppContext& context, const AppPresentation&) {
        return new CommandLauncherView(std::make_unique<LauncherModel>(context, CommandLauncherMode::commandPalette));
    });
}

HostedScreen* PresentationRouter::makeScreen(const AppPresentation& presentation) const
{
    // find() rather than operator[], which would insert an empty factory for an unknown kind and
    // cannot be used in a const method.
    const auto found = m_factories.find(presentation.kind());
    if (found == m_factories.end())
        return nullptr;
    return found->second(m_context, presentation);
}

void PresentationRouter::registerScreen(AppPresentation::Kind kind, ScreenFactory factory)
{
    // An empty factory is never stored, so hasScreen() can go by the key alone and makeScreen()
    // can call what it finds.
    if (!factory) {
        m_factories.erase(kind);
        return;
    }
    m_factories[kind] = std::move(factory);
}
