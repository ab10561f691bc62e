// The guard that keeps the mouse wheel off a form's fields without focus, on a bare form: what it does where no
// scroll area holds the form, and that the wheel never hands a field focus. The real sheets are tested with their
// screens (tests/UI/TaskEditor).
#include "UI/Common/FormWheel.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

namespace {

// One notch down over the middle of `field`; whether something took it.
bool wheelOver(QWidget* field)
{
    const QPointF at = QRectF(field->rect()).center();
    QWheelEvent wheel(at, field->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(field, &wheel);
    return wheel.isAccepted();
}

} // namespace

class TestFormWheel : public QObject
{
    Q_OBJECT

private slots:
    // A panel with no scroll area: the wheel is left to the field's parents, the field stays as it was.
    void withoutAScrollAreaTheWheelGoesToTheParents()
    {
        QWidget form;
        auto* layout = new QVBoxLayout(&form);
        auto* title = new QLineEdit;
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
        layout->addWidget(title);
        layout->addWidget(combo);
        FormWheel::guard(&form);
        FormWheel::guard(&form);
        QCOMPARE(form.findChildren<QObject*>(QStringLiteral("formWheelGuard")).size(), 1);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        title->setFocus();
        QTRY_VERIFY(title->hasFocus());

        QVERIFY(!wheelOver(combo));
        QCOMPARE(combo->currentIndex(), 0);
        // The wheel never hands the field focus first.
        QCOMPARE(combo->focusPolicy(), Qt::StrongFocus);

        combo->setFocus();
        QTRY_VERIFY(combo->hasFocus());
        QVERIFY(wheelOver(combo));
        QCOMPARE(combo->currentIndex(), 1);
    }

    // A field put into the form after the guard, in a part shown later, is covered when it is first shown.
    void fieldsAddedLater()
    {
        QWidget form;
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(new QLineEdit);
        FormWheel::guard(&form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        auto* part = new QWidget;
        auto* partLayout = new QVBoxLayout(part);
        auto* box = new QSpinBox;
        box->setValue(5);
        partLayout->addWidget(box);
        layout->addWidget(part);
        QTRY_VERIFY(box->isVisible());
        QVERIFY(!wheelOver(box));
        QCOMPARE(box->value(), 5);
    }
};

QTEST_MAIN(TestFormWheel)
#include "tst_formwheel.moc"
