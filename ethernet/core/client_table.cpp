#include "ethernet/core/client_table.h"

namespace vanmir {

void ClientTable::clear()
{
    m_entries.fill(kFree);
    m_count = 0;
}

bool ClientTable::add(int handle)
{
    if (m_count >= kMaxRegistered || handle == kFree)
        return false;
    for (int& e : m_entries) {
        if (e == kFree) {
            e = handle;
            ++m_count;
            return true;
        }
    }
    return false;
}

bool ClientTable::remove(int handle)
{
    if (handle == kFree)
        return false;
    for (int& e : m_entries) {
        if (e == handle) {
            e = kFree;
            --m_count;
            return true;
        }
    }
    return false;
}

bool ClientTable::contains(int handle) const
{
    if (handle == kFree)
        return false;
    for (int e : m_entries)
        if (e == handle)
            return true;
    return false;
}

std::vector<int> ClientTable::registered() const
{
    std::vector<int> out;
    for (int e : m_entries)
        if (e != kFree)
            out.push_back(e);
    return out;
}

}  // namespace vanmir
