#pragma once

#include "Session/GlobalHotKey.h"

#include <QObject>
#include <QSettings>

#include <memory>

// The chord that opens the quick-entry panel, kept in the user defaults under "quickEntryShortcut" as its raw
// value. A missing or unknown stored value reads as Ctrl+Alt+Space and stays stored until the user picks a chord.
class QuickEntryShortcutSettings : public QObject
{
    Q_OBJECT
public:
    static inline const QString shortcutKey = QStringLiteral("quickEntryShortcut");

    explicit QuickEntryShortcutSettings(std::shared_ptr<QSettings> defaults, QObject* parent = nullptr);

    GlobalHotKey::QuickEntryShortcut shortcut() const { return m_shortcut; }
    // A different chord is announced and written at once; the chord already chosen writes nothing.
    void setShortcut(GlobalHotKey::QuickEntryShortcut shortcut);

signals:
    void shortcutChanged();

private:
    std::shared_ptr<QSettings> m_defaults;
    GlobalHotKey::QuickEntryShortcut m_shortcut = GlobalHotKey::QuickEntryShortcut::controlOptionSpace;
};
