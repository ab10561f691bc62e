#pragma once

#include <QStringView>

// True for a host on this device or on a private network: "localhost", a name ending in ".local", the IPv4 ranges
// 10/8, 127/8, 169.254/16, 172.16/12 and 192.168/16, and the IPv6 addresses ::1, fe80::/10 and fc00::/7. Letter
// case is ignored and an IPv6 address may stand in brackets. Such a host may be spoken to without TLS.
bool isLocalOrPrivateHost(QStringView host);
