// Any request line against a real bus and picture chip: the dispatcher stays
// in bounds, and every reply it sends is one JSON object.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "remote/json_reader.hpp"
#include "remote/tcp_dispatch.hpp"

namespace {

struct Machine {
    Machine() {
        bus->io.ppu = ppu.get();
        cb.bus = bus.get();
        cb.ppu = ppu.get();
        cb.cpu = regs;
        cb.step = [] { return true; };
        cb.step_inst = [] { return true; };
        // Failures echo the path, so callback texts reach the error reply.
        cb.savestate_save = [](const std::string& path, std::string& err) {
            err = path;
            return path.size() % 2 == 0;
        };
        cb.savestate_load = cb.savestate_save;
        cb.fp_save = [](const std::string& path) { return static_cast<unsigned>(path.size()); };
    }
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
    std::uint32_t regs[17] = {};
    halvane::TcpDebugCallbacks cb;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Machine machine;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    std::string reply;
    const halvane::TcpLineOutcome outcome = halvane::tcp_dispatch_line(line, machine.cb, reply);
    if (outcome == halvane::TcpLineOutcome::kDrop) {
        if (!reply.empty())
            std::abort();
        return 0;
    }
    if (reply.empty() || reply.find('\n') != std::string::npos)
        std::abort();
    if (reply.size() <= halvane::kJsonMaxText) {
        halvane::JsonValue value;
        std::string error;
        if (!halvane::parse_json_request(reply, value, error) || value.kind != halvane::kJsonObject)
            std::abort();
    }
    return 0;
}
