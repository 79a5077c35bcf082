/*
 * Turns a manifest asset into the request the file check takes, and keeps that request usable when
 * the record is copied or moved. The request holds a raw pointer to the filter text owned by the
 * same record. Each copy or move therefore transfers the members first and then sets the pointer
 * again from the record's own text.
 */
#include "mods/mod_asset_request.hpp"

#include <cctype>
#include <utility>

namespace halvane {

ModAssetRequest::ModAssetRequest(const ModAssetRequest& other)
    : label(other.label), filter(other.filter), title(other.title), request(other.request) {
    // The copied request still points into the other record's text, which may die before this one.
    request.filters = filter.c_str();
}

ModAssetRequest::ModAssetRequest(ModAssetRequest&& other) noexcept
    : label(std::move(other.label)), filter(std::move(other.filter)), title(std::move(other.title)),
      request(std::move(other.request)) {
    // A short text moves by copy, so the old pointer may name the other's bytes.
    request.filters = filter.c_str();
    other.request.filters = other.filter.c_str();
}

ModAssetRequest& ModAssetRequest::operator=(const ModAssetRequest& other) {
    if (this != &other) {
        label = other.label;
        filter = other.filter;
        title = other.title;
        request = other.request;
        request.filters = filter.c_str();
    }
    return *this;
}

ModAssetRequest& ModAssetRequest::operator=(ModAssetRequest&& other) noexcept {
    if (this != &other) {
        label = std::move(other.label);
        filter = std::move(other.filter);
        title = std::move(other.title);
        request = std::move(other.request);
        request.filters = filter.c_str();
        // The source may have given its buffer away, so its pointer is renewed too and does not
        // name bytes this record now owns.
        other.request.filters = other.filter.c_str();
    }
    return *this;
}

ModAssetRequest mod_choose_asset(const ModAsset& asset) {
    std::string patterns;
    for (const std::string& ext : asset.extensions) {
        if (!patterns.empty())
            patterns += ';';
        std::string upper = ext;
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // Both cases are listed for choosers that match case: "ogg" and "wav" give
        // "*.ogg;*.OGG;*.wav;*.WAV".
        patterns += "*." + ext + ";*." + upper;
    }
    ModAssetRequest r;
    r.label = asset.name;
    r.title = "Select " + asset.name;
    r.filter = asset.name + " (" + patterns + ")";
    // Added as a single char, since a NUL inside a string literal would end the append there.
    r.filter += '\0';
    r.filter += patterns;
    r.filter += '\0';
    r.filter += "All Files (*.*)";
    r.filter += '\0';
    r.filter += "*.*";
    r.filter += '\0';
    r.filter += '\0';
    r.request.label = r.label;
    // Taken only once the filter is complete, because any later append could move its bytes.
    r.request.filters = r.filter.c_str();
    r.request.title = r.title;
    r.request.expected_size = static_cast<std::uint64_t>(asset.size);
    r.request.expected_sha1 = asset.sha1;
    r.request.mismatch_is_error = 1;
    r.request.remember = 0;
    return r;
}

} // namespace halvane
