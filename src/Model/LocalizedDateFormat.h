#pragma once

#include "Core/JSONCoding.h"
#include "Model/Calendar.h"

#include <QLocale>
#include <QString>
#include <QStringView>

// Date texts from a set of date fields: the locale chooses order, separators and words for the fields named by a
// UTS #35 skeleton ("MMMd" is Mar 5, "jm" is 3:30 PM in English (United States)). The C locale writes as English
// (United States). The text is exactly what ICU gives, including the narrow no-break space before "AM"/"PM".
namespace LocalizedDateFormat {

QString format(Instant instant, QStringView skeleton, const Calendar& calendar, const QLocale& locale = QLocale());

// The locale's pattern for a skeleton ("MMM d" for "MMMd").
QString pattern(QStringView skeleton, const QLocale& locale = QLocale());

} // namespace LocalizedDateFormat
