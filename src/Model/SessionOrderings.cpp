#include "Model/SessionOrderings.h"

bool SessionOrderings::precedes(const VikunjaTask& a, const VikunjaTask& b, const QLocale& locale)
{
    return precedes(a, b, [&] { return LocalizedCompare::compare(a.title, b.title, locale); });
}
