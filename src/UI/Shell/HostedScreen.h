#pragma once

#include <QWidget>

// A screen shown in a sheet over a window. It gives its own window title and minimum size, closes itself with
// `dismissRequested()` (or by setting the session's presentation to none), and while it works it can refuse
// interactive dismissal: the sheet reads `isInteractiveDismissDisabled` before Escape or the close button closes it.
class HostedScreen : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool interactiveDismissDisabled READ isInteractiveDismissDisabled WRITE setInteractiveDismissDisabled
                   NOTIFY interactiveDismissDisabledChanged)

public:
    using QWidget::QWidget;

    bool isInteractiveDismissDisabled() const { return m_interactiveDismissDisabled; }
    void setInteractiveDismissDisabled(bool disabled);

    // The screen's minimum in a sheet: as given, but no more than the room the sheet has on screen (the sheet
    // scrolls the screen beyond it).
    void setSheetMinimumSize(QSize size);
    // The size the sheet can have on screen, given before it is sized and again once its frame is known. The sheet
    // minimum is held within it; a screen that scrolls its own content may take its minimum down further.
    virtual void fitRoom(QSize room);

signals:
    void dismissRequested();
    void interactiveDismissDisabledChanged(bool disabled);

private:
    bool m_interactiveDismissDisabled = false;
    QSize m_sheetMinimum;
    QSize m_room{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
};
