#include "UI/Settings/SettingsWindow.h"

#include "UI/Common/WindowFit.h"
#include "UI/Settings/SettingsView.h"
#include "UI/Style/AppScaledSurface.h"

#include <QCloseEvent>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The window of a run without a main window (tests, or before the main window exists).
QPointer<SettingsWindow>& unparentedWindow()
{
    static QPointer<SettingsWindow> window;
    return window;
}

} // namespace

SettingsWindow::SettingsWindow(const AppContext& context, SoftwareUpdates* updates, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window)
{
    setObjectName(QStringLiteral("settings.window"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Settings"));
    m_form = new SettingsView(context, updates);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(context.appearance ? static_cast<QWidget*>(new AppScaledSurface(context.appearance, m_form))
                                         : m_form);
    if (mainWindow)
        mainWindow->installEventFilter(this);
    // Closes as desktop preference windows do; a field that uses the key itself (a shortcut recorder) hears it first.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);
}

SettingsWindow* SettingsWindow::openWindow(QWidget* mainWindow)
{
    if (!mainWindow) {
        SettingsWindow* window = unparentedWindow();
        return window && !window->m_closed ? window : nullptr;
    }
    for (SettingsWindow* window : mainWindow->findChildren<SettingsWindow*>(QString(), Qt::FindDirectChildrenOnly))
        if (!window->m_closed)
            return window;
    return nullptr;
}

SettingsWindow* SettingsWindow::showOrRaise(const AppContext& context, QWidget* mainWindow, SoftwareUpdates* updates)
{
    SettingsWindow* window = openWindow(mainWindow);
    if (!window) {
        window = new SettingsWindow(context, updates, mainWindow);
        if (!mainWindow)
            unparentedWindow() = window;
        window->resize(window->minimumSizeHint().expandedTo(window->minimumSize()));
        // On a small screen the form scrolls rather than reach past the screen's edge.
        const QPointer<SettingsView> form = window->form();
        WindowFit::place(window, mainWindow, [form](QSize room) {
            if (form)
                form->setMinimumLimit(room);
        });
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void SettingsWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        m_closed = true;
}

bool SettingsWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The main window closing takes this one with it; whether it really closed is known only afterwards.
    if (watched == parent() && event->type() == QEvent::Close) {
        QTimer::singleShot(0, this, [this] {
            if (auto* main = parentWidget(); main && !main->isVisible())
                close();
        });
    }
    return QWidget::eventFilter(watched, event);
}
