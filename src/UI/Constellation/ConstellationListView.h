#pragma once

#include "UI/Style/IconTable.h"

#include <QListView>

#include <functional>
#include <optional>

class ConstellationListDelegate;
class ConstellationListItemModel;
class ContentUnavailableView;

// What both readable lists of the chart share: one painted row per item, a click on the row selects it and a
// click on its chevron opens it; from the keyboard the arrows move the current row, Space selects it and Return
// opens it. The selected row is the one the screen names, marked for assistive technology too. An empty list
// shows its placeholder over the viewport.
class ConstellationListView : public QListView
{
    Q_OBJECT

public:
    struct Texts
    {
        QString accessibleName;
        // The chevron's name.
        QString openName;
        AppIcon emptySymbol = AppIcon::constellation;
        QString emptyTitle;
    };

    ConstellationListView(Texts texts, std::function<void(qint64)> onSelect, std::function<void(qint64)> onOpen,
                          QWidget* parent = nullptr);

    ConstellationListItemModel* listModel() const { return m_model; }
    void setSelectedID(std::optional<qint64> id);
    std::optional<qint64> selectedID() const;
    ContentUnavailableView* placeholder() const { return m_placeholder; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followSelection(int previous, int current);
    void updatePlaceholder();
    qint64 idAt(const QModelIndex& index) const;

    ConstellationListItemModel* m_model = nullptr;
    ConstellationListDelegate* m_delegate = nullptr;
    ContentUnavailableView* m_placeholder = nullptr;
    std::function<void(qint64)> m_onSelect;
    std::function<void(qint64)> m_onOpen;
};
