// A floor of the start-up benchmark: a bare Qt Widgets process that links and sets up what the program needs (one
// network manager, the session bus, a collator used once, the keychain library, an ICU date format) and shows a list
// view of as many strings as the workspace has tasks. It reports at the first paint and again a second later, then
// ends.
#include "ProcStatus.h"

#include <QApplication>
#include <QCollator>
#include <QDBusConnection>
#include <QListView>
#include <QNetworkAccessManager>
#include <QStringListModel>
#include <QTimer>

#include <qt6keychain/keychain.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include <memory>
#include <unistd.h>

namespace {

class FirstPaint : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            QTimer::singleShot(0, [] { ProcStatus::report("first-list-paint"); });
            QTimer::singleShot(1000, [] {
                ProcStatus::report("settled");
                _exit(0);
            });
        }
        return false;
    }

private:
    bool m_done = false;
};

// A date text through ICU, as the rows' dates are written.
QString icuDate()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::getDefault();
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString(u"MMMd"), locale, status));
    if (U_FAILURE(status) || !format)
        return {};
    icu::UnicodeString text;
    format->format(UDate(1.8e12), text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 0;
    QNetworkAccessManager network;
    const bool bus = QDBusConnection::sessionBus().isConnected();
    QCollator collator;
    const int order = collator.compare(QStringLiteral("a"), QStringLiteral("b"));
    QKeychain::ReadPasswordJob keychain(QStringLiteral("Kovra"));
    const QString date = icuDate();
    QStringList titles;
    titles.reserve(count);
    for (int i = 0; i < count; ++i)
        titles.append(QStringLiteral("Review the quarterly report %1").arg(i));
    QStringListModel model(titles);
    QListView view;
    view.setModel(&model);
    view.setWindowTitle(QStringLiteral("%1 %2 %3").arg(bus).arg(order).arg(date));
    view.viewport()->installEventFilter(new FirstPaint(&view));
    view.resize(1000, 800);
    view.show();
    return app.exec();
}
