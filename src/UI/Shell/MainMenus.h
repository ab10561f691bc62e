#pragma once

#include "UI/Shell/MainMenusModel.h"

#include <QObject>

#include <memory>

class QAction;
class QMenu;
class QMenuBar;

// The main window's menus and their shortcuts over their model: titles, presence and enabled states follow each
// change the model announces.
class MainMenus : public QObject
{
    Q_OBJECT

public:
    using Command = MainMenusModel::Command;

    MainMenus(std::unique_ptr<MainMenusModel> model, QMenuBar* menuBar);
    ~MainMenus() override;

    // The action with this exact text, in any menu; null when there is none.
    QAction* action(const QString& text) const;
    QMenu* priorityMenu() const { return m_priorityMenu; }

    void update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* addItem(QMenu* menu, const QString& text, Command command);

    std::unique_ptr<MainMenusModel> m_model;
    QMenuBar* m_menuBar;
    QMenu* m_priorityMenu = nullptr;
    // Each item with the command it triggers.
    QList<std::pair<QAction*, Command>> m_items;
    QAction* m_toggleDone = nullptr;
    QAction* m_toggleFlag = nullptr;
};
