#include "devicenet/core/message_texts.h"

#include <span>

namespace murvane {

namespace {

struct Named {
    std::uint8_t code;
    std::string_view text;
};

std::string_view lookup(std::span<const Named> table, std::uint8_t code, std::string_view fallback)
{
    for (const Named& n : table)
        if (n.code == code)
            return n.text;
    return fallback;
}

constexpr Named kServices[] = {
    {0x01, "Get_Attributes_All"},
    {0x05, "Reset"},
    {0x0E, "Get Attribute Single"},
    {0x10, "Set Attribute Single"},
    {0x11, "Find_Next_Object_Instance"},
    {0x4B, "Allocate Predefined Master/Slave Connection Set"},
    {0x4C, "Release Predefined Master/Slave Connection Set"},
};

constexpr Named kClasses[] = {
    {1, "Identity"},
    {2, "Message Router"},
    {3, "DeviceNet"},
    {4, "Assembly"},
    {5, "Connection"},
    {6, "Off-Link Connection Manager"},
    {7, "Register"},
    {8, "Discrete Input Point"},
    {9, "Discrete Output Point"},
    {10, "Analog Input Point"},
    {11, "Analog Output Point"},
    {14, "Presence Sensing"},
    {15, "Parameter"},
    {16, "Parameter Group"},
    {18, "Group"},
    {29, "Discrete Input Group"},
    {30, "Discrete Output Group"},
    {31, "Discrete Group"},
    {32, "Analog Input Group"},
    {33, "Analog Output Group"},
    {34, "Analog Group"},
    {35, "Position Sensor Object"},
    {36, "Position Controller Supervisor Object"},
    {37, "Position Controller Object"},
    {38, "Block Sequencer Object"},
    {39, "Command Block Object"},
    {40, "Motor Data Object"},
    {41, "Control Supervisor Object"},
    {42, "AC/DC Drive Object"},
    {43, "Acknowledge Handler Object"},
    {44, "Overload Object"},
    {45, "Softstart Object"},
    {46, "Selection Object"},
    {100, "Application Object"},
};

constexpr Named kErrors[] = {
    {2, "Resource unavailable"},
    {8, "Service not supported"},
    {9, "Invalid Attribute value"},
    {11, "already in requested mode/state"},
    {12, "Object state conflict"},
    {14, "Attribute not settable"},
    {15, "Privilege violation"},
    {16, "Device state conflict"},
    {17, "Reply data too large"},
    {19, "Not enough data"},
    {20, "Attribute not supported"},
    {21, "Too much data"},
    {22, "Object does not exist"},
    {24, "No stored attribute data"},
    {25, "Store operation failure"},
    {31, "Vendor specific error"},
    {32, "Invalid Parameter"},
    {40, "Invalid Member ID"},
    {41, "Member not settable"},
};

constexpr Named kIdentityInstance[] = {
    {1, "Vendor ID"}, {2, "Device Type"}, {3, "Product Code"}, {4, "Revision"}, {5, "Status"},
    {6, "Serial Number"}, {7, "Product Name"}, {8, "State"}, {9, "Configuration Consistency Value"},
    {10, "Heartbeat Interval"},
};
constexpr Named kIdentityClass[] = {
    {1, "Revision"}, {2, "Max Instance"}, {3, "Number of Instances"}, {4, "Optional attribute  list"},
    {5, "Optional service list"}, {6, "Max ID Number of Class Attributes"},
    {7, "Max ID Number of Instance Attributes"},
};
constexpr Named kRouterInstance[] = {
    {1, "Object_List"}, {2, "Number Available"}, {3, "Number Active"}, {4, "Active Connections"},
};
constexpr Named kRouterClass[] = {
    {1, "Revision"}, {4, "Optional Attribute List"}, {5, "Optional service list"},
    {6, "Max ID Number of Class Attributes"}, {7, "Max ID Number of Instance Attributes"},
};
constexpr Named kDeviceNetInstance[] = {
    {1, "MAC ID"}, {2, "Baud Rate"}, {3, "BOI"}, {4, "Bus-Off Counter"}, {5, "Allocation Information"},
    {6, "MAC ID Switch changed"}, {7, "Baud Rate Switch changed"}, {8, "MAC ID Switch Value"},
    {9, "Baud Rate Switch Value"},
};
constexpr Named kConnectionInstance[] = {
    {1, "State"}, {2, "Instance Type"}, {3, "transport_class_trigger"}, {4, "produced_connection_id"},
    {5, "consumed_connection_id"}, {6, "initial comm_characteristics"}, {7, "produced connection size"},
    {8, "consumed_connection_size"}, {9, "expected_packet_rate"}, {12, "watchdog timeout action"},
    {13, "produced_connection_path_length"}, {14, "produced_connection_path"},
    {15, "consumed_connection_path_length"}, {16, "consumed_connection_path"},
    {17, "production_inhibit_time"},
};
constexpr Named kApplicationInstance[] = {{101, "Produced Data"}};
constexpr Named kRevisionOnly[] = {{1, "Revision"}};

struct ClassAttributes {
    std::uint8_t classCode;
    std::span<const Named> instance;
    std::span<const Named> classLevel;
};

constexpr ClassAttributes kAttributes[] = {
    {1, kIdentityInstance, kIdentityClass},
    {2, kRouterInstance, kRouterClass},
    {3, kDeviceNetInstance, kRevisionOnly},
    {5, kConnectionInstance, kRevisionOnly},
    {100, kApplicationInstance, kRevisionOnly},
};

}  // namespace

void appendServiceText(FixedText& out, std::uint8_t service)
{
    const std::string_view known = lookup(kServices, service, {});
    if (!known.empty()) {
        out.append(known);
        return;
    }
    out.append("Unknown Service, Code ");
    out.appendDecimal(service);
}

std::string serviceText(std::uint8_t service)
{
    FixedText t;
    appendServiceText(t, service);
    return t.str();
}

std::string_view classText(std::uint8_t classCode)
{
    return lookup(kClasses, classCode, "Unknown Class Name");
}

std::string_view errorText(std::uint8_t generalStatus)
{
    return lookup(kErrors, generalStatus, "reserved by DeviceNet");
}

std::string_view attributeText(std::uint8_t classCode, std::uint8_t instance, std::uint8_t attribute)
{
    for (const ClassAttributes& c : kAttributes) {
        if (c.classCode != classCode)
            continue;
        if (instance != 0)
            return lookup(c.instance, attribute, "Undefined Instance Attribute");
        return lookup(c.classLevel, attribute, "Undefined Class Attribute");
    }
    return "undefined Class Code";
}

}  // namespace murvane
