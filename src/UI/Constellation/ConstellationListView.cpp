/*
 * A list that reports what the user picks instead of selecting it itself. Clicks, Space and Return
 * turn a row into its id and call the select or the open callback. The selection comes back
 * through setSelectedID; the model then announces the row, and followSelection copies it into Qt's
 * selection model. The placeholder follows model resets and changes of size.
 */
#include "UI/Constellation/ConstellationListView.h"

#include "UI/Common/ContentUnavailableView.h"
#include "UI/Constellation/ConstellationListDelegate.h"
#include "UI/Constellation/ConstellationListItemModel.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

ConstellationListView::ConstellationListView(Texts texts, std::function<void(qint64)> onSelect,
                                             std::function<void(qint64)> onOpen, QWidget* parent)
    : QListView(parent)
    , m_onSelect(std::move(onSelect))
    , m_onOpen(std::move(onOpen))
{
    setAccessibleName(texts.accessibleName);
    m_model = new ConstellationListItemModel(texts.openName, this);
    m_delegate = new ConstellationListDelegate(m_model, this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    // The selection is the screen's: a press reports it, and the screen hands the new one back.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    connect(m_model, &ConstellationListItemModel::selectionMoved, this, &ConstellationListView::followSelection);
    // A reset is enough to watch, since the model changes its number of rows nowhere but in
    // setRows.
    connect(m_model, &QAbstractItemModel::modelReset, this, &ConstellationListView::updatePlaceholder);

    m_placeholder = new ContentUnavailableView(texts.emptySymbol, texts.emptyTitle, QString(), viewport());
    m_placeholder->setObjectName(QStringLiteral("constellation.list.placeholder"));
    // No reset has happened yet, so the empty model's placeholder is shown from here.
    updatePlaceholder();
}

void ConstellationListView::setSelectedID(std::optional<qint64> id)
{
    m_model->setSelectedID(id);
}

std::optional<qint64> ConstellationListView::selectedID() const
{
    return m_model->selectedID();
}

qint64 ConstellationListView::idAt(const QModelIndex& index) const
{
    return m_model->row(index.row()).id;
}

void ConstellationListView::followSelection(int previous, int current)
{
    // What assistive technology reads as the selected row.
    Q_UNUSED(previous);
    if (current < 0) {
        // Clears the selected rows but keeps the current index, so the keyboard stays where it
        // was.
        selectionModel()->clearSelection();
        return;
    }
    // NoSelection stops the user's input from selecting, not a direct call on the selection model.
    // select() leaves the current index alone.
    selectionModel()->select(m_model->index(current), QItemSelectionModel::ClearAndSelect);
}

void ConstellationListView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    // Without a current row, or with a modifier held, the key goes on to QListView, which also
    // handles the arrows.
    if (current.isValid() && event->modifiers() == Qt::NoModifier) {
        if (event->key() == Qt::Key_Space) {
            if (m_onSelect)
                m_onSelect(idAt(current));
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (m_onOpen)
                m_onOpen(idAt(current));
            event->accept();
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void ConstellationListView::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    // Makes the clicked row the keyboard's row too, so the arrows go on from there.
    setCurrentIndex(index);
    const qint64 id = idAt(index);
    // visualRect and the mouse position are both in viewport coordinates, and the delegate paints
    // its arrow in this same rectangle. At zoom 1 the last 32 pixels of a row open it and the rest
    // selects it. Without an open callback a click there does nothing; it does not fall back to
    // selecting.
    if (ConstellationListDelegate::chevronRect(visualRect(index), this).contains(event->position().toPoint())) {
        if (m_onOpen)
            m_onOpen(id);
    } else if (m_onSelect) {
        m_onSelect(id);
    }
}

void ConstellationListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // The placeholder is a child of the viewport and in no layout, so its size is set by hand,
    // after the base class has handled the resize.
    m_placeholder->setGeometry(viewport()->rect());
}

void ConstellationListView::updatePlaceholder()
{
    m_placeholder->setGeometry(viewport()->rect());
    m_placeholder->setVisible(m_model->rowCount() == 0);
}
