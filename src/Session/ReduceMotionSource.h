#pragma once

#include <QObject>

// Whether the desktop asks programs to keep still (its animation switch is off). The platform's implementation
// follows the desktop; tests set the value themselves. Until told otherwise, motion is allowed.
class ReduceMotionSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool reducesMotion() const { return m_reducesMotion; }

signals:
    void reduceMotionChanged(bool reducesMotion);

protected:
    // Announces only a real change.
    void setReducesMotion(bool reducesMotion)
    {
        if (m_reducesMotion == reducesMotion)
            return;
        m_reducesMotion = reducesMotion;
        emit reduceMotionChanged(reducesMotion);
    }

private:
    bool m_reducesMotion = false;
};
