#pragma once

#include <QLocale>
#include <QString>

// Numbers written the way the locale writes them, through ICU (the C locale writes as English (United States)).
namespace LocalizedNumberFormat {

// A fraction as a whole percentage: 1.0 is "100%" in English, "100 %" in German.
QString percent(double fraction, const QLocale& locale = QLocale());

} // namespace LocalizedNumberFormat
