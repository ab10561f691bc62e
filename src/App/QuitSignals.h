#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// SIGTERM and SIGINT quit like the Quit item: the handler only writes a byte to a socket, and the event loop
// reads it and calls `quit` (a signal handler may not touch Qt). One per process.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(std::function<void()> quit, QObject* parent = nullptr);
    ~QuitSignals() override;

private:
    static void handle(int signal);

    std::function<void()> m_quit;
    QSocketNotifier* m_notifier = nullptr;
};
