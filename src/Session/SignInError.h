#pragma once

#include "Core/KovraError.h"

#include <QString>

// Why a sign-in was refused before or apart from the server's own answer.
class SignInError : public KovraError
{
public:
    enum class Kind { localLoginDisabled, notAnAPIToken, invalidAPIToken };

    // The three characters every API token the server issues begins with.
    static inline const QString apiTokenPrefix = QStringLiteral("tk_");

    explicit SignInError(Kind kind);

    Kind kind() const { return m_kind; }
    bool operator==(const SignInError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};
