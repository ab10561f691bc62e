#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <unicode/unistr.h>

#include <string>

// Conversions between Qt and ICU shared by the formatters of this layer (ICU stays private to it).
namespace ICUSupport {

inline icu::UnicodeString toICU(QStringView text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
}

inline QString fromICU(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Language, then the script only where the locale does not use its language's usual one, then the territory.
inline std::string icuLocaleTag(const QLocale& locale)
{
    const QString language = QLocale::languageToCode(locale.language());
    const QString script = QLocale::scriptToCode(locale.script());
    const QString territory = QLocale::territoryToCode(locale.territory());
    const QStringList minimal = locale.bcp47Name().split(QLatin1Char('-'));
    QString tag = language;
    if (!script.isEmpty() && minimal.contains(script))
        tag += QLatin1Char('-') + script;
    if (!territory.isEmpty())
        tag += QLatin1Char('-') + territory;
    return tag.toStdString();
}

} // namespace ICUSupport
