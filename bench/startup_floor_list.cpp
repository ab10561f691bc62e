// A floor of the start-up benchmark: a bare Qt Widgets process that shows a list view of as many strings as the
// workspace has tasks, paints it once and ends.
#include "ProcStatus.h"

#include <QApplication>
#include <QListView>
#include <QStringListModel>
#include <QTimer>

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
            QTimer::singleShot(0, [] {
                ProcStatus::report("first-list-paint");
                _exit(0);
            });
        }
        return false;
    }

private:
    bool m_done = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 0;
    QStringList titles;
    titles.reserve(count);
    for (int i = 0; i < count; ++i)
        titles.append(QStringLiteral("Review the quarterly report %1").arg(i));
    QStringListModel model(titles);
    QListView view;
    view.setModel(&model);
    view.viewport()->installEventFilter(new FirstPaint(&view));
    view.resize(1000, 800);
    view.show();
    return app.exec();
}
