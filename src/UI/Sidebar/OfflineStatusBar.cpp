/*
 * Shows a line with a symbol and a text while the session is offline or has tasks waiting to sync,
 * and hides itself otherwise. Both session signals lead to refresh(), which stores the full
 * message and symbol name, then has applyMetrics() draw the symbol and layOutText() fit the text.
 * Those two also run again when the style, font or width changes, always from the stored values,
 * so a text cut for a narrow bar comes back whole when there is room.
 */
#include "UI/Sidebar/OfflineStatusBar.h"

#include "Core/EnglishPlural.h"
#include "Session/AppSession.h"
#include "UI/Common/ViewAccessibility.h"
#include "UI/Sidebar/SidebarRows.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/IconTable.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>

#include <cmath>

namespace {

// The lengths, in points before the zoom.
constexpr double horizontalPadding = 12;
constexpr double verticalPadding = 8;
constexpr double spacing = 6;
constexpr int maximumLines = 2;

} // namespace

OfflineStatusBar::OfflineStatusBar(const AppContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_symbol(new QLabel(this))
    , m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("sidebar.offlineStatus"));
    setAttribute(Qt::WA_StyledBackground, false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // Only the text is read out; the symbol says the same.
    ViewAccessibility::hide(m_symbol);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    // Ignored, so that a long message does not ask for a wider sidebar; the stretch below gives
    // the label what the symbol leaves.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A status line the eye finds: above the smallest text of the window, in the palette's text colour.
    TextStyles::apply(m_text, TextStyle::subheadline);
    TextStyles::apply(m_symbol, TextStyle::subheadline);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_symbol, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 1, Qt::AlignVCenter);
    // No symbol is chosen yet, so this sets only margins and spacing; refresh() below brings the
    // pixmap.
    applyMetrics();

    AppSession* session = m_context.session;
    connect(session, &AppSession::isOfflineChanged, this, &OfflineStatusBar::refresh);
    connect(session, &AppSession::pendingSyncTaskIDsChanged, this, &OfflineStatusBar::refresh);
    refresh();
}

bool OfflineStatusBar::hasMessage(bool isOffline, qint64 pendingCount)
{
    return isOffline || pendingCount > 0;
}

QString OfflineStatusBar::message(bool isOffline, qint64 pendingCount)
{
    // Offline with 0 pending gives "Offline" alone, and with 3 it adds the waiting phrase for 3.
    // Online the waiting phrase is returned even for 0, so hasMessage() has to be asked first.
    const QString waiting = tr("%1 waiting to sync").arg(countedPhrase(pendingCount, tr("task"), tr("tasks")));
    if (isOffline)
        return pendingCount == 0 ? tr("Offline") : tr("Offline — %1").arg(waiting);
    return waiting;
}

QString OfflineStatusBar::systemImage(bool isOffline)
{
    return isOffline ? QStringLiteral("wifi.slash") : QStringLiteral("arrow.triangle.2.circlepath");
}

QString OfflineStatusBar::text() const
{
    // isHidden() tells whether the bar itself was hidden, so the text is right even before the
    // window is shown. It is the full message, not the cut one on the label.
    return isHidden() ? QString() : m_message;
}

void OfflineStatusBar::refresh()
{
    const AppSession* session = m_context.session;
    const bool offline = session->isOffline();
    const qint64 pending = session->pendingSyncTaskIDs().size();
    if (!hasMessage(offline, pending)) {
        // Clearing the symbol name too makes the next message draw its pixmap afresh, at the
        // metrics of that moment.
        m_message.clear();
        m_systemImage.clear();
        hide();
        return;
    }
    m_message = message(offline, pending);
    // The label's own text may be cut, so the accessible name carries the whole message.
    m_text->setAccessibleName(m_message);
    // A change of the count alone, say from 2 to 3, keeps the pixmap; going offline or online
    // replaces it.
    if (const QString symbol = systemImage(offline); symbol != m_systemImage) {
        m_systemImage = symbol;
        applyMetrics();
    }
    layOutText();
    show();
}

void OfflineStatusBar::applyMetrics()
{
    auto* box = static_cast<QHBoxLayout*>(layout());
    const auto pt = [this](double points) { return AppScaledSurface::scaled(points, this); };
    box->setContentsMargins(pt(horizontalPadding), pt(verticalPadding), pt(horizontalPadding), pt(verticalPadding));
    box->setSpacing(pt(spacing));
    if (!m_systemImage.isEmpty()) {
        // The symbol is as tall as a line of its own font, so it grows with the text. The device
        // pixel ratio keeps it sharp on dense screens.
        const int side = m_symbol->fontMetrics().height();
        m_symbol->setPixmap(
            IconTable::icon(SidebarRows::iconForSymbol(m_systemImage)).pixmap(QSize(side, side), devicePixelRatioF()));
    }
}

void OfflineStatusBar::layOutText()
{
    // At most two lines: a text that needs more is cut at the end of the second.
    const int width = m_text->width() > 0 ? m_text->width() : m_text->sizeHint().width();
    const QFontMetrics metrics = m_text->fontMetrics();
    QTextLayout layout(m_message, m_text->font());
    layout.beginLayout();
    QStringList lines;
    for (int i = 0; i < maximumLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides where the line breaks, so textStart() and textLength() are read only
        // after it is set.
        line.setLineWidth(width);
        // The second line takes all the remaining text, not just what fits, so that elidedText()
        // ends it with an ellipsis when it is too long.
        if (i == maximumLines - 1)
            lines.append(metrics.elidedText(m_message.mid(line.textStart()), Qt::ElideRight, width));
        else
            lines.append(m_message.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    m_text->setText(lines.join(QLatin1Char('\n')));
    // The height follows the lines in use: at a line spacing of 16, one line gives 18 and two give
    // 34.
    m_text->setFixedHeight(metrics.lineSpacing() * int(lines.size()) + 2);
}

QSize OfflineStatusBar::minimumSizeHint() const
{
    // A minimum width of 0 lets the sidebar shrink freely; the text is cut instead.
    return {0, QWidget::minimumSizeHint().height()};
}

void OfflineStatusBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::PaletteChange || event->type() == QEvent::LocaleChange) {
        // The pixmap is a fixed image and the line breaks were measured with the old font, so
        // neither would follow the change by itself.
        applyMetrics();
        if (!m_message.isEmpty())
            layOutText();
    }
    QWidget::changeEvent(event);
}

void OfflineStatusBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The line breaks are fixed in the label's text, so a new width needs a new layout.
    if (!m_message.isEmpty())
        layOutText();
}

void OfflineStatusBar::paintEvent(QPaintEvent*)
{
    // The bar material: the window colour a shade apart from the list, with a hairline above.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    QColor line = ViewColors::secondary(this);
    line.setAlphaF(0.25f);
    painter.setPen(line);
    painter.drawLine(rect().topLeft(), rect().topRight());
}
