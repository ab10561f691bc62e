#include "App/FirstPaintProbe.h"

#include "UI/TaskList/TaskListItemModel.h"
#include "UI/TaskList/TaskListWidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1.
long statusKB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

void FirstPaintProbe::installIfAsked()
{
    if (qEnvironmentVariableIsEmpty("KOVRA_EXIT_AFTER_FIRST_LIST_PAINT") || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(new FirstPaintProbe(QCoreApplication::instance()));
}

bool FirstPaintProbe::eventFilter(QObject* watched, QEvent* event)
{
    if (m_done || event->type() != QEvent::Paint)
        return false;
    const auto* list = qobject_cast<const TaskListWidget*>(watched->parent());
    if (!list || list->viewport() != watched)
        return false;
    const auto* model = qobject_cast<const TaskListItemModel*>(list->model());
    const TaskListItemModel::Line* first = model ? model->lineAt(0) : nullptr;
    if (!first || first->key.first != int(TaskListEntry::Kind::header))
        return false;
    m_done = true;
    // Right after this paint has been delivered: the figures include it. Then what the program holds once the work
    // that follows the first paint has run, and the end, with nothing torn down.
    const auto report = [](const char* marker) {
        std::printf("%s %ld %ld\n", marker, statusKB("VmRSS"), statusKB("VmHWM"));
        std::fflush(stdout);
    };
    QTimer::singleShot(0, [report] { report("first-list-paint"); });
    const int settleSeconds = std::max(1, qEnvironmentVariableIntValue("KOVRA_EXIT_AFTER_FIRST_LIST_PAINT"));
    QTimer::singleShot(settleSeconds * 1000, [report] {
        report("settled");
        _exit(0);
    });
    return false;
}
