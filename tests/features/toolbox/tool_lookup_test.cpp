// The tool lookup on PATH as a shell does it, without the execute permission: entry order, the
// empty entry as the current folder, folders never taken for programs, and the Windows suffixes.
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "features/toolbox/tool_lookup.hpp"
#include "temp_env.hpp"

namespace qm::toolbox {
namespace {
namespace fs = std::filesystem;

TEST(ToolLookup, SearchesPathLikeAShellWithoutTheExecuteBit) {
    test::TempEnv env;
    const fs::path a = env.root() / "a", b = env.root() / "b", cwd = env.root() / "cwd";
    for (const auto& d : {a, b, cwd}) fs::create_directories(d);
    test::write_file(b / "tool", "");  // no execute permission: still found
    fs::create_directories(a / "tool");  // a folder named like it is not a program
    test::write_file(a / "other.bat", "");
    test::write_file(b / "other", "");
    test::write_file(cwd / "here", "");
    test::write_file(a / "both", "");
    test::write_file(a / "both.exe", "");
    const fs::path previous = fs::current_path();
    fs::current_path(cwd);
    const struct {
        const char* name;
        std::optional<std::string> path;
        const char* program;
        std::optional<fs::path> found;
    } cases[] = {
        {"unset", std::nullopt, "tool", std::nullopt},
        {"a folder passes on to a later file", a.string() + ":" + b.string(), "tool", b / "tool"},
        {"an earlier .bat wins over a later bare name", a.string() + ":" + b.string(), "other", a / "other.bat"},
        {"the bare name wins over .exe", a.string(), "both", a / "both"},
        {"an empty entry is the current folder", a.string() + "::" + b.string(), "here", fs::path("here")},
        {"nothing anywhere", a.string() + ":" + b.string(), "absent", std::nullopt},
        {"not UTF-8", a.string() + ":\xff", "both", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.set("PATH", c.path);
        EXPECT_EQ(toolbox_find_on_path(c.program), c.found);
    }
    fs::current_path(previous);
}

}  // namespace
}  // namespace qm::toolbox
