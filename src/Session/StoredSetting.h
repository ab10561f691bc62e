#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

// One value of the user defaults under a fixed key, with a default for when the key is absent or holds a value of
// another type. Every wrapper of the same key in the same store hears a write made through any of them, so two
// open forms showing one setting stay in step. UI thread.
class StoredSetting : public QObject
{
    Q_OBJECT

public:
    StoredSetting(std::shared_ptr<QSettings> store, QString key, QVariant defaultValue, QObject* parent = nullptr);
    ~StoredSetting() override;

    const QString& key() const { return m_key; }
    const QVariant& defaultValue() const { return m_default; }

    // The stored value when it has the default's type (a Boolean, a number or a text), otherwise the default.
    QVariant value() const;
    bool boolValue() const { return value().toBool(); }
    double numberValue() const { return value().toDouble(); }
    QString stringValue() const { return value().toString(); }

    // Writes only when the value read differs; then every wrapper of the key announces `changed`.
    void setValue(const QVariant& value);

signals:
    void changed();

private:
    std::shared_ptr<QSettings> m_store;
    QString m_key;
    QVariant m_default;
};
