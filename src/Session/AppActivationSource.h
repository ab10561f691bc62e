#pragma once

#include <QObject>

// Tells when the application becomes the active one again, a good moment to retry the server. The platform's
// implementation follows the GUI application's state; tests emit the signal themselves.
class AppActivationSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void applicationBecameActive();
};
