#pragma once

#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

// The user-defaults store: one QSettings in a JSON format of our own, so that numbers, booleans and strings keep
// their type (INI turns everything into text). The file is one JSON object, key to value, written whole through a
// temporary file and a rename. Every settings object and the session share the one store.
namespace UserDefaults {

// Registered with QSettings on first use.
QSettings::Format format();

// The store in the user's configuration folder ("Kovra/Kovra.json").
std::unique_ptr<QSettings> openStandard();
// A store in a file of its own, for tests.
std::unique_ptr<QSettings> openFile(const QString& path);

// Typed reads: absent when the key is missing or holds a value of another type, so that a string under a number's
// key reads as no value rather than as 0.
std::optional<QString> string(const QSettings& settings, const QString& key);
std::optional<bool> boolean(const QSettings& settings, const QString& key);
// Whole and fractional numbers alike.
std::optional<double> number(const QSettings& settings, const QString& key);
// Whole numbers only.
std::optional<qint64> integer(const QSettings& settings, const QString& key);

} // namespace UserDefaults
