#include "UI/Common/DateTimeEditFormat.h"

#include <QLocale>
#include <QRegularExpression>

QString DateTimeEditFormat::forLocale(const QLocale& locale)
{
    // The fields set minutes: seconds go, with whatever separates them from the minutes.
    static const QRegularExpression seconds(QStringLiteral("[^A-Za-z']*s{1,2}(?![A-Za-z])"));
    QString time = locale.timeFormat(QLocale::ShortFormat);
    time.remove(seconds);
    return locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + time;
}
