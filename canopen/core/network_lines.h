// The "Network" page's lines: every frame sent and received, formatted
// " %3.3X         %d         %s" (identifier, length, data as uppercase hex pairs
// without separators), and a short description of the frame by the CiA 301
// predefined connection set, which the page may append to the line.
#pragma once

#include <string>

#include "canlink/core/can_message.h"
#include "canopen/core/pdo_mapping.h"

namespace brisel {

std::string monitorLine(const canlink::TCANMessage& msg);

// "NMT Start all nodes", "SYNC", "EMCY node 05", "TPDO1 node 05", "RPDO3 node 7F",
// "SDO request node 05: upload 1018:01", "SDO response node 05: abort 1000:00",
// "Heartbeat node 05: Operational", "Boot-up node 05"; empty for an identifier the
// connection set does not name. Node numbers are hexadecimal, as the node box shows them.
std::string describeFrame(const canlink::TCANMessage& msg);

// The line with its description, two blanks apart (just the line when there is none).
// With the node's PDO map a PDO of the map is described by its mapped values instead.
std::string describedMonitorLine(const canlink::TCANMessage& msg, const PdoMap* pdos = nullptr);

}  // namespace brisel
