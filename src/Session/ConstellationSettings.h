#pragma once

#include <QObject>
#include <QSettings>
#include <QString>

#include <memory>

// Whether the star chart is offered, kept in the user defaults. On when nothing (or something other than a Boolean
// or number) is stored; creation writes nothing. UI thread.
class ConstellationSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)

public:
    static inline const QString isEnabledKey = QStringLiteral("constellation.isEnabled");

    explicit ConstellationSettings(std::shared_ptr<QSettings> defaults, QObject* parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }
    // Announces and writes only a real change.
    void setEnabled(bool enabled);

signals:
    void isEnabledChanged();

private:
    std::shared_ptr<QSettings> m_defaults;
    bool m_isEnabled = true;
};
