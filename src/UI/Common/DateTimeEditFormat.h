#pragma once

#include <QString>

class QLocale;

// How a date-and-time field shows its value in a locale: the locale's short date, then its short time to the
// minute (with AM or PM where the locale uses them).
namespace DateTimeEditFormat {

QString forLocale(const QLocale& locale);

} // namespace DateTimeEditFormat
