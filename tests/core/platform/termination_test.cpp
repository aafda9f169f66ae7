// A temporary listed for the ending on a signal, in a process of its own (forked) that is told to
// end at each moment of the temporary's life: before its rename, after it, and while the rename
// runs. The ending takes away only a temporary that has not landed; the landed file and another
// process's file that later takes the temporary's name stay.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "core/platform/confine.hpp"
#include "core/platform/termination.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void end_now() {
    ::raise(SIGTERM);
    for (;;) ::pause();
}

// Runs `steps` in a forked process (the folder's descriptor handed to it), which tell that process
// to end while what they list still lives (end_now); how it ended (the raw wait status), or
// nothing when it did not end within a bound.
std::optional<int> run_and_end(const fs::path& folder, const std::function<void(int dir)>& steps) {
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) ::_exit(90);
        steps(dir);
        ::_exit(94);
    }
    for (int i = 0; i < 1000; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return std::nullopt;
}

TEST(TerminationListedTemporary, TheEndingTakesAwayOnlyATemporaryThatHasNotLanded) {
    const struct {
        const char* what;
        std::function<void(int dir)> steps;
        std::string target;                 // what the target holds after the ending
        std::optional<std::string> at_tmp;  // what stands at the temporary's name (nothing: no file)
    } rows[] = {
        {"written, not yet renamed",
         [](int dir) {
             termination::HeldLockFile listed;
             if (!confine::write_listed_file_at(listed, dir, "t.tmp", "new\n", std::nullopt, false)) ::_exit(91);
             end_now();
         },
         "old\n",
         std::nullopt},
        {"renamed into place, then another process's file made under the temporary's name",
         [](int dir) {
             termination::HeldLockFile listed;
             if (!confine::write_listed_file_at(listed, dir, "t.tmp", "new\n", std::nullopt, false)) ::_exit(91);
             if (!confine::put_listed_in_place(listed, dir, "t.tmp", dir, "target")) ::_exit(92);
             const int fd = ::openat(dir, "t.tmp", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
             if (fd < 0 || ::write(fd, "another's\n", 10) != 10) ::_exit(93);
             ::close(fd);
             end_now();
         },
         "new\n",
         "another's\n"},
        // The signal comes as the rename is under way: the ending waits for it, then finds nothing
        // listed, and the landed file stays.
        {"told to end while the rename runs",
         [](int dir) {
             termination::HeldLockFile listed;
             if (!confine::write_listed_file_at(listed, dir, "t.tmp", "new\n", std::nullopt, false)) ::_exit(91);
             listed.release([&] {
                 ::raise(SIGTERM);
                 std::this_thread::sleep_for(std::chrono::milliseconds(200));
                 if (::renameat(dir, "t.tmp", dir, "target") != 0) ::_exit(92);
             });
             end_now();
         },
         "new\n",
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        write_file(dir.path() / "target", "old\n");
        const std::optional<int> status = run_and_end(dir.path(), row.steps);
        ASSERT_TRUE(status) << "the process did not end";
        ASSERT_TRUE(WIFSIGNALED(*status)) << "exit code " << WEXITSTATUS(*status);
        EXPECT_EQ(WTERMSIG(*status), SIGTERM);
        EXPECT_EQ(read_file(dir.path() / "target"), row.target);
        EXPECT_EQ(fs::exists(dir.path() / "t.tmp") ? std::optional(read_file(dir.path() / "t.tmp")) : std::nullopt,
                  row.at_tmp);
    }
}

}  // namespace
}  // namespace qm::test
