#include "platform/guest_thread.hpp"

#include <pthread.h>

#include <exception>
#include <system_error>

namespace halvane::platform {

namespace {

struct GuestRun {
    const std::function<void()>* fn;
    std::exception_ptr error;
};

void* guest_main(void* arg) {
    auto* run = static_cast<GuestRun*>(arg);
    try {
        (*run->fn)();
    } catch (...) {
        run->error = std::current_exception();
    }
    return nullptr;
}

void check(int rc, const char* what) {
    if (rc != 0)
        throw std::system_error(rc, std::generic_category(), what);
}

} // namespace

void run_on_guest_thread(const std::function<void()>& fn, std::size_t stack_bytes) {
    pthread_attr_t attr;
    check(pthread_attr_init(&attr), "guest thread attributes");
    GuestRun run{&fn, nullptr};
    pthread_t thread{};
    int rc = pthread_attr_setstacksize(&attr, stack_bytes);
    if (rc == 0)
        rc = pthread_create(&thread, &attr, guest_main, &run);
    pthread_attr_destroy(&attr);
    check(rc, "guest thread with its own stack");
    check(pthread_join(thread, nullptr), "joining the guest thread");
    if (run.error)
        std::rethrow_exception(run.error);
}

} // namespace halvane::platform
