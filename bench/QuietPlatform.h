#pragma once

// The offscreen platform's complaints about what it cannot do are not figures: kept out of a benchmark's output.

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <ctime>

namespace QuietPlatform {

inline QtMessageHandler& standardHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void dropPlatformNoise(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (standardHandler())
        standardHandler()(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Call before the application object is made.
inline void install()
{
    standardHandler() = qInstallMessageHandler(dropPlatformNoise);
}

// Every figure on the same day and zone, on a platform without a display, without its complaints. Call before the
// application object is made.
inline void prepareOffscreenInUTC()
{
    qputenv("TZ", "UTC");
    tzset();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    install();
}

} // namespace QuietPlatform
