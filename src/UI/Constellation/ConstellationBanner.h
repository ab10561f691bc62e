#pragma once

#include <QWidget>

class QLabel;

// A notice across the top of the chart: a warning symbol and at most two lines of plain text, on the bar's
// background.
class ConstellationBanner : public QWidget
{
    Q_OBJECT

public:
    explicit ConstellationBanner(const QString& text, QWidget* parent = nullptr);

    QString text() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyMetrics();

    QLabel* m_symbol = nullptr;
    QLabel* m_text = nullptr;
};
