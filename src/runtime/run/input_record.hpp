// Writing the player's key state as an input trace (the format of
// input_replay.hpp): the file is created with its two header lines at set-up,
// and one record follows whenever the composed KEYINPUT changes, each flushed
// at once so a run that dies still leaves its trace.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace halvane {

class InputRecorder {
public:
    // Creates (truncates) `path` and writes the header. False with the message
    // (without the "[halvane:runtime] " prefix) when it cannot be created.
    bool open(const std::string& path, std::string* error);
    bool is_open() const { return file_ != nullptr; }
    // One record "frame,0xKKKK" on the first call and whenever the ten key
    // bits differ from the last record; nothing while no file is open. A write
    // or flush that fails prints "could not write input trace <path>" once and
    // closes the file: the run goes on without recording.
    void record(std::uint64_t frame, std::uint16_t keys);
    void close() { file_.reset(); }

private:
    void check_written(bool written);

    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    std::string path_;
    bool have_last_ = false;
    std::uint16_t last_ = 0x3FF;
};

} // namespace halvane
