// The window program told to end (SIGTERM, as a session's logout or `kill` ends it) while a
// commit it started holds a repository's index beside a slow pre-commit hook: it ends the hook's
// git, takes its index lock away and dies of the signal, so git runs in that repository next.
#include <signal.h>

#include "held_commit.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

// Starts a command from the page and returns at once, its answer not awaited.
constexpr const char* kStartInvoke = R"JS(
const [name, args] = arguments;
window.__qm.invoke(name, args).catch(() => {});
return true;)JS";

class SignalEndingFlow : public WindowTest {};

TEST_F(SignalEndingFlow, ACommitHeldByItsHookEndsWithTheWindowAndLeavesNoLock) {
    const HeldCommit held(env_.root() / "held");
    ASSERT_EQ(wd_->execute(kStartInvoke, json::array({"repo_commit",
                                                       {{"path", held.repo->path().string()}, {"message", "two"}}})),
              true);
    const pid_t group = held.hook_group();
    ASSERT_NE(group, 0) << "the hook did not start\n" << app_->output();
    ASSERT_FALSE(lock_files(held.git_dir()).empty()) << "the index is not held";

    wd_.reset();
    ::kill(app_->pid(), SIGTERM);
    const std::optional<int> status = app_->wait_exit(std::chrono::seconds(20));
    ASSERT_TRUE(status) << "the program did not end";
    // A death by the signal, as the runner reports it.
    EXPECT_EQ(*status, 128 + SIGTERM) << app_->output();
    held.expect_free_after_ending(group);
}

}  // namespace
}  // namespace qm::test
