// The DeviceNet words the analyzer puts into its descriptions: service names, object
// class names, general status (error) texts and attribute names by class. Plain
// lookups over constant tables; every unknown code has its own fallback text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "devicenet/core/fixed_text.h"

namespace murvane {

// Service code (request form, bit 7 clear) to its name, e.g. 0x0E "Get Attribute Single";
// an unknown one is "Unknown Service, Code " and the code in decimal.
void appendServiceText(FixedText& out, std::uint8_t service);
std::string serviceText(std::uint8_t service);

// Object class code to its name; "Unknown Class Name" when not listed.
std::string_view classText(std::uint8_t classCode);

// General status code of an error response to its text; "reserved by DeviceNet" when not listed.
std::string_view errorText(std::uint8_t generalStatus);

// Attribute name of a class: instance 0 asks for a class attribute, any other instance
// for an instance attribute. "undefined Class Code" for a class without its own list.
std::string_view attributeText(std::uint8_t classCode, std::uint8_t instance, std::uint8_t attribute);

}  // namespace murvane
