// The one store template: one load for every first user, a failed load tried again, saves in
// turn so the file never ends older than the value, and a value that changes only once its file
// holds it.
#include "core/records/shared_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/error/app_error.hpp"
#include "files.hpp"
#include "temp_env.hpp"

namespace qm::records {
namespace {

namespace fs = std::filesystem;
using test::expect_mode_of;
using test::names_in;
using test::read_file;
using test::TempDir;
using test::write_file;

struct Tally {
    std::string name;
    std::int64_t n = 0;
    bool operator==(const Tally&) const = default;
};
constexpr auto record_fields(const Tally*) {
    return record<Tally>("Tally", req("name", &Tally::name), req("n", &Tally::n));
}

TEST(SharedStore, EveryConcurrentFirstUserWaitsForTheOneLoad) {
    SharedStore<Tally> store;
    std::atomic<int> loads{0};
    auto load = [&] {
        ++loads;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // long enough for the others to arrive
        return Tally{"loaded", 1};
    };
    std::vector<std::thread> threads;
    std::atomic<int> saw_loaded{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            if (store.loaded(load).copy() == Tally{"loaded", 1}) ++saw_loaded;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(loads.load(), 1);
    EXPECT_EQ(saw_loaded.load(), 8);
}

TEST(SharedStore, AFailedLoadKeepsNothingAndIsTriedAgainUntilForgotten) {
    SharedStore<Tally> store;
    int calls = 0;
    auto load = [&] {
        if (++calls == 1) throw AppError::other("damaged");
        return Tally{"second", calls};
    };
    EXPECT_THROW(store.loaded(load), AppError);
    EXPECT_EQ(store.copy(), Tally{});
    EXPECT_EQ(store.loaded(load).copy(), (Tally{"second", 2}));
    EXPECT_EQ(store.loaded(load).copy(), (Tally{"second", 2})) << "loaded once it worked";

    store.forget();
    EXPECT_EQ(store.copy(), Tally{});
    EXPECT_EQ(store.loaded(load).copy(), (Tally{"second", 3}));
}

// replace() and change() make the new value the store's only once `write` has returned.
TEST(SharedStore, TheValueChangesOnlyOnceItIsWritten) {
    enum class Op { replace, change };
    enum class Fails { nothing, apply, write };
    struct Case {
        const char* what;
        Op op;
        Fails fails;
        Tally value_after;
        std::vector<Tally> written;
    };
    const Tally loaded{"loaded", 1};
    const Case cases[] = {
        {"replace", Op::replace, Fails::nothing, {"new", 9}, {{"new", 9}}},
        {"replace, write fails", Op::replace, Fails::write, loaded, {}},
        {"change", Op::change, Fails::nothing, {"loaded", 2}, {{"loaded", 2}}},
        {"change, apply fails", Op::change, Fails::apply, loaded, {}},
        {"change, write fails", Op::change, Fails::write, loaded, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SharedStore<Tally> store;
        std::vector<Tally> written;
        auto write = [&](const Tally& v) {
            if (c.fails == Fails::write) throw AppError::other("disk full");
            written.push_back(v);
        };
        try {
            if (c.op == Op::replace) {
                store.loaded([&] { return loaded; });
                store.replace(Tally{"new", 9}, write);
            } else {
                // Not loaded yet: change() loads first, and keeps that load whatever follows.
                Tally saved = store.change([&] { return loaded; },
                                           [&](Tally& v) {
                                               if (c.fails == Fails::apply) throw AppError::other("refused");
                                               ++v.n;
                                           },
                                           write);
                EXPECT_EQ(saved, c.value_after);
            }
            EXPECT_EQ(c.fails, Fails::nothing) << "no error";
        } catch (const AppError&) {
            EXPECT_NE(c.fails, Fails::nothing);
        }
        EXPECT_EQ(store.copy(), c.value_after);
        EXPECT_EQ(written, c.written);
        int reloads = 0;
        store.loaded([&] {
            ++reloads;
            return Tally{};
        });
        EXPECT_EQ(reloads, 0) << "the store counts as loaded";
    }
}

TEST(SharedStore, ASlowFirstLoadNeverPutsAnOlderValueOverASave) {
    SharedStore<Tally> store;
    std::promise<void> in_load, release;
    std::shared_future<void> released = release.get_future().share();
    std::thread loader([&] {
        store.loaded([&] {
            in_load.set_value();
            released.wait();
            return Tally{"old file", 1};
        });
    });
    in_load.get_future().wait();

    std::atomic<bool> written{false};
    std::thread saver([&] { store.replace(Tally{"saved", 2}, [&](const Tally&) { written = true; }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(written.load()) << "the save waits for the load's turn";
    release.set_value();
    loader.join();
    saver.join();
    EXPECT_TRUE(written.load());
    EXPECT_EQ(store.copy(), (Tally{"saved", 2}));
}

// A save asked for while another is writing takes its copy once its own turn comes, so it also
// carries what changed while it waited.
TEST(SharedStore, AWaitingSaveWritesTheValueAsItIsWhenItsTurnComes) {
    SharedStore<Tally> store;
    store.loaded([] { return Tally{"count", 1}; });
    std::promise<void> first_writing, release;
    std::shared_future<void> released = release.get_future().share();
    std::thread first([&] {
        store.save_copy_with([&](const Tally&) {
            first_writing.set_value();
            released.wait();
        });
    });
    first_writing.get_future().wait();

    std::optional<Tally> second_wrote;
    std::thread second([&] { store.save_copy_with([&](const Tally& v) { second_wrote = v; }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the second save waits for its turn
    {
        std::unique_lock write(store.lock);
        store.value.n = 2;
    }
    release.set_value();
    first.join();
    second.join();
    EXPECT_EQ(second_wrote, (Tally{"count", 2}));
}

TEST(SharedStore, ConcurrentSavesLeaveTheNewestValueOnDisk) {
    TempDir dir;
    fs::path file = dir.path() / "tally.json";
    SharedStore<Tally> store;
    store.loaded([] { return Tally{"count", 0}; });
    constexpr int kThreads = 4;
    constexpr int kChanges = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kChanges; ++i) {
                {
                    std::unique_lock write(store.lock);
                    ++store.value.n;
                }
                store.save_copy(file);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(store.copy().n, kThreads * kChanges);
    EXPECT_EQ(read_file(file), to_json(store.copy(), {.pretty = true}));
    EXPECT_EQ(expect_mode_of(file), 0600u);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"tally.json"}) << "no temporary sibling is left";
}

// The file's value: the tally it holds, or a fresh one when there is none.
Tally load_tally(const fs::path& file) {
    auto text = read_store_file(file);
    return text ? from_json<Tally>(*text) : Tally{"count", 0};
}

// Separate store objects of one file stand for separate processes (the lock belongs to the open
// lock file, so they wait for each other just as processes do): each loaded the file before the
// others changed it, yet every change made through any of them is in the file at the end.
TEST(SharedStore, StoresOfOneFileInSeveralPlacesNeverUndoEachOther) {
    enum class Way { change, writing };
    for (Way way : {Way::change, Way::writing}) {
        SCOPED_TRACE(way == Way::change ? "change" : "writing");
        TempDir dir;
        const fs::path file = dir.path() / "tally.json";
        constexpr int kStores = 6;
        constexpr int kChanges = 20;
        auto load = [&] { return load_tally(file); };
        std::vector<std::unique_ptr<SharedStore<Tally>>> stores;
        for (int i = 0; i < kStores; ++i) {
            stores.push_back(std::make_unique<SharedStore<Tally>>());
            stores.back()->current(file, load);  // each holds its own copy from the start
        }
        std::vector<std::thread> threads;
        for (int t = 0; t < kStores; ++t)
            threads.emplace_back([&, t] {
                SharedStore<Tally>& store = *stores[t];
                for (int i = 0; i < kChanges; ++i) {
                    if (way == Way::change) {
                        store.change(file, load, [](Tally& v) { ++v.n; },
                                     [&](const Tally& v) { save_json_store(file, v); });
                    } else {
                        auto access = store.writing(file, load);
                        ++store.value.n;
                        save_json_store(file, store.value);
                    }
                }
            });
        for (auto& th : threads) th.join();
        EXPECT_EQ(load_tally(file).n, kStores * kChanges);
        for (auto& store : stores) EXPECT_EQ(store->current(file, load).copy().n, kStores * kChanges);
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"tally.json", "tally.json.lock"}));
    }
}

// A store reads its file again only when someone else replaced it: never after its own save.
TEST(SharedStore, TheFileIsReadAgainOnlyAfterAnotherSave) {
    TempDir dir;
    const fs::path file = dir.path() / "tally.json";
    int loads = 0;
    auto load = [&] {
        ++loads;
        return load_tally(file);
    };
    auto save = [&](const Tally& v) { save_json_store(file, v); };
    SharedStore<Tally> mine, theirs;
    EXPECT_EQ(mine.current(file, load).copy(), (Tally{"count", 0}));
    EXPECT_EQ(mine.current(file, load).copy().n, 0);
    EXPECT_EQ(loads, 1) << "nothing changed";

    mine.change(file, load, [](Tally& v) { ++v.n; }, save);
    mine.replace(file, Tally{"count", 5}, save);
    {
        auto access = mine.writing(file, load);
        ++mine.value.n;
        save(mine.value);
    }
    EXPECT_EQ(mine.current(file, load).copy().n, 6);
    EXPECT_EQ(loads, 1) << "its own saves are not taken for another's";

    EXPECT_EQ(theirs.change(file, load, [](Tally& v) { v.n *= 10; }, save).n, 60);
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(mine.current(file, load).copy().n, 60);
    EXPECT_EQ(loads, 3);

    // A change that changes nothing writes nothing.
    int writes = 0;
    mine.change(file, load, [](Tally&) { return false; }, [&](const Tally&) { ++writes; });
    EXPECT_EQ(writes, 0);

    // A file that has gone holds nothing newer: the value stays, and a save writes it back.
    fs::remove(file);
    EXPECT_EQ(mine.current(file, load).copy().n, 60);
    EXPECT_EQ(loads, 3);
    EXPECT_EQ(mine.change(file, load, [](Tally& v) { ++v.n; }, save).n, 61);
    EXPECT_EQ(load_tally(file).n, 61);
    EXPECT_EQ(loads, 3);
}

// A first load that fails keeps nothing and is passed on; a load again that fails keeps the value
// the store has (a save will meet the trouble and report it) and is tried again at the next use.
TEST(SharedStore, AFailedLoadAgainKeepsTheValue) {
    TempDir dir;
    const fs::path file = dir.path() / "tally.json";
    bool failing = true;
    auto load = [&] {
        if (failing) throw AppError::io("cannot read");
        return load_tally(file);
    };
    SharedStore<Tally> store;
    EXPECT_THROW(store.current(file, load), AppError);
    EXPECT_FALSE(store.is_loaded());
    failing = false;
    EXPECT_EQ(store.current(file, load).copy(), (Tally{"count", 0}));

    save_json_store(file, Tally{"elsewhere", 3});
    failing = true;
    EXPECT_EQ(store.current(file, load).copy(), (Tally{"count", 0}));
    failing = false;
    EXPECT_EQ(store.current(file, load).copy(), (Tally{"elsewhere", 3}));
}

TEST(SaveJsonStore, WritesPrettyJsonOrNothing) {
    TempDir dir;
    fs::path file = dir.path() / "tally.json";
    save_json_store(file, Tally{"a", 1});
    EXPECT_EQ(read_file(file), "{\n  \"name\": \"a\",\n  \"n\": 1\n}");

    try {
        save_json_store(file, Tally{"bad \xff byte", 2});
        ADD_FAILURE() << "saved";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Json);
    }
    EXPECT_EQ(read_file(file), "{\n  \"name\": \"a\",\n  \"n\": 1\n}");

    write_file(dir.path() / "blocker", "");
    EXPECT_THROW(save_json_store(dir.path() / "blocker" / "tally.json", Tally{}), AppError);
}

}  // namespace
}  // namespace qm::records
