#include "host/input/key_census.hpp"

namespace halvane {

std::map<int, int>& g_key_census() {
    // Never destroyed, so a poll during exit still finds it.
    static auto* census = new std::map<int, int>;
    return *census;
}

int count_key_sighting(int code) {
    return g_key_census()[code]++;
}

} // namespace halvane
