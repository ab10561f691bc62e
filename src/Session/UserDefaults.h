#pragma once

#include "Core/Instant.h"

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

// The standard store, and where its file went when it could not be read.
struct Opened
{
    std::unique_ptr<QSettings> settings;
    // Set when the file could not be read: the store starts empty and the file is kept, never overwritten. It was
    // moved aside ("Kovra.unreadable-<stamp>[-N].json" beside it); when every such name is taken it stays where
    // it was, and this run's settings are then kept in memory only.
    std::optional<QString> keptAs;
};

// The store in the user's configuration folder ("Kovra/Kovra.json"); the folder is made private (0700) and the
// file too (0600, created empty when missing, since QSettings would create it readable by others). `now` dates
// the name of a file moved aside.
Opened openStandard(Instant now);
// What the user is told once about a file moved aside.
QString keptFileNotice(const QString& keptAs);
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
