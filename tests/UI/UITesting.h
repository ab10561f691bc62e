#pragma once

// Small helpers of the widget tests: pictures for review in the build folder, never in the source tree.

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

namespace UITesting {

// Saves what `widget` shows as pictures/<name>.png beside the test executable; answers the file's path.
inline QString savePicture(QWidget* widget, const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/pictures");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

} // namespace UITesting
