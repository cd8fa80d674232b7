// What a GSD file says about a DP slave, as far as the master uses it: the device,
// its modules with their identifier bytes, the user parameter data of the station
// and of each module (fixed bytes and references to parameter definitions), the
// limits a configuration must keep, the baud rates and the diagnosis texts.
// Texts keep the file's bytes (ISO 8859-1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/core/bytes.h"

namespace tolvik {

// Ext_User_Prm_Data_Const(offset) and Ext_User_Prm_Data_Ref(offset) entries of the
// station or of one module, with the length its part of the user parameters has.
struct GsdPrmEntries {
    struct Const {
        std::size_t offset = 0;
        bb::Bytes bytes;
        std::size_t line = 0;
    };
    struct Ref {
        std::size_t offset = 0;
        long long reference = 0;
        std::size_t line = 0;
    };
    std::optional<std::size_t> length;  // User_Prm_Data_Len / Ext_Module_Prm_Data_Len
    bb::Bytes userPrmData;              // User_Prm_Data (the station only)
    std::vector<Const> consts;
    std::vector<Ref> refs;
};

// One ExtUserPrmData block: a parameter with its place in the bytes and its values.
struct GsdParameter {
    enum class Type { Unsigned8, Unsigned16, Unsigned32, Signed8, Signed16, Signed32, Bit, BitArea };
    long long reference = 0;
    std::string name;
    Type type = Type::Unsigned8;
    int firstBit = 0;  // Bit(n): n; BitArea(f-l): f
    int lastBit = 0;   // BitArea(f-l): l
    long long defaultValue = 0;
    long long min = 0;
    long long max = 0;
    std::vector<long long> allowed;  // an enumeration instead of min-max
    std::optional<long long> textRef;  // Prm_Text_Ref
    std::size_t line = 0;

    bool takes(long long value) const;
};

struct GsdPrmText {
    std::vector<std::pair<long long, std::string>> values;  // Text(value) = "...", in file order
};

struct GsdModule {
    std::string name;
    bb::Bytes cfg;  // its identifier bytes
    GsdPrmEntries prm;
    std::size_t line = 0;
};

struct GsdUnitDiagArea {
    int firstBit = 0;
    int lastBit = 0;
    std::map<long long, std::string> values;
};

struct GsdDevice {
    std::string vendor;
    std::string model;
    std::optional<std::uint16_t> ident;
    bool modular = false;
    std::optional<int> maxModule;
    std::optional<int> maxInputLen;
    std::optional<int> maxOutputLen;
    std::optional<int> maxDataLen;
    std::optional<long long> minSlaveInterval;  // in 100 us
    std::vector<long> baudRates;                // bit/s the file says the device supports
    GsdPrmEntries station;
    std::map<long long, GsdPrmText> prmTexts;
    std::map<long long, GsdParameter> parameters;
    std::vector<GsdModule> modules;
    std::map<int, std::string> unitDiagBits;
    std::map<int, std::string> unitDiagNotBits;
    std::vector<GsdUnitDiagArea> unitDiagAreas;

    const GsdModule* module(std::string_view name) const;
    // A parameter by its quoted name or its reference number (as text).
    const GsdParameter* parameter(std::string_view nameOrReference) const;
    // The most modules a configuration may hold: Max_Module, one for a compact station.
    int slotCount() const;
};

}  // namespace tolvik
