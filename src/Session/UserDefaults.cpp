#include "Session/UserDefaults.h"

#include "Core/FileSystemError.h"
#include "Core/JSONCoding.h"
#include "Core/PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QVariant>

#include <cmath>
#include <limits>

namespace {

QVariant fromJson(const JsonValue& value)
{
    switch (value.type()) {
    case JsonValue::Type::Null:
        return QVariant::fromValue(nullptr);
    case JsonValue::Type::Bool:
        return value.toBool();
    case JsonValue::Type::Integer:
        return QVariant::fromValue<qlonglong>(value.toInt64());
    case JsonValue::Type::Double:
        return value.toDouble();
    case JsonValue::Type::String:
        return value.toString();
    case JsonValue::Type::Array: {
        QVariantList list;
        value.toArray().forEach([&](qsizetype, const JsonValue& element) { list.append(fromJson(element)); });
        return list;
    }
    case JsonValue::Type::Object: {
        QVariantMap map;
        value.toObject().forEach([&](std::string_view key, const JsonValue& member) {
            map.insert(QString::fromUtf8(key.data(), qsizetype(key.size())), fromJson(member));
        });
        return map;
    }
    }
    return {};
}

// False for a value that has no JSON form; the whole write is then refused rather than losing the value.
bool writeJson(JsonWriter& writer, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        writer.null();
        return true;
    case QMetaType::Bool:
        writer.value(value.toBool());
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
        writer.value(qint64(value.toLongLong()));
        return true;
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        bool ok = false;
        const qulonglong number = value.toULongLong(&ok);
        if (!ok || number > qulonglong(std::numeric_limits<qint64>::max()))
            return false;
        writer.value(qint64(number));
        return true;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return false;
        writer.value(number);
        return true;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
        writer.value(value.toString());
        return true;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        writer.beginArray();
        for (const QVariant& element : value.toList())
            if (!writeJson(writer, element))
                return false;
        writer.endArray();
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        writer.beginObject();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            writer.key(it.key().toStdString());
            if (!writeJson(writer, it.value()))
                return false;
        }
        writer.endObject();
        return true;
    }
    default:
        return false;
    }
}

} // namespace

template <> struct JsonReader<QVariantMap>
{
    static QVariantMap read(const JsonValue& value)
    {
        if (value.type() != JsonValue::Type::Object)
            throw DecodingError(DecodingError::Kind::TypeMismatch, QStringLiteral("The settings are not an object."));
        return fromJson(value).toMap();
    }
};

namespace {

bool readSettings(QIODevice& device, QSettings::SettingsMap& map)
{
    const QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty())
        return true;
    try {
        map = JSONCoding::decode<QVariantMap>(bytes);
        return true;
    } catch (const KovraError&) {
        return false;
    }
}

bool writeSettings(QIODevice& device, const QSettings::SettingsMap& map)
{
    JsonWriter writer;
    if (!writeJson(writer, QVariant(map)))
        return false;
    const QByteArray bytes = writer.take();
    return device.write(bytes) == bytes.size();
}

// Reads like the store's format and refuses every write: the store over a file that could not be read and could
// not be moved aside, which must stay as it is.
bool refuseWrite(QIODevice&, const QSettings::SettingsMap&)
{
    return false;
}

QSettings::Format readOnlyFormat()
{
    static const QSettings::Format registered =
        QSettings::registerFormat(QStringLiteral("json"), readSettings, refuseWrite);
    return registered;
}

std::unique_ptr<QSettings> makeStandard()
{
    return std::make_unique<QSettings>(UserDefaults::format(), QSettings::UserScope, QStringLiteral("Kovra"),
                                       QStringLiteral("Kovra"));
}

// A file that QSettings reads as empty and would then overwrite. One it cannot open it leaves alone.
bool isDamaged(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QSettings::SettingsMap map;
    return !readSettings(file, map);
}

// "Kovra.json" set aside as "Kovra.unreadable-<stamp>[-N].json"; where it went, none when it could not be moved.
std::optional<QString> setAside(const QString& path, Instant now)
{
    const QFileInfo file(path);
    const QString extension = file.suffix().isEmpty() ? QString() : u'.' + file.suffix();
    return PrivateFiles::setAside(
        path, file.completeBaseName() + QStringLiteral(".unreadable-") + PrivateFiles::setAsideStamp(now.toDateTime()),
        extension);
}

// QSettings writes through QSaveFile, which keeps an existing file's mode but creates a new one readable by
// others: the file is made first, empty (read as no settings), and private.
void makePrivateFile(const QString& path)
{
    if (PrivateFiles::presence(path) == PrivateFiles::Presence::missing) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner);
        return;
    }
    PrivateFiles::restrictToOwner(path);
}

} // namespace

namespace UserDefaults {

QSettings::Format format()
{
    static const QSettings::Format registered =
        QSettings::registerFormat(QStringLiteral("json"), readSettings, writeSettings);
    return registered;
}

Opened openStandard(Instant now)
{
    // Reading is what finds a damaged file; QSettings would then write this run's keys alone over it.
    std::unique_ptr<QSettings> settings = makeStandard();
    const QString path = settings->fileName();
    if (!QFileInfo(path).isAbsolute())
        return {std::move(settings), std::nullopt};
    try {
        PrivateFiles::createFolder(QFileInfo(path).absolutePath());
    } catch (const FileSystemError&) {
        // The store then fails its writes and says so in its status.
    }
    // The status also tells of the fallback files (the organisation's, the system's), which are only read.
    if (settings->status() != QSettings::FormatError || !isDamaged(path)) {
        makePrivateFile(path);
        return {std::move(settings), std::nullopt};
    }
    settings.reset();
    if (const std::optional<QString> movedTo = setAside(path, now)) {
        makePrivateFile(path);
        return {makeStandard(), QDir::toNativeSeparators(*movedTo)};
    }
    return {std::make_unique<QSettings>(path, readOnlyFormat()), QDir::toNativeSeparators(path)};
}

QString keptFileNotice(const QString& keptAs)
{
    return QCoreApplication::translate(
               "UserDefaults",
               "Kovra couldn’t read its settings, so it started with defaults. The old file was kept as %1")
        .arg(keptAs);
}

std::unique_ptr<QSettings> openFile(const QString& path)
{
    return std::make_unique<QSettings>(path, format());
}

std::optional<QString> string(const QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<bool> boolean(const QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

std::optional<double> number(const QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

std::optional<qint64> integer(const QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULongLong:
        if (value.toULongLong() > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(value.toULongLong());
    default:
        return std::nullopt;
    }
}

} // namespace UserDefaults
