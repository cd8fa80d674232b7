#include "canopen/core/device_inventory.h"

#include <cstdio>

#include "canopen/core/eds_values.h"
#include "canopen/core/sdo_abort_codes.h"
#include "canopen/core/sdo_client.h"

namespace brisel {

namespace {

std::string whereText(const EdsEntry& e)
{
    char where[16];
    std::snprintf(where, sizeof where, "%04X:%02X", e.index, e.subIndex);
    return where;
}

std::string objectText(const EdsEntry& e)
{
    return whereText(e) + ' ' + e.name;
}

std::string abortText(std::uint32_t code)
{
    return "Abort code " + sdoAbortCodeText(code) + ": " + std::string(sdoAbortText(code));
}

}  // namespace

DeviceInventory::DeviceInventory(const EdsFile& eds)
{
    for (const EdsEntry& e : eds.entries)
        if (e.readable())
            m_lines.push_back({&e, {}});
}

std::vector<DeviceInventory::Object> DeviceInventory::reads() const
{
    std::vector<Object> out;
    for (const Line& l : m_lines)
        out.push_back({l.entry->index, l.entry->subIndex});
    return out;
}

DeviceInventory::Line* DeviceInventory::find(std::uint16_t index, std::uint8_t subIndex)
{
    for (Line& l : m_lines)
        if (l.entry->index == index && l.entry->subIndex == subIndex)
            return &l;
    return nullptr;
}

void DeviceInventory::record(const SdoResult& result)
{
    Line* l = find(result.index, result.subIndex);
    if (!l)
        return;
    m_answered += l->outcome.empty();
    l->outcome = result.abort ? objectText(*l->entry) + ": " + abortText(result.abortCode)
                              : whereText(*l->entry) + ' ' + describeValue(*l->entry, result.value);
}

void DeviceInventory::recordTimeout(std::uint16_t index, std::uint8_t subIndex)
{
    Line* l = find(index, subIndex);
    if (!l)
        return;
    m_answered += l->outcome.empty();
    l->outcome = objectText(*l->entry) + ": " + std::string(sdoAbortText(kSdoTimeoutAbortCode));
}

std::string DeviceInventory::text() const
{
    std::string out;
    for (const Line& l : m_lines)
        out += (l.outcome.empty() ? objectText(*l.entry) + " (not read)" : l.outcome) + '\n';
    return out;
}

}  // namespace brisel
