#pragma once

#include "Core/Instant.h"
#include "Model/Calendar.h"

#include <QLocale>
#include <QString>

#include <memory>

// A date said relative to another one, in the long style with the locale's named forms where it has one ("now",
// "tomorrow", "last year") and a counted phrase otherwise ("in 2 hours", "3 weeks ago"). The unit is the largest
// calendar unit (year, month, week, day, hour, minute, second) with a non-zero count between the two dates in the
// calendar's zone. Making the ICU formatter is the costly part: keep one for a run of phrases. One thread.
class RelativeDateFormatter
{
public:
    explicit RelativeDateFormatter(const QLocale& locale = QLocale());
    ~RelativeDateFormatter();
    RelativeDateFormatter(const RelativeDateFormatter&) = delete;
    RelativeDateFormatter& operator=(const RelativeDateFormatter&) = delete;

    QString phrase(Instant date, Instant reference, const Calendar& calendar) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
