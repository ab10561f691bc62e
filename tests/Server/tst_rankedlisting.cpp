// The full task listing with its titles ranked on the client's worker thread, against the plain listing of the
// same server.
#include "Model/SessionOrderings.h"
#include "Server/APIClient.h"

#include "APIRouteTesting.h"
#include "ServerTesting.h"

#include <QScopeGuard>
#include <QUrlQuery>
#include <QtTest>

#include <numeric>
#include <typeinfo>

using namespace RouteTesting;

namespace {

// The page size of both generations' "info" fixtures.
constexpr int kPageSize = 50;

// task-single.json under another id and title.
QByteArray taskJSON(qint64 id, const QString& title)
{
    // Both replacements match the fixture's bytes exactly, so its id, title and spacing must stay
    // as they are. The encoder supplies the quotes around the title and escapes what JSON
    // requires.
    QByteArray body = fixture("task-single.json");
    body.replace("\"id\":4211", "\"id\":" + QByteArray::number(id));
    body.replace("\"title\":\"Renew passport\"", "\"title\":" + JSONCoding::encode(title));
    return body;
}

qint64 pageOf(const RecordedRequest& request)
{
    return QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("page")).toLongLong();
}

// Answers GET tasks with `titles` (ids 1, 2, ...) cut into pages as a server of `generation` does; `shape` may
// change the reply to one page.
void serveTasks(VikunjaTestServer& server, int generation, const QStringList& titles,
                std::function<Reply(qint64 page, Reply reply)> shape = {})
{
    const QString path = prefix(generation) + QStringLiteral("tasks");
    server.setHandler([=](const RecordedRequest& request) -> std::optional<Reply> {
        if (request.path != path)
            return std::nullopt;
        const qint64 page = pageOf(request);
        // Rounds up: 403 titles give (403 + 49) / 50 = 9 pages, and 50 give exactly 1. No titles
        // would give 0, which is raised to 1 because page 1 is served even when empty.
        const qint64 pages = std::max<qint64>(1, (titles.size() + kPageSize - 1) / kPageSize);
        QByteArray items = "[";
        // Page 9 of 403 titles covers the indices 400 to 402, with ids 401 to 403. A page beyond
        // the last one skips the loop and yields an empty array.
        for (qint64 i = (page - 1) * kPageSize; i < std::min<qint64>(titles.size(), page * kPageSize); ++i) {
            // The opening bracket is one byte, so a larger size means that an item has already
            // been written and a comma is due.
            if (items.size() > 1)
                items += ',';
            items += taskJSON(i + 1, titles.at(i));
        }
        items += ']';
        Reply reply = generation == 2
                          ? Reply::json(200, "{\"items\":" + items + ",\"total\":" +
                                                 QByteArray::number(titles.size()) + ",\"page\":" +
                                                 QByteArray::number(page) + ",\"per_page\":50,\"total_pages\":" +
                                                 QByteArray::number(pages) + "}")
                          : Reply::json(200, items).withHeader("X-Pagination-Total-Pages", QByteArray::number(pages));
        return shape ? shape(page, reply) : reply;
    });
}

QStringList numberedTitles(int count)
{
    QStringList titles;
    // The words differ by accent, case or number, which is where ranking is hardest. Every third
    // title has no suffix: index 0 gives "Café", 1 gives "cafe 1" and 3 gives "apple". Index 24
    // gives "Café" again, so longer lists also contain equal titles.
    const QStringList words{"Café", "cafe", "Apple", "apple", "Item 10", "Item 9", "Ärger", "zebra"};
    for (int i = 0; i < count; ++i)
        titles.append(words.at(i % words.size()) + (i % 3 ? QStringLiteral(" %1").arg(i % 7) : QString()));
    return titles;
}

// The type and message of a failure, or "none".
template <class T> QString failureOf(const TaskOutcome<T>& outcome)
{
    if (!outcome.error)
        return QStringLiteral("none");
    // Rethrowing is the way to get at the object behind an exception pointer. Catching by
    // reference keeps its real type for typeid, and KovraError comes first so that its own message
    // is used. The type names depend on the compiler and serve only for comparison within one run.
    try {
        std::rethrow_exception(outcome.error);
    } catch (const KovraError& error) {
        return QString::fromLatin1(typeid(error).name()) + QStringLiteral(": ") + error.message();
    } catch (const std::exception& error) {
        return QString::fromLatin1(typeid(error).name()) + QStringLiteral(": ") + QString::fromUtf8(error.what());
    }
}

// Every title's rank in `ranks`, task by task (-1 where it has none).
QList<qint64> ranksOf(const TaskTitleRanks& ranks, const QList<VikunjaTask>& tasks)
{
    // A missing rank is quint32(-1), which widens to 4294967295. It therefore shows up as a
    // difference if just one of two rank tables lacks the title.
    QList<qint64> out;
    for (const VikunjaTask& task : tasks)
        out.append(qint64(ranks.rank(task.title).value_or(quint32(-1))));
    return out;
}

} // namespace

// Runs the same listing twice in most tests, plain and ranked, and demands the same outcome from
// both, be it tasks, requests or errors.
class TestRankedListing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void equalsThePlainListing_data();
    void equalsThePlainListing();
    void failsAsThePlainListing_data();
    void failsAsThePlainListing();
    void cancellation_data();
    void cancellation();
    void workerRanksEqualCallerRanks_data();
    void workerRanksEqualCallerRanks();

private:
    std::unique_ptr<VikunjaTestServer> server;
};

void TestRankedListing::initTestCase()
{
    // Titles are ordered by the rules of the default locale, so the results would otherwise depend
    // on the machine's settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestRankedListing::init()
{
    server = std::make_unique<VikunjaTestServer>();
}

void TestRankedListing::cleanup()
{
    server.reset();
}

void TestRankedListing::equalsThePlainListing_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<int>("count");
    // The counts sit on the edges of paging: 0 is one empty page, 50 fills one page without
    // starting a second, and 8 * 50 + 3 = 403 leaves three tasks on page nine.
    for (const int generation : {1, 2}) {
        const QByteArray v = "v" + QByteArray::number(generation);
        QTest::newRow(v + " no task") << generation << 0;
        QTest::newRow(v + " one page") << generation << 7;
        QTest::newRow(v + " a full page") << generation << kPageSize;
        QTest::newRow(v + " nine pages") << generation << 8 * kPageSize + 3;
    }
}

// The plain listing serves as the reference. Replies are delayed by (10 - page) * 20, which is 160
// for page 2 and 20 for page 9, so pages that start together finish last to first.
void TestRankedListing::equalsThePlainListing()
{
    QFETCH(int, generation);
    QFETCH(int, count);
    auto client = discoveredClient(*server, generation);
    // Later pages arrive in reverse, so that page order is the client's doing.
    serveTasks(*server, generation, numberedTitles(count),
               [](qint64 page, Reply reply) { return reply.delayed(int(std::max<qint64>(0, 10 - page) * 20)); });

    const auto plain = runToEnd(client->listTasks(std::nullopt));
    const qsizetype plainRequests = server->requests().size();
    // The plain count is saved before this. Emptying the log makes the first request read further
    // down the one sent by the ranked listing.
    server->clearRequests();
    const auto ranked = runToEnd(client->listAllTasksRanked());
    QVERIFY(plain.value);
    QVERIFY(ranked.value);
    QCOMPARE(plain.value->size(), count);
    // The plain listing keeps the server's order, where ids rise from 1. This has to hold before
    // it can be the yardstick for the ranked tasks, which come in session order instead.
    for (qsizetype i = 0; i < count; ++i)
        QCOMPARE(plain.value->at(i).id, i + 1);
    // The same tasks, put in the session order where they were read.
    QVERIFY(ranked.value->inSessionOrder);
    QCOMPARE(ranked.value->tasks, SessionOrderings::sorted(*plain.value));
    // The same requests went out.
    QCOMPARE(server->requests().size(), plainRequests);
    QCOMPARE(server->requests().first().query,
             QByteArray("filter=done%20%3D%20false&filter_include_nulls=true&sort_by=due_date&order_by=asc&page=1"
                        "&per_page=50"));

    QVERIFY(ranked.value->titleRanks);
    QCOMPARE(ranked.value->titleRanks->locale(), QLocale());
    // Ranks worked out here on the test's own thread, from the plain tasks and with the default
    // locale, to compare with those that came with the listing.
    const TaskTitleRanks here(*plain.value);
    QCOMPARE(ranked.value->titleRanks->size(), here.size());
    // Both tables are asked about the same tasks in the same order, so the two lists match
    // position by position only if every title has the same rank in both.
    QCOMPARE(ranksOf(*ranked.value->titleRanks, ranked.value->tasks), ranksOf(here, ranked.value->tasks));
}

void TestRankedListing::failsAsThePlainListing_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<qint64>("failingPage");
    QTest::addColumn<QByteArray>("status"); // empty: the page does not decode
    for (const int generation : {1, 2}) {
        const QByteArray v = "v" + QByteArray::number(generation);
        // Failures are placed on page 1, where no other page has been requested yet, and on later
        // pages, where good pages have already been received.
        QTest::newRow(v + " first page undecodable") << generation << qint64(1) << QByteArray();
        QTest::newRow(v + " third page undecodable") << generation << qint64(3) << QByteArray();
        QTest::newRow(v + " third page refused") << generation << qint64(3) << QByteArray("500");
        QTest::newRow(v + " last page not found") << generation << qint64(5) << QByteArray("404");
    }
}

void TestRankedListing::failsAsThePlainListing()
{
    QFETCH(int, generation);
    QFETCH(qint64, failingPage);
    QFETCH(QByteArray, status);
    auto client = discoveredClient(*server, generation);
    // 250 titles make exactly five pages, so page 5 in the "not found" row is the last one.
    serveTasks(*server, generation, numberedTitles(5 * kPageSize), [=](qint64 page, Reply reply) {
        if (page != failingPage)
            return reply;
        // The reply is valid JSON with status 200, but its id is a string where a number belongs.
        // It still announces five pages, in the body for version 2 and in the header for version
        // 1, so the bad id is what makes the page fail.
        if (status.isEmpty())
            return Reply::json(200, generation == 2 ? QByteArray("{\"items\":[{\"id\":\"seven\"}],\"total_pages\":5}")
                                                    : QByteArray("[{\"id\":\"seven\"}]"))
                .withHeader("X-Pagination-Total-Pages", "5");
        return Reply::fromFixture(status.toInt(), generation == 2 ? "error-v2.json" : "error-v1.json");
    });

    const auto plain = runToEnd(client->listTasks(std::nullopt));
    const auto ranked = runToEnd(client->listAllTasksRanked());
    QVERIFY(plain.failed());
    QVERIFY(ranked.failed());
    QVERIFY(!ranked.value);
    // Compares type and message together, so a caller can handle both listings with the same error
    // code.
    QCOMPARE(failureOf(ranked), failureOf(plain));
    // Keeps the comparison above from passing on two equally wrong errors: a decoding error must
    // appear for the undecodable pages and must not appear for a refused one.
    QCOMPARE(bool(ranked.errorAs<DecodingError>()), status.isEmpty());
}

void TestRankedListing::cancellation_data()
{
    QTest::addColumn<bool>("beforeTheCall");
    QTest::newRow("cancelled before the call") << true;
    QTest::newRow("cancelled while pages are held") << false;
}

void TestRankedListing::cancellation()
{
    QFETCH(bool, beforeTheCall);
    auto client = discoveredClient(*server, 2);
    serveTasks(*server, 2, numberedTitles(4 * kPageSize),
               [](qint64 page, Reply reply) { return page > 1 ? reply.held() : reply; });
    CancellationSource source;
    // A token that is already cancelled has to stop the call before it sends anything, which the
    // empty request log confirms below.
    if (beforeTheCall)
        source.cancel();
    const auto outcome = watch(client->listAllTasksRanked(source.token()));
    if (!beforeTheCall) {
        // 200 titles make four pages. Page 1 is answered and 2 to 4 are held, so four requests
        // mean that the cancellation hits a listing waiting for three pages.
        QVERIFY(server->waitForRequests(4));
        source.cancel();
    }
    QVERIFY(waitUntilFinished(outcome));
    QVERIFY(outcome->errorAs<CancellationError>());
    QVERIFY(!outcome->value);
    if (beforeTheCall)
        QVERIFY(server->requests().isEmpty());
    // Clears out replies still held from the first listing before new ones are served. In the row
    // cancelled before the call there are none.
    server->releaseAll();
    // The client lists again after a cancelled listing.
    serveTasks(*server, 2, numberedTitles(4 * kPageSize));
    const auto again = runToEnd(client->listAllTasksRanked());
    QVERIFY(again.value);
}

void TestRankedListing::workerRanksEqualCallerRanks_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("titles");
    // The order the ranks must give, as indices into `titles`.
    QTest::addColumn<QList<int>>("order");

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("accents") << english << QStringList{"résumé", "resume", "Résumé", "rèsume", "café", "cafe"}
                             << QList<int>{5, 4, 1, 0, 2, 3};
    // Lower case goes first among titles that differ only in case: apple, Apple, APPLE, then
    // banana, Banana.
    QTest::newRow("case") << english << QStringList{"APPLE", "apple", "Apple", "banana", "Banana"}
                          << QList<int>{1, 2, 0, 3, 4};
    // Digits compare as numbers, so 9 comes before 10. "Item 09" and "Item 9" have the same value
    // but are different titles, and they must get different ranks, with 09 first.
    QTest::newRow("numbers") << english << QStringList{"Item 10", "Item 9", "Item 1", "Item 100", "Item 09"}
                             << QList<int>{2, 4, 1, 0, 3};
    // The empty title comes first. Equal titles share a rank and appear here by rising index, as
    // the stable sort in the test leaves them: 1, 4 and then 0, 2, 5.
    QTest::newRow("repeated titles") << english << QStringList{"b", "a", "b", "", "a", "b"}
                                     << QList<int>{3, 1, 4, 0, 2, 5};
    QTest::newRow("German umlauts") << QLocale(QLocale::German, QLocale::Germany)
                                    << QStringList{"Zebra", "Äpfel", "Apfel", "Bär", "Baer"}
                                    << QList<int>{2, 1, 4, 3, 0};
    // Swedish treats Å and Ö as letters of their own after z, whereas in the German row Ä sorts
    // next to A. A ranking that ignored the locale would fail one of the two.
    QTest::newRow("Swedish letters after z") << QLocale(QLocale::Swedish, QLocale::Sweden)
                                             << QStringList{"Ödla", "zebra", "Åsna", "apa"}
                                             << QList<int>{3, 1, 2, 0};
}

void TestRankedListing::workerRanksEqualCallerRanks()
{
    QFETCH(QLocale, locale);
    QFETCH(QStringList, titles);
    QFETCH(QList<int>, order);
    // The listing takes no locale argument, so the default must be set before it starts. The ranks
    // report the locale they were made with, which is checked below.
    QLocale::setDefault(locale);
    // The default locale is shared by the whole process. The guard restores it even when a failed
    // check returns early, so later rows and tests are not affected.
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); });

    // The same titles over several pages too, so that the ranks span pages.
    QStringList served = titles;
    // Repeats the row's titles until there are more than 100, which takes a third page: 6 titles
    // grow to 102 and 5 to 105. A row needs at least one title, or the loop would not end.
    while (served.size() <= 2 * kPageSize)
        served += titles;
    for (const int generation : {1, 2}) {
        auto client = discoveredClient(*server, generation);
        serveTasks(*server, generation, served);
        const auto ranked = runToEnd(client->listAllTasksRanked());
        QVERIFY(ranked.value);
        QVERIFY(ranked.value->titleRanks);
        QCOMPARE(ranked.value->titleRanks->locale(), locale);
        const QList<VikunjaTask>& tasks = ranked.value->tasks;
        QCOMPARE(tasks.size(), served.size());
        // Built from the very tasks the listing returned, with the locale passed explicitly, so
        // the ranks can only differ through the way they were computed.
        const TaskTitleRanks here(tasks, locale);
        QCOMPARE(ranksOf(*ranked.value->titleRanks, tasks), ranksOf(here, tasks));

        // The ranks put the titles in the expected order, equal titles tied.
        QList<int> byRank(titles.size());
        // Starts from 0, 1, 2 and so on, so that after sorting, byRank holds indices into titles
        // in the form the expected order uses.
        std::iota(byRank.begin(), byRank.end(), 0);
        // The sort has to be stable: equal titles have equal ranks, and only stability keeps them
        // by index, as the expected orders assume.
        std::stable_sort(byRank.begin(), byRank.end(), [&](int a, int b) {
            return *ranked.value->titleRanks->rank(titles.at(a)) < *ranked.value->titleRanks->rank(titles.at(b));
        });
        QCOMPARE(byRank, order);
        // After sorting, equal ranks stand side by side, so neighbours are enough to check. The
        // rule runs both ways: equal titles share a rank and different titles never do. For the
        // repeated titles the neighbours compare as different, same, different, same, same.
        for (qsizetype i = 1; i < titles.size(); ++i) {
            const bool same = titles.at(byRank.at(i)) == titles.at(byRank.at(i - 1));
            QCOMPARE(*ranked.value->titleRanks->rank(titles.at(byRank.at(i))) ==
                         *ranked.value->titleRanks->rank(titles.at(byRank.at(i - 1))),
                     same);
        }
    }
}

QTEST_MAIN(TestRankedListing)
#include "tst_rankedlisting.moc"
