#include "core/platform/first_page.hpp"

#include <condition_variable>
#include <mutex>

namespace qm::platform {
namespace {

struct FirstPage {
    std::mutex lock;
    std::condition_variable changed;
    bool shown = false;
};

FirstPage& first_page() {
    static FirstPage state;
    return state;
}

}  // namespace

void mark_first_page_shown() {
    FirstPage& s = first_page();
    {
        std::lock_guard hold(s.lock);
        if (s.shown) return;
        s.shown = true;
    }
    s.changed.notify_all();
}

bool first_page_shown() {
    FirstPage& s = first_page();
    std::lock_guard hold(s.lock);
    return s.shown;
}

bool wait_for_first_page(std::chrono::milliseconds limit) {
    FirstPage& s = first_page();
    std::unique_lock hold(s.lock);
    return s.changed.wait_for(hold, limit, [&] { return s.shown; });
}

namespace detail {
void reset_first_page_for_tests() {
    FirstPage& s = first_page();
    std::lock_guard hold(s.lock);
    s.shown = false;
}
}  // namespace detail

}  // namespace qm::platform
