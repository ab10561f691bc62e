/*
 * Pairs a colour dot with a hex line edit and keeps the text reduced to what
 * `VikunjaHex::normalized` returns. Typed, pasted and seeded text all arrive through the edit's
 * `textChanged` in `clean`, which writes the reduced text back, recolours the dot and then tells
 * the owner.
 */
#include "UI/ProjectEditor/ColorField.h"

#include "Model/Color.h"
#include "UI/Common/ProjectDot.h"

#include <QHBoxLayout>
#include <QLineEdit>

ColorField::ColorField(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("colorField"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_dot = new ProjectDot(QString(), 14, this);
    m_dot->setObjectName(QStringLiteral("colorField.dot"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("colorField.hex"));
    m_edit->setAccessibleName(tr("Hex"));
    m_edit->setPlaceholderText(tr("4287F5"));
    m_edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_dot, 0, Qt::AlignVCenter);
    layout->addWidget(m_edit, 1, Qt::AlignVCenter);
    setFocusProxy(m_edit);
    connect(m_edit, &QLineEdit::textChanged, this, &ColorField::clean);
}

QString ColorField::text() const
{
    return m_edit->text();
}

void ColorField::setText(const QString& text)
{
    m_edit->setText(text);
}

void ColorField::clean(const QString& typed)
{
    // Our own write-back comes through here again: it is already clean.
    if (m_writing)
        return;
    const QString cleaned = VikunjaHex::normalized(typed);
    if (cleaned != typed) {
        // The cursor stays after the characters kept from what stood before it.
        const qsizetype cursor = qMin(VikunjaHex::normalized(typed.left(m_edit->cursorPosition())).size(),
                                      cleaned.size());
        // The flag is up only around the write-back, so the nested `clean` returns at once and the
        // owner hears one signal, not two.
        m_writing = true;
        m_edit->setText(cleaned);
        // `setText` leaves the cursor at the end, so it is put back: typing "g" in the middle of
        // "1234" gives "12g34", the part before the cursor reduces to "12", and the cursor lands
        // at 2.
        m_edit->setCursorPosition(int(cursor));
        m_writing = false;
    }
    m_dot->setHexColor(cleaned);
    emit textChanged(cleaned);
}
