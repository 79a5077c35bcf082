// What plugins read of the applied selection, and the picture hooks they
// install. Refusals are silent and change nothing.
#include <cstddef>

#include "mods/mod_plugin.hpp"

namespace halvane {
namespace {

// One lookup for all levels of the nested maps. The null test comes first because a std::string
// key cannot be made from a null pointer. The answer points into the map and dies with its
// element.
template <typename Map> const typename Map::mapped_type* find_in(const Map& map, const char* key) {
    if (key == nullptr)
        return nullptr;
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// Looks at the applied selection, not the latest verdict, so a plugin whose selection was resolved
// but never applied does not count. The id must not be null.
bool plugin_applied(const char* plugin_id) {
    for (const ActivePlugin& p : mod_catalog().applied.plugins) {
        if (p.plugin_id == plugin_id)
            return true;
    }
    return false;
}

// The null and id tests, then the record's own rules, then whether the
// plugin is among the applied ones.
bool may_install(const char* plugin_id, const void* record, bool (*record_ok)(const void*)) {
    // The order matters: the null tests guard the calls after them, which are handed these
    // pointers. The record travels as a void pointer so that one function serves all three hooks,
    // and each caller must pair it with the check for its own type.
    return plugin_id != nullptr && record != nullptr && mod_id_valid(plugin_id) &&
           record_ok(record) && plugin_applied(plugin_id);
}

// The bitmap comes as a bare pointer with no size, so there is nothing to test beyond null.
bool any_record(const void*) {
    return true;
}

bool remap_ok(const void* record) {
    return gba::obj_remap_valid(static_cast<const gba::ObjRemap*>(record));
}

bool overlay_ok(const void* record) {
    const auto* o = static_cast<const gba::SpriteOverlay*>(record);
    // Goes first, since the loops below rely on the record's sizes and weights pointer.
    if (!gba::sprite_overlay_valid(o))
        return false;
    // Only visible pixels count; the bytes between width and stride are free.
    for (std::size_t row = 0; row < o->height; ++row) {
        for (std::size_t col = 0; col < o->width; ++col) {
            // A weight of 16 passes and 17 is refused. With width 3 and stride 4, row 1 reads
            // indexes 4 to 6 and leaves 3 and 7 alone.
            if (o->weights[row * o->stride + col] > 16)
                return false;
        }
    }
    return true;
}

} // namespace

// Apply clears these paths before its checks and fills them only at its end, so after a refused
// apply the answer is null.
const char* mod_asset_path_lookup(const std::string& package_id, const std::string& asset_id) {
    const auto& assets = mod_catalog().asset_paths;
    const auto package = assets.find(package_id);
    if (package == assets.end())
        return nullptr;
    const auto path = package->second.find(asset_id);
    return path == package->second.end() ? nullptr : path->second.c_str();
}

} // namespace halvane

using namespace halvane;

// A null or unknown id at any level falls through to a null answer. Apply stores the manifest
// default where the user chose nothing, so an option of an enabled feature answers even when
// untouched, and an empty text is a real value.
extern "C" const char* gba_mod_option_value(const char* package_id, const char* feature_id,
                                            const char* option_id) {
    const auto* features = find_in(mod_catalog().option_values, package_id);
    const auto* options = features != nullptr ? find_in(*features, feature_id) : nullptr;
    const std::string* value = options != nullptr ? find_in(*options, option_id) : nullptr;
    return value != nullptr ? value->c_str() : nullptr;
}

extern "C" const char* gba_mod_asset_path(const char* package_id, const char* asset_id) {
    // Tested here because the lookup takes std::string, which cannot be built from null.
    if (package_id == nullptr || asset_id == nullptr)
        return nullptr;
    return mod_asset_path_lookup(package_id, asset_id);
}

// Empty after a successful apply, which clears the message as its last step.
extern "C" const char* gba_mod_last_error(void) {
    return mod_catalog().last_error.c_str();
}

extern "C" int gba_mod_set_bg2_bitmap(const char* plugin_id, const std::uint16_t* pixels) {
    // A null bitmap is refused like any bad record, so removing one goes through the clear
    // function below.
    if (!may_install(plugin_id, pixels, any_record))
        return 0;
    gba::ppu_set_bg2_bitmap(pixels);
    return 1;
}

extern "C" int gba_mod_set_obj_remap(const char* plugin_id, const gba::ObjRemap* remap) {
    if (!may_install(plugin_id, remap, remap_ok))
        return 0;
    gba::ppu_set_obj_remap(remap);
    return 1;
}

extern "C" int gba_mod_set_sprite_overlay(const char* plugin_id,
                                          const gba::SpriteOverlay* overlay) {
    if (!may_install(plugin_id, overlay, overlay_ok))
        return 0;
    gba::ppu_set_sprite_overlay(overlay);
    return 1;
}

// The clear functions ask for no plugin id, so a caller can drop a hook that another plugin
// installed.
extern "C" void gba_mod_clear_bg2_bitmap(void) {
    gba::ppu_set_bg2_bitmap(nullptr);
}

extern "C" void gba_mod_clear_obj_remap(void) {
    gba::ppu_set_obj_remap(nullptr);
}

extern "C" void gba_mod_clear_sprite_overlay(void) {
    gba::ppu_set_sprite_overlay(nullptr);
}

extern "C" int gba_mod_zero_entry(void) {
    return 0;
}

extern "C" int gba_mod_catalog_zero_entry(void) {
    (void)mod_catalog();
    return 0;
}
