// What plugins read of the applied selection and the picture hooks they
// install: only applied plugins, only well-formed records, and a refusal
// keeps the hook installed before.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "mod_runtime_fixture.hpp"

namespace halvane {
namespace {

using gba::ObjRemap;
using gba::SpriteOverlay;

// Stays empty: the tests need an address to register and apply, and none of the checks depends on
// it having run.
void plugin_pic() {}

// The one id that SetUp applies. Ids are matched exactly, so a change of case or a trailing dot
// makes it a different, refused id.
constexpr const char* kActive = "modrt.pic";

class PluginInterface : public test::ModRuntimeCase {
protected:
    // The base fixture has to be set up before apply can select kActive. Without this step the
    // setters would refuse by id, and the record checks below would not be what is tested.
    void SetUp() override {
        ModRuntimeCase::SetUp();
        apply({{kActive, plugin_pic}});
    }
};

// Gives the plainest record the setter accepts: all zero but for the version. Each case edits this
// one, so a refusal comes from the edit and not from some other field.
ObjRemap blank_remap() {
    ObjRemap r;
    std::memset(&r, 0, sizeof r);
    r.version = gba::OBJ_REMAP_VERSION;
    return r;
}

TEST_F(PluginInterface, ObjRemapRules) {
    const ObjRemap earlier = blank_remap();
    ASSERT_EQ(gba_mod_set_obj_remap(kActive, &earlier), 1) << "all-zero version-9 record";
    // Compares addresses, not contents: the hook keeps the caller's pointer, so a record must
    // outlive the time it is installed.
    ASSERT_EQ(gba::ppu_obj_remap(), &earlier);

    // Scale 128 occurs twice. It is refused with flags at zero and accepted once the tile-select
    // flag and a tile count of 1 go with it, so the first refusal is about the missing companions
    // and not the number.
    const struct {
        const char* name;
        void (*edit)(ObjRemap&);
        int accepted;
    } cases[] = {
        {"scale 300", [](ObjRemap& r) { r.scale = 300; }, 0},
        {"scale 128 without tile select", [](ObjRemap& r) { r.scale = 128; }, 0},
        {"oam mask alone", [](ObjRemap& r) { r.flags = 0x20; }, 0},
        {"flags 64", [](ObjRemap& r) { r.flags = 64; }, 0},
        {"version 8", [](ObjRemap& r) { r.version = 8; }, 0},
        {"scale 128 with tile select",
         [](ObjRemap& r) {
             r.scale = 128;
             r.flags = gba::OBJ_REMAP_TILE_SELECT;
             r.tile_count_a = 1;
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjRemap r = blank_remap();
        c.edit(r);
        // Put back through the ppu setter rather than the plugin call, so every case starts from
        // the same known hook. A refused record must leave exactly this address in place.
        gba::ppu_set_obj_remap(&earlier);
        EXPECT_EQ(gba_mod_set_obj_remap(kActive, &r), c.accepted);
        EXPECT_EQ(gba::ppu_obj_remap(), c.accepted ? &r : &earlier);
    }
}

// Holds the pixel buffers together with the record that points into them. A copy would still point
// at the arrays of its source, so objects are built in place and passed by reference.
struct Overlay {
    // 64 entries are far more than the 2 rows of 4 in use, so a case can write past the last row
    // and still be inside the buffer.
    std::array<std::uint16_t, 64> colours{};
    std::array<std::uint8_t, 64> weights{};
    SpriteOverlay record{};

    // 2 x 2 pixels in rows of 4.
    Overlay() {
        record.version = gba::SPRITE_OVERLAY_VERSION;
        record.colors = colours.data();
        record.weights = weights.data();
        record.width = 2;
        record.height = 2;
        record.stride = 4;
        // 16 is accepted in the visible pixels and 17 is refused, so every case starts right at
        // the limit.
        weights.fill(16);
    }
};

TEST_F(PluginInterface, SpriteOverlayWeightsOnlyCountWhereVisible) {
    Overlay earlier;
    ASSERT_EQ(gba_mod_set_sprite_overlay(kActive, &earlier.record), 1);

    // A pixel's index is row * 4 + column. Index 4 + 1 = 5 is row 1, column 1, which is visible; 4
    // + 2 = 6 is column 2, beyond the width of 2; 2 * 4 = 8 opens row 2, beyond the height of 2.
    // Only the first of these may cause a refusal.
    const struct {
        const char* name;
        void (*edit)(Overlay&);
        int accepted;
    } cases[] = {
        {"visible weight 17", [](Overlay& o) { o.weights[4 + 1] = 17; }, 0},
        {"weight 17 in the stride gap", [](Overlay& o) { o.weights[4 + 2] = 17; }, 1},
        {"weight 255 below the last row", [](Overlay& o) { o.weights[2 * 4] = 255; }, 1},
        {"no colours", [](Overlay& o) { o.record.colors = nullptr; }, 0},
        {"stride below width", [](Overlay& o) { o.record.stride = 1; }, 0},
        {"reserved set", [](Overlay& o) { o.record.reserved1 = 1; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Overlay o;
        c.edit(o);
        gba::ppu_set_sprite_overlay(&earlier.record);
        EXPECT_EQ(gba_mod_set_sprite_overlay(kActive, &o.record), c.accepted);
        EXPECT_EQ(gba::ppu_sprite_overlay(), c.accepted ? &o.record : &earlier.record);
    }
}

TEST_F(PluginInterface, OnlyAnAppliedPluginInstalls) {
    // The two bitmaps have equal contents but different addresses, so a wrongly installed one
    // shows up in the pointer comparison. Being static also keeps 76,800 bytes each off the stack.
    static const std::uint16_t pixels[240 * 160] = {};
    static const std::uint16_t other_pixels[240 * 160] = {};
    const ObjRemap remap = blank_remap();
    const ObjRemap other_remap = blank_remap();
    Overlay overlay;
    Overlay other_overlay;
    // All three hooks are filled first, so that a refused call has something it could disturb.
    ASSERT_EQ(gba_mod_set_bg2_bitmap(kActive, pixels), 1);
    ASSERT_EQ(gba_mod_set_obj_remap(kActive, &remap), 1);
    ASSERT_EQ(gba_mod_set_sprite_overlay(kActive, &overlay.record), 1);

    // Registered but not applied, not an id at all, or no id.
    EXPECT_EQ(gba_mod_register_trusted_plugin("modrt.idle", plugin_pic), 1);
    for (const char* id :
         {"modrt.idle", "modrt.PIC", "modrt.pic.", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(id == nullptr ? "(null)" : id);
        EXPECT_EQ(gba_mod_set_bg2_bitmap(id, other_pixels), 0);
        EXPECT_EQ(gba_mod_set_obj_remap(id, &other_remap), 0);
        EXPECT_EQ(gba_mod_set_sprite_overlay(id, &other_overlay.record), 0);
    }
    // Null is not a way to uninstall: even the applied plugin is refused, and the hook stays.
    // Removal goes through the clear calls below.
    EXPECT_EQ(gba_mod_set_bg2_bitmap(kActive, nullptr), 0);
    EXPECT_EQ(gba_mod_set_obj_remap(kActive, nullptr), 0);
    EXPECT_EQ(gba_mod_set_sprite_overlay(kActive, nullptr), 0);
    EXPECT_EQ(gba::ppu_bg2_bitmap(), pixels);
    EXPECT_EQ(gba::ppu_obj_remap(), &remap);
    EXPECT_EQ(gba::ppu_sprite_overlay(), &overlay.record);

    // The clear calls take no id, and each empties its own hook only. The checks in between prove
    // that the others survive.
    gba_mod_clear_bg2_bitmap();
    EXPECT_EQ(gba::ppu_bg2_bitmap(), nullptr);
    EXPECT_EQ(gba::ppu_obj_remap(), &remap);
    gba_mod_clear_obj_remap();
    EXPECT_EQ(gba::ppu_obj_remap(), nullptr);
    EXPECT_EQ(gba::ppu_sprite_overlay(), &overlay.record);
    gba_mod_clear_sprite_overlay();
    EXPECT_EQ(gba::ppu_sprite_overlay(), nullptr);
}

TEST_F(PluginInterface, LookupsOfTheAppliedSelection) {
    ModCatalog& c = mod_catalog();
    // Filled in by hand, keyed by package, then feature, then option, so the lookups are tested
    // without reading any package from disk.
    c.option_values["pkg"]["on"]["speed"] = "fast";
    c.asset_paths["pkg"]["music"] = "/tmp/music.bin";

    EXPECT_STREQ(gba_mod_option_value("pkg", "on", "speed"), "fast");
    // Each row spoils one part of the key that succeeded above, either with null or with an
    // unknown name, so each part is shown to be checked by itself.
    const char* missing[][3] = {
        {nullptr, "on", "speed"}, {"pkg", nullptr, "speed"}, {"pkg", "on", nullptr},
        {"nopkg", "on", "speed"}, {"pkg", "off", "speed"}, // a disabled feature has no entry at all
                                                           // {"pkg", "on", "colour"},
    };
    for (const auto& m : missing)
        EXPECT_EQ(gba_mod_option_value(m[0], m[1], m[2]), nullptr)
            << (m[0] ? m[0] : "(null)") << "/" << (m[1] ? m[1] : "(null)") << "/"
            << (m[2] ? m[2] : "(null)");

    EXPECT_STREQ(gba_mod_asset_path("pkg", "music"), "/tmp/music.bin");
    EXPECT_STREQ(mod_asset_path_lookup("pkg", "music"), "/tmp/music.bin");
    EXPECT_EQ(gba_mod_asset_path("pkg", "voice"), nullptr);
    EXPECT_EQ(gba_mod_asset_path("nopkg", "music"), nullptr);
    EXPECT_EQ(gba_mod_asset_path(nullptr, "music"), nullptr);
    EXPECT_EQ(gba_mod_asset_path("pkg", nullptr), nullptr);
    EXPECT_EQ(mod_asset_path_lookup("pkg", "voice"), nullptr);

    // Callers may use the result as a string without a null check: no error reads as "". The text
    // follows the catalog's last_error, as the next assignment shows.
    ASSERT_NE(gba_mod_last_error(), nullptr);
    EXPECT_STREQ(gba_mod_last_error(), "");
    c.last_error = "manifest unreadable";
    EXPECT_STREQ(gba_mod_last_error(), "manifest unreadable");

    EXPECT_EQ(gba_mod_zero_entry(), 0);
    EXPECT_EQ(gba_mod_catalog_zero_entry(), 0);
}

} // namespace
} // namespace halvane
