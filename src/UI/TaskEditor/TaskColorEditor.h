#pragma once

#include <QPointer>
#include <QWidget>

#include <QColorDialog>
class QLabel;
class QLineEdit;
class QPushButton;
class TaskDraftHolder;

// The task's colour: a swatch that opens a colour dialog, the "RRGGBB" text as typed with "Clear Color", and the
// error while the text is no colour.
class TaskColorEditor : public QWidget
{
    Q_OBJECT

public:
    explicit TaskColorEditor(TaskDraftHolder* holder, QWidget* parent = nullptr);

    // The colour the swatch shows: the text's colour, or the highlight colour for none.
    QColor shownColor() const;

    QPushButton* swatch() const { return m_swatch; }
    QLineEdit* hexField() const { return m_hex; }
    QPushButton* clearButton() const { return m_clear; }
    QLabel* errorText() const { return m_error; }
    // The open dialog, or null.
    QColorDialog* dialog() const { return m_dialog; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void openDialog();
    void write(const QString& hexColor);
    void refresh();

    QPointer<TaskDraftHolder> m_holder;
    QPushButton* m_swatch = nullptr;
    QLineEdit* m_hex = nullptr;
    QPushButton* m_clear = nullptr;
    QLabel* m_error = nullptr;
    QPointer<QColorDialog> m_dialog;
};
