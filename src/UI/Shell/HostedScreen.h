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

signals:
    void dismissRequested();
    void interactiveDismissDisabledChanged(bool disabled);

private:
    bool m_interactiveDismissDisabled = false;
};
