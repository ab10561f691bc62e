/*
 * Hands out the fixed-size blocks of deferred texts from slabs that live as long as their source,
 * and encodes UTF-16 as UTF-8 for texts held right away.
 */
#include "Core/Utf8Text.h"

#include <QStringEncoder>

#include <cstdlib>

Utf8Text::Source::~Source()
{
    for (void* slab : m_slabs)
        std::free(slab);
}

void* Utf8Text::Source::takeBlock() const
{
    const std::lock_guard lock(m_slabsMutex);
    if (m_nextBlock == m_slabEnd) {
        // Grown before the slab exists, so that the push_back below cannot throw and leak it.
        m_slabs.reserve(m_slabs.size() + 1);
        // Aligned to its own size: a block finds its slab's start, where the source pointer is, by
        // masking its own address.
        void* slab = std::aligned_alloc(slabSize, slabSize);
        if (!slab)
            throw std::bad_alloc();
        m_slabs.push_back(slab);
        *static_cast<const Source**>(slab) = this;
        // The first 32 bytes go to the source pointer, which leaves 511 blocks in 16384 bytes.
        m_nextBlock = static_cast<char*>(slab) + sizeof(Deferred);
        m_slabEnd = static_cast<char*>(slab) + slabSize;
    }
    void* block = m_nextBlock;
    m_nextBlock += sizeof(Deferred);
    return block;
}

QByteArray Utf8Text::utf8Of(QStringView text)
{
    // Stateless: a high surrogate that ends the text is replaced too, not kept back for more input.
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}
