// Bounded byte writer and reader for protocol frames, with the byte order chosen per
// call (u16le, u32be, ...) or at run time (u16(order)), for protocols whose header
// announces the order of what follows.
//
// The writer fills a caller-owned buffer; the reader walks a received span. Both keep
// a sticky first error: once a write would overflow or a read would pass the end,
// that call and every later one does nothing (reads yield 0, take() an empty span),
// and ok() stays false. Neither ever touches a byte outside its span, so a caller
// reads a run of fields and checks ok() once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/core/bytes.h"

namespace bb {

enum class ByteOrder { Little, Big };

class ByteWriter {
public:
    explicit ByteWriter(std::span<std::uint8_t> buffer) : m_buf(buffer) {}

    void u8(std::uint8_t v) { put(v, 1, ByteOrder::Little); }
    void u16(std::uint16_t v, ByteOrder order) { put(v, 2, order); }
    void u32(std::uint32_t v, ByteOrder order) { put(v, 4, order); }
    void u16le(std::uint16_t v) { u16(v, ByteOrder::Little); }
    void u16be(std::uint16_t v) { u16(v, ByteOrder::Big); }
    void u32le(std::uint32_t v) { u32(v, ByteOrder::Little); }
    void u32be(std::uint32_t v) { u32(v, ByteOrder::Big); }

    void bytes(ByteSpan b)
    {
        if (!room(b.size()))
            return;
        for (std::uint8_t x : b)
            m_buf[m_pos++] = x;
    }
    void zeros(std::size_t n)
    {
        if (!room(n))
            return;
        for (std::size_t i = 0; i < n; ++i)
            m_buf[m_pos++] = 0;
    }

    // Overwrites a field written earlier (a length known only at the end); a field
    // that does not lie wholly inside what was written is an error.
    void patchU16(std::size_t at, std::uint16_t v, ByteOrder order) { patch(at, v, 2, order); }
    void patchU32(std::size_t at, std::uint32_t v, ByteOrder order) { patch(at, v, 4, order); }
    void patchU16le(std::size_t at, std::uint16_t v) { patchU16(at, v, ByteOrder::Little); }
    void patchU16be(std::size_t at, std::uint16_t v) { patchU16(at, v, ByteOrder::Big); }

    bool ok() const { return m_ok; }
    std::size_t size() const { return m_pos; }
    ByteSpan written() const { return ByteSpan(m_buf.data(), m_pos); }

private:
    bool room(std::size_t n)
    {
        if (!m_ok || n > m_buf.size() - m_pos)
            m_ok = false;
        return m_ok;
    }
    void store(std::size_t at, std::uint32_t v, std::size_t n, ByteOrder order)
    {
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t shift = 8 * (order == ByteOrder::Little ? i : n - 1 - i);
            m_buf[at + i] = std::uint8_t(v >> shift);
        }
    }
    void put(std::uint32_t v, std::size_t n, ByteOrder order)
    {
        if (!room(n))
            return;
        store(m_pos, v, n, order);
        m_pos += n;
    }
    void patch(std::size_t at, std::uint32_t v, std::size_t n, ByteOrder order)
    {
        if (!m_ok || at > m_pos || n > m_pos - at) {
            m_ok = false;
            return;
        }
        store(at, v, n, order);
    }

    std::span<std::uint8_t> m_buf;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

class ByteReader {
public:
    // An offset past the end is the first error.
    explicit ByteReader(ByteSpan data, std::size_t offset = 0) : m_data(data), m_pos(offset)
    {
        if (offset > data.size()) {
            m_ok = false;
            m_pos = data.size();
        }
    }

    std::uint8_t u8() { return std::uint8_t(get(1, ByteOrder::Little)); }
    std::uint16_t u16(ByteOrder order) { return std::uint16_t(get(2, order)); }
    std::uint32_t u32(ByteOrder order) { return get(4, order); }
    std::uint16_t u16le() { return u16(ByteOrder::Little); }
    std::uint16_t u16be() { return u16(ByteOrder::Big); }
    std::uint32_t u32le() { return u32(ByteOrder::Little); }
    std::uint32_t u32be() { return u32(ByteOrder::Big); }

    void skip(std::size_t n)
    {
        if (need(n))
            m_pos += n;
    }
    // The next n bytes, or an empty span (and the error) when fewer are left.
    ByteSpan take(std::size_t n)
    {
        if (!need(n))
            return {};
        const ByteSpan s = m_data.subspan(m_pos, n);
        m_pos += n;
        return s;
    }
    // Everything left; empty after an error.
    ByteSpan rest()
    {
        if (!m_ok)
            return {};
        const ByteSpan s = m_data.subspan(m_pos);
        m_pos = m_data.size();
        return s;
    }

    bool ok() const { return m_ok; }
    std::size_t offset() const { return m_pos; }
    std::size_t remaining() const { return m_ok ? m_data.size() - m_pos : 0; }

private:
    bool need(std::size_t n)
    {
        if (!m_ok || n > m_data.size() - m_pos)
            m_ok = false;
        return m_ok;
    }
    std::uint32_t get(std::size_t n, ByteOrder order)
    {
        if (!need(n))
            return 0;
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t shift = 8 * (order == ByteOrder::Little ? i : n - 1 - i);
            v |= std::uint32_t(m_data[m_pos + i]) << shift;
        }
        m_pos += n;
        return v;
    }

    ByteSpan m_data;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

}  // namespace bb
