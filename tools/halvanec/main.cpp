// halvanec: the offline translator (see README.md beside this file).
#include <cstdio>

#include "armv4t/aot/cli.hpp"

int main(int argc, char** argv) {
    return armv4t::aot::halvanec_main(argc, argv, stdout, stderr);
}
