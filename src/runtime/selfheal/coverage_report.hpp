// Reports of the miss map: the TOML proposal a person merges into the game's
// configuration, the exit summary and the coverage JSON (also the "misses"
// reply). Each takes its own snapshot, so they may run on any thread.
#pragma once

#include <string>

// Rewrites the proposal at path from the current map; nothing happens for an
// empty map or a null or empty path. The old file stays on failure.
void write_miss_proposal(const char* path);
// The exit summary on standard output; then the proposal at proposal_path
// (may be null) when there are misses.
void print_coverage_summary(const char* proposal_path);
// The coverage object, no trailing line feed.
std::string coverage_json();
// The object and a line feed at path; false (with a message) when it could
// not be written whole.
bool write_coverage_json(const char* path);
