#include "features/productivity/stickies.hpp"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "fifo_guard.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::productivity {
namespace {
namespace fs = std::filesystem;

// A repository of its own in a folder git's status looks into, whose HEAD is a pipe git would wait
// on for ever: the widget's row is refused naming the pipe, never a count of a clean repository.
// Ignored, the folder is passed over and the row counts what git counts.
TEST(WidgetRow, APipeGitsStatusWouldWaitOnIsAnErrorNotACount) {
    test::TempEnv env;
    const fs::path top = fs::canonical(env.root());
    test::GitRepo work(top / "work");
    work.commit_file(".gitignore", "ignored/\n", "ignore");
    work.write("new.txt", "1");
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "ignored" : "untracked");
        const fs::path nested = top / "work" / (ignored ? "ignored" : "untracked") / "n" / ".git";
        fs::create_directories(nested / "objects");
        fs::create_directories(nested / "refs");
        test::PipeWatch watch(test::make_fifo(nested / "HEAD"));
        if (ignored) {
            const std::string listed = work.git({"status", "--porcelain=v1", "-z", "--untracked-files=all"});
            const auto row = widget_row(work.path().string());
            ASSERT_TRUE(row);
            EXPECT_EQ(row->dirty, std::count(listed.begin(), listed.end(), '\0'));
        } else {
            try {
                (void)widget_row(work.path().string());
                ADD_FAILURE() << "not refused";
            } catch (const AppError& e) {
                EXPECT_NE(e.text().find((nested / "HEAD").string() + " is not a regular file but a named pipe. git status"),
                          std::string::npos)
                    << e.text();
            }
            fs::remove_all(nested.parent_path().parent_path());
        }
        EXPECT_FALSE(watch.opened()) << "the pipe was opened";
    }
}

}  // namespace
}  // namespace qm::productivity
