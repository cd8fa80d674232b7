// A small, Qt-free XML reader for device description files: the document becomes a
// tree of elements with their attributes and the line each starts on. Character
// data is not kept (a device description carries its values in attributes).
// Namespace prefixes are dropped from element and attribute names. Comments,
// processing instructions, CDATA and a DOCTYPE are skipped. The five predefined
// entities and character references are decoded (to UTF-8); other entities are an
// error. A document nested deeper than kMaxXmlDepth is refused.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace holvast {

constexpr std::size_t kMaxXmlDepth = 64;

struct XmlElement {
    std::string name;  // local name
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<XmlElement> children;
    int line = 0;

    // The attribute's value, or nullptr.
    const std::string* attribute(std::string_view local) const;
    // The first child of that name, or nullptr.
    const XmlElement* child(std::string_view local) const;
};

struct XmlError {
    int line = 0;
    std::string what;
};

// The root element, or where and why the text is not well-formed.
std::variant<XmlElement, XmlError> ReadXmlTree(std::string_view text);

}  // namespace holvast
