#include "UI/Shell/SheetDialog.h"

#include "UI/Common/WindowFit.h"
#include "UI/Style/AppScaledSurface.h"

#include <QEvent>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

// As large as its content asks within the room it is given; beyond that the content scrolls.
class SheetScrollArea : public QScrollArea
{
public:
    SheetScrollArea(QWidget* content, QWidget* parent)
        : QScrollArea(parent)
    {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        // Only the screen's own fields take the focus.
        setFocusPolicy(Qt::NoFocus);
        setWidget(content);
        follow();
    }

    void setRoom(QSize room)
    {
        m_room = room;
        follow();
    }

    QSize minimumSizeHint() const override { return withinRoom(contentMinimum()); }
    QSize sizeHint() const override { return withinRoom(widget()->sizeHint().expandedTo(contentMinimum())); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The content's minimum changed (a zoom, a section shown): the dialog follows.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            follow();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    // A side scrolls only when the room is short of the content: otherwise the sheet is as large as its content.
    void follow()
    {
        const QSize content = contentMinimum();
        setVerticalScrollBarPolicy(content.height() > m_room.height() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(content.width() > m_room.width() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        updateGeometry();
    }

    // At its narrowest, with the height its wrapped texts take there.
    QSize contentMinimum() const
    {
        const QWidget* content = widget();
        QSize size = content->minimumSize().expandedTo(content->minimumSizeHint());
        if (content->hasHeightForWidth())
            size.setHeight(std::max(size.height(), content->heightForWidth(size.width())));
        return size;
    }
    // `size` within the room, with the width or height of the scroll bar of a side whose content does not fit.
    QSize withinRoom(QSize size) const
    {
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        const QSize content = contentMinimum();
        if (content.height() > m_room.height())
            size.rwidth() += bar;
        if (content.width() > m_room.width())
            size.rheight() += bar;
        return size.boundedTo(m_room);
    }

    QSize m_room{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
};

SheetDialog::SheetDialog(HostedScreen* screen, AppearanceSettings* appearance, QWidget* parent)
    : QDialog(parent)
    , m_screen(screen)
{
    setWindowTitle(screen->windowTitle());
    connect(screen, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* content = appearance ? static_cast<QWidget*>(new AppScaledSurface(appearance, screen)) : screen;
    m_scroll = new SheetScrollArea(content, this);
    layout->addWidget(m_scroll);
}

void SheetDialog::reject()
{
    if (m_screen && m_screen->isInteractiveDismissDisabled())
        return;
    QDialog::reject();
}

void SheetDialog::place(const QWidget* mainWindow)
{
    if (m_screen) {
        const QSize size = m_screen->minimumSize().expandedTo(m_screen->sizeHint());
        if (!size.isEmpty())
            resize(size);
    }
    const QPointer<HostedScreen> screen = m_screen;
    const QPointer<QScrollArea> scroll = m_scroll;
    WindowFit::place(this, mainWindow, [screen, scroll](QSize room) {
        if (screen)
            screen->fitRoom(room);
        if (scroll)
            static_cast<SheetScrollArea*>(scroll.data())->setRoom(room);
    });
}
