/*
 * Runs a function on a pthread whose stack size the caller chooses, and carries an exception from
 * that thread back to the one that joins it. Both ways in share the attribute setup, the creation
 * and the thread body; the blocking call keeps its state on its own stack, while the object keeps
 * it on the heap until the join.
 */
#include "platform/guest_thread.hpp"

#include <pthread.h>

#include <exception>
#include <stdexcept>
#include <system_error>

namespace halvane::platform {

namespace {

static_assert(sizeof(pthread_t) == sizeof(unsigned long), "the handle is kept as unsigned long");

struct GuestRun {
    const std::function<void()>* fn;
    std::exception_ptr error;
};

void* guest_main(void* arg) {
    auto* run = static_cast<GuestRun*>(arg);
    try {
        (*run->fn)();
    } catch (...) {
        // An exception leaving a thread's start function would end the program, so it is stored
        // for the joining thread.
        run->error = std::current_exception();
    }
    return nullptr;
}

void check(int rc, const char* what) {
    if (rc != 0)
        throw std::system_error(rc, std::generic_category(), what);
}

pthread_attr_t& attr_stack(pthread_attr_t& attr, std::size_t stack_bytes) {
    check(pthread_attr_init(&attr), "guest thread attributes");
    const int rc = pthread_attr_setstacksize(&attr, stack_bytes);
    if (rc != 0) {
        pthread_attr_destroy(&attr);
        check(rc, "guest thread stack size");
    }
    return attr;
}

pthread_t create(pthread_attr_t& attr, void* (*body)(void*), void* arg) {
    pthread_t thread{};
    const int rc = pthread_create(&thread, &attr, body, arg);
    pthread_attr_destroy(&attr);
    check(rc, "guest thread with its own stack");
    return thread;
}

} // namespace

void run_on_guest_thread(const std::function<void()>& fn, std::size_t stack_bytes) {
    pthread_attr_t attr;
    GuestRun run{&fn, nullptr};
    pthread_t thread = create(attr_stack(attr, stack_bytes), guest_main, &run);
    check(pthread_join(thread, nullptr), "joining the guest thread");
    if (run.error)
        std::rethrow_exception(run.error);
}

struct GuestThread::Run {
    std::function<void()> fn;
    GuestRun run;
};

GuestThread::~GuestThread() {
    if (started_) {
        pthread_join(static_cast<pthread_t>(thread_), nullptr);
        delete run_;
    }
}

void GuestThread::start(std::function<void()> fn, std::size_t stack_bytes) {
    if (started_)
        throw std::logic_error("guest thread already started");
    auto* r = new Run{std::move(fn), {}};
    // Set only after the function has moved into the heap block, so the pointer refers to the copy
    // that lives as long as the thread.
    r->run.fn = &r->fn;
    try {
        pthread_attr_t attr;
        thread_ = create(attr_stack(attr, stack_bytes), guest_main, &r->run);
    } catch (...) {
        delete r;
        throw;
    }
    run_ = r;
    started_ = true;
}

void GuestThread::join() {
    if (!started_)
        return;
    // Cleared before anything can throw, so the destructor does not join the thread or free its
    // state a second time.
    started_ = false;
    const int rc = pthread_join(static_cast<pthread_t>(thread_), nullptr);
    Run* r = run_;
    run_ = nullptr;
    std::exception_ptr error = r->run.error;
    delete r;
    check(rc, "joining the guest thread");
    if (error)
        std::rethrow_exception(error);
}

} // namespace halvane::platform
