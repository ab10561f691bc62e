#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What the platform offers for system-wide key chords: one handler for pressed chords, and registration and
// unregistration of a chord under an identifier. The X11 implementation lives in the platform layer; without one,
// every registration is refused.
class HotKeySystem
{
public:
    // The identifier a registration is filed under and a press reports: a four-character signature and a number.
    struct HotKeyID
    {
        quint32 signature = 0;
        quint32 id = 0;
    };
    using PressHandler = std::function<void(HotKeyID)>;

    virtual ~HotKeySystem() = default;

    // Installs the one handler that pressed chords are reported to, on the GUI thread; false when it cannot.
    virtual bool installHandler(PressHandler handler) = 0;
    // Registers a chord system-wide: a reference on success, none when the system refuses it.
    virtual std::optional<quintptr> registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id) = 0;
    // Releases a registration; releasing an unknown reference does nothing.
    virtual void unregisterHotKey(quintptr reference) = 0;
};

// One registered system-wide chord that runs an action when pressed. Key codes and modifier masks are the
// stored values of the settings (Space is 49; Command 0x0100, Shift 0x0200, Option/Alt 0x0800, Control 0x1000);
// the platform layer maps them to its own keys. Everything runs on the GUI thread.
class GlobalHotKey
{
public:
    using Action = std::function<void()>;

    static constexpr quint32 spaceKeyCode = 49;
    static constexpr quint32 commandKey = 0x0100; // Super on Linux
    static constexpr quint32 shiftKey = 0x0200;
    static constexpr quint32 optionKey = 0x0800; // Alt on Linux
    static constexpr quint32 controlKey = 0x1000;
    // "KVRA"
    static constexpr quint32 signature = (quint32('K') << 24) | (quint32('V') << 16) | (quint32('R') << 8) | 'A';

    // The chords the user can choose for quick entry, in the order the settings list them.
    enum class QuickEntryShortcut { controlOptionSpace, controlOptionCommandSpace, optionSpace, shiftCommandSpace };
    static QList<QuickEntryShortcut> allCases();
    static QString rawValue(QuickEntryShortcut shortcut);
    // Exactly the four raw values, case included; anything else is none.
    static std::optional<QuickEntryShortcut> fromRawValue(const QString& rawValue);
    static quint32 carbonModifiers(QuickEntryShortcut shortcut);
    static QString displayTitle(QuickEntryShortcut shortcut);

    // Registers the chord: takes the next id (used up even when the registration fails), installs the press
    // handler once, and answers none when the system refuses the chord. Nothing is reported.
    static std::unique_ptr<GlobalHotKey> create(quint32 keyCode, quint32 modifiers, Action action);

    // Letting a key go leaves it registered: its owner unregisters it first.
    ~GlobalHotKey() = default;
    GlobalHotKey(const GlobalHotKey&) = delete;
    GlobalHotKey& operator=(const GlobalHotKey&) = delete;

    // Releases the registration, if any, and forgets the action; a second call does nothing.
    void unregister();

    quint32 id() const { return m_id; }
    bool isRegistered() const { return m_hotKeyRef.has_value(); }

    // The platform's hot-key operations for the rest of the run; the handler is installed anew on the next
    // registration.
    static void setSystem(std::shared_ptr<HotKeySystem> system);

private:
    explicit GlobalHotKey(quint32 id)
        : m_id(id)
    {}

    static void installHandlerIfNeeded();
    static void handlePress(HotKeySystem::HotKeyID hotKeyID);

    quint32 m_id;
    std::optional<quintptr> m_hotKeyRef;

    static inline quint32 nextID = 1;
    static inline bool eventHandler = false;
    static inline QHash<quint32, Action> actions;
    static inline std::shared_ptr<HotKeySystem> system;
};
