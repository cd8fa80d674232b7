// What Gristel reads from an EtherNet/IP electronic data sheet (EDS): the file's
// description, the device's identity, the parameters, the assemblies and the I/O
// connections of the Connection Manager section. Values given as references to a
// `ParamN` entry (an RPI range, a size) are resolved here; what a connection's bit
// fields and path mean is eds_connection.h's.
//
// Sections and keys Gristel does not use are read past. A fault (a value that is no
// number, a connection with too few fields, a reference to a parameter that does
// not exist) ends the reading with the line it is on.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/bytes.h"
#include "ethernetip/core/eds_syntax.h"

namespace gristel {

// [Device]
struct EdsIdentity {
    std::uint16_t vendorCode = 0;
    std::string vendorName;
    std::optional<std::uint16_t> productType;
    std::uint16_t productCode = 0;
    std::uint8_t majorRevision = 0;
    std::optional<std::uint8_t> minorRevision;
    std::string productName;
};

// [Params] ParamN: the fields Gristel uses.
struct EdsParam {
    int number = 0;
    std::string name;
    std::uint8_t dataType = 0;
    std::optional<std::int64_t> min, max, defaultValue;
    int line = 0;
};

// [Assembly] AssemN: its name and size in bytes (when the entry gives one).
struct EdsAssembly {
    int number = 0;
    std::string name;
    std::optional<std::uint32_t> size;
    int line = 0;
};

// A connection value given as a number or as a reference to a parameter, whose
// minimum, maximum and default it then takes (a missing one takes the default).
struct EdsValue {
    std::uint32_t value = 0;  // the number, or the parameter's default
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    std::optional<int> param;  // ParamN it came from
};

// [Connection Manager] ConnectionN, field by field.
struct EdsConnection {
    int number = 0;  // N of ConnectionN
    std::uint32_t triggerTransport = 0;
    std::uint32_t parameters = 0;
    std::optional<EdsValue> otRpiUs, otSize;
    std::string otFormat;  // "Assem100", "Param3" or empty
    std::optional<EdsValue> toRpiUs, toSize;
    std::string toFormat;
    std::optional<EdsValue> config1Size;
    std::string config1Format;
    std::optional<EdsValue> config2Size;
    std::string config2Format;
    std::string name;
    std::string help;
    bb::Bytes path;  // the connection path, references resolved
    int line = 0;
};

struct EdsFile {
    std::string description;  // [File] DescText
    std::string fileRevision;  // [File] Revision
    EdsIdentity device;
    std::map<int, EdsParam> params;
    std::map<int, EdsAssembly> assemblies;
    std::vector<EdsConnection> connections;  // in the order of the file

    const EdsConnection* connection(int number) const;
};

struct EdsReadResult {
    std::optional<EdsFile> file;
    EdsError error;  // when there is no file
};

EdsReadResult ReadEds(std::string_view text);

}  // namespace gristel
