#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringView>

#include <optional>

// The icons the program shows, each a freedesktop theme name (with the fallback theme's name for the same picture)
// and a last resort shipped with Qt's own styles. The install script installs the fallback theme, so a desktop
// without an icon theme still shows a distinct icon for each meaning. Add a case here rather than calling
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
    history,
    more,
    share,
    save,
    upload,
    planet,
    station,
    moon,
    orbit,
    scanner,
    openExternal,
    people,
    blocked,
    listView,
    grouping,
};
// How many icons there are: every case above lies in [0, appIconCount).
inline constexpr int appIconCount = int(AppIcon::grouping) + 1;

namespace IconTable {

QIcon icon(AppIcon icon);
// The freedesktop name looked up first.
QString themeName(AppIcon icon);
// The first of its names the current or the fallback theme has; empty when only the style's icon is left.
QString resolvedThemeName(AppIcon icon);
// Makes the icon theme the install script installs Qt's fallback theme; the user's theme still comes first.
void useFallbackTheme();
// The icon that stands for a system symbol name ("calendar", "moon.zzz", ...); none for a name not in the table.
std::optional<AppIcon> forSymbol(QStringView symbolName);
// Its icon, or a null icon.
QIcon symbolIcon(QStringView symbolName);
// The symbol's icon at `size` (times `ratio` on the device) in one colour, for symbols painted in a text's colour;
// null when the name has no icon or the icon no picture. Kept between calls: making the icon reads its file, far
// too slow for every row of every frame.
QPixmap tintedSymbol(QStringView symbolName, QSize size, const QColor& color, qreal ratio);
inline QPixmap tintedSymbol(QStringView symbolName, int side, const QColor& color, qreal ratio)
{
    return tintedSymbol(symbolName, QSize(side, side), color, ratio);
}

} // namespace IconTable
