#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace ConstellationPanelStyle {
class TintedLabel;
}

// One figure of the project panel's statistics: the value over its caption, read by assistive technology as one
// element ("3 Open"). The value takes `tint`, or the primary colour without one.
class ConstellationStatCell : public QWidget
{
    Q_OBJECT

public:
    enum class Tint { none, red, orange };

    ConstellationStatCell(const QString& title, const QString& value, Tint tint = Tint::none,
                          QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString value() const { return m_value; }
    Tint tint() const { return m_tint; }
    void setValue(const QString& value);
    // The colour the value is drawn in.
    QColor valueColor() const;

private:
    void updateAccessibleName();

    QString m_title;
    QString m_value;
    Tint m_tint;
    ConstellationPanelStyle::TintedLabel* m_valueLabel = nullptr;
    ConstellationPanelStyle::TintedLabel* m_titleLabel = nullptr;
};
