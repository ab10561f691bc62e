/*
 * Checks how SessionOrderings sorts labels, saved filters, users and attachments. The tests build
 * a list in mixed order, sort it and compare the ids that result, so an expected value reads as a
 * sequence of ids. Titles and names are compared under one fixed locale, which keeps the results
 * independent of the machine's settings. The attachment rows come from the slot ending in _data,
 * and Qt Test runs the slot of the same name once for each row.
 */
#include "Model/SessionOrderings.h"

#include <QtTest>

namespace {

const QLocale englishUS(QLocale::English, QLocale::UnitedStates);

VikunjaLabel label(qint64 id, const QString& title)
{
    return VikunjaLabel{id, title, {}};
}

VikunjaUser user(qint64 id, const QString& name, const QString& username)
{
    return VikunjaUser{id, name, username};
}

TaskAttachment attachment(qint64 id, std::optional<int> minute)
{
    TaskAttachment a;
    a.id = id;
    // Minutes count from one fixed instant, so 10 and 30 lie twenty minutes apart. Without a
    // minute, created stays as constructed, which makes the attachment undated.
    if (minute)
        a.created = Instant::fromSecs(1'800'000'000 + qint64(*minute) * 60);
    return a;
}

template <class T> QList<qint64> ids(const QList<T>& items)
{
    QList<qint64> result;
    for (const T& item : items)
        result.append(item.id);
    return result;
}

} // namespace

class TestSessionOrderings : public QObject
{
    Q_OBJECT

private slots:
    void labelRows()
    {
        QList<VikunjaLabel> rows{label(9, "Tag 10"), label(7, "errand"), label(3, "Errand"),
                                 label(2, "Tag 2"),  label(5, "Home"),   label(4, "Home")};
        // A stable sort leaves labels that compare equal in input order. Home 5 stands before Home
        // 4 in the input, so without the tie-break on id the result would end up as 5, 4.
        std::stable_sort(rows.begin(), rows.end(), [](const VikunjaLabel& a, const VikunjaLabel& b) {
            return SessionOrderings::labelRowPrecedes(a, b, englishUS);
        });
        // Equal titles: the smaller id first; digits by value.
        QCOMPARE(ids(rows), (QList<qint64>{7, 3, 4, 5, 2, 9}));
    }

    void labelsOfOneTaskKeepTheirOrderOnEqualTitles()
    {
        QList<VikunjaLabel> labels{label(8, "Work"), label(1, "Urgent"), label(3, "Home"), label(2, "Urgent")};
        SessionOrderings::sortTaskLabels(labels, englishUS);
        QCOMPARE(ids(labels), (QList<qint64>{3, 1, 2, 8}));
    }

    void savedFiltersByTitle()
    {
        QList<Project> filters;
        // The list's element type is deduced from the first entry, the only one that names
        // std::pair; the others convert to it.
        for (const auto& [id, title] : {std::pair{-2, "Week 10"}, {-3, "Week 9"}, {-4, "Inbox"}, {-5, "Week 9"}}) {
            Project p;
            p.id = id;
            p.title = QString::fromLatin1(title);
            filters.append(p);
        }
        // The two "Week 9" filters keep their input order, -3 before -5, where an ascending id
        // tie-break would swap them.
        SessionOrderings::sortSavedFilters(filters, englishUS);
        QCOMPARE(ids(filters), (QList<qint64>{-4, -3, -5, -2}));
    }

    void usersByDisplayName()
    {
        // User names run against display names: Zoe has "a" and Carla has "z", so sorting by user
        // name would put Zoe first instead of last.
        QList<VikunjaUser> users{user(1, "Zoe", "a"), user(2, "", "bob"), user(3, " ", "aaron"), user(4, "Carla", "z"),
                                 user(5, "", "Bob")};
        SessionOrderings::sortUsers(users, englishUS);
        // An empty name falls back to the user name; a blank name is a name and sorts first.
        QCOMPARE(ids(users), (QList<qint64>{3, 2, 5, 4, 1}));
        QCOMPARE(SessionOrderings::displayName(users[0]), QString(" "));
        QCOMPARE(SessionOrderings::displayName(users[1]), QString("bob"));
    }

    void attachmentsNewestFirst_data()
    {
        QTest::addColumn<QList<qint64>>("input");
        QTest::addColumn<QList<qint64>>("expected");
        // id -> minute created: 1 -> 10, 2 -> 30, 3 -> none, 4 -> none, 5 -> 30
        QTest::newRow("newest first") << QList<qint64>{1, 2} << QList<qint64>{2, 1};
        QTest::newRow("undated after dated") << QList<qint64>{3, 1} << QList<qint64>{1, 3};
        QTest::newRow("two undated: higher id first") << QList<qint64>{3, 4} << QList<qint64>{4, 3};
        QTest::newRow("same date: higher id first") << QList<qint64>{2, 5} << QList<qint64>{5, 2};
        // Ids 5 and 2 share minute 30, so the higher id leads; 1 follows with minute 10, then the
        // undated 4 and 3.
        QTest::newRow("all") << QList<qint64>{1, 2, 3, 4, 5} << QList<qint64>{5, 2, 1, 4, 3};
    }

    void attachmentsNewestFirst()
    {
        QFETCH(QList<qint64>, input);
        QFETCH(QList<qint64>, expected);
        const QHash<qint64, std::optional<int>> minutes{{1, 10}, {2, 30}, {3, {}}, {4, {}}, {5, 30}};
        QList<TaskAttachment> list;
        for (const qint64 id : input)
            list.append(attachment(id, minutes[id]));
        SessionOrderings::sortAttachments(list);
        QCOMPARE(ids(list), expected);
        // A sort comparator must never place an element before itself, dated or undated, or
        // std::sort has undefined behavior.
        for (const TaskAttachment& a : list)
            QVERIFY(!SessionOrderings::attachmentPrecedes(a, a));
    }
};

QTEST_GUILESS_MAIN(TestSessionOrderings)
#include "tst_sessionorderings.moc"
