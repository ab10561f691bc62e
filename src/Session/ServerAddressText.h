#pragma once

#include <QString>

// The server's base address from a typed address, its scheme, host and port as typed: the text the session keeps and
// saves (`AppSession::normalizedServerURL` is the same address as a URL, which lower-cases scheme and host). Throws
// APIError (invalidURL, credentialsInServerAddress, insecureServerAddress) for an address it refuses.
QString normalizedServerAddress(const QString& address);
