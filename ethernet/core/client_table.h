// The TCP server's client table: 17 entries, each an accepted client socket or
// kFree, and a count of registered clients. At most 16 are registered; a client
// accepted beyond that stays out of the table, so Send never reaches it.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace vanmir {

class ClientTable {
public:
    static constexpr int kFree = -1;
    static constexpr std::size_t kEntries = 17;
    static constexpr std::size_t kMaxRegistered = 16;

    ClientTable() { clear(); }

    // Empties every entry.
    void clear();
    // Enters the socket into the first free entry while fewer than 16 are
    // registered. Returns false (table unchanged) otherwise.
    bool add(int handle);
    // Frees the entry of the socket; false when it was not in the table.
    bool remove(int handle);
    bool contains(int handle) const;

    std::size_t count() const { return m_count; }
    int entry(std::size_t i) const { return m_entries[i]; }
    // Registered sockets in table order: the order Send reaches them.
    std::vector<int> registered() const;

private:
    std::array<int, kEntries> m_entries{};
    std::size_t m_count = 0;
};

}  // namespace vanmir
