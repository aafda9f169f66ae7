#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/handle.hpp"

namespace qm::platform {
namespace {

// A tiny C-style library that records what it frees, so a leak or a double free shows as a
// wrong list rather than as a crash somewhere else.
struct Thing {
    int id;
};

std::vector<int> freed;

void free_thing(Thing* t) {
    freed.push_back(t->id);
    delete t;
}

// Stores a new thing in *out, or nothing (and fails) when id is negative, like a C constructor
// with an out-parameter.
int make_thing(Thing** out, int id) {
    if (id < 0) return -1;
    *out = new Thing{id};
    return 0;
}

using ThingHandle = Handle<Thing, &free_thing>;

class HandleTest : public ::testing::Test {
protected:
    void SetUp() override { freed.clear(); }
};

TEST_F(HandleTest, OutParamReplacesAndFreesEachObjectOnce) {
    const struct {
        const char* name;
        bool holds_before;
        int make_id;             // negative: the function stores nothing
        std::vector<int> freed_by_call;
        std::optional<int> held_after;
    } cases[] = {
        {"fills an empty handle", false, 2, {}, 2},
        {"frees the object it replaces", true, 2, {1}, 2},
        {"a call that stores nothing leaves the handle empty", true, -1, {1}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freed.clear();
        {
            ThingHandle h;
            if (c.holds_before) h.reset(new Thing{1});
            (void)make_thing(out(h), c.make_id);
            EXPECT_EQ(freed, c.freed_by_call);
            ASSERT_EQ(h != nullptr, c.held_after.has_value());
            if (c.held_after) {
                EXPECT_EQ(h->id, *c.held_after);
            }
        }
        std::vector<int> all = c.freed_by_call;
        if (c.held_after) all.push_back(*c.held_after);
        EXPECT_EQ(freed, all);
    }
}

TEST_F(HandleTest, MovedFromHandleFreesNothing) {
    {
        ThingHandle a;
        ASSERT_EQ(make_thing(out(a), 7), 0);
        ThingHandle b = std::move(a);
        ThingHandle c;
        c = std::move(b);
    }
    EXPECT_EQ(freed, std::vector<int>{7});
}

// A value-type C object: init may fail, destroy must follow only a successful init.
struct Attr {
    int state;
};
int init_answer = 0;
int destroyed = 0;

int attr_init(Attr* a) {
    if (init_answer != 0) return init_answer;
    a->state = 1;
    return 0;
}
int attr_destroy(Attr* a) {
    EXPECT_EQ(a->state, 1) << "destroyed an object that was never set up";
    a->state = 0;
    ++destroyed;
    return 0;
}

TEST(ValueHandle, DestroysOnlyAfterSuccessfulInit) {
    const struct {
        const char* name;
        int init_answer;
        int destroyed;
    } cases[] = {
        {"init succeeded", 0, 1},
        {"init failed", ENOMEM, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        init_answer = c.init_answer;
        destroyed = 0;
        {
            ValueHandle<Attr, &attr_init, &attr_destroy> attr;
            EXPECT_EQ(attr.init_error(), c.init_answer);
            if (attr.init_error() == 0) {
                EXPECT_EQ(attr.get()->state, 1);
            }
        }
        EXPECT_EQ(destroyed, c.destroyed);
    }
}

}  // namespace
}  // namespace qm::platform
