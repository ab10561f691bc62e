#pragma once

// The star chart's panels on screen: a signed-in session over the in-memory backend (projects 5 and 6 writable),
// a zoomable surface over the chart's dark backdrop, and closures that count their calls.

#include "../UITesting.h"
#include "BackendSession.h"
#include "SessionTesting.h"

#include "Session/AppearanceSettings.h"
#include "UI/Constellation/ConstellationPalette.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/ViewColors.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// What the closures were called with, in call order.
struct CallLog
{
    QStringList calls;

    std::function<void()> note(const QString& name)
    {
        return [this, name] { calls.append(name); };
    }
    template <class T> std::function<void(T)> noteWith(const QString& name)
    {
        return [this, name](T value) { calls.append(name + QLatin1Char(' ') + QVariant::fromValue(value).toString()); };
    }
};

struct PanelSession : BackendSession
{
    std::unique_ptr<AppearanceSettings> appearance = std::make_unique<AppearanceSettings>(defaults);
    std::unique_ptr<AppScaledSurface> surface;
    QWidget* backdrop = nullptr;

    PanelSession() { SessionTesting::of(session).setServerAddress(QStringLiteral("https://tasks.example.com")); }
    ~PanelSession()
    {
        surface.reset();
        // Replies still on their way land before the session goes.
        QTest::qWait(20);
    }

    // `widget` on the chart's backdrop (or the window's ground) in a zoomed surface, shown.
    void show(QWidget* widget, QSize size = {380, 520}, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop,
              bool onChart = true)
    {
        backdrop = new QWidget;
        backdrop->setAutoFillBackground(true);
        QPalette ground = backdrop->palette();
        if (onChart)
            ground.setColor(QPalette::Window, ConstellationPalette::space());
        backdrop->setPalette(ground);
        auto* layout = new QVBoxLayout(backdrop);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addWidget(widget, 0, alignment);
        layout->addStretch(1);
        surface = std::make_unique<AppScaledSurface>(appearance.get(), backdrop);
        surface->resize(size);
        surface->show();
        settle();
    }

    QString picture(const QString& name) { return UITesting::savePicture(surface.get(), name); }

    static void settle() { QTest::qWait(30); }

    int count(const QString& operation) const { return int(backend->callsOf(operation).size()); }
};

// The texts of the labels called `name` under `root`, in creation order, visible ones only.
inline QStringList shownTexts(const QWidget* root, const QString& name)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>(name)) {
        if (label->isVisibleTo(root->window()))
            texts.append(label->text());
    }
    return texts;
}

inline int distance(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}
