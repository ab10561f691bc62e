#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <string_view>

// A long text held as UTF-8: a task's description is kept for every task and read far less often than it is held,
// and in UTF-8 it takes about half the room of a QString. It converts to and from QString where a text is needed;
// the JSON written from it is byte for byte that of the same text as a QString (a lone surrogate is written as
// U+FFFD either way).
class Utf8Text
{
public:
    Utf8Text() = default;
    Utf8Text(const QString& text)
        : m_bytes(text.toUtf8())
    {}
    Utf8Text(QStringView text)
        : m_bytes(text.toUtf8())
    {}
    Utf8Text(const char16_t* text)
        : Utf8Text(QStringView(text))
    {}
    Utf8Text(QLatin1StringView text)
        : m_bytes(QString(text).toUtf8())
    {}

    // `utf8` must be valid UTF-8, as every text the JSON parser hands out is (it refuses lone surrogates).
    static Utf8Text fromUtf8(QByteArray utf8)
    {
        Utf8Text text;
        text.m_bytes = std::move(utf8);
        return text;
    }
    static Utf8Text fromUtf8(std::string_view utf8)
    {
        return fromUtf8(QByteArray(utf8.data(), qsizetype(utf8.size())));
    }

    QString toString() const { return QString::fromUtf8(m_bytes); }
    operator QString() const { return toString(); }
    const QByteArray& utf8() const { return m_bytes; }
    std::string_view view() const { return {m_bytes.constData(), size_t(m_bytes.size())}; }

    bool isEmpty() const { return m_bytes.isEmpty(); }

    bool operator==(const Utf8Text& other) const { return m_bytes == other.m_bytes; }
    friend bool operator==(const Utf8Text& a, const QString& b) { return a.toString() == b; }
    friend bool operator==(const QString& a, const Utf8Text& b) { return b == a; }
    friend bool operator!=(const Utf8Text& a, const QString& b) { return !(a == b); }
    friend bool operator!=(const QString& a, const Utf8Text& b) { return !(b == a); }

    friend size_t qHash(const Utf8Text& text, size_t seed = 0) { return qHash(text.m_bytes, seed); }

private:
    QByteArray m_bytes;
};
