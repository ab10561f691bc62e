/*
 * Maps the server's information, sign-in and error records to and from JSON. Most records keep one
 * static field table that both their reader and their writer go through, so a key is spelled in a
 * single place for both directions. The two enums convert through fixed strings instead, and their
 * JSON readers turn an unknown string into a decoding error. The upload limit is held as text and
 * only worked out in bytes when asked for.
 */
#include "Model/ServerModels.h"

#include <QRegularExpression>

#include <limits>

namespace {

// Being noreturn, this lets the enum readers end with a call to it instead of a return value.
[[noreturn]] void throwInvalidCase(const char* typeName, const QString& text)
{
    throw DecodingError(
        DecodingError::Kind::DataCorrupted,
        QStringLiteral("Cannot initialize %1 from invalid String value %2").arg(QLatin1String(typeName), text));
}

} // namespace

// API generation and sign-in method

QString APIVersionWire::rawValue(APIVersion version)
{
    // There is no default case, so a compiler can warn when an enumerator is added. v1 shares the
    // final return, which also covers a value outside the enum. A new version needs its string
    // here and in fromRawValue.
    switch (version) {
    case APIVersion::v1:
        break;
    case APIVersion::v2:
        return QStringLiteral("v2");
    }
    return QStringLiteral("v1");
}

// The match is exact and case-sensitive: "V1" gives nullopt, which the JSON reader below turns
// into an exception.
std::optional<APIVersion> APIVersionWire::fromRawValue(QStringView text)
{
    if (text == u"v1")
        return APIVersion::v1;
    if (text == u"v2")
        return APIVersion::v2;
    return std::nullopt;
}

APIVersion JsonReader<APIVersion>::read(const JsonValue& value)
{
    const QString text = value.toString();
    if (const auto version = APIVersionWire::fromRawValue(text))
        return *version;
    throwInvalidCase("APIVersion", text);
}

QString AuthMethodWire::rawValue(AuthMethod method)
{
    switch (method) {
    case AuthMethod::password:
        break;
    case AuthMethod::apiToken:
        return QStringLiteral("apiToken");
    }
    return QStringLiteral("password");
}

// Must accept the same strings that rawValue writes, or a stored method could not be read back.
std::optional<AuthMethod> AuthMethodWire::fromRawValue(QStringView text)
{
    if (text == u"password")
        return AuthMethod::password;
    if (text == u"apiToken")
        return AuthMethod::apiToken;
    return std::nullopt;
}

AuthMethod JsonReader<AuthMethod>::read(const JsonValue& value)
{
    const QString text = value.toString();
    if (const auto method = AuthMethodWire::fromRawValue(text))
        return *method;
    throwInvalidCase("AuthMethod", text);
}

// Server information

namespace {
const JsonFieldTable<LocalAuth>& localAuthFields()
{
    // Built on the first call and then shared by reading and writing; a change to a key here
    // changes both directions.
    static const JsonFieldTable<LocalAuth> table{
        JsonFields::required<&LocalAuth::enabled>("enabled"),
        JsonFields::required<&LocalAuth::registrationEnabled>("registration_enabled"),
    };
    return table;
}
} // namespace

LocalAuth LocalAuth::fromJSON(const JsonValue& value)
{
    return localAuthFields().read(value);
}

void LocalAuth::writeJSON(JsonWriter& writer) const
{
    localAuthFields().write(*this, writer);
}

namespace {
const JsonFieldTable<LDAPAuth>& lDAPAuthFields()
{
    static const JsonFieldTable<LDAPAuth> table{
        JsonFields::orDefault<&LDAPAuth::enabled>("enabled"),
    };
    return table;
}
} // namespace

LDAPAuth LDAPAuth::fromJSON(const JsonValue& value)
{
    return lDAPAuthFields().read(value);
}

void LDAPAuth::writeJSON(JsonWriter& writer) const
{
    lDAPAuthFields().write(*this, writer);
}

namespace {
const JsonFieldTable<InstanceAuth>& instanceAuthFields()
{
    // The nested records are read and written through their own types, so their keys belong in the
    // tables above.
    static const JsonFieldTable<InstanceAuth> table{
        JsonFields::required<&InstanceAuth::local>("local"),
        JsonFields::orDefault<&InstanceAuth::ldap>("ldap"),
    };
    return table;
}
} // namespace

InstanceAuth InstanceAuth::fromJSON(const JsonValue& value)
{
    return instanceAuthFields().read(value);
}

void InstanceAuth::writeJSON(JsonWriter& writer) const
{
    instanceAuthFields().write(*this, writer);
}

namespace {
// A size the server may write as text or as a number; anything else reads as empty rather than failing the whole
// record, since the size only tunes a check made before an upload.
struct SizeTextCodec
{
    static void read(const JsonValue& value, QString& out)
    {
        switch (value.type()) {
        case JsonValue::Type::String:
            out = value.toString();
            break;
        case JsonValue::Type::Integer:
            // The number becomes plain decimal text, so 300000 turns into "300000", which
            // maxFileSizeBytes later takes as bytes. Writing the record back gives a string, not a
            // number.
            out = QString::number(value.toInt64());
            break;
        default:
            out.clear();
        }
    }
    static void write(JsonWriter& writer, const QString& text) { writer.value(text); }
};

const JsonFieldTable<InstanceInfo>& instanceInfoFields()
{
    static const JsonFieldTable<InstanceInfo> table{
        JsonFields::required<&InstanceInfo::version>("version"),
        JsonFields::required<&InstanceInfo::motd>("motd"),
        JsonFields::required<&InstanceInfo::maxItemsPerPage>("max_items_per_page"),
        JsonFields::required<&InstanceInfo::auth>("auth"),
        JsonFields::orDefault<&InstanceInfo::frontendURL>("frontend_url"),
        JsonFields::orDefault<&InstanceInfo::maxFileSize, SizeTextCodec>("max_file_size"),
    };
    return table;
}
} // namespace

// Gives nullopt for empty text, for anything outside the notation such as "1.5GB", for zero and
// for a size that does not fit in qint64. Callers therefore get either a positive byte count or
// nothing.
std::optional<qint64> InstanceInfo::maxFileSizeBytes() const
{
    // The server's own notation: a whole number, an optional space and a unit counted in powers of 1024, the
    // unit's letters in any case ("20MB", "1 gb", "512k", "300000" for bytes).
    static const QRegularExpression notation(QStringLiteral("^(\\d{1,18})\\s*(?:([kmgtpe])i?)?b?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = notation.match(maxFileSize.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // At most 18 digits can match, so this conversion cannot overflow; only the multiplication
    // below needs a guard.
    qint64 bytes = match.captured(1).toLongLong();
    const QString unit = match.captured(2).toLower();
    // The unit's place in the string gives the power of 1024. For "20MB" the captured "m" is at
    // index 1, so the power is 2 and the result is 20 * 1024 * 1024 = 20971520. "20MiB" gives the
    // same, as the "i" is not captured.
    const qsizetype power = unit.isEmpty() ? 0 : QStringLiteral("kmgtpe").indexOf(unit) + 1;
    for (qsizetype i = 0; i < power; ++i) {
        // Tested before multiplying, because signed overflow is undefined. "8E" reaches
        // 9007199254740992 after five rounds, one above the limit, and gives nullopt; "7E" still
        // fits.
        if (bytes > std::numeric_limits<qint64>::max() / 1024)
            return std::nullopt;
        bytes *= 1024;
    }
    if (bytes <= 0)
        return std::nullopt;
    return bytes;
}

InstanceInfo InstanceInfo::fromJSON(const JsonValue& value)
{
    return instanceInfoFields().read(value);
}

void InstanceInfo::writeJSON(JsonWriter& writer) const
{
    instanceInfoFields().write(*this, writer);
}

// Sign-in

namespace {
const JsonFieldTable<AuthToken>& authTokenFields()
{
    static const JsonFieldTable<AuthToken> table{
        JsonFields::required<&AuthToken::token>("token"),
    };
    return table;
}
} // namespace

AuthToken AuthToken::fromJSON(const JsonValue& value)
{
    return authTokenFields().read(value);
}

void AuthToken::writeJSON(JsonWriter& writer) const
{
    authTokenFields().write(*this, writer);
}

// Written by hand rather than from a table, since only the writing direction is defined here.
void LoginRequest::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.field("username", username);
    w.field("password", password);
    w.field("totp_passcode", totpPasscode);
    w.field("long_token", longToken);
    w.endObject();
}

// Error bodies

namespace {
const JsonFieldTable<APIErrorPayload>& aPIErrorPayloadFields()
{
    // None of these keys is marked required, unlike the token above, as error bodies may differ in
    // which of them they carry.
    static const JsonFieldTable<APIErrorPayload> table{
        JsonFields::ifPresent<&APIErrorPayload::message>("message"),
        JsonFields::ifPresent<&APIErrorPayload::detail>("detail"),
        JsonFields::ifPresent<&APIErrorPayload::code>("code"),
    };
    return table;
}
} // namespace

APIErrorPayload APIErrorPayload::fromJSON(const JsonValue& value)
{
    return aPIErrorPayloadFields().read(value);
}

void APIErrorPayload::writeJSON(JsonWriter& writer) const
{
    aPIErrorPayloadFields().write(*this, writer);
}
