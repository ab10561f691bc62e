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

    // The size the sheet can have on screen, given before it is sized and again once its frame is known: a screen
    // that scrolls takes its minimum down to it. Others keep their minimum.
    virtual void fitRoom(QSize room) { Q_UNUSED(room); }

signals:
    void dismissRequested();
    void interactiveDismissDisabledChanged(bool disabled);

private:
    bool m_interactiveDismissDisabled = false;
};
