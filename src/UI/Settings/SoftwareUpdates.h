#pragma once

#include <QObject>
#include <QVariant>

#include <functional>
#include <memory>

// An updater that runs under its own control once created: its automatic-check switch and a check started by
// the user.
class SoftwareUpdateController
{
public:
    virtual ~SoftwareUpdateController() = default;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool checks) = 0;
    virtual void checkForUpdates() = 0;
};

// Whether this run can update itself, decided once at creation: only when the build names an update feed and the
// process is not a test run. Without a controller the menu and the settings offer no update check. GUI thread.
class SoftwareUpdates : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool checksAutomatically READ checksAutomatically WRITE setChecksAutomatically NOTIFY
                   checksAutomaticallyChanged)

public:
    using ControllerFactory = std::function<std::unique_ptr<SoftwareUpdateController>()>;

    // The build's feed; this build names none and has no updater, so there is no controller.
    explicit SoftwareUpdates(QObject* parent = nullptr);
    // `feed` is taken only when it is a non-empty string; `makeController` creates the started updater.
    SoftwareUpdates(const QVariant& feed, ControllerFactory makeController, QObject* parent = nullptr);
    ~SoftwareUpdates() override;

    SoftwareUpdateController* controller() const { return m_controller.get(); }
    // The host that serves the update feed; empty without a feed.
    const QString& feedHost() const { return m_feedHost; }

    // The updater's switch; false without a controller, where writing changes nothing.
    bool checksAutomatically() const;
    void setChecksAutomatically(bool checks);

    // The update feed the build names: none.
    static QVariant buildUpdateFeed();

signals:
    void checksAutomaticallyChanged();

private:
    std::unique_ptr<SoftwareUpdateController> m_controller;
    QString m_feedHost;
};
