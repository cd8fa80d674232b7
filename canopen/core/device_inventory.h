// "Read all": every readable object of the node's EDS read in turn into a device
// inventory, one line an object in the file's order:
//   1018:01 Vendor-ID = 0x000000BB
//   1000:00 Device type: Abort code 0602 0000: Object does not exist in the object dictionary
//   1008:00 Manufacturer device name: SDO protocol timed out
// An object not yet answered reads "(not read)". The text is what Save writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "canopen/core/eds_file.h"
#include "canopen/core/received_frames.h"

namespace brisel {

class DeviceInventory {
public:
    explicit DeviceInventory(const EdsFile& eds);

    struct Object {
        std::uint16_t index;
        std::uint8_t subIndex;
    };
    // The reads to make, in the file's order.
    std::vector<Object> reads() const;

    // A read's outcome; results for objects not in the inventory are ignored.
    void record(const SdoResult& result);
    void recordTimeout(std::uint16_t index, std::uint8_t subIndex);

    bool complete() const { return m_answered == m_lines.size(); }
    std::string text() const;

private:
    struct Line {
        const EdsEntry* entry;
        std::string outcome;  // empty: not read yet
    };
    Line* find(std::uint16_t index, std::uint8_t subIndex);

    std::vector<Line> m_lines;
    std::size_t m_answered = 0;
};

}  // namespace brisel
