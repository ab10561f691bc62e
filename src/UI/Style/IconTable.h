#pragma once

#include <QIcon>
#include <QString>
#include <QStringView>

#include <optional>

// The icons the program shows, each a freedesktop theme name with a fallback shipped with Qt's own styles, so that
// a desktop without an icon theme (or the offscreen platform) still shows one. Add a case here rather than calling
// QIcon::fromTheme elsewhere.
enum class AppIcon {
    add,
    info,
    refresh,
    warning,
    error,
    settings,
    trash,
    edit,
    search,
    checkmark,
    taskOpen,
    taskDone,
    folder,
    folderOpen,
    file,
    tag,
    filter,
    calendar,
    magic,
    flag,
    star,
    offline,
    sync,
    user,
    close,
    back,
    forward,
    lock,
    reopen,
    unflag,
    defer,
    priority,
    duplicate,
    link,
    today,
    tomorrow,
    weekend,
    sort,
    attachment,
    repeating,
    inbox,
    constellation,
    archive,
    archiveFilled,
    unarchive,
    checkboxChecked,
    checkboxUnchecked,
    more,
    share,
    save,
};

namespace IconTable {

QIcon icon(AppIcon icon);
// The freedesktop name looked up first.
QString themeName(AppIcon icon);
// The icon that stands for a system symbol name ("calendar", "moon.zzz", ...); none for a name not in the table.
std::optional<AppIcon> forSymbol(QStringView symbolName);
// Its icon, or a null icon.
QIcon symbolIcon(QStringView symbolName);

} // namespace IconTable
