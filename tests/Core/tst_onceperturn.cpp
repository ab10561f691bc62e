#include "Core/OncePerTurn.h"

#include <QCoreApplication>
#include <QtTest>

#include <memory>

namespace {

// Lets the event loop run the calls posted so far, and those they post.
void turn()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class OncePerTurnTest : public QObject
{
    Q_OBJECT

private slots:
    void aBurstRunsOnceOnTheNextTurn()
    {
        QObject context;
        int runs = 0;
        OncePerTurn once(&context, [&] { ++runs; });
        once.request();
        once.request();
        once.request();
        QVERIFY(once.isPending());
        QCOMPARE(runs, 0);
        turn();
        QCOMPARE(runs, 1);
        QVERIFY(!once.isPending());
        once.request();
        turn();
        QCOMPARE(runs, 2);
    }

    void aRequestFromTheJobRunsOnALaterTurn()
    {
        QObject context;
        int runs = 0;
        std::unique_ptr<OncePerTurn> once;
        once = std::make_unique<OncePerTurn>(&context, [&] {
            if (++runs == 1)
                once->request();
        });
        once->request();
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
        QVERIFY(once->isPending());
        turn();
        QCOMPARE(runs, 2);
    }

    void cancelAndFlush()
    {
        QObject context;
        int runs = 0;
        OncePerTurn once(&context, [&] { ++runs; });
        once.request();
        once.cancel();
        turn();
        QCOMPARE(runs, 0);

        once.request();
        once.flush();
        QCOMPARE(runs, 1);
        turn();
        QCOMPARE(runs, 1);
        once.flush();
        QCOMPARE(runs, 1);
    }

    void nothingRunsOnceTheContextOrTheHelperIsGone()
    {
        int runs = 0;
        auto context = std::make_unique<QObject>();
        OncePerTurn orphan(context.get(), [&] { ++runs; });
        orphan.request();
        context.reset();
        turn();
        QCOMPARE(runs, 0);

        QObject kept;
        auto once = std::make_unique<OncePerTurn>(&kept, [&] { ++runs; });
        once->request();
        once.reset();
        turn();
        QCOMPARE(runs, 0);
    }

    void theJobMayDestroyItsOwner()
    {
        QObject context;
        int runs = 0;
        std::unique_ptr<OncePerTurn> once;
        once = std::make_unique<OncePerTurn>(&context, [&] {
            ++runs;
            once.reset();
        });
        once->request();
        turn();
        QCOMPARE(runs, 1);
        QVERIFY(!once);
    }
};

QTEST_GUILESS_MAIN(OncePerTurnTest)
#include "tst_onceperturn.moc"
