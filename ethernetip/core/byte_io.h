// Little-endian byte writer and reader for EtherNet/IP encapsulation and CIP frames.
//
// The writer fills a caller-owned buffer and the reader walks a received span; both
// keep a sticky error: once a write would overflow or a read would pass the end, the
// operation does nothing (reads yield 0) and every later call does nothing too. A
// caller checks ok() once after a run of fields instead of after each one. The few
// big-endian fields of the protocol (socket-address items) have explicit calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace gristel {

class ByteWriter {
public:
    explicit ByteWriter(std::span<std::uint8_t> buffer) : m_buf(buffer) {}

    void u8(std::uint8_t v) { put(&v, 1); }
    void u16le(std::uint16_t v)
    {
        const std::uint8_t b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
        put(b, 2);
    }
    void u32le(std::uint32_t v)
    {
        const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
        put(b, 4);
    }
    void u16be(std::uint16_t v)
    {
        const std::uint8_t b[2] = {std::uint8_t(v >> 8), std::uint8_t(v)};
        put(b, 2);
    }
    void u32be(std::uint32_t v)
    {
        const std::uint8_t b[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
        put(b, 4);
    }
    void bytes(std::span<const std::uint8_t> b) { put(b.data(), b.size()); }
    void zeros(std::size_t n)
    {
        if (!m_ok || n > m_buf.size() - m_pos) {
            m_ok = false;
            return;
        }
        for (std::size_t i = 0; i < n; ++i)
            m_buf[m_pos++] = 0;
    }
    // Overwrites a 16-bit field written earlier (lengths known only at the end).
    void patchU16le(std::size_t at, std::uint16_t v)
    {
        if (!m_ok || at + 2 > m_pos) {
            m_ok = false;
            return;
        }
        m_buf[at] = std::uint8_t(v);
        m_buf[at + 1] = std::uint8_t(v >> 8);
    }

    bool ok() const { return m_ok; }
    std::size_t size() const { return m_pos; }
    std::span<const std::uint8_t> written() const { return m_buf.first(m_pos); }

private:
    void put(const std::uint8_t* p, std::size_t n)
    {
        if (!m_ok || n > m_buf.size() - m_pos) {
            m_ok = false;
            return;
        }
        for (std::size_t i = 0; i < n; ++i)
            m_buf[m_pos++] = p[i];
    }

    std::span<std::uint8_t> m_buf;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data, std::size_t offset = 0) : m_data(data), m_pos(offset)
    {
        if (offset > data.size())
            m_ok = false;
    }

    std::uint8_t u8()
    {
        if (!need(1))
            return 0;
        return m_data[m_pos++];
    }
    std::uint16_t u16le()
    {
        if (!need(2))
            return 0;
        std::uint16_t v = std::uint16_t(m_data[m_pos] | (m_data[m_pos + 1] << 8));
        m_pos += 2;
        return v;
    }
    std::uint32_t u32le()
    {
        if (!need(4))
            return 0;
        std::uint32_t v = std::uint32_t(m_data[m_pos]) | (std::uint32_t(m_data[m_pos + 1]) << 8) |
                          (std::uint32_t(m_data[m_pos + 2]) << 16) | (std::uint32_t(m_data[m_pos + 3]) << 24);
        m_pos += 4;
        return v;
    }
    std::uint16_t u16be()
    {
        if (!need(2))
            return 0;
        std::uint16_t v = std::uint16_t((m_data[m_pos] << 8) | m_data[m_pos + 1]);
        m_pos += 2;
        return v;
    }
    std::uint32_t u32be()
    {
        if (!need(4))
            return 0;
        std::uint32_t v = (std::uint32_t(m_data[m_pos]) << 24) | (std::uint32_t(m_data[m_pos + 1]) << 16) |
                          (std::uint32_t(m_data[m_pos + 2]) << 8) | std::uint32_t(m_data[m_pos + 3]);
        m_pos += 4;
        return v;
    }
    void skip(std::size_t n)
    {
        if (need(n))
            m_pos += n;
    }
    // The next n bytes, or an empty span (and the sticky error) when fewer arrived.
    std::span<const std::uint8_t> take(std::size_t n)
    {
        if (!need(n))
            return {};
        auto s = m_data.subspan(m_pos, n);
        m_pos += n;
        return s;
    }
    std::span<const std::uint8_t> rest()
    {
        if (!m_ok)
            return {};
        auto s = m_data.subspan(m_pos);
        m_pos = m_data.size();
        return s;
    }

    bool ok() const { return m_ok; }
    std::size_t offset() const { return m_pos; }
    std::size_t remaining() const { return m_ok ? m_data.size() - m_pos : 0; }

private:
    bool need(std::size_t n)
    {
        if (!m_ok || n > m_data.size() - m_pos) {
            m_ok = false;
            return false;
        }
        return true;
    }

    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

}  // namespace gristel
