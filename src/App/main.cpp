/*
 * Sets the application's identity, claims the single instance, then builds the application,
 * connects the activation and quit requests to it, and runs the event loop.
 */
#include "App/FirstPaintProbe.h"
#include "App/KovraApplication.h"
#include "App/QuitSignals.h"
#include "App/SingleInstance.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Style/IconTable.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kovra"));
    QCoreApplication::setApplicationName(QStringLiteral("Kovra"));
    QGuiApplication::setDesktopFileName(KovraApplication::applicationID());
    IconTable::useFallbackTheme();
    FirstPaintProbe::installIfAsked();

    // A second start hands over to the running one.
    SingleInstance instance(QDBusConnection::sessionBus(), KovraApplication::applicationID());
    if (!instance.claim())
        return 0;

    // Built only after the claim, so a second start never gets this far. Locals die in reverse
    // order: the signal handlers before `kovra`, the claimed name after it.
    KovraApplication kovra;
    QObject::connect(&instance, &SingleInstance::activationRequested, &kovra, &KovraApplication::openMainWindow);
    QuitSignals quitSignals([&kovra] { kovra.requestQuit(); });
    kovra.mainWindow().show();
    return app.exec();
}
