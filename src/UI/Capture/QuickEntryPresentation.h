#pragma once

#include <QObject>

// The count of the quick-entry panel's presentations: raised by one each time the panel is shown, so that the
// view inside resets its project and focus per presentation. Writing the value it holds announces nothing.
class QuickEntryPresentation : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    qint64 token() const { return m_token; }
    void setToken(qint64 token);

signals:
    void tokenChanged();

private:
    qint64 m_token = 0;
};
