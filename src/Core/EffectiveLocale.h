#pragma once

#include <QLocale>

// The locale that names are ordered and dates are written in: the given one, or English (United States) when it is
// the C locale, whose collation ignores numbers and whose date patterns are not meant for people.
inline QLocale effectiveLocale(const QLocale& locale = QLocale())
{
    if (locale.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}
