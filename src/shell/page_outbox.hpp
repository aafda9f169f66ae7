#pragma once
// Answers and events on their way to the page, through the main thread, in the order they
// came. Answers that come while the main thread is busy go to the page together, in one turn of
// its loop: thousands of status answers a second would otherwise wake it and queue a source of
// their own each. Events share that line: an event sent before a call is answered must reach the
// page before the answer does (a batch's last progress event before the batch's own answer),
// and an event queued on a main-thread turn of its own would run after answers that joined a
// turn queued earlier.
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace qm::shell {

template <class Answer>
class PageOutbox {
public:
    // `post` runs a task on the main thread; `deliver` hands one answer to the page there.
    PageOutbox(std::function<void(std::function<void()>)> post, std::function<void(Answer&)> deliver)
        : post_(std::move(post)), deliver_(std::move(deliver)) {}

    void push(Answer answer) { add(Item{std::move(answer), {}}); }
    // `send` sends the event to the page, on the main thread.
    void push_event(std::function<void()> send) { add(Item{Answer{}, std::move(send)}); }

private:
    struct Item {
        Answer answer;
        std::function<void()> event;  // set for an event
    };

    void add(Item item) {
        bool first = false;
        {
            std::lock_guard lock(mutex_);
            first = waiting_.empty();
            waiting_.push_back(std::move(item));
        }
        if (first) post_([this] { send(); });
    }

    void send() {
        std::vector<Item> now;
        {
            std::lock_guard lock(mutex_);
            now.swap(waiting_);
        }
        // One that fails does not keep the others from the page (the senders say why themselves).
        for (Item& item : now) {
            try {
                if (item.event) item.event();
                else deliver_(item.answer);
            } catch (...) {
            }
        }
    }

    std::function<void(std::function<void()>)> post_;
    std::function<void(Answer&)> deliver_;
    std::mutex mutex_;
    std::vector<Item> waiting_;
};

}  // namespace qm::shell
