// How often each key code has come through the library's key-press queue, for
// the first-sightings lines of the input log. Process-wide; one thread polls.
#pragma once

#include <map>

namespace halvane {

// Code -> sightings so far; created on first use, alive until exit.
std::map<int, int>& g_key_census();

// Counts one sighting of `code` and answers the count before it.
int count_key_sighting(int code);

} // namespace halvane
