#pragma once

#include <QString>

#include <exception>

// The user-facing text of any failure: a KovraError's message, the text of another std::exception, or `fallback`.
QString messageOf(const std::exception_ptr& error, const QString& fallback);
