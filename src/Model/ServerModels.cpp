#include "Model/ServerModels.h"

namespace {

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
    switch (version) {
    case APIVersion::v1:
        break;
    case APIVersion::v2:
        return QStringLiteral("v2");
    }
    return QStringLiteral("v1");
}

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

LocalAuth LocalAuth::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    LocalAuth auth;
    auth.enabled = o.read<bool>("enabled", o.required("enabled"));
    auth.registrationEnabled = o.read<bool>("registration_enabled", o.required("registration_enabled"));
    return auth;
}

LDAPAuth LDAPAuth::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    return {o.boolean("enabled")};
}

InstanceAuth InstanceAuth::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    InstanceAuth auth;
    auth.local = o.requiredRecord<LocalAuth>("local");
    auth.ldap = o.optionalRecord<LDAPAuth>("ldap").value_or(LDAPAuth{});
    return auth;
}

InstanceInfo InstanceInfo::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    InstanceInfo info;
    info.version = o.requiredString("version");
    info.motd = o.requiredString("motd");
    info.maxItemsPerPage = o.requiredInt64("max_items_per_page");
    info.auth = o.requiredRecord<InstanceAuth>("auth");
    info.frontendURL = o.string("frontend_url");
    return info;
}

// Sign-in

AuthToken AuthToken::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    return {o.requiredString("token")};
}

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

APIErrorPayload APIErrorPayload::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    APIErrorPayload payload;
    payload.message = o.optionalString("message");
    payload.detail = o.optionalString("detail");
    payload.code = o.optionalInt64("code");
    return payload;
}
