/*
 * Sends calls through the dispatcher and checks who answers, on which thread and how often. A call
 * carries a Reply tied to a Waiter, which records what is delivered, and the send helpers note how
 * many answers existed when the dispatcher returned. Some tests use the build's own bindings,
 * others bind small wrappers from here into their own slots. Synchronous commands must have
 * answered by the time of return, on the calling thread; asynchronous ones answer from another
 * thread, so a test has to wait before it looks at the result.
 */
#include "app/dispatcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>
#include <utility>

#include "core/call/args.hpp"
#include "core/call/message.hpp"
#include "temp_env.hpp"

namespace qm::app {
namespace {

using call::Json;

// Records the answers of one call and lets the test wait for the first.
class Waiter : public call::Responder {
public:
    // May run on a thread other than the test's, so the answer and the thread id are stored under
    // one lock. A later answer would overwrite thread_, while wait() would still return the first.
    void deliver(const call::WireAnswer& answer) override {
        {
            std::lock_guard lock(mutex_);
            answers_.emplace_back(answer.ok, Json::parse(answer.json));
            thread_ = std::this_thread::get_id();
        }
        // The lock is released first, so a woken waiter can take the mutex at once.
        cv_.notify_all();
    }
    // Blocks without a time limit until an answer is there. It copies the first answer and leaves
    // it in place, so it can be called again and count() does not change.
    std::pair<bool, Json> wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return !answers_.empty(); });
        return answers_.front();
    }
    size_t count() {
        std::lock_guard lock(mutex_);
        return answers_.size();
    }
    std::thread::id thread() {
        std::lock_guard lock(mutex_);
        return thread_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::pair<bool, Json>> answers_;
    std::thread::id thread_;
};

struct Sent {
    bool found;
    // For a synchronous command this must be 1. For an asynchronous one it depends on timing
    // unless the body is held back, so just the gated test expects 0.
    size_t answers_at_return;  // answers already given when the dispatcher returned
    std::shared_ptr<Waiter> waiter;
    std::shared_ptr<call::Reply> reply;  // kept only for a name that is no command: the caller answers it
};

template <class Dispatch>
Sent send_via(Dispatch dispatch, std::string name, Json payload) {
    auto waiter = std::make_shared<Waiter>();
    // Built before the call below, which moves name away.
    auto reply = std::make_shared<call::Reply>(name, waiter);
    bool found = dispatch(call::Call{std::move(name), call::Payload(std::move(payload)), reply, nullptr});
    // Braced initialisers run left to right, so the count is taken directly after the dispatch.
    // For a found command the test gives up its own reference to the reply, leaving it to the
    // call's side.
    return {found, waiter->count(), waiter, found ? nullptr : reply};
}

Sent send(std::string name, Json payload = Json::object()) {
    return send_via([](call::Call&& c) { return dispatch_command(std::move(c)); }, std::move(name), std::move(payload));
}

// slots is captured by reference for the length of this call; the lambda gives test bindings the
// same path as the real ones in send().
Sent send_with(const CommandSlots& slots, std::string name, Json payload = Json::object()) {
    return send_via([&](call::Call&& c) { return dispatch_with(slots, std::move(c)); }, std::move(name),
                    std::move(payload));
}

TEST(Dispatcher, SmallCommandsAnswerBeforeTheDispatcherReturns) {
    test::TempEnv env;
    env.set("QVX_UPDATER_TRACE", std::nullopt);
    // Unknown keys are ignored, as with "anything". version may be absent, null or a string, but
    // the integer 5 is refused; message must be present, though it may be empty.
    const struct {
        const char* name;
        const char* payload;
        bool ok;
        Json value;
    } cases[] = {
        {"distribution_channel", "{}", true, "direct"},
        {"distribution_channel", R"({"anything":[1,2]})", true, "direct"},
        {"autostart_supported", "{}", true, true},
        {"prepare_windows_update_relaunch", "{}", true, nullptr},
        {"prepare_windows_update_relaunch", R"({"version":"3.1.0"})", true, nullptr},
        {"prepare_windows_update_relaunch", R"({"version":null})", true, nullptr},
        {"prepare_windows_update_relaunch", R"({"version":5})", false,
         "invalid args `version` for command `prepare_windows_update_relaunch`: invalid type: integer `5`, expected "
         "a string"},
        {"updater_trace", R"({"message":""})", true, nullptr},
        {"updater_trace", R"({"msg":"x"})", false,
         "invalid args `message` for command `updater_trace`: command updater_trace missing required key message"},
    };
    for (const auto& c : cases) {
        auto sent = send(c.name, Json::parse(c.payload));
        EXPECT_TRUE(sent.found) << c.name;
        // Fatal, because wait() below would block forever if no answer had come.
        ASSERT_EQ(sent.answers_at_return, 1u) << c.name << " " << c.payload;
        auto [ok, value] = sent.waiter->wait();
        EXPECT_EQ(ok, c.ok) << c.name << " " << c.payload;
        EXPECT_EQ(value, c.value) << c.name << " " << c.payload;
        EXPECT_EQ(sent.waiter->thread(), std::this_thread::get_id()) << c.name;
    }
}

// The window's first screen waits for these two before its first render: answered inside the
// call, on the thread that got the page's message, their answers are handed back before that
// thread's loop can turn to anything else (a paint of the window takes a hundredth of a second).
TEST(Dispatcher, TheFirstScreensSettingsAndSavedListAnswerBeforeTheDispatcherReturns) {
    test::TempEnv env;
    // Each name is asked twice, so the second round meets whatever state the first one left on
    // disk.
    for (const char* name : {"load_config", "repo_indexer_snapshot", "load_config", "repo_indexer_snapshot"}) {
        auto sent = send(name);
        EXPECT_TRUE(sent.found) << name;
        ASSERT_EQ(sent.answers_at_return, 1u) << name;
        auto [ok, value] = sent.waiter->wait();
        EXPECT_TRUE(ok) << name << " " << value.dump();
        EXPECT_TRUE(value.is_object()) << name << " " << value.dump();
        EXPECT_EQ(sent.waiter->thread(), std::this_thread::get_id()) << name;
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(env.program_config_dir() / "config.toml"));
}

TEST(Dispatcher, UpdaterTraceHandsTheMessageToTheTraceLog) {
    test::TempEnv env;
    env.set("QVX_UPDATER_TRACE", "1");
    auto sent = send("updater_trace", Json{{"message", "download finished"}});
    // The log is read after the answer has arrived, so the message must be in the file by the time
    // the command resolves.
    EXPECT_EQ(sent.waiter->wait(), std::make_pair(true, Json(nullptr)));
    auto log = test::read_file(env.data_home() / "zorvharbor/quillmoor/updater.log");
    EXPECT_NE(log.find("download finished"), std::string::npos) << log;
}

TEST(Dispatcher, NamesThatAreNoCommandAreLeftToTheCaller) {
    for (std::string name : std::vector<std::string>{"", "ai_qn", "Repo_log", "repo_log ", "repo_lo", "save_con", "plugin:shell|open",
                             std::string(41, 'a'), std::string(38, 'a')}) {
        auto sent = send(name);
        EXPECT_FALSE(sent.found) << name;
        // The reply is set here because the name was not found. Unanswered means the caller can
        // still resolve it, using the wording of not_found_text.
        EXPECT_FALSE(sent.reply->answered()) << name;
    }
    EXPECT_EQ(not_found_text("repo_lo"), "Command repo_lo not found");
}

TEST(Dispatcher, CommandsWithoutABodyYetSaySo) {
    // asynchronous and synchronous alike; never "not found". Which names are still unbound
    // changes as areas are built, so take the first of each kind from this build.
    std::vector<std::string> names;
    for (CommandKind kind : {CommandKind::Async, CommandKind::Sync}) {
        for (auto name : unbound_commands()) {
            // An unbound name is still in the table, so the lookup can be dereferenced. The break
            // keeps one name per kind, giving two at most, or none when all commands are bound.
            if (command_table()[*find_command(name)].kind == kind) {
                names.emplace_back(name);
                break;
            }
        }
    }
    if (names.empty()) GTEST_SKIP() << "every command is bound";
    for (const std::string& name : names) {
        auto sent = send(name);
        EXPECT_TRUE(sent.found) << name;
        auto [ok, value] = sent.waiter->wait();
        EXPECT_FALSE(ok);
        EXPECT_EQ(value, Json(fmt::format("Command {} is not available in this build yet", name)));
    }
}

// ---- the dispatcher with wrappers of the test's own ----

template <size_t I>
void answer_index(call::Call&& call) {
    // One instance exists per index, so the number in the answer shows which wrapper ran.
    call.reply->resolve(I);
}

template <size_t... I>
std::array<call::CommandBinding, sizeof...(I)> bind_all(std::index_sequence<I...>) {
    // Expands to one binding per index: entry 0 is paired with answer_index<0>, entry 1 with
    // answer_index<1>, and so on.
    return {call::CommandBinding{command_table()[I].name, &answer_index<I>}...};
}

TEST(Dispatcher, EveryNameReachesItsOwnWrapperWithItsKind) {
    static const auto bindings = bind_all(std::make_index_sequence<kCommandCount>{});
    const std::array<std::span<const call::CommandBinding>, 1> modules{bindings};
    const CommandSlots slots = bind_commands(modules);
    std::vector<Sent> sent;
    // All calls are sent before any is waited for, so asynchronous ones can overlap. sent keeps
    // the table's order, which lets the loop below match both by index.
    for (const auto& entry : command_table()) sent.push_back(send_with(slots, std::string(entry.name)));
    for (size_t i = 0; i < sent.size(); ++i) {
        const auto& entry = command_table()[i];
        ASSERT_TRUE(sent[i].found) << entry.name;
        // Waiting must come before the thread checks. Until an answer arrives thread() gives a
        // default id, which also differs from this thread's, and the check for asynchronous
        // commands would pass without proving anything.
        EXPECT_EQ(sent[i].waiter->wait(), std::make_pair(true, Json(i))) << entry.name;
        if (entry.kind == CommandKind::Sync) {
            EXPECT_EQ(sent[i].answers_at_return, 1u) << entry.name;
            EXPECT_EQ(sent[i].waiter->thread(), std::this_thread::get_id()) << entry.name;
        } else {
            EXPECT_NE(sent[i].waiter->thread(), std::this_thread::get_id()) << entry.name;
        }
        EXPECT_EQ(sent[i].waiter->count(), 1u) << entry.name;
    }
}

// Holds every body until two of them run at the same time.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    // Counts bodies that have entered and is never lowered, so the first one to leave does not
    // shut the other in.
    int inside = 0;
    bool open = false;
} g_gate;

// Waits until the test has opened the gate and two bodies are inside. If the gate opens while
// inside is 1, the first body wakes, finds the count too low and sleeps again; the second raises
// it to 2 and its notify frees the first. Bodies run strictly one after another would never get
// through.
call::Answer gated(call::Call& call) {
    std::unique_lock lock(g_gate.mutex);
    ++g_gate.inside;
    g_gate.cv.notify_all();
    g_gate.cv.wait(lock, [] { return g_gate.open && g_gate.inside >= 2; });
    return call::Args(call).req<std::string>("tag");
}

TEST(Dispatcher, AsynchronousCallsRunSideBySideAndEachAnswers) {
    static constexpr std::array bindings{call::CommandBinding{"repo_status", &call::wrap<gated>}};
    const std::array<std::span<const call::CommandBinding>, 1> modules{bindings};
    const CommandSlots slots = bind_commands(modules);
    // Both calls are handed over while their bodies are held: the dispatcher never waits.
    auto first = send_with(slots, "repo_status", Json{{"tag", "first"}});
    auto second = send_with(slots, "repo_status", Json{{"tag", "second"}});
    EXPECT_TRUE(first.found && second.found);
    // Certain rather than a matter of timing: no body can pass while the gate is closed.
    EXPECT_EQ(first.answers_at_return + second.answers_at_return, 0u);
    {
        std::lock_guard lock(g_gate.mutex);
        // Set under the gate's mutex, so a body cannot miss the change between testing its
        // condition and going to sleep.
        g_gate.open = true;
    }
    g_gate.cv.notify_all();
    EXPECT_EQ(first.waiter->wait(), std::make_pair(true, Json("first")));
    EXPECT_EQ(second.waiter->wait(), std::make_pair(true, Json("second")));
}

// path is read before limit, so an empty payload fails on path, the failure the test below
// expects.
call::Answer log_like(call::Call& call) {
    call::Args args(call);
    auto path = args.req<std::string>("path");
    auto limit = args.req<std::uint32_t>("limit");
    return Json{{"path", path}, {"limit", limit}};
}

// Returns without touching the reply, standing for a wrapper that loses its call.
void drops_call(call::Call&&) {}

// Lets an exception leave the wrapper itself, beyond what a bound body would do through
// call::wrap.
void throws_out(call::Call&&) { throw std::runtime_error("wrapper broke"); }

TEST(Dispatcher, WrappersAnswerArgumentFailuresAndLostCallsOnce) {
    static constexpr std::array bindings{
        call::CommandBinding{"repo_log", &call::wrap<log_like>},
        call::CommandBinding{"repo_refs", &drops_call},
        call::CommandBinding{"distribution_channel", &throws_out},
        call::CommandBinding{"repo_tags_list", &throws_out},
    };
    const std::array<std::span<const call::CommandBinding>, 1> modules{bindings};
    const CommandSlots slots = bind_commands(modules);

    auto missing = send_with(slots, "repo_log", Json::object());
    EXPECT_EQ(missing.waiter->wait(),
              std::make_pair(false, Json("invalid args `path` for command `repo_log`: command repo_log missing "
                                         "required key path")));
    auto dropped = send_with(slots, "repo_refs");
    EXPECT_EQ(dropped.waiter->wait(), std::make_pair(false, Json("Command repo_refs ended without an answer")));
    // Even when the wrapper throws, a synchronous command must have its failure delivered before
    // the dispatcher returns.
    auto broke_sync = send_with(slots, "distribution_channel");
    EXPECT_EQ(broke_sync.answers_at_return, 1u);
    EXPECT_EQ(broke_sync.waiter->wait(), std::make_pair(false, Json("Command distribution_channel failed")));
    auto broke_async = send_with(slots, "repo_tags_list");
    EXPECT_EQ(broke_async.waiter->wait().first, false);

    // Checked after all four have answered, so a failure path that answered twice by now would
    // show up as 2.
    for (auto* s : {&missing, &dropped, &broke_sync, &broke_async}) EXPECT_EQ(s->waiter->count(), 1u);
}

// Atomic because the wrapper for git_init runs on another thread than the test that reads it.
std::atomic<int> g_wrapper_runs{0};

void counts_runs(call::Call&& call) {
    // Counted before resolving, so once wait() returns the test is sure to see the run.
    ++g_wrapper_runs;
    call.reply->resolve(nullptr);
}

// Arguments read as sent with a key given twice never reach a wrapper, synchronous or not.
TEST(Dispatcher, ArgumentsWithAKeyGivenTwiceEndTheCallBeforeItsWrapper) {
    static constexpr std::array bindings{
        call::CommandBinding{"git_init", &counts_runs},
        call::CommandBinding{"distribution_channel", &counts_runs},
    };
    const std::array<std::span<const call::CommandBinding>, 1> modules{bindings};
    const CommandSlots slots = bind_commands(modules);
    // The message names the argument first and then the repeated field: destination given twice
    // inside req is reported under req, while a repeated req names itself in both places. x is
    // refused as well, although the command was seen above to ignore keys it does not know.
    const struct {
        const char* name;
        const char* args;
        const char* failure;
    } cases[] = {
        {"git_init", R"({"req":{"destination":"/a","destination":"/b"}})",
         "invalid args `req` for command `git_init`: duplicate field `destination`"},
        {"git_init", R"({"req":{"destination":"/a"},"req":{"destination":"/b"}})",
         "invalid args `req` for command `git_init`: duplicate field `req`"},
        {"distribution_channel", R"({"x":1,"x":2})",
         "invalid args `x` for command `distribution_channel`: duplicate field `x`"},
    };
    g_wrapper_runs = 0;
    for (const auto& c : cases) {
        auto payload = call::read_args_text(c.args);
        // Reading the text succeeds despite the repeat; the failure is reported when the payload
        // is dispatched.
        ASSERT_TRUE(payload) << c.args;
        auto waiter = std::make_shared<Waiter>();
        auto reply = std::make_shared<call::Reply>(c.name, waiter);
        // True although no wrapper runs: the name is a command, so the dispatcher has taken the
        // call and the caller must not answer it.
        EXPECT_TRUE(dispatch_with(slots, call::Call{c.name, std::move(*payload), reply, nullptr})) << c.args;
        EXPECT_EQ(waiter->count(), 1u) << c.args;  // answered at once
        EXPECT_EQ(waiter->wait(), std::make_pair(false, Json(c.failure))) << c.args;
    }
    EXPECT_EQ(g_wrapper_runs, 0);

    // The same arguments without the repeat run.
    auto fine = call::read_args_text(R"({"req":{"destination":"/a"}})");
    ASSERT_TRUE(fine);
    auto waiter = std::make_shared<Waiter>();
    dispatch_with(slots, call::Call{"git_init", std::move(*fine), std::make_shared<call::Reply>("git_init", waiter), nullptr});
    EXPECT_EQ(waiter->wait(), std::make_pair(true, Json(nullptr)));
    // The counter was 0 after the refused calls, so exactly this one call got through.
    EXPECT_EQ(g_wrapper_runs, 1);

    // A name that is no command is still the caller's to answer.
    auto unknown_args = call::read_args_text(R"({"x":1,"x":2})");
    auto reply = std::make_shared<call::Reply>("no_such_command", std::make_shared<Waiter>());
    // The name is settled before the arguments: x is repeated here too, yet the result is false
    // and the reply stays open.
    EXPECT_FALSE(dispatch_with(slots, call::Call{"no_such_command", std::move(*unknown_args), reply, nullptr}));
    EXPECT_FALSE(reply->answered());
}

TEST(CommandBindingsDeathTest, ABadBindingIsFatalAtStart) {
    // This style runs the death test in a freshly started copy of the program, which matters
    // because other tests here leave work to further threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Three bad bindings: a name the table does not have, one name twice within a module, and one
    // name in two modules. Each must end the process with exit code 101 and the matching text on
    // stderr.
    static constexpr std::array unknown{call::CommandBinding{"repo_logs", &drops_call}};
    static constexpr std::array twice{call::CommandBinding{"repo_log", &drops_call},
                                      call::CommandBinding{"repo_log", &drops_call}};
    static constexpr std::array other_module{call::CommandBinding{"repo_log", &drops_call}};
    EXPECT_EXIT(bind_commands(std::array<std::span<const call::CommandBinding>, 1>{unknown}),
                testing::ExitedWithCode(101), "command `repo_logs` is bound but is not in the command table");
    EXPECT_EXIT(bind_commands(std::array<std::span<const call::CommandBinding>, 1>{twice}),
                testing::ExitedWithCode(101), "command `repo_log` is bound twice");
    EXPECT_EXIT(bind_commands(std::array<std::span<const call::CommandBinding>, 2>{other_module, other_module}),
                testing::ExitedWithCode(101), "command `repo_log` is bound twice");
}

TEST(CommandBindings, ThisBuildBindsItsCommandsOnce) {
    const auto& slots = command_slots();
    // The same address both times: the slots are one shared object, not a fresh copy per call.
    EXPECT_EQ(&slots, &command_slots());
    for (const char* name : {"distribution_channel", "autostart_supported", "updater_trace",
                             "prepare_windows_update_relaunch", "repo_log"}) {
        EXPECT_NE(slots[*find_command(name)], &unavailable_command) << name;
    }
    // A slot with no binding still holds a function, unavailable_command, so each index has
    // something to call.
    for (auto name : unbound_commands()) EXPECT_EQ(slots[*find_command(name)], &unavailable_command) << name;
}

}  // namespace
}  // namespace qm::app
