/*
 * Turns the reason for a refused sign-in into translated text and gives it to the base error at
 * construction, so a later language change does not alter an existing error.
 */
#include "Session/SignInError.h"

#include <QCoreApplication>

namespace {

QString text(SignInError::Kind kind)
{
    switch (kind) {
    case SignInError::Kind::localLoginDisabled:
        return QCoreApplication::translate("SignInError",
                                           "Local username and password login is disabled on this Vikunja instance.");
    // The prefix is filled in after translation, so a translated text must keep the “%1” marker;
    // the user reads “tk_” there.
    case SignInError::Kind::notAnAPIToken:
        return QCoreApplication::translate("SignInError", "That doesn’t look like a Vikunja API token. Tokens begin "
                                                          "with “%1” — create one in Vikunja under Settings → API "
                                                          "Tokens.")
            .arg(SignInError::apiTokenPrefix);
    case SignInError::Kind::invalidAPIToken:
        return QCoreApplication::translate("SignInError",
                                           "This API token was rejected. It may have been revoked or have expired.");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

} // namespace

SignInError::SignInError(Kind kind)
    : KovraError(text(kind))
    , m_kind(kind)
{}
