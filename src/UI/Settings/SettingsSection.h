#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QVBoxLayout;

// One group of the settings form: an optional header, a framed group of rows (a label with its value or control on
// the trailing side, or a control on its own) and a footer in the secondary colour.
class SettingsSection : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsSection(const QString& header, QWidget* parent = nullptr);

    QString header() const;
    QString footer() const;
    // The footer in red: a rule of the form is broken.
    bool isFooterWarning() const { return m_footerWarning; }

    // The row labelled `label`, or null.
    QWidget* row(const QString& label) const { return m_rows.value(label); }
    // The text of a row's value label; empty when the row is absent or its value is no label.
    QString rowValue(const QString& label) const;

public:
    // A labelled row with `value` on the trailing side; the row is returned so that it can be hidden.
    QWidget* addRow(const QString& label, QWidget* value);
    // A labelled row whose value is plain text.
    QLabel* addTextRow(const QString& label);
    // A control on a row of its own; a button keeps its own width at the leading side.
    void addControl(QWidget* control, Qt::Alignment alignment = {});
    // An empty text hides the footer.
    void setFooter(const QString& text);
    void setFooterWarning(bool warning);

private:
    QLabel* m_header = nullptr;
    QFrame* m_group = nullptr;
    QVBoxLayout* m_groupLayout = nullptr;
    QLabel* m_footer = nullptr;
    bool m_footerWarning = false;
    QHash<QString, QWidget*> m_rows;
};

// A plain-text label for data: never read as rich text.
QLabel* plainTextLabel(const QString& text = {}, QWidget* parent = nullptr);
