#include "UI/Common/AlertLook.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

namespace {

QLabel* headingLabel(QMessageBox* box)
{
    return box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
}

// QMessageBox sizes itself to the heading, so a short heading wraps the message four times: the heading's
// minimum width is set to what lays the longer text out on about two lines, within readable bounds.
void applyWidth(QMessageBox* box)
{
    QLabel* heading = headingLabel(box);
    if (!heading)
        return;
    const auto* message = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    const QFontMetrics metrics = heading->fontMetrics();
    const int headingWidth = metrics.horizontalAdvance(box->text());
    const int messageWidth = message ? message->fontMetrics().horizontalAdvance(message->text()) : 0;
    const int longest = qMax(headingWidth, messageWidth);
    const int character = metrics.averageCharWidth();
    const int wanted = longest <= character * 44 ? longest : longest / 2 + character * 4;
    heading->setMinimumWidth(qBound(character * 30, wanted, character * 64));
}

} // namespace

QString AlertLook::windowTitle(Kind kind)
{
    const QString name = QGuiApplication::applicationDisplayName();
    switch (kind) {
    case Kind::question:
        return QApplication::translate("AlertLook", "Question \u2014 %1").arg(name);
    case Kind::warning:
        return QApplication::translate("AlertLook", "Warning \u2014 %1").arg(name);
    }
    return name;
}

void AlertLook::apply(QMessageBox* box, Kind kind, const QString& heading, const QString& message)
{
    box->setWindowTitle(windowTitle(kind));
    box->setTextFormat(Qt::PlainText);
    box->setText(heading);
    if (!message.isEmpty())
        box->setInformativeText(message);
    // The informative label does not follow setTextFormat.
    const auto labels = box->findChildren<QLabel*>();
    for (QLabel* label : labels)
        label->setTextFormat(Qt::PlainText);
    if (QLabel* label = headingLabel(box)) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    applyWidth(box);
}

void AlertLook::setHeading(QMessageBox* box, const QString& heading)
{
    box->setText(heading);
    applyWidth(box);
}
