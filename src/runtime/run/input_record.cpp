/*
 * Writes a key trace that holds only changes, so a reader keeps each value until the next line.
 * record() needs an earlier open(); header and records alike go through check_written, which drops
 * the file on failure and so turns later record() calls into no-ops.
 */
#include "runtime/run/input_record.hpp"

#include "runtime/run/input_replay.hpp"
#include "runtime/run/run_state.hpp"

namespace halvane {

bool InputRecorder::open(const std::string& path, std::string* error) {
    file_.reset(std::fopen(path.c_str(), "w"));
    // Forces out the first record even when no key is held and the value equals the initial 0x3FF.
    have_last_ = false;
    last_ = 0x3FF;
    if (file_ == nullptr) {
        *error = "could not create input trace " + path;
        return false;
    }
    path_ = path;
    const bool written =
        std::fprintf(file_.get(), "%s\n%s\n", kInputTraceMagic, kInputTraceColumns) >= 0;
    check_written(written);
    return true;
}

void InputRecorder::check_written(bool written) {
    if (written && std::fflush(file_.get()) == 0 && std::ferror(file_.get()) == 0)
        return;
    // A full disk ends the recording, never the run; said once.
    runtime_error_line("could not write input trace %s", path_.c_str());
    file_.reset();
}

void InputRecorder::record(std::uint64_t frame, std::uint16_t keys) {
    // Cut before the compare: 0xFFFF becomes 0x3FF, and the trace parser refuses values from 0x400
    // up.
    keys &= 0x3FF;
    if (file_ == nullptr || (have_last_ && keys == last_))
        return;
    const bool written =
        std::fprintf(file_.get(), "%llu,0x%04X\n", static_cast<unsigned long long>(frame),
                     static_cast<unsigned>(keys)) >= 0;
    check_written(written);
    have_last_ = true;
    last_ = keys;
}

} // namespace halvane
