// The task editor's draft without widgets: loading a task, the reminder rows and their originals, the one
// decomposition rule, the validity rules, the colour texts, equality under canonical equivalence and the holder's
// announcements.
#include "Session/TaskDraftHolder.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

// Lets QTest keep stored reminders and editing functions as table columns. The alternative, one
// test function per case, would hide that the cases share one rule.
Q_DECLARE_METATYPE(TaskReminder)
Q_DECLARE_METATYPE(std::function<void(TaskDraft&)>)

namespace {

// The two ends of the range, used to reach the places where multiplying a value by its unit or
// dropping a sign would overflow.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
// The moment every fixed clock reports. kDue lies 100,000 seconds later, so a date taken from the
// task cannot be mistaken for one filled in from the clock.
const Instant kNow = Instant::fromSecs(1'800'000'000);
const Instant kDue = Instant::fromSecs(1'800'100'000);

// Gives the same instant on every read, so two drafts loaded one after the other get equal
// fallback dates. The instant is captured by copy, since the clock outlives this call.
SessionClock fixedClock(Instant at = kNow)
{
    return [at] { return at; };
}

// Passes the draft through the same two steps in every test: construction with a clock, then load.
// Dates the task lacks end up as kNow.
TaskDraft loaded(const VikunjaTask& task, TaskDescriptionFormat format = TaskDescriptionFormat::markdown)
{
    TaskDraft draft(fixedClock());
    draft.load(task, format, fixedClock());
    return draft;
}

// The least a task needs to load as a valid draft. Tests add the one field they are about, so a
// failure points at that field.
VikunjaTask titled(const QString& title = QStringLiteral("Plan"))
{
    VikunjaTask task;
    task.id = 7;
    task.title = title;
    task.projectID = 5;
    return task;
}

// Builds a stored reminder whose instant is the due date plus the period, whatever the relation
// says: -3600 gives one hour before kDue.
TaskReminder relative(qint64 period, TaskReminderRelation relation)
{
    // A period past any date keeps the due date as its reminder: what the draft reads is the period.
    qint64 ms = 0;
    // The builtins return true on overflow, and the && stops before the addition if the product
    // did not fit. kMax seconds fail at the multiplication, so that reminder gets kDue itself.
    const bool fits =
        !__builtin_mul_overflow(period, qint64(1000), &ms) && !__builtin_add_overflow(kDue.msecs(), ms, &ms);
    return TaskReminder{fits ? Instant::fromMSecs(ms) : kDue, period, relation};
}

} // namespace

// Keeps no state between slots: each builds its own task and draft, so they can run alone or in
// any order.
class TestTaskDraft : public QObject
{
    Q_OBJECT

private slots:
    void theEmptyDraftTakesTheClockOncePerDate()
    {
        int reads = 0;
        // The clock counts its own reads and returns the count as the time, so each date shows
        // which read it came from. The due date takes the first and the end date the third.
        const TaskDraft draft([&] { return Instant::fromSecs(++reads); });
        QCOMPARE(reads, 3);
        QCOMPARE(draft.dueDate, Instant::fromSecs(1));
        QCOMPARE(draft.endDate, Instant::fromSecs(3));
        QCOMPARE(draft.repeatUnit, TaskIntervalUnit::day);
        QCOMPARE(draft.repeatEvery, 1);
        QVERIFY(!draft.isValid()); // no title
    }

    void loadingATask()
    {
        VikunjaTask task = titled();
        task.description = QStringLiteral("<p>a &amp; b</p>");
        task.done = true;
        task.isFavorite = true;
        task.labels = {VikunjaLabel{3, QStringLiteral("x"), {}}, VikunjaLabel{4, QStringLiteral("y"), {}}};
        task.assignees = {VikunjaUser{9, {}, QStringLiteral("ada")}};
        task.dueDate = kDue;
        // This priority and the share done below lie above their ranges on purpose: 9 loads as 5
        // and 1.7 as 1.0.
        task.priority = 9;
        task.percentDone = 1.7;
        task.hexColor = QStringLiteral("  #ff8800 ");
        const TaskDraft html = loaded(task, TaskDescriptionFormat::html);
        QCOMPARE(html.taskID, 7);
        // The HTML is kept as received beside its plain text. The editable description starts
        // equal to the plain original, so an untouched description can be told from an edited one.
        QCOMPARE(html.originalWireDescription, task.description);
        QCOMPARE(html.originalPlainDescription, TaskDescription::htmlToPlainText(task.description));
        QCOMPARE(html.description, html.originalPlainDescription);
        QVERIFY(html.done && html.isFavorite);
        QCOMPARE(html.labelIDs, (QSet<qint64>{3, 4}));
        QCOMPARE(html.assigneeIDs, (QSet<qint64>{9}));
        QVERIFY(html.hasDueDate && !html.hasStartDate && !html.hasEndDate);
        QCOMPARE(html.dueDate, kDue);
        // Dates the task lacks are filled from the clock, while their switches stay off; the
        // switch, not the date, says whether the task has one.
        QCOMPARE(html.startDate, kNow);
        QCOMPARE(html.endDate, kNow);
        QCOMPARE(html.priority, 5);
        QCOMPARE(html.percentDone, 1.0);
        QCOMPARE(html.hexColor, QStringLiteral("FF8800"));

        const TaskDraft markdown = loaded(task, TaskDescriptionFormat::markdown);
        // In Markdown the same text is taken literally, tags included; nothing is converted.
        QCOMPARE(markdown.description, task.description);

        // The lower ends: -3 loads as 0 and -0.2 as 0.0. A missing colour becomes an empty text,
        // which leaves the draft valid.
        task.priority = -3;
        task.percentDone = -0.2;
        task.hexColor.clear();
        const TaskDraft low = loaded(task);
        QCOMPARE(low.priority, 0);
        QCOMPARE(low.percentDone, 0.0);
        QCOMPARE(low.hexColor, QString());
        QVERIFY(low.isValid());
    }

    void loadingTheRepeat_data()
    {
        QTest::addColumn<qint64>("repeatAfter");
        QTest::addColumn<qint64>("repeatMode");
        QTest::addColumn<bool>("hasRepeat");
        QTest::addColumn<qint64>("mode");
        QTest::addColumn<qint64>("every");
        QTest::addColumn<TaskIntervalUnit>("unit");
        // The LL suffixes matter: QTest checks each cell against its column's type, and a plain
        // int does not match qint64. An interval of 0 shows as 1 second, so the picker has a
        // usable value even while the repeat is off.
        QTest::newRow("none") << 0LL << 0LL << false << 0LL << 1LL << TaskIntervalUnit::second;
        // Mode 1 repeats by the calendar month and needs no interval, so 0 still counts as a
        // repeat. In mode 2 the same 0 does not.
        QTest::newRow("monthly without interval") << 0LL << 1LL << true << 1LL << 1LL << TaskIntervalUnit::second;
        QTest::newRow("completion without interval") << 0LL << 2LL << false << 2LL << 1LL << TaskIntervalUnit::second;
        // A mode outside the known ones falls back to 0, but the interval of one hour is kept.
        QTest::newRow("unknown mode") << 3600LL << 7LL << true << 0LL << 1LL << TaskIntervalUnit::hour;
        QTest::newRow("a week") << 604800LL << 0LL << true << 0LL << 1LL << TaskIntervalUnit::week;
        // The largest unit that divides evenly wins: 93600 is not a whole number of days, but it
        // is 26 hours.
        QTest::newRow("26 hours") << 93600LL << 2LL << true << 2LL << 26LL << TaskIntervalUnit::hour;
        QTest::newRow("61 seconds") << 61LL << 0LL << true << 0LL << 61LL << TaskIntervalUnit::second;
        // A negative interval means no repeat and shows as 1 second; its size is not used, unlike
        // a reminder's negative period.
        QTest::newRow("negative") << -5LL << 0LL << false << 0LL << 1LL << TaskIntervalUnit::second;
    }
    void loadingTheRepeat()
    {
        QFETCH(qint64, repeatAfter);
        QFETCH(qint64, repeatMode);
        VikunjaTask task = titled();
        task.repeatAfter = repeatAfter;
        task.repeatMode = repeatMode;
        const TaskDraft draft = loaded(task);
        // QTEST compares with the table column of the given name, so these columns need no QFETCH.
        QTEST(draft.hasRepeat, "hasRepeat");
        QTEST(draft.repeatMode, "mode");
        QTEST(draft.repeatEvery, "every");
        QTEST(draft.repeatUnit, "unit");
    }

    void decompositionAtItsEnds_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<ReminderIntervalUnit>("unit");
        // Zero has no natural unit and gives 1 second, so the amount never starts at an invalid 0.
        QTest::newRow("zero") << 0LL << 1LL << ReminderIntervalUnit::second;
        // The sign is dropped here, because a reminder row keeps before or after in a field of its
        // own.
        QTest::newRow("an hour before") << -3600LL << 1LL << ReminderIntervalUnit::hour;
        // 90 is no whole number of minutes, so it stays in seconds, whereas 120 becomes 2 minutes.
        QTest::newRow("90 s") << 90LL << 90LL << ReminderIntervalUnit::second;
        QTest::newRow("two days") << 172800LL << 2LL << ReminderIntervalUnit::day;
        QTest::newRow("120 s") << 120LL << 2LL << ReminderIntervalUnit::minute;
        QTest::newRow("largest") << kMax << kMax << ReminderIntervalUnit::second;
        // The magnitude of the most negative value is one more than the type can hold, so it
        // saturates at the largest. Plain negation would overflow.
        QTest::newRow("most negative") << kMin << kMax << ReminderIntervalUnit::second;
    }
    void decompositionAtItsEnds()
    {
        QFETCH(qint64, seconds);
        QFETCH(qint64, value);
        QFETCH(ReminderIntervalUnit, unit);
        const IntervalDecomposition<ReminderIntervalUnit> reminder = decomposeReminderInterval(seconds);
        QCOMPARE(reminder.value, value);
        QCOMPARE(reminder.unit, unit);
        // The repeat picker's enumeration follows the same rule.
        const IntervalDecomposition<TaskIntervalUnit> repeat = decomposeTaskInterval(seconds);
        QCOMPARE(repeat.value, value);
        // The units belong to different enumerations, so they are compared by their numbers, which
        // must agree.
        QCOMPARE(qint64(repeat.unit), qint64(unit));
    }

    void enumerationsAndTheirRawValues()
    {
        QCOMPARE(ReminderReferenceWire::fromRawValue(u"start_date"), std::optional(ReminderReference::startDate));
        QCOMPARE(ReminderReferenceWire::fromRawValue(u""), std::nullopt);
        QCOMPARE(ReminderReferenceWire::fromRawValue(u"Due_Date"), std::nullopt);
        // A unit's number is its length in seconds, so 3600 is the hour. 120 is two minutes but
        // the length of no unit, hence no result below.
        QCOMPARE(IntervalUnits::reminderUnit(3600), std::optional(ReminderIntervalUnit::hour));
        QCOMPARE(IntervalUnits::taskUnit(120), std::nullopt);
        QCOMPARE(IntervalUnits::repeatMode(2), std::optional(RepeatModeOption::fromCurrentDate));
        QCOMPARE(IntervalUnits::repeatMode(3), std::nullopt);
        QCOMPARE(ReminderModeWire::rawValue(ReminderMode::relative), QStringLiteral("relative"));
        QStringList titles;
        for (ReminderMode mode : allCases<ReminderMode>())
            titles.append(title(mode));
        for (RepeatModeOption option : allCases<RepeatModeOption>())
            titles.append(title(option));
        // Checks the order as well as the wording: the two reminder modes come first, then the
        // three repeat modes, each in the order of allCases.
        QCOMPARE(titles, (QStringList{"At a Date and Time", "Relative to Task Date", "From the Scheduled Date",
                                      "Monthly", "From Completion Date"}));
    }

    void reminderRows_data()
    {
        QTest::addColumn<TaskReminder>("stored");
        QTest::addColumn<ReminderMode>("mode");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<ReminderIntervalUnit>("unit");
        QTest::addColumn<ReminderDirection>("direction");
        QTest::addColumn<ReminderReference>("reference");
        QTest::newRow("an hour before the due date")
            << relative(-3600, TaskReminderRelation::dueDate) << ReminderMode::relative << 1LL
            << ReminderIntervalUnit::hour << ReminderDirection::before << ReminderReference::dueDate;
        QTest::newRow("15 minutes after the end date")
            << relative(900, TaskReminderRelation::endDate) << ReminderMode::relative << 15LL
            << ReminderIntervalUnit::minute << ReminderDirection::after << ReminderReference::endDate;
        // A period of 0 is read as an absolute reminder. The relative fields then hold the
        // starting values of 1 day before the due date, ready if the user switches the mode.
        QTest::newRow("period 0 from the due date")
            << relative(0, TaskReminderRelation::dueDate) << ReminderMode::absolute << 1LL << ReminderIntervalUnit::day
            << ReminderDirection::before << ReminderReference::dueDate;
        // Without a date to count from, the 600 seconds cannot be applied, so the row becomes
        // absolute and the period does not reach its fields.
        QTest::newRow("a period from no date")
            << relative(600, TaskReminderRelation::none) << ReminderMode::absolute << 1LL << ReminderIntervalUnit::day
            << ReminderDirection::before << ReminderReference::dueDate;
    }
    void reminderRows()
    {
        QFETCH(TaskReminder, stored);
        QFETCH(ReminderMode, mode);
        const TaskReminderDraft row = TaskReminderDraft::fromReminder(stored);
        QCOMPARE(row.mode, mode);
        // The stored instant is kept for relative rows too, so a switch to absolute mode has a
        // date to show.
        QCOMPARE(row.absoluteDate, stored.reminder);
        QTEST(row.relativeAmount, "amount");
        QTEST(row.relativeUnit, "unit");
        QTEST(row.direction, "direction");
        QTEST(row.reference, "reference");
        const bool isRelative = mode == ReminderMode::relative;
        // Originals exist only for rows loaded as relative. An absolute row has nothing to compare
        // with and so does not count as unchanged, even straight after loading.
        QCOMPARE(row.originalRelativePeriod.has_value(), isRelative);
        QCOMPARE(row.originalReference.has_value(), isRelative);
        QCOMPARE(row.isUnchanged(), isRelative);
        if (isRelative) {
            QCOMPARE(*row.originalRelativePeriod, stored.relativePeriod);
            QCOMPARE(*row.originalRelativeAmount, row.relativeAmount);
            QCOMPARE(*row.originalRelativeUnit, row.relativeUnit);
            QCOMPARE(*row.originalDirection, row.direction);
        }
        // Each conversion gives a new id, so two rows made from the same stored reminder can still
        // be told apart.
        QVERIFY(row.id() != TaskReminderDraft::fromReminder(stored).id());
    }

    // The unchanged rule: any of the four values edited ends it; a value put back restores it.
    void theUnchangedRow()
    {
        const TaskReminderDraft loadedRow =
            TaskReminderDraft::fromReminder(relative(-3600, TaskReminderRelation::dueDate));
        TaskReminderDraft row = loadedRow;
        row.relativeAmount = 2;
        QVERIFY(!row.isUnchanged());
        // The state is worked out by comparing with the originals, not kept as a flag, so
        // restoring the amount is enough.
        row.relativeAmount = 1;
        QVERIFY(row.isUnchanged());
        row.direction = ReminderDirection::after;
        QVERIFY(!row.isUnchanged());
        row = loadedRow;
        row.reference = ReminderReference::startDate;
        QVERIFY(!row.isUnchanged());
        row = loadedRow;
        row.relativeUnit = ReminderIntervalUnit::minute;
        QVERIFY(!row.isUnchanged());
        // The mode is not one of the four.
        row = loadedRow;
        row.mode = ReminderMode::absolute;
        QVERIFY(row.isUnchanged());
        // A row made from a date and a mode did not come from a stored reminder, so it has no
        // original to match.
        QVERIFY(!TaskReminderDraft(kNow, ReminderMode::relative).isUnchanged());
    }

    // Each rule that makes a draft invalid, and the edit that mends it.
    void validity_data()
    {
        using Edit = std::function<void(TaskDraft&)>;
        QTest::addColumn<Edit>("breaking");
        QTest::addColumn<Edit>("mending");
        // The edit runs long after this helper has returned, so the period and relation are
        // captured by copy.
        const auto withReminder = [](qint64 period, TaskReminderRelation relation) {
            return Edit(
                [=](TaskDraft& d) { d.reminders = {TaskReminderDraft::fromReminder(relative(period, relation))}; });
        };
        // Whitespace alone, line breaks and tabs included, is no title; spaces around a letter are
        // allowed.
        QTest::newRow("blank title") << Edit([](TaskDraft& d) { d.title = QStringLiteral(" \n\t "); })
                                     << Edit([](TaskDraft& d) { d.title = QStringLiteral(" a "); });
        QTest::newRow("invalid colour") << Edit([](TaskDraft& d) { d.hexColor = QStringLiteral("12345G"); })
                                        << Edit([](TaskDraft& d) { d.hexColor.clear(); });
        // This row is exactly as loaded and still invalid: being unchanged does not replace the
        // date it counts from. Switching the start date on mends it.
        QTest::newRow("start date off") << withReminder(-60, TaskReminderRelation::startDate)
                                        << Edit([](TaskDraft& d) { d.hasStartDate = true; });
        QTest::newRow("amount 0") << Edit([](TaskDraft& d) {
            // The due date is switched on first so that the amount is the only thing wrong.
            d.hasDueDate = true;
            d.reminders = {TaskReminderDraft(kNow, ReminderMode::relative)};
            d.reminders[0].relativeAmount = 0;
        }) << Edit([](TaskDraft& d) { d.reminders[0].relativeAmount = 1; });
        QTest::newRow("changed period overflows") << Edit([](TaskDraft& d) {
            d.hasDueDate = true;
            d.reminders = {TaskReminderDraft::fromReminder(relative(kMax, TaskReminderRelation::dueDate))};
            // kMax was loaded as that many seconds; the same amount in weeks would have to be
            // multiplied by 604800 and no longer fits. Going back to seconds restores the original
            // row.
            d.reminders[0].relativeUnit = ReminderIntervalUnit::week;
        }) << Edit([](TaskDraft& d) { d.reminders[0].relativeUnit = ReminderIntervalUnit::second; });
        QTest::newRow("repeat every 0") << Edit([](TaskDraft& d) {
            d.hasRepeat = true;
            // Mended by changing the mode, not the number: a monthly repeat does not use the
            // interval, so the 0 no longer matters.
            d.repeatEvery = 0;
        }) << Edit([](TaskDraft& d) { d.repeatMode = 1; });
        QTest::newRow("repeat overflows") << Edit([](TaskDraft& d) {
            d.hasRepeat = true;
            // Half the largest value times 60 overflows. With the repeat switched off, the same
            // values may stay in the draft, because they are not checked.
            d.repeatEvery = kMax / 2;
            d.repeatUnit = TaskIntervalUnit::minute;
        }) << Edit([](TaskDraft& d) { d.hasRepeat = false; });
    }
    void validity()
    {
        QFETCH(std::function<void(TaskDraft&)>, breaking);
        QFETCH(std::function<void(TaskDraft&)>, mending);
        TaskDraft draft = loaded(titled());
        // Makes sure the draft was valid beforehand, so the failure after the edit comes from the
        // edit alone.
        QVERIFY(draft.isValid());
        breaking(draft);
        QVERIFY(!draft.isValid());
        mending(draft);
        QVERIFY(draft.isValid());
    }

    void theLargestLoadedPeriodIsValidWhileUnchanged()
    {
        VikunjaTask task = titled();
        task.dueDate = kDue;
        task.reminders = {relative(kMax, TaskReminderRelation::dueDate)};
        TaskDraft draft = loaded(task);
        // kMax is odd, so no larger unit divides it, and the whole period lands in the amount with
        // seconds as the unit.
        QCOMPARE(draft.reminders[0].relativeAmount, kMax);
        QVERIFY(!draft.hasInvalidReminder());
        draft.reminders[0].relativeUnit = ReminderIntervalUnit::week;
        QVERIFY(draft.hasInvalidReminder());
        // Absolute rows are never invalid, whatever their relative fields hold.
        draft.reminders[0].mode = ReminderMode::absolute;
        QVERIFY(!draft.hasInvalidReminder());
    }

    void colourTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<bool>("valid");
        QTest::newRow("hash and lower case") << "#abcdef"
                                             << "ABCDEF" << true;
        QTest::newRow("trailing space") << "abcdef "
                                        << "ABCDEF" << true;
        // Spaces and hashes are stripped from both ends, in any mixture, and the rest is put in
        // upper case.
        QTest::newRow("spaces and hashes") << " ##ff8800# "
                                           << "FF8800" << true;
        // An empty text is valid and means no colour. Text made only of hashes and spaces is
        // reduced to the same thing.
        QTest::newRow("empty") << ""
                               << "" << true;
        QTest::newRow("only hashes") << " ### "
                                     << "" << true;
        QTest::newRow("not hexadecimal") << "12345G"
                                         << "12345G" << false;
        // The three-digit short form is not expanded; exactly six digits are needed.
        QTest::newRow("three digits") << "ABC"
                                      << "ABC" << false;
        // The hashes at the front go, which leaves five digits, one too few.
        QTest::newRow("hash inside") << "##12345"
                                     << "12345" << false;
        // Normalising strips only the ends and changes case. Other characters stay, so the user
        // sees what made the text invalid.
        QTest::newRow("semicolon") << "ff8800;"
                                   << "FF8800;" << false;
        // Six characters that look like hexadecimal letters but are not ASCII, so the length is
        // right and only the character check can reject them.
        QTest::newRow("full-width digits") << "ＡＢＣＤＥＦ"
                                           << "ＡＢＣＤＥＦ" << false;
    }
    void colourTexts()
    {
        QFETCH(QString, text);
        QTEST(TaskHexColor::normalized(text), "normalized");
        QTEST(TaskHexColor::isValid(text), "valid");
    }

    void colourComponents()
    {
        QCOMPARE(TaskHexColor::color(QStringLiteral("zzz")), std::nullopt);
        // Valid and having a colour are different things: the empty text passes the check above
        // but yields no components.
        QCOMPARE(TaskHexColor::color(QString()), std::nullopt);
        QCOMPARE(TaskHexColor::color(QStringLiteral("#FF0000")), (TaskHexColor::Components{1, 0, 0}));
        QCOMPARE(TaskHexColor::string({1, 0, 0}), QStringLiteral("FF0000"));
        // Components are limited to 0 to 1 first, so -1 gives 00 and 2 gives FF. 0.5 times 255 is
        // 127.5, rounded up to 128, which is 80 in hexadecimal.
        QCOMPARE(TaskHexColor::string({0.5, -1, 2}), QStringLiteral("8000FF"));
        const auto back = TaskHexColor::color(QStringLiteral("12abEF"));
        QVERIFY(back);
        // Going to fractions and back must restore every byte; cutting off instead of rounding
        // could lose one.
        QCOMPARE(TaskHexColor::string(*back), QStringLiteral("12ABEF"));
    }

    void equality()
    {
        // Here the accented letter is a single code point. Below, the same word is written as a
        // plain e followed by a combining accent, so a comparison by code units would call them
        // different.
        VikunjaTask task = titled(QStringLiteral("Caf\u00e9"));
        task.reminders = {relative(-3600, TaskReminderRelation::dueDate)};
        const TaskDraft first = loaded(task);
        // A copy takes the reminder ids with it, which is why it is equal although a second load
        // would not be.
        TaskDraft copy = first;
        QVERIFY(copy == first);
        // Canonically equivalent texts are the same text.
        copy.title = QStringLiteral("Cafe\u0301");
        QVERIFY(copy == first);
        copy.description = QStringLiteral("x");
        QVERIFY(!(copy == first));
        copy = first;
        copy.percentDone = 0.1;
        QVERIFY(!(copy == first));
        // Two loads differ in their reminder ids, and in dates the task lacks only by the moment of loading.
        TaskDraft again = loaded(task);
        QVERIFY(!(again == first));
        // With the rows, and so the ids, taken over, the drafts are equal. This relies on the
        // fixed clock: with a running one, the dates filled in at loading would differ too.
        again.reminders = first.reminders;
        QVERIFY(again == first);
    }

    void theHolderAnnouncesOnlyRealChanges()
    {
        TaskDraftHolder holder(fixedClock());
        QSignalSpy changed(&holder, &TaskDraftHolder::draftChanged);
        holder.load(titled(), TaskDescriptionFormat::markdown);
        QCOMPARE(changed.size(), 1);
        QVERIFY(!holder.hasChanges());
        // The edit runs but leaves the draft equal to what it was, so no signal follows. The
        // holder compares before and after instead of trusting that an update changed something.
        holder.update([](TaskDraft& d) { d.title = QStringLiteral("Plan"); });
        QCOMPARE(changed.size(), 1);
        holder.update([](TaskDraft& d) { d.title = QStringLiteral("Plans"); });
        QCOMPARE(changed.size(), 2);
        QVERIFY(holder.hasChanges());
        // Loading the same task again keeps the edits.
        holder.load(titled(), TaskDescriptionFormat::markdown);
        QCOMPARE(holder.draft().title, QStringLiteral("Plans"));
        // Putting the title back ends the changed state, so it is measured against the loaded
        // draft, and the second load did not move that baseline.
        holder.update([](TaskDraft& d) { d.title = QStringLiteral("Plan"); });
        QVERIFY(!holder.hasChanges());
    }
};

// The draft needs no widgets, so a core application is enough.
QTEST_GUILESS_MAIN(TestTaskDraft)
#include "tst_taskdraft.moc"
