// The file-check request for a required asset of a mod: the exact size and
// digest the manifest declares, refused on any mismatch, never remembered.
#pragma once

#include <string>

#include "mods/catalog/mod_catalog.hpp"
#include "runtime/files/file_check.hpp"

namespace halvane {

// `request.filters` points into `filter`, so the record is handed to the file
// check while it lives; copies and moves point at their own bytes.
struct ModAssetRequest {
    std::string label;
    // Description/pattern pairs, each NUL-terminated, closed by an empty text:
    // the bytes end in two NULs.
    std::string filter;
    std::string title;
    FileCheckRequest request;

    ModAssetRequest() = default;
    ModAssetRequest(const ModAssetRequest& other);
    ModAssetRequest(ModAssetRequest&& other) noexcept;
    ModAssetRequest& operator=(const ModAssetRequest& other);
    ModAssetRequest& operator=(ModAssetRequest&& other) noexcept;
};

ModAssetRequest mod_choose_asset(const ModAsset& asset);

} // namespace halvane
