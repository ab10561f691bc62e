#pragma once

#include <QPlainTextEdit>

// A plain-text editor that grows with its text between a smallest and a largest number of lines, then scrolls.
// Return adds a line, as in any multi-line editor.
class AutoGrowingTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    AutoGrowingTextEdit(int minimumLines, int maximumLines, QWidget* parent = nullptr);

    int minimumLines() const { return m_minimumLines; }
    int maximumLines() const { return m_maximumLines; }
    // The lines the text takes at the current width, wrapped lines included.
    int contentLines() const;
    // The lines the editor is tall enough for.
    int visibleLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();
    int heightFor(int lines) const;

    int m_minimumLines;
    int m_maximumLines;
    int m_lines = 0;
};
