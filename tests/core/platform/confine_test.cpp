#include "core/platform/confine.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "temp_env.hpp"

namespace qm::confine {
namespace {
namespace fs = std::filesystem;

TEST(Confine, NormalisesRelativeTextsToPlainComponents) {
    struct Case {
        std::string text;
        std::optional<std::string> normalised;  // nothing: refused
        RelRefusal refusal = RelRefusal::Escapes;
    };
    for (const Case& c : std::vector<Case>{
             {"src\\main.rs", "src/main.rs"},
             {"./a//b/./c/", "a/b/c"},
             {"  a/b  ", "a/b"},
             {"\u00a0x\u3000", "x"},
             {"a/../b", std::nullopt},
             {"../x", std::nullopt},
             {"..\\x", std::nullopt},
             {"/etc/passwd", std::nullopt},
             {"\\etc", std::nullopt},
             {"a/..", std::nullopt},
             {"...", "..."},
             {".", std::nullopt, RelRefusal::Empty},
             {"./", std::nullopt, RelRefusal::Empty},
             {"   ", std::nullopt, RelRefusal::Empty},
             {"", std::nullopt, RelRefusal::Empty},
         }) {
        auto got = normalize_relative(c.text);
        if (c.normalised) {
            EXPECT_EQ(got, *c.normalised) << c.text;
        } else {
            ASSERT_FALSE(got.has_value()) << c.text;
            EXPECT_EQ(got.error(), c.refusal) << c.text;
        }
    }
    EXPECT_EQ(normalize_relative(".", {.allow_empty = true}), "");
    EXPECT_EQ(normalize_relative(" a", {.trim = false}), " a");
}

TEST(Confine, IsWithinComparesWholeComponents) {
    EXPECT_TRUE(is_within("/repo", "/repo"));
    EXPECT_TRUE(is_within("/repo", "/repo/a/b"));
    EXPECT_TRUE(is_within("/repo/", "/repo/a"));
    EXPECT_FALSE(is_within("/repo", "/repo-x"));
    EXPECT_FALSE(is_within("/repo", "/"));
    EXPECT_TRUE(is_within("/", "/anything"));
}

TEST(Confine, PlacesPathsByTheirDeepestExistingPart) {
    test::TempDir dir;
    const fs::path base = fs::canonical(dir.path());
    const fs::path root = base / "repo";
    fs::create_directories(root / "inner");
    fs::create_directories(base / "outside");
    fs::create_directories(base / "repo-x");
    std::ofstream(root / "file.txt") << "x";
    fs::create_symlink(base / "outside", root / "out");
    fs::create_symlink(root / "inner", root / "in");
    fs::create_symlink(root / "nothing-here", root / "dangling");
    fs::create_symlink("../repo-x", root / "sibling");

    struct Case {
        std::string rel;
        bool inside;
        bool exists;
        fs::path resolved;
    };
    for (const Case& c : std::vector<Case>{
             {"", true, true, root},
             {"file.txt", true, true, root / "file.txt"},
             {"newdir/sub/x.txt", true, false, root},
             {"inner/new.txt", true, false, root / "inner"},
             {"out", false, true, base / "outside"},
             {"out/x", false, false, base / "outside"},
             {"in", true, true, root / "inner"},
             {"in/x", true, false, root / "inner"},
             {"dangling", true, false, root},
             {"sibling", false, true, base / "repo-x"},
         }) {
        auto placed = place_under_root(root, c.rel);
        ASSERT_TRUE(placed.has_value()) << c.rel;
        EXPECT_EQ(placed->inside, c.inside) << c.rel;
        EXPECT_EQ(placed->exists, c.exists) << c.rel;
        EXPECT_EQ(placed->resolved, c.resolved) << c.rel;
        EXPECT_EQ(placed->joined, c.rel.empty() ? root : root / c.rel) << c.rel;
        if (!c.exists) {
            EXPECT_EQ(placed->missing_code, ENOENT) << c.rel;
        }
    }
    // The root is resolved again: a link to it places paths under its real path.
    fs::create_symlink(root, base / "alias");
    auto via_alias = place_under_root(base / "alias", "file.txt");
    ASSERT_TRUE(via_alias.has_value());
    EXPECT_EQ(via_alias->joined, root / "file.txt");
    EXPECT_TRUE(via_alias->inside);
    EXPECT_FALSE(place_under_root(base / "gone", "x").has_value());
}

}  // namespace
}  // namespace qm::confine
