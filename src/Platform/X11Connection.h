#pragma once

#include <QGuiApplication>

#include <xcb/xcb.h>

// The X connection the application's windows use; none off X11.
inline xcb_connection_t* applicationConnection()
{
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->connection() : nullptr;
}
