#include "product_version.h"

#ifndef BUSBENCH_VERSION
#define BUSBENCH_VERSION ""
#endif

namespace bb {

std::string ProductVersionText(const VersionResource* resource)
{
    if (!resource)
        return {};
    const auto block = resource->blocks.find(kVersionBlock);
    if (block != resource->blocks.end()) {
        const auto entry = block->second.find("ProductVersion");
        if (entry != block->second.end())
            return entry->second;
    }
    return " ProductVersion not available";
}

const VersionResource& OwnVersionResource()
{
    static const VersionResource own{{{kVersionBlock, {{"ProductVersion", BUSBENCH_VERSION}}}}};
    return own;
}

std::string ProductVersion()
{
    return ProductVersionText(&OwnVersionResource());
}

}  // namespace bb
