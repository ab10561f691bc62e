#pragma once

#include <QString>
#include <QWidget>

class ProjectDot;
class QLineEdit;

// The "Colour" value of both structure editors: a dot for the current colour and a "Hex" field that keeps its text
// reduced to at most six hexadecimal digits as the user types or pastes, and as the owner seeds it.
class ColorField : public QWidget
{
    Q_OBJECT

public:
    explicit ColorField(QWidget* parent = nullptr);

    QString text() const;
    // Seeds the field; the text is cleaned like typed text.
    void setText(const QString& text);

    QLineEdit* lineEdit() const { return m_edit; }
    ProjectDot* dot() const { return m_dot; }

signals:
    // The cleaned text, once per change.
    void textChanged(const QString& text);

private:
    void clean(const QString& typed);

    ProjectDot* m_dot = nullptr;
    QLineEdit* m_edit = nullptr;
    bool m_writing = false;
};
