/*
 * Starts one named pthread with a chosen stack size and blocks the caller until the function given
 * to it has returned.
 */
#include "core/platform/thread.hpp"

#include <pthread.h>

#include <cerrno>
#include <system_error>

#include "core/platform/handle.hpp"
#include "core/platform/panic.hpp"

namespace qm::platform {
namespace {

struct Job {
    std::string name;
    std::function<void()> fn;
};

void* trampoline(void* arg) {
    auto* job = static_cast<Job*>(arg);
    // Linux refuses a thread name longer than 15 bytes, so it is cut here; the name given to panic
    // keeps its full length.
    pthread_setname_np(pthread_self(), job->name.substr(0, 15).c_str());
    panic::set_thread_name(job->name);
    job->fn();  // an exception escaping here ends in std::terminate, i.e. a panic
    return nullptr;
}

}  // namespace

void run_on_thread(const std::string& name, std::size_t stack_size, std::function<void()> fn) {
    // The new thread gets a pointer to this local, which stays alive because a started thread is
    // joined before the return.
    Job job{name, std::move(fn)};
    pthread_t thread;
    int rc = 0;
    {
        platform::ValueHandle<pthread_attr_t, &pthread_attr_init, &pthread_attr_destroy> attr;
        rc = attr.init_error();
        if (rc == 0) rc = pthread_attr_setstacksize(attr.get(), stack_size);
        if (rc == 0) rc = pthread_create(&thread, attr.get(), trampoline, &job);
    }
    if (rc != 0) throw std::system_error(rc, std::generic_category(), "cannot start thread " + name);
    pthread_join(thread, nullptr);
}

}  // namespace qm::platform
