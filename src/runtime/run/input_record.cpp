#include "runtime/run/input_record.hpp"

#include "runtime/run/input_replay.hpp"

namespace halvane {

bool InputRecorder::open(const std::string& path, std::string* error) {
    file_.reset(std::fopen(path.c_str(), "w"));
    have_last_ = false;
    last_ = 0x3FF;
    if (file_ == nullptr) {
        *error = "could not create input trace " + path;
        return false;
    }
    std::fprintf(file_.get(), "%s\n%s\n", kInputTraceMagic, kInputTraceColumns);
    std::fflush(file_.get());
    return true;
}

void InputRecorder::record(std::uint64_t frame, std::uint16_t keys) {
    keys &= 0x3FF;
    if (file_ == nullptr || (have_last_ && keys == last_))
        return;
    std::fprintf(file_.get(), "%llu,0x%04X\n", static_cast<unsigned long long>(frame),
                 static_cast<unsigned>(keys));
    std::fflush(file_.get());
    have_last_ = true;
    last_ = keys;
}

} // namespace halvane
