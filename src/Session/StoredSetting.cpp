/*
 * Reads a setting with the getter that fits its default's type and writes it to a shared
 * QSettings. Wrappers list themselves while they live, and a write announces the change to those
 * with the same key and the same QSettings object, the writer included. Two separate QSettings
 * objects on one file do not reach each other.
 */
#include "Session/StoredSetting.h"

#include "Session/UserDefaults.h"

#include <algorithm>
#include <vector>

namespace {

// Every live wrapper, so that a write reaches the others of its store and key. UI thread only.
std::vector<StoredSetting*>& liveSettings()
{
    // Created on first use, so even a wrapper built during static initialization finds it ready.
    static std::vector<StoredSetting*> settings;
    return settings;
}

} // namespace

StoredSetting::StoredSetting(std::shared_ptr<QSettings> store, QString key, QVariant defaultValue, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_key(std::move(key))
    , m_default(std::move(defaultValue))
{
    liveSettings().push_back(this);
}

StoredSetting::~StoredSetting()
{
    std::erase(liveSettings(), this);
}

QVariant StoredSetting::value() const
{
    // The default's type picks the getter: with a default of 5, a key that yields no integer reads
    // as 5. A stored integer comes back as qint64 even when the default is an int.
    switch (m_default.typeId()) {
    case QMetaType::Bool:
        if (const std::optional<bool> stored = UserDefaults::boolean(*m_store, m_key))
            return *stored;
        break;
    case QMetaType::QString:
        if (const std::optional<QString> stored = UserDefaults::string(*m_store, m_key))
            return *stored;
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
        if (const std::optional<qint64> stored = UserDefaults::integer(*m_store, m_key))
            return QVariant::fromValue(*stored);
        break;
    default:
        if (const std::optional<double> stored = UserDefaults::number(*m_store, m_key))
            return *stored;
        break;
    }
    return m_default;
}

void StoredSetting::setValue(const QVariant& value)
{
    // An absent key is written even when the value equals the default, which makes the choice
    // explicit.
    if (m_store->contains(m_key) && this->value() == value)
        return;
    m_store->setValue(m_key, value);
    // A copy: a reader may create or destroy wrappers while it hears the change.
    const std::vector<StoredSetting*> settings = liveSettings();
    for (StoredSetting* setting : settings) {
        if (setting->m_store == m_store && setting->m_key == m_key &&
            std::find(liveSettings().begin(), liveSettings().end(), setting) != liveSettings().end())
            emit setting->changed();
    }
}
