#pragma once

// The offscreen platform's complaints about what it cannot do are not figures: kept out of a benchmark's output.

#include <QString>
#include <QtGlobal>

#include <cstdio>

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

} // namespace QuietPlatform
