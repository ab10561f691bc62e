#pragma once

#include "Constellation/ScannerMode.h"
#include "Session/SessionValues.h"

#include <QList>
#include <QScrollArea>

#include <functional>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QMenu;

// The strip of scanner chips above the star chart: one chip per fixed mode, a chip whose menu picks a label, and
// "Clear Scan" while a mode is set. The active chip is checked and shows how many tasks match. The bar keeps no
// mode of its own: it reads and writes the screen's through a binding, and `refresh` shows a change the screen
// made itself. Assistive technology reads the bar as "Scanner", described by its status ("Scanner off", or the
// count of matching tasks).
class ConstellationScannerBar : public QScrollArea
{
    Q_OBJECT

public:
    // The screen's mode: absent means the scanner is off.
    struct ModeBinding
    {
        std::function<std::optional<ScannerMode>()> get;
        std::function<void(std::optional<ScannerMode>)> set;
    };

    ConstellationScannerBar(QList<TaskLabelSummary> labels, qint64 matchCount, ModeBinding mode,
                            QWidget* parent = nullptr);

    void setLabels(QList<TaskLabelSummary> labels);
    void setMatchCount(qint64 matchCount);
    // Calls `refresh` whenever `sender` emits `signal` (the screen's change of mode).
    template <class Sender, class Signal> void followModeChanges(Sender* sender, Signal signal)
    {
        connect(sender, signal, this, &ConstellationScannerBar::refresh);
    }

    const QList<TaskLabelSummary>& labels() const { return m_labels; }
    qint64 matchCount() const { return m_matchCount; }
    // "Scanner off", or the counted matches while a mode is set.
    QString status() const;
    // The title of the bound label mode's label; none for another mode or a label not offered.
    std::optional<QString> activeLabelTitle() const;

    // The chip of a fixed mode, the label chip (none without labels), its menu, the clear chip (none while off).
    QAbstractButton* chip(const ScannerMode& mode) const;
    QAbstractButton* labelChip() const;
    QMenu* labelMenu() const { return m_labelMenu; }
    QAbstractButton* clearChip() const;

    static QString chipTitle(const ScannerMode& mode);
    static QString chipSymbol(const ScannerMode& mode);

public slots:
    // Shows the bound mode anew.
    void refresh();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void toggle(const ScannerMode& mode);
    void rebuildLabelMenu();
    void applyMetrics();

    QList<TaskLabelSummary> m_labels;
    qint64 m_matchCount = 0;
    ModeBinding m_mode;
    QWidget* m_row = nullptr;
    QHBoxLayout* m_layout = nullptr;
    QList<QAbstractButton*> m_fixedChips;
    QAbstractButton* m_labelChip = nullptr;
    QMenu* m_labelMenu = nullptr;
    QAbstractButton* m_clearChip = nullptr;
};
