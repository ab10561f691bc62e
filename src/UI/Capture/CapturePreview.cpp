/*
 * Turns the parsed parts of a typed line into one label text and a separate spoken name. One pass
 * fills three lists, and whether any part was set aside then picks plain or rich text.
 */
#include "UI/Capture/CapturePreview.h"

#include "Core/EffectiveLocale.h"

#include <QCoreApplication>
#include <QLabel>
#include <QStringList>

void CapturePreview::show(QLabel* label, const std::optional<ParsedQuickAdd>& parsed, const QuickAddOutcome& outcome,
                          Instant now, const Calendar& calendar)
{
    const QString prefix = QCoreApplication::translate("CapturePreview", "Quick add magic understood: ");
    const QList<ParsedQuickAdd::PreviewPart> parts =
        parsed ? parsed->previewParts(now, calendar, effectiveLocale()) : QList<ParsedQuickAdd::PreviewPart>{};
    QStringList plain;
    QStringList rich;
    QStringList setAside;
    for (const ParsedQuickAdd::PreviewPart& part : parts) {
        const bool struck = (part.kind == ParsedQuickAdd::PreviewPart::Kind::project && outcome.projectSetAside) ||
                            (part.kind == ParsedQuickAdd::PreviewPart::Kind::dueDate && outcome.dueSetAside);
        plain.append(part.text);
        // Typed text goes into rich text here, so it is escaped: a "<" in a project name would
        // otherwise start a tag.
        rich.append(struck ? QStringLiteral("<s>%1</s>").arg(part.text.toHtmlEscaped()) : part.text.toHtmlEscaped());
        if (struck)
            setAside.append(part.text);
    }
    const QString separator = ParsedQuickAdd::previewSeparator();
    if (setAside.isEmpty()) {
        // Plain text as long as nothing is struck: a title with "<" in it stays as typed.
        label->setTextFormat(Qt::PlainText);
        label->setText(plain.join(separator));
        // The label is used again for each change of the line, so a tooltip from an earlier struck
        // part has to go.
        label->setToolTip(QString());
    } else {
        label->setTextFormat(Qt::RichText);
        label->setText(rich.join(separator.toHtmlEscaped()));
        label->setToolTip(QCoreApplication::translate("CapturePreview",
                                                      "Struck through: typed, but the choice below is used instead."));
    }
    // A strike cannot be heard, so set-aside parts are named again at the end: with Home and
    // Friday understood and Home set aside, the name ends in "(not used: Home)".
    QString spoken = prefix + plain.join(separator);
    if (!setAside.isEmpty())
        spoken += QCoreApplication::translate("CapturePreview", " (not used: %1)").arg(setAside.join(QStringLiteral(", ")));
    label->setAccessibleName(spoken);
}
