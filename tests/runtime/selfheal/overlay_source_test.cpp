// The overlay source text: the fixed frame around the emitter's body, the
// function chosen from what the finder found, and the body's overlay form.
#include "runtime/selfheal/overlay.hpp"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t kBase = 0x08000000;

// A code image at kBase with halfwords or words placed at guest addresses.
struct Image {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0x2000, 0);

    void half(std::uint32_t at, std::initializer_list<std::uint16_t> hs) {
        for (std::uint16_t h : hs) {
            bytes[at - kBase] = static_cast<std::uint8_t>(h);
            bytes[at - kBase + 1] = static_cast<std::uint8_t>(h >> 8);
            at += 2;
        }
    }
    void word(std::uint32_t at, std::initializer_list<std::uint32_t> ws) {
        for (std::uint32_t w : ws) {
            for (int i = 0; i < 4; ++i)
                bytes[at - kBase + i] = static_cast<std::uint8_t>(w >> (8 * i));
            at += 4;
        }
    }
    std::string emit(std::uint32_t pc, bool thumb, std::uint32_t* end) const {
        return emit_overlay_source(pc, thumb, bytes.data(), bytes.size(), kBase, end);
    }
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// movs r0, #1; adds r0, #2; bx lr
Image six_byte_thumb() {
    Image img;
    img.half(0x08001000, {0x2001, 0x3002, 0x4770});
    return img;
}

TEST(OverlaySource, ThumbFunctionGetsTheWholeFrame) {
    const Image img = six_byte_thumb();
    std::uint32_t end = 0;
    const std::string text = img.emit(0x08001000, true, &end);
    EXPECT_EQ(end, 0x08001006u);

    const std::string head =
        "// AUTO-GENERATED Stage-2 self-heal overlay. Do not edit.\n"
        "// function 0x08001000 mode=thumb end=0x08001006\n"
        "#include \"overlay_runtime_arm.h\"\n"
        "\n"
        "#ifdef _WIN32\n"
        "#define OVL_DLLEXPORT __declspec(dllexport)\n"
        "#else\n"
        "#define OVL_DLLEXPORT __attribute__((visibility(\"default\")))\n"
        "#endif\n"
        "#ifdef __cplusplus\n"
        "#define OVL_EXPORT extern \"C\" OVL_DLLEXPORT\n"
        "#else\n"
        "#define OVL_EXPORT OVL_DLLEXPORT\n"
        "#endif\n"
        "\n"
        "const GbaOverlayCallbacks* g_ovl = 0;\n"
        "OVL_EXPORT uint32_t overlay_abi(void) { return 6u; }\n"
        "OVL_EXPORT void overlay_init(const GbaOverlayCallbacks* cb) { g_ovl = "
        "cb; }\n"
        "\n"
        "OVL_EXPORT void func_08001000(void) {\n";
    ASSERT_EQ(text.substr(0, head.size()), head) << text;
    ASSERT_GE(text.size(), head.size() + 2);
    EXPECT_EQ(text.substr(text.size() - 2), "}\n") << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);

    // The body: hooked at its own key with the Thumb flag, in the overlay
    // form (the yield check, no BIOS whole-instruction returns), three
    // instructions and the fall-through.
    const std::string body = text.substr(head.size(), text.size() - head.size() - 2);
    const std::vector<std::string> body_lines = lines_of(body);
    ASSERT_FALSE(body_lines.empty());
    EXPECT_EQ(body_lines[0], "    if (gba_mod_function_entry(0x08001000u, 1u, &g_cpu)) return;");
    EXPECT_NE(body.find("runtime_should_yield()"), std::string::npos) << body;
    EXPECT_EQ(body.find("runtime_break"), std::string::npos) << body;
    EXPECT_EQ(body.find("runtime_return_"), std::string::npos) << body;
    for (const char* pc : {"/* 08001000", "/* 08001002", "/* 08001004"})
        EXPECT_NE(body.find(pc), std::string::npos) << pc << " missing in\n" << body;
    EXPECT_EQ(body.find("/* 08001006"), std::string::npos) << body;

    // 20 frame lines, the body, the closing brace.
    EXPECT_EQ(lines_of(text).size(), 20 + body_lines.size() + 1);

    std::uint32_t again_end = 0;
    EXPECT_EQ(img.emit(0x08001000, true, &again_end), text) << "same input, other bytes";
    EXPECT_EQ(again_end, end);
}

TEST(OverlaySource, ArmFunctionNamesItsEntryInUpperCaseHex) {
    Image img;
    img.word(0x080000C0, {0xE3A0000Au, 0xE12FFF1Eu}); // mov r0, #10; bx lr
    std::uint32_t end = 0;
    const std::vector<std::string> lines = lines_of(img.emit(0x080000C0, false, &end));
    ASSERT_GT(lines.size(), 21u);
    EXPECT_EQ(lines[1], "// function 0x080000C0 mode=arm end=0x080000C8");
    EXPECT_EQ(lines[19], "OVL_EXPORT void func_080000C0(void) {");
    EXPECT_EQ(lines[20], "    if (gba_mod_function_entry(0x080000C0u, 0u, &g_cpu)) return;");
    EXPECT_EQ(end, 0x080000C8u);
}

// The finder records every seed inside the image in the mode it was asked
// for, so only a PC outside the image finds nothing.
TEST(OverlaySource, NoFunctionAtThePcGivesNoText) {
    const Image img = six_byte_thumb();
    struct Case {
        const char* what;
        std::uint32_t pc;
        bool thumb;
    };
    for (const Case& c :
         {Case{"below the image", 0x07FFFF00, true}, Case{"past the image", 0x08002000, false},
          Case{"far past the image", 0x09000000, true}}) {
        std::uint32_t end = 0xDEADBEEF;
        EXPECT_EQ(img.emit(c.pc, c.thumb, &end), "") << c.what;
        EXPECT_EQ(end, 0xDEADBEEFu) << c.what << ": end was written";
    }
    EXPECT_EQ(img.emit(0x09000000, true, nullptr), "");
}

TEST(OverlaySource, OnlyTheSeedFunctionIsEmitted) {
    Image img;
    // push {lr}; bl 0x08001100; pop {pc} -- and the callee: movs r0, #7; bx lr
    img.half(0x08001000, {0xB500, 0xF000, 0xF87D, 0xBD00});
    img.half(0x08001100, {0x2007, 0x4770});
    std::uint32_t end = 0;
    const std::string text = img.emit(0x08001000, true, &end);
    ASSERT_FALSE(text.empty());
    // The finder also makes the return site after the call a function of
    // its own, which ends this one there.
    EXPECT_EQ(end, 0x08001006u);
    for (const char* other : {"/* 08001006", "/* 08001100", "func_08001006", "func_08001100"})
        EXPECT_EQ(text.find(other), std::string::npos) << other << " came along:\n" << text;
    EXPECT_NE(text.find("OVL_EXPORT void func_08001000(void) {"), std::string::npos);
}

} // namespace
