/*
 * Finds a picture for each `AppIcon`: the first theme name that the current icon theme can supply,
 * otherwise the widget style's standard icon. Two constant tables drive it, one from icon to
 * names, one from symbol name to icon. `icon` asks a cache that lives with the application and
 * empties itself when the theme, the search paths or the style change. Style icons go through an
 * engine of their own that fetches single sizes on demand. `tintedSymbol` builds on the same
 * lookup and keeps its recoloured pixmaps in Qt's global pixmap cache.
 */
#include "UI/Style/IconTable.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QStandardPaths>
#include <QStyle>

#include <array>
#include <optional>

namespace {

// Theme names in the order they are tried: the freedesktop name, then what the fallback theme (Adwaita, mostly
// symbolic icons) calls the same picture. The style's icon is the last resort.
struct IconEntry
{
    AppIcon icon;
    // A row that gives one name leaves the second null, so whoever walks the array has to test for
    // it. The first is set in each row, which `themeName` relies on.
    std::array<const char*, 2> themeNames;
    QStyle::StandardPixmap fallback;
};

// The order of the rows matters in one place: the first one also serves as the answer for an icon
// that has no row.
constexpr IconEntry entries[] = {
    {AppIcon::add, {"list-add"}, QStyle::SP_FileDialogNewFolder},
    {AppIcon::info, {"dialog-information"}, QStyle::SP_MessageBoxInformation},
    {AppIcon::refresh, {"view-refresh"}, QStyle::SP_BrowserReload},
    {AppIcon::warning, {"dialog-warning"}, QStyle::SP_MessageBoxWarning},
    {AppIcon::error, {"dialog-error"}, QStyle::SP_MessageBoxCritical},
    {AppIcon::settings, {"preferences-system"}, QStyle::SP_FileDialogDetailedView},
    {AppIcon::trash, {"edit-delete"}, QStyle::SP_TrashIcon},
    {AppIcon::edit, {"document-edit", "document-edit-symbolic"}, QStyle::SP_FileDialogContentsView},
    {AppIcon::search, {"edit-find"}, QStyle::SP_FileDialogContentsView},
    {AppIcon::checkmark, {"object-select", "object-select-symbolic"}, QStyle::SP_DialogApplyButton},
    {AppIcon::taskOpen, {"radio-symbolic"}, QStyle::SP_DialogCancelButton},
    {AppIcon::taskDone, {"task-complete", "radio-checked-symbolic"}, QStyle::SP_DialogApplyButton},
    {AppIcon::folder, {"folder"}, QStyle::SP_DirIcon},
    {AppIcon::folderOpen, {"folder-open"}, QStyle::SP_DirOpenIcon},
    {AppIcon::file, {"text-x-generic"}, QStyle::SP_FileIcon},
    {AppIcon::tag, {"tag", "user-bookmarks-symbolic"}, QStyle::SP_FileLinkIcon},
    {AppIcon::filter, {"view-filter", "view-more-symbolic"}, QStyle::SP_FileDialogListView},
    {AppIcon::calendar, {"x-office-calendar"}, QStyle::SP_FileDialogInfoView},
    {AppIcon::magic, {"tools-wizard", "emoji-symbols-symbolic"}, QStyle::SP_DialogHelpButton},
    {AppIcon::flag, {"flag", "emoji-flags-symbolic"}, QStyle::SP_MediaStop},
    {AppIcon::star, {"starred"}, QStyle::SP_DialogYesButton},
    {AppIcon::offline, {"network-offline"}, QStyle::SP_DriveNetIcon},
    {AppIcon::sync, {"emblem-synchronizing"}, QStyle::SP_BrowserReload},
    {AppIcon::user, {"user-identity", "avatar-default-symbolic"}, QStyle::SP_DirHomeIcon},
    {AppIcon::close, {"window-close"}, QStyle::SP_TitleBarCloseButton},
    {AppIcon::back, {"go-previous"}, QStyle::SP_ArrowBack},
    {AppIcon::forward, {"go-next"}, QStyle::SP_ArrowForward},
    {AppIcon::lock, {"changes-prevent"}, QStyle::SP_MessageBoxWarning},
    {AppIcon::reopen, {"edit-undo"}, QStyle::SP_ArrowBack},
    {AppIcon::unflag, {"non-starred"}, QStyle::SP_DialogNoButton},
    {AppIcon::defer, {"appointment-soon"}, QStyle::SP_MediaPause},
    {AppIcon::priority, {"emblem-important"}, QStyle::SP_MessageBoxWarning},
    {AppIcon::duplicate, {"edit-copy"}, QStyle::SP_FileIcon},
    {AppIcon::link, {"insert-link"}, QStyle::SP_FileLinkIcon},
    {AppIcon::today, {"weather-clear", "weather-clear-symbolic"}, QStyle::SP_DialogYesButton},
    {AppIcon::tomorrow, {"weather-few-clouds", "daytime-sunrise-symbolic"}, QStyle::SP_ArrowUp},
    {AppIcon::weekend, {"go-home"}, QStyle::SP_DirHomeIcon},
    {AppIcon::sort, {"view-sort-ascending"}, QStyle::SP_TitleBarUnshadeButton},
    {AppIcon::attachment, {"mail-attachment"}, QStyle::SP_FileIcon},
    {AppIcon::repeating, {"media-playlist-repeat"}, QStyle::SP_BrowserReload},
    {AppIcon::inbox, {"mail-folder-inbox", "view-list-bullet-symbolic"}, QStyle::SP_DirHomeIcon},
    {AppIcon::constellation, {"draw-star", "weather-clear-night-symbolic"}, QStyle::SP_ComputerIcon},
    {AppIcon::archive, {"folder-archive", "package-x-generic-symbolic"}, QStyle::SP_DriveFDIcon},
    {AppIcon::archiveFilled, {"archive-insert", "package-x-generic"}, QStyle::SP_DriveHDIcon},
    {AppIcon::unarchive, {"archive-extract", "send-to-symbolic"}, QStyle::SP_ArrowUp},
    {AppIcon::checkboxChecked, {"checkbox-checked", "checkbox-checked-symbolic"}, QStyle::SP_DialogApplyButton},
    {AppIcon::checkboxUnchecked, {"checkbox", "checkbox-symbolic"}, QStyle::SP_TitleBarMaxButton},
    {AppIcon::history, {"document-open-recent", "document-open-recent-symbolic"}, QStyle::SP_BrowserReload},
    {AppIcon::more, {"view-more", "view-more-horizontal-symbolic"}, QStyle::SP_TitleBarMenuButton},
    {AppIcon::share, {"document-share", "document-send-symbolic"}, QStyle::SP_ArrowUp},
    {AppIcon::save, {"document-save", "document-save-symbolic"}, QStyle::SP_DialogSaveButton},
    {AppIcon::upload, {"go-up", "go-up-symbolic"}, QStyle::SP_ArrowUp},
    {AppIcon::planet, {"find-location", "find-location-symbolic"}, QStyle::SP_DialogYesButton},
    {AppIcon::station, {"emblem-generic", "view-pin-symbolic"}, QStyle::SP_FileDialogStart},
    {AppIcon::moon, {"media-record", "media-record-symbolic"}, QStyle::SP_MediaStop},
    {AppIcon::orbit, {"content-loading", "content-loading-symbolic"}, QStyle::SP_BrowserReload},
    {AppIcon::scanner, {"network-wireless-hotspot", "network-wireless-hotspot-symbolic"}, QStyle::SP_DriveNetIcon},
    {AppIcon::openExternal, {"window-new", "window-new-symbolic"}, QStyle::SP_TitleBarNormalButton},
    {AppIcon::people, {"system-users", "system-users-symbolic"}, QStyle::SP_DirHomeIcon},
    {AppIcon::blocked, {"action-unavailable", "action-unavailable-symbolic"}, QStyle::SP_BrowserStop},
    {AppIcon::listView, {"view-list-details", "view-list-symbolic"}, QStyle::SP_FileDialogListView},
    {AppIcon::grouping, {"view-group", "view-dual-symbolic"}, QStyle::SP_FileDialogDetailedView},
};

struct SymbolEntry
{
    // A literal ending in a null character; the comparison in `forSymbol` measures its length from
    // that.
    const char16_t* symbol;
    AppIcon icon;
};

// The system symbol names the views are described with, and the icon that shows each here.
constexpr SymbolEntry symbols[] = {
    {u"square.and.pencil", AppIcon::edit},
    {u"checkmark.circle", AppIcon::taskDone},
    {u"checkmark.circle.fill", AppIcon::taskDone},
    {u"circle", AppIcon::taskOpen},
    {u"checkmark", AppIcon::checkmark},
    {u"arrow.uturn.backward.circle", AppIcon::reopen},
    {u"star", AppIcon::star},
    {u"star.fill", AppIcon::star},
    {u"star.slash", AppIcon::unflag},
    {u"calendar", AppIcon::calendar},
    {u"moon.zzz", AppIcon::defer},
    {u"exclamationmark", AppIcon::priority},
    {u"exclamationmark.circle", AppIcon::priority},
    {u"folder", AppIcon::folder},
    {u"tag", AppIcon::tag},
    {u"doc.on.doc", AppIcon::duplicate},
    {u"trash", AppIcon::trash},
    {u"link", AppIcon::link},
    {u"sun.max", AppIcon::today},
    {u"sunrise", AppIcon::tomorrow},
    {u"beach.umbrella", AppIcon::weekend},
    {u"xmark.circle", AppIcon::close},
    {u"arrow.up.arrow.down", AppIcon::sort},
    {u"arrow.triangle.2.circlepath", AppIcon::sync},
    {u"paperclip", AppIcon::attachment},
    {u"repeat", AppIcon::repeating},
    {u"arrow.clockwise", AppIcon::refresh},
    {u"line.3.horizontal.decrease.circle", AppIcon::filter},
    {u"tray.full", AppIcon::inbox},
    {u"sparkles", AppIcon::constellation},
    {u"archivebox", AppIcon::archive},
    {u"archivebox.fill", AppIcon::archiveFilled},
    {u"tray.and.arrow.up", AppIcon::unarchive},
    {u"info.circle", AppIcon::info},
    {u"plus", AppIcon::add},
    {u"wifi.slash", AppIcon::offline},
    {u"checkmark.square.fill", AppIcon::checkboxChecked},
    {u"square", AppIcon::checkboxUnchecked},
    {u"calendar.badge.clock", AppIcon::calendar},
    {u"clock.arrow.trianglehead.counterclockwise.rotate.90", AppIcon::history},
    {u"exclamationmark.triangle", AppIcon::warning},
    {u"ellipsis.circle", AppIcon::more},
    {u"pencil", AppIcon::edit},
    {u"square.and.arrow.up", AppIcon::share},
    {u"square.and.arrow.down", AppIcon::save},
    {u"chevron.right", AppIcon::forward},
    {u"paperclip.badge.ellipsis", AppIcon::attachment},
    {u"arrow.up.circle", AppIcon::upload},
    {u"link.badge.plus", AppIcon::link},
    {u"plus.circle", AppIcon::add},
    {u"folder.badge.plus", AppIcon::add},
    {u"arrow.right.circle", AppIcon::forward},
    {u"gearshape", AppIcon::settings},
    {u"doc.text", AppIcon::file},
    {u"magnifyingglass", AppIcon::search},
    {u"xmark.circle.fill", AppIcon::close},
    {u"return", AppIcon::back},
    {u"xmark", AppIcon::close},
    {u"circle.circle", AppIcon::planet},
    {u"diamond", AppIcon::station},
    {u"circle.fill", AppIcon::moon},
    {u"circle.dashed", AppIcon::orbit},
    {u"dot.radiowaves.left.and.right", AppIcon::scanner},
    {u"arrow.uturn.backward", AppIcon::reopen},
    {u"arrow.up.forward.square", AppIcon::openExternal},
    {u"person", AppIcon::user},
    {u"person.2", AppIcon::people},
    {u"hand.raised", AppIcon::blocked},
    {u"list.bullet", AppIcon::listView},
    {u"square.stack.3d.up", AppIcon::grouping},
    {u"chevron.backward", AppIcon::back},
};

// A linear search in which the first match wins. The reference points into the constant table, so
// it stays valid for the life of the program.
const IconEntry& entryFor(AppIcon icon)
{
    for (const IconEntry& entry : entries) {
        if (entry.icon == icon)
            return entry;
    }
    // An icon added to the enum but not to the table shows as the `add` picture instead of
    // failing.
    return entries[0];
}

// A style's own icon read only in the sizes asked for: the style's icon reads every size it has at once (up to
// 128 px), most of which no view ever draws. Each size is taken from a style icon made for the moment, then kept.
class StyleIconEngine : public QIconEngine
{
public:
    // Holds only which standard icon is meant; nothing is read from the style until a size, or
    // whether the icon is null, is asked for.
    explicit StyleIconEngine(QStyle::StandardPixmap which)
        : m_which(which)
    {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The rectangle is in logical units, the pixmap in device pixels: a 16 x 16 rectangle at
        // ratio 2 asks for 32 x 32 pixels and draws them into the same 16 x 16 units, so the
        // picture stays sharp. A painter without a device counts as ratio 1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const Key key{size, mode, state};
        const auto found = m_actualSizes.constFind(key);
        if (found != m_actualSizes.cend())
            return *found;
        // `insert` returns the position of the new entry, so the value is stored and returned in
        // one step. The style's icon is a temporary and is gone after this line.
        return *m_actualSizes.insert(key, styleIcon().actualSize(size, mode, state));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const Key key{size, mode, state};
        const auto found = m_pixmaps.constFind(key);
        if (found != m_pixmaps.cend())
            return *found;
        // The ratio is 1.0 because the size already counts device pixels; passing the real ratio
        // would multiply it a second time.
        return *m_pixmaps.insert(key, styleIcon().pixmap(size, 1.0, mode, state));
    }
    // The last argument goes unused: the size handed over already includes the scale, as `paint`
    // shows, and the result depends on nothing else.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        return pixmap(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        // Not kept, unlike the other answers: each call makes a style icon and asks it.
        return styleIcon().availableSizes(mode, state);
    }
    QString key() const override { return QStringLiteral("kovra.style"); }
    // The copy takes along what has been read so far. That costs little, since the hashes share
    // their data until one of them changes.
    QIconEngine* clone() const override { return new StyleIconEngine(*this); }
    // Asked often (actions, buttons): made once.
    bool isNull() override
    {
        // The optional tells "not asked yet" from a known false, so a style icon that is not null
        // is also tested just once.
        if (!m_isNull)
            m_isNull = styleIcon().isNull();
        return *m_isNull;
    }

private:
    // What a stored answer depends on. The same size in another mode, such as disabled, or another
    // state is an entry of its own.
    struct Key
    {
        QSize size;
        QIcon::Mode mode;
        QIcon::State state;
        bool operator==(const Key&) const = default;
        // `QHash` finds this through the type of its key. A field added to `Key` joins the default
        // comparison by itself but has to be added here by hand to take part in the hash.
        friend size_t qHash(const Key& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.size.width(), key.size.height(), int(key.mode), int(key.state));
        }
    };
    // Asks the application's current style at each call instead of holding on to a style that may
    // be replaced.
    QIcon styleIcon() const { return QApplication::style()->standardIcon(m_which); }

    QStyle::StandardPixmap m_which;
    QHash<Key, QPixmap> m_pixmaps;
    QHash<Key, QSize> m_actualSizes;
    std::optional<bool> m_isNull;
};

// What an icon was looked up with: a change of any of it makes every icon again.
struct LookupBasis
{
    QString themeName;
    QString fallbackThemeName;
    QStringList themeSearchPaths;
    QStringList fallbackSearchPaths;
    // Only compared by address, never followed, so a style that has since been deleted does no
    // harm here.
    const QStyle* style = nullptr;

    bool operator==(const LookupBasis&) const = default;

    static LookupBasis current()
    {
        // The order has to match the members: the two names have the same type, as do the two path
        // lists, so the compiler would not notice a swap.
        return {QIcon::themeName(), QIcon::fallbackThemeName(), QIcon::themeSearchPaths(), QIcon::fallbackSearchPaths(),
                QApplication::style()};
    }
};

// The icons made so far: a style's icon reads its picture files each time it is made. Goes with the application,
// before the pictures it holds could outlive it.
class IconCache : public QObject
{
public:
    using QObject::QObject;

    static IconCache* instance()
    {
        // The cache is a child of the application object and is deleted with it; the guarded
        // pointer then turns null by itself. A later application object would get a fresh cache,
        // and without one the result is null, which `icon` allows for.
        static QPointer<IconCache> cache;
        if (!cache && QCoreApplication::instance())
            cache = new IconCache(QCoreApplication::instance());
        return cache;
    }

    // Compares the basis before it looks, so an icon made under another theme or style is not
    // returned. The first call finds a default basis without a style, stores the current one and
    // clears a hash that is still empty.
    std::optional<QIcon> find(AppIcon icon)
    {
        const LookupBasis basis = LookupBasis::current();
        if (!(basis == m_basis)) {
            m_basis = basis;
            m_icons.clear();
        }
        const auto found = m_icons.constFind(int(icon));
        return found == m_icons.cend() ? std::nullopt : std::optional<QIcon>(*found);
    }

    // Does not check the basis itself: it counts on a `find` just before it, as in `icon`, to have
    // brought that up to date.
    void insert(AppIcon icon, const QIcon& made) { m_icons.insert(int(icon), made); }

private:
    LookupBasis m_basis;
    QHash<int, QIcon> m_icons;
};

} // namespace

// The preferred name, whether or not the current theme has it; `resolvedThemeName` is the one that
// checks.
QString IconTable::themeName(AppIcon icon)
{
    return QString::fromLatin1(entryFor(icon).themeNames.front());
}

QString IconTable::resolvedThemeName(AppIcon icon)
{
    // For `today` this tries "weather-clear", then "weather-clear-symbolic". An empty result means
    // that the theme has neither, and tells `icon` to use the style.
    for (const char* name : entryFor(icon).themeNames) {
        if (name && QIcon::hasThemeIcon(QString::fromLatin1(name)))
            return QString::fromLatin1(name);
    }
    return QString();
}

QIcon IconTable::icon(AppIcon icon)
{
    // Without an application object there is no cache, and the icon is simply made anew at each
    // call.
    IconCache* cache = IconCache::instance();
    if (cache) {
        if (std::optional<QIcon> found = cache->find(icon))
            return *found;
    }
    const QString name = resolvedThemeName(icon);
    // The new `QIcon` takes ownership of the engine. The style's icon itself is not made here but
    // when the engine is first asked for something.
    const QIcon made =
        name.isEmpty() ? QIcon(new StyleIconEngine(entryFor(icon).fallback)) : QIcon::fromTheme(name);
    if (cache)
        cache->insert(icon, made);
    return made;
}

void IconTable::useFallbackTheme()
{
    // Consulted only after the user's own theme and the themes it inherits.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    // Platforms without a desktop theme (offscreen, a bare session) search only Qt's resources: add the data
    // folders' "icons", where the desktop themes look too.
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList folders = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                          QStandardPaths::LocateDirectory);
    // Appended, so paths that were already there are searched first, and skipped when listed, so a
    // second call adds nothing. The changed paths also make the icon cache start over at its next
    // lookup.
    for (const QString& folder : folders) {
        if (!paths.contains(folder))
            paths.append(folder);
    }
    QIcon::setThemeSearchPaths(paths);
}

// The whole name has to match, including case: "star" and "star.fill" are separate rows even
// though both give the same icon.
std::optional<AppIcon> IconTable::forSymbol(QStringView symbolName)
{
    for (const SymbolEntry& entry : symbols) {
        if (symbolName == QStringView(entry.symbol))
            return entry.icon;
    }
    return std::nullopt;
}

QIcon IconTable::symbolIcon(QStringView symbolName)
{
    const std::optional<AppIcon> found = forSymbol(symbolName);
    // An unknown name gives a null icon, which draws nothing; `tintedSymbol` tests for that.
    return found ? icon(*found) : QIcon();
}

QPixmap IconTable::tintedSymbol(QStringView symbolName, QSize size, const QColor& color, qreal ratio)
{
    // Size, colour with its alpha and ratio are part of the key because each alters the pixels:
    // the same symbol at 16 x 16 for ratio 1 and for ratio 2 makes two entries. The prefix keeps
    // them apart from other users of the cache, which the whole application shares.
    const QString key = QStringLiteral("kovra.tinted.%1.%2x%3.%4.%5")
                            .arg(symbolName)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(quint64(color.rgba64()), 0, 16)
                            .arg(ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    const QIcon icon = symbolIcon(symbolName);
    // Here the size is logical and the ratio is passed along: 16 x 16 at ratio 2 asks for up to 32
    // x 32 pixels.
    if (!icon.isNull())
        pixmap = icon.pixmap(size, ratio);
    // Painting on a null pixmap would fail, so an unknown symbol skips the tint and comes back
    // null.
    if (!pixmap.isNull()) {
        // The painter lives only in this block, so it has finished before the pixmap is put into
        // the cache and returned.
        QPainter painter(&pixmap);
        // Keeps the picture's alpha and replaces its colour: clear pixels stay clear, and smooth
        // edges become a fainter tint. A half-covered pixel filled with a half-transparent colour
        // ends at a quarter.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // `rect` counts device pixels while the painter works in logical units, so at ratio 2 the
        // fill reaches beyond the edges and is clipped there; the whole picture is covered.
        painter.fillRect(pixmap.rect(), color);
    }
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}
