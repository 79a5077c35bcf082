/*
 * Passes the process arguments to ppu_fixture_png_main and returns its status unchanged.
 */
#include "ppu_fixture_png.hpp"

int main(int argc, char** argv) {
    return halvane::test::ppu_fixture_png_main(argc, argv);
}
