#pragma once

#include "UI/Style/IconTable.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

// The empty state of a column or a sheet: a large symbol, a title, a description and an optional button, centred.
// Texts are plain.
class ContentUnavailableView : public QWidget
{
    Q_OBJECT

public:
    ContentUnavailableView(AppIcon symbol, const QString& title, const QString& description = QString(),
                           QWidget* parent = nullptr);

    void setSymbol(AppIcon symbol);
    AppIcon symbol() const { return m_symbol; }
    void setTitle(const QString& title);
    QString title() const;
    void setDescription(const QString& description);
    QString description() const;

    // Shows a button under the description; none when `text` is empty.
    QPushButton* setButton(const QString& text);
    QPushButton* button() const { return m_button; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateSymbol();

    AppIcon m_symbol;
    QLabel* m_symbolLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_descriptionLabel = nullptr;
    QPushButton* m_button = nullptr;
};
