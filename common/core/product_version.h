// The product version text shown in status bars and the about box.
//
// The version is compiled in as a small table shaped like a version resource
// (language/code-page block -> entries), so the texts for a missing resource and a
// missing entry behave as operators know them.
#pragma once

#include <map>
#include <string>

namespace bb {

// Block name "040704E4" = German, Windows-1252: the block the tools read.
inline constexpr const char* kVersionBlock = "040704E4";

struct VersionResource {
    std::map<std::string, std::map<std::string, std::string>> blocks;
};

// Empty text without a resource; " ProductVersion not available" without the entry.
std::string ProductVersionText(const VersionResource* resource);

// The running program's own version resource (the build's project version).
const VersionResource& OwnVersionResource();
std::string ProductVersion();

}  // namespace bb
