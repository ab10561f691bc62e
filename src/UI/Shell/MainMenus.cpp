/*
 * Builds the menu bar once and then keeps it in step with its model. Each entry is recorded with
 * its command in `m_items`; triggering an entry goes to the model, and each `changed()` from the
 * model runs `update()` over that list. An event filter on the whole application settles the one
 * chord that both a menu entry and a text field use.
 */
#include "UI/Shell/MainMenus.h"

#include "UI/Shell/MenuShortcuts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// Editable text fields keep their own editing keys that a window shortcut would otherwise take.
bool isEditableTextField(const QObject* object)
{
    // `QPlainTextEdit` does not derive from `QTextEdit`, so each needs its own cast. A read-only
    // field counts as not editable and leaves the chord to the menu.
    if (const auto* line = qobject_cast<const QLineEdit*>(object))
        return !line->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(object))
        return !plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(object))
        return !rich->isReadOnly();
    return false;
}

} // namespace

MainMenus::MainMenus(std::unique_ptr<MainMenusModel> model, QMenuBar* menuBar)
    : QObject(menuBar)
    , m_model(std::move(model))
    , m_menuBar(menuBar)
{
    QMenu* file = menuBar->addMenu(tr("&File"));
    addItem(file, tr("New Task"), Command::newTask)->setShortcut(MenuShortcuts::newTask());
    addItem(file, tr("Quick Entry"), Command::quickEntry)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Space));
    file->addSeparator();
    QAction* settings = addItem(file, tr("Settings\u2026"), Command::settings);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // On macOS the role moves the entry into the application menu, as it does for Quit below.
    settings->setMenuRole(QAction::PreferencesRole);
    QAction* quit = addItem(file, tr("Quit"), Command::quit);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);

    QMenu* view = menuBar->addMenu(tr("&View"));
    // On a US layout plus is Shift with the equals key, so the second chord lets the user zoom in
    // without Shift.
    addItem(view, tr("Zoom In"), Command::zoomIn)
        ->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    addItem(view, tr("Zoom Out"), Command::zoomOut)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    addItem(view, tr("Actual Size"), Command::actualSize)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));

    QMenu* navigate = menuBar->addMenu(tr("&Navigate"));
    addItem(navigate, tr("Quick Go To\u2026"), Command::quickGoTo)->setShortcut(MenuShortcuts::quickGoTo());
    addItem(navigate, tr("Command Palette\u2026"), Command::commandPalette)
        ->setShortcut(MenuShortcuts::commandPalette());
    addItem(navigate, tr("Constellation"), Command::constellation)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    navigate->addSeparator();
    addItem(navigate, tr("Refresh"), Command::refresh)->setShortcut(MenuShortcuts::refresh());

    QMenu* task = menuBar->addMenu(tr("&Task"));
    addItem(task, tr("Edit Task"), Command::editTask)->setShortcut(MenuShortcuts::editTask());
    m_toggleDone = addItem(task, tr("Complete Task"), Command::toggleDone);
    m_toggleFlag = addItem(task, tr("Flag Task"), Command::toggleFlag);
    m_priorityMenu = task->addMenu(tr("Priority"));
    // The submenu's own entry is listed too, so that it follows the state of the priority command
    // like the items inside it.
    m_items.append({m_priorityMenu->menuAction(), Command::priority});
    const QList<TaskPriority> priorities = TaskPriority::allCases();
    for (const TaskPriority priority : priorities) {
        QAction* item = m_priorityMenu->addAction(priority.title());
        m_items.append({item, Command::priority});
        // These items bypass `addItem` because a command carries no priority value; the model's
        // `trigger` does nothing for `priority`.
        connect(item, &QAction::triggered, this, [this, priority] { m_model->setPriority(priority); });
    }
    task->addSeparator();
    addItem(task, tr("Duplicate Task"), Command::duplicateTask);
    task->addSeparator();
    addItem(task, tr("Delete Task\u2026"), Command::deleteTask)->setShortcut(MenuShortcuts::deleteTask());

    connect(m_model.get(), &MainMenusModel::changed, this, &MainMenus::update);
    // Installed on the application because the filter has to see events sent to text fields
    // anywhere, not just to the menu bar.
    qApp->installEventFilter(this);
    // Sets the first states, since `changed()` reports only later changes.
    update();
}

MainMenus::~MainMenus()
{
    qApp->removeEventFilter(this);
}

// Entries made here need no further wiring: listing them gives them visibility and enabled state,
// and the connection sends their command to the model.
QAction* MainMenus::addItem(QMenu* menu, const QString& text, Command command)
{
    QAction* item = menu->addAction(text);
    m_items.append({item, command});
    connect(item, &QAction::triggered, this, [this, command] { m_model->trigger(command); });
    return item;
}

QAction* MainMenus::action(const QString& text) const
{
    // Searches all descendants of the menu bar and returns the first match. The text must match
    // with its ellipsis and in its current wording: while the selected task is done, “Complete
    // Task” finds nothing and “Reopen Task” does.
    const QList<QAction*> actions = m_menuBar->findChildren<QAction*>();
    for (QAction* candidate : actions) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

void MainMenus::update()
{
    for (const auto& [item, command] : std::as_const(m_items)) {
        item->setVisible(m_model->isOffered(command));
        item->setEnabled(m_model->isEnabled(command));
    }
    m_priorityMenu->setEnabled(m_model->isEnabled(Command::priority));
    m_toggleDone->setText(m_model->isOn(Command::toggleDone) ? tr("Reopen Task") : tr("Complete Task"));
    m_toggleFlag->setText(m_model->isOn(Command::toggleFlag) ? tr("Remove Flag") : tr("Flag Task"));
}

bool MainMenus::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends `ShortcutOverride` to the focused widget before it matches shortcuts; accepting it
    // turns the chord into an ordinary key press for that widget.
    if (event->type() == QEvent::ShortcutOverride && isEditableTextField(watched)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers must be exactly Ctrl, so Ctrl+Shift+Backspace is not held back here.
        if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::ControlModifier) {
            // The field deletes the word; "Delete Task…" answers the chord only elsewhere.
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
