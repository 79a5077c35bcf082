// Crash-safe file replacement: the data goes to "<path>.tmp", is flushed to disk,
// then renamed over the target and the directory is flushed. The target is never
// removed first, so a failure at any step leaves the old file as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace halvane::platform {

// Writes `size` bytes durably to `path`. On failure returns false, fills `error`
// with a one-line reason and removes the temporary file.
bool write_file_durable(const std::string& path, const void* data, std::size_t size,
                        std::string* error);

// As above with a caller-chosen temporary name (the mod-state file puts the
// process id before ".tmp").
bool write_file_durable_via(const std::string& path, const std::string& tmp_path,
                            const void* data, std::size_t size, std::string* error);

// Test seam: called between writing the temporary file and the rename; returning
// false makes the write fail there, as a full disk or a crash would.
using DurableWriteFault = bool (*)(const std::string& tmp_path);
void set_durable_write_fault_for_tests(DurableWriteFault fault);

} // namespace halvane::platform
