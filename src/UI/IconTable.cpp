/*
 * Finds a picture for an icon: the desktop theme's own when the theme has that name, else a
 * standard one from the widget style. Both public functions search the same constant table, and an
 * icon without a row gets the first row's answer.
 */
#include "UI/IconTable.h"

#include <QApplication>
#include <QStyle>

namespace {

struct IconEntry
{
    // The key of the search. If two rows shared a key, the earlier one would win.
    AppIcon icon;
    const char* themeName;
    QStyle::StandardPixmap fallback;
};

// The order matters only for the first row, which also stands in for unlisted icons. Moving
// another row to the top changes what those show.
constexpr IconEntry entries[] = {
    {AppIcon::add, "list-add", QStyle::SP_FileDialogNewFolder},
    {AppIcon::info, "dialog-information", QStyle::SP_MessageBoxInformation},
    {AppIcon::refresh, "view-refresh", QStyle::SP_BrowserReload},
    {AppIcon::warning, "dialog-warning", QStyle::SP_MessageBoxWarning},
    {AppIcon::error, "dialog-error", QStyle::SP_MessageBoxCritical},
    {AppIcon::settings, "preferences-system", QStyle::SP_FileDialogDetailedView},
    {AppIcon::trash, "edit-delete", QStyle::SP_TrashIcon},
    {AppIcon::edit, "document-edit", QStyle::SP_FileDialogContentsView},
    {AppIcon::search, "edit-find", QStyle::SP_FileDialogContentsView},
    {AppIcon::checkmark, "object-select", QStyle::SP_DialogApplyButton},
    {AppIcon::taskOpen, "checkbox", QStyle::SP_DialogCancelButton},
    {AppIcon::taskDone, "task-complete", QStyle::SP_DialogApplyButton},
    {AppIcon::folder, "folder", QStyle::SP_DirIcon},
    {AppIcon::folderOpen, "folder-open", QStyle::SP_DirOpenIcon},
    {AppIcon::file, "text-x-generic", QStyle::SP_FileIcon},
    {AppIcon::tag, "tag", QStyle::SP_FileLinkIcon},
    {AppIcon::filter, "view-filter", QStyle::SP_FileDialogListView},
    {AppIcon::calendar, "x-office-calendar", QStyle::SP_FileDialogInfoView},
    {AppIcon::flag, "flag", QStyle::SP_MediaStop},
    {AppIcon::star, "starred", QStyle::SP_DialogYesButton},
    {AppIcon::offline, "network-offline", QStyle::SP_DriveNetIcon},
    {AppIcon::sync, "emblem-synchronizing", QStyle::SP_BrowserReload},
    {AppIcon::user, "user-identity", QStyle::SP_DirHomeIcon},
    {AppIcon::close, "window-close", QStyle::SP_TitleBarCloseButton},
    {AppIcon::back, "go-previous", QStyle::SP_ArrowBack},
    {AppIcon::forward, "go-next", QStyle::SP_ArrowForward},
    {AppIcon::lock, "changes-prevent", QStyle::SP_MessageBoxWarning},
};

// Has a result for every input. The reference points into the constant table, so it stays valid
// for the whole run.
const IconEntry& entryFor(AppIcon icon)
{
    for (const IconEntry& entry : entries) {
        if (entry.icon == icon)
            return entry;
    }
    return entries[0];
}

} // namespace

QString IconTable::themeName(AppIcon icon)
{
    return QString::fromLatin1(entryFor(icon).themeName);
}

QIcon IconTable::icon(AppIcon icon)
{
    const IconEntry& entry = entryFor(icon);
    const QString name = QString::fromLatin1(entry.themeName);
    // Asked first because a name the theme lacks could give an empty icon, which would show as a
    // blank space.
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    // The style belongs to the application object, which therefore has to exist by now.
    return QApplication::style()->standardIcon(entry.fallback);
}
