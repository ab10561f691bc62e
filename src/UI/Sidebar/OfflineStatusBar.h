#pragma once

#include "UI/Shell/AppContext.h"

#include <QString>
#include <QWidget>

class QLabel;

// The strip below the sidebar's list that says when the session cannot reach the server and how many tasks wait
// to be sent. Hidden, taking no room, while there is nothing to say.
class OfflineStatusBar : public QWidget
{
    Q_OBJECT

public:
    explicit OfflineStatusBar(const AppContext& context, QWidget* parent = nullptr);

    // The strip's rules, without a widget: whether it shows, its text and its symbol's name.
    static bool hasMessage(bool isOffline, qint64 pendingCount);
    static QString message(bool isOffline, qint64 pendingCount);
    static QString systemImage(bool isOffline);

    // What is on screen now (for tests and assistive tools).
    QString text() const;
    QString shownSystemImage() const { return m_systemImage; }

    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void applyMetrics();
    void layOutText();

    AppContext m_context;
    QLabel* m_symbol = nullptr;
    QLabel* m_text = nullptr;
    QString m_message;
    QString m_systemImage;
};
