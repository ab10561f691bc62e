#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// Texts made of numbers and lists, written the way the user's locale writes them (English (United States) for the
// C locale, where Qt would only join with commas and use no group separators).
namespace LocalizedText {

// "a", "a and b", "a, b, and c".
QString list(const QStringList& items, const QLocale& locale = QLocale());

// A file size in decimal units: whole bytes and kilobytes, up to one decimal for megabytes and up to two from
// gigabytes on, without trailing zeros ("1 byte", "512 bytes", "13 kB", "209.7 MB", "300 MB", "1.25 GB"). A value
// that rounds up to 1000 of its unit is written in the next one. Negative sizes count as 0.
QString byteCount(qint64 bytes, const QLocale& locale = QLocale());

} // namespace LocalizedText
