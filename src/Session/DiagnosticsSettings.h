#pragma once

#include <QObject>
#include <QSettings>
#include <QString>

#include <memory>

// The opt-in switch for error reports. Read once here; reading starts and stops nothing (start-up applies the
// stored choice itself). A change is written, marks the offer as seen and starts or closes reporting. UI thread.
class DiagnosticsSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool sendErrorReports READ sendErrorReports WRITE setSendErrorReports NOTIFY sendErrorReportsChanged)
    Q_PROPERTY(bool hasBeenOffered READ hasBeenOffered WRITE setHasBeenOffered NOTIFY hasBeenOfferedChanged)

public:
    static inline const QString sendErrorReportsKey = QStringLiteral("diagnostics.sendErrorReports");
    static inline const QString hasBeenOfferedKey = QStringLiteral("diagnostics.hasBeenOffered");

    explicit DiagnosticsSettings(std::shared_ptr<QSettings> defaults, QObject* parent = nullptr);

    bool sendErrorReports() const { return m_sendErrorReports; }
    void setSendErrorReports(bool send);

    bool hasBeenOffered() const { return m_hasBeenOffered; }
    void setHasBeenOffered(bool offered);

signals:
    void sendErrorReportsChanged();
    void hasBeenOfferedChanged();

private:
    std::shared_ptr<QSettings> m_defaults;
    bool m_sendErrorReports = false;
    bool m_hasBeenOffered = false;
};
