// Zethport on the demo under "--tcp" in a temp dir, with a connected client:
// the fixture of the tests that drive the run through its control port.
#pragma once

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/zethport_runner.hpp"
#include "support/bios_files.hpp"
#include "support/loopback_port.hpp"
#include "support/temp_dir.hpp"

namespace halvane::test {

// The number after "key": in a reply (0 when absent).
inline unsigned long long number(const std::string& reply, const std::string& key) {
    const std::size_t at = reply.find("\"" + key + "\":");
    return at == std::string::npos ? 0 : std::stoull(reply.substr(at + key.size() + 3));
}

// The memory part of a state_hash reply (the cycle clock left out).
inline std::string memory_hashes(const std::string& reply) {
    const std::size_t from = reply.find("\"iwram\"");
    const std::size_t to = reply.find(",\"hash\"");
    return from == std::string::npos || to == std::string::npos ? reply
                                                                : reply.substr(from, to - from);
}

class ZethportControl : public ::testing::Test {
protected:
    void SetUp() override {
        HALVANE_REQUIRE_BIOS_IMAGE();
        write_file(dir.file("demo.gba"), read_file(demo_rom_path()));
    }
    // A test that stopped early still ends the run it started.
    void TearDown() override {
        if (run_.valid() && run_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            client_.ask("{\"cmd\":\"quit\"}");
    }
    void start(std::uint16_t port) {
        port_ = port;
        run_ = std::async(std::launch::async, [this, port] {
            return run_zethport(dir,
                                {"--rom", dir.file("demo.gba"), "--bios", bios_image_path(),
                                 "--tcp", std::to_string(port), "--save-path",
                                 dir.file("demo.sav")},
                                env);
        });
    }
    // Starts the run on a port of its own and connects. Another process may
    // take the chosen port before the run binds it: that run ends, and the
    // next try picks another port. The readiness line tells the run itself
    // from whatever else might listen there.
    bool start_listening() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            start(unused_loopback_port());
            if (connect_when_ready())
                return true;
            last_ = run_.get();
        }
        return false;
    }
    bool connect_when_ready() {
        const std::string ready =
            "native: tcp_debug_server listening on 127.0.0.1:" + std::to_string(port_) + "\n";
        for (;;) {
            std::ifstream out(zethport_stdout_path(dir));
            const std::string text((std::istreambuf_iterator<char>(out)),
                                   std::istreambuf_iterator<char>());
            if (text.find(ready) != std::string::npos)
                return client_.connect(port_);
            if (run_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::string ask(const std::string& line) { return client_.ask(line); }
    ZethportRun finish() { return run_.get(); }
    bool has(const std::string& text, const std::string& piece) {
        return text.find(piece) != std::string::npos;
    }

    TempDir dir;
    std::vector<std::string> env; // "NAME=value" for the run, set before starting it
    std::future<ZethportRun> run_;
    std::uint16_t port_ = 0;
    ZethportRun last_;
    LoopbackClient client_;
};

} // namespace halvane::test
