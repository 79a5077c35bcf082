// What the guest thread and the worker share: the job queue (the request
// pushes, the worker pops) and the drained results. Both sides' state that
// the other only reads is set before the worker starts.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "runtime/selfheal/heal.hpp"

extern bool g_heal_active;
extern bool g_heal_enabled;
extern HealBackend g_heal_backend;
extern std::string g_heal_cache_dir;
extern std::string g_heal_cache_base;
extern std::vector<std::uint8_t> g_heal_bios_copy;

// Appends a job under the job mutex and wakes the worker.
void heal_queue_push(HealJob job);
// Drops every queued job.
void heal_queue_clear();
// Registers or fails each drained result (guest thread).
void self_heal_take_results(std::deque<HealResult>& results);
