#pragma once

#include <QObject>

// For the start-up benchmark only: with KOVRA_EXIT_AFTER_FIRST_LIST_PAINT set in the environment, the program prints
// one line once a task list with date sections has been painted for the first time ("first-list-paint <VmRSS kB>
// <VmHWM kB>"), another a second later ("settled ..."), and ends. A value above 1 is that many seconds instead, for
// runs slowed down by a profiler. Without the variable nothing is installed.
class FirstPaintProbe : public QObject
{
public:
    // Installs the probe on the application when the environment asks for it.
    static void installIfAsked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;

    bool m_done = false;
};
