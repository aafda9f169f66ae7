/*
 * Exercises the layer check in two ways: whole source trees written to disk and given to
 * check_layers, and single source texts given to scan_includes with no disk at all. The tree tests
 * start from kLayered, which must report nothing, so whatever a case reports comes from the files
 * it adds. Tree writes the files, runs the check and takes its own temporary path off the
 * messages, which lets the tables compare complete lists of lines. An unexpected extra report
 * therefore fails a case just as a missing one does.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "layers.hpp"

namespace qm::layers {
namespace {

namespace fs = std::filesystem;

// One source to write: its path below the tree's root, with forward slashes, and its whole
// content. Both pointers are borrowed, which suits the string literals in the tables since these
// live as long as the program.
struct File {
    const char* path;
    const char* text;
};

// A source tree in a fresh temporary folder, removed with everything in it when the object goes.
class Tree {
public:
    // create_directory returns false when the name is already taken, so the loop draws new numbers
    // until this object has made the folder itself. Any other failure, such as a temporary folder
    // that cannot be written, throws and ends the loop.
    Tree() {
        std::random_device random;
        do {
            root_ = fs::temp_directory_path() / ("qm-layers-" + std::to_string(random()) + "-" + std::to_string(random()));
        } while (!fs::create_directory(root_));
    }
    // The overload with an error code keeps a failed removal from throwing out of a destructor,
    // which would end the test process. The code is not looked at: a folder left behind does not
    // change a test's result.
    ~Tree() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // A copy would name the same folder, and the first of the two to go would delete it under the
    // other. Declaring these also leaves the class without a move.
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    // Can be called several times on one tree, as the tests do to put a case's files on top of
    // kLayered. A path given again has its earlier text replaced.
    void add(const std::vector<File>& files) {
        for (const auto& file : files) {
            const fs::path path = root_ / file.path;
            // The stream creates a file but never its folders, so "git/sub/odb.cpp" needs
            // "git/sub" made first. A file directly in the root, such as main.cpp, finds its
            // folder there already and this does nothing.
            fs::create_directories(path.parent_path());
            // Binary mode writes the line ends exactly as the tables spell them. The stream is a
            // temporary that closes at the end of the statement, so the text is on disk before the
            // check reads it.
            std::ofstream(path, std::ios::binary) << file.text;
        }
    }

    // The errors with the temporary root taken off every path, so expectations read as src/
    // paths. Taking it off changes where path lines sort among the others, so the order is
    // checked on the output as printed and the expectations are kept in the order of the
    // shortened lines.
    std::vector<std::string> errors(std::size_t* files = nullptr, std::size_t* folders = nullptr) const {
        auto errors = check_layers(root_, files, folders);
        // Has to come before the paths are shortened, because it judges the order as printed. It
        // is an EXPECT since gtest's ASSERT macros only work in functions that return nothing.
        EXPECT_TRUE(std::ranges::is_sorted(errors));
        const std::string prefix = root_.generic_string() + "/";
        // After an erase the rest of the line moves down to `at`, so the search goes on from there
        // without skipping anything, and a line that holds the root more than once loses each
        // occurrence.
        for (auto& error : errors)
            for (auto at = error.find(prefix); at != std::string::npos; at = error.find(prefix, at))
                error.erase(at, prefix.size());
        // With a root like "/tmp/x/", a line starting "/tmp/x/features/foo" sorts before one
        // starting "cycle between", but once shortened to "features/foo" it belongs after it.
        std::ranges::sort(errors);
        return errors;
    }

private:
    // Plays the part of src/. The destructor deletes it with all its content, so it must only ever
    // name the folder the constructor created.
    fs::path root_;
};

// Every layer of the picture, each leaning only on the ones below it, with the shapes that are
// allowed: app and other command folders reaching command bodies, libgit2 in git/ and below,
// same-folder includes by bare name, system headers.
const std::vector<File> kLayered = {
    {"main.cpp", "#include \"app/startup.hpp\"\n"},
    {"app/startup.hpp", "#pragma once\n#include \"shell/window.hpp\"\n"},
    {"app/registry.cpp",
     "#include \"features/repo/diff/commands/diff_commands.hpp\"\n"
     "#include \"features/security/gate/commands/gate_commands.hpp\"\n"},
    {"shell/window.hpp", "#pragma once\n#include \"shell/facilities/menu.hpp\"\n#include \"features/repo/diff/diff.hpp\"\n"},
    {"shell/facilities/menu.hpp", "#pragma once\n#include \"core/call/call.hpp\"\n"},
    {"features/repo/diff/diff.hpp",
     "#pragma once\n#include \"git/repository.hpp\"\n#include \"wasm/runtime.hpp\"\n#include \"core/records/record.hpp\"\n"},
    {"features/repo/diff/diff.cpp", "#include \"diff.hpp\"\n#include <string>\n"},
    {"features/repo/diff/commands/diff_commands.hpp",
     "#pragma once\n#include \"features/repo/diff/diff.hpp\"\n"
     "#include \"features/security/gate/commands/gate_commands.hpp\"\n"},
    {"features/security/gate/gate.hpp", "#pragma once\n#include \"core/config/settings.hpp\"\n"},
    {"features/security/gate/commands/gate_commands.hpp", "#pragma once\n#include \"features/security/gate/gate.hpp\"\n"},
    {"git/repository.hpp", "#pragma once\n#include \"core/call/call.hpp\"\n"},
    {"git/handles.hpp", "#pragma once\n#include <git2.h>\n"},
    {"git/sub/odb.cpp", "#include <git2/odb.h>\n#include \"git/repository.hpp\"\n#include \"git/handles.hpp\"\n"},
    {"wasm/runtime.hpp", "#pragma once\n#include \"core/records/record.hpp\"\n"},
    {"core/call/call.hpp", "#pragma once\n#include \"core/config/settings.hpp\"\n"},
    {"core/config/settings.hpp", "#pragma once\n#include \"core/records/record.hpp\"\n"},
    {"core/records/record.hpp", "#pragma once\n#include \"core/platform/fs.hpp\"\n"},
    {"core/platform/fs.hpp", "#include \"core/error/error.hpp\"\n#include <filesystem>\n"},
    {"core/error/error.hpp", "#pragma once\n#include <stdexcept>\n"},
};

// The baseline for the table of additions below: if kLayered itself reported something, every case
// there would fail with the same extra line.
TEST(CheckLayers, ALayeredTreePassesAndIsCounted) {
    Tree tree;
    tree.add(kLayered);
    // Neither tool folders nor installed packages are part of the sources.
    tree.add({{".cache/stale.cpp", "#include \"app/startup.hpp\"\n"},
              {"features/web/node_modules/pkg/x.h", "#include <git2.h>\n"},
              {"features/repo/diff/notes.txt", "#include \"app/startup.hpp\"\n"}});

    std::size_t files = 0;
    std::size_t folders = 0;
    // This call also fills the two counts, so it must run before they are compared.
    EXPECT_EQ(tree.errors(&files, &folders), std::vector<std::string>{});
    // The three extra files are left out of the count: one lies under .cache, one under
    // node_modules, and notes.txt is not a kind of file the check reads.
    EXPECT_EQ(files, kLayered.size());
    // Only folders that hold a source directly count: core, features, features/repo and
    // features/security contain nothing but folders and are not among the 16.
    EXPECT_EQ(folders, 16u);  // every folder of kLayered, the root included
}

// One row: the files to add and the full report they must cause.
struct Case {
    const char* name;
    std::vector<File> added;  // on top of kLayered
    // In the byte order that Tree::errors returns, which is not the order of the added files:
    // "core/..." comes before "cycle between", and "features/..." and "git/..." after it. An empty
    // list means the addition is allowed.
    std::vector<std::string> expected;
};

TEST(CheckLayers, WhatEachAdditionToTheLayeredTreeReports) {
    const Case cases[] = {
        {"a feature reaching the composition root",
         {{"features/foo/a.cpp", "#pragma once\n#include \"core/error/error.hpp\"\n#include \"app/startup.hpp\"\n"}},
         {"features/foo/a.cpp:3: upward include of \"app/startup.hpp\" (features/foo -> app)"}},
        {"platform reaching records",
         {{"core/platform/path.cpp", "#include \"core/records/record.hpp\"\n"}},
         {"core/platform/path.cpp:1: upward include of \"core/records/record.hpp\" (core/platform -> core/records)",
          "cycle between folders: core/platform -> core/records -> core/platform (via core/platform/path.cpp:1, "
          "core/records/record.hpp:2)"}},
        {"git reaching a feature",
         {{"git/sub/log.cpp", "\n#include \"features/repo/diff/diff.hpp\"\n"}},
         {"git/sub/log.cpp:2: upward include of \"features/repo/diff/diff.hpp\" (git/sub -> features/repo/diff)"}},
        {"core reaching wasm", {{"core/call/bridge.hpp", "#include \"wasm/runtime.hpp\"\n"}},
         {"core/call/bridge.hpp:1: upward include of \"wasm/runtime.hpp\" (core/call -> wasm)"}},
        {"git and wasm share a rank but not a layer",
         {{"git/plugins.cpp", "#include \"wasm/runtime.hpp\"\n"}, {"wasm/host.cpp", "#include \"git/repository.hpp\"\n"}},
         {"cycle between folders: git -> wasm -> git (via git/plugins.cpp:1, wasm/host.cpp:1)",
          "git/plugins.cpp:1: upward include of \"wasm/runtime.hpp\" (git -> wasm)",
          "wasm/host.cpp:1: upward include of \"git/repository.hpp\" (wasm -> git)"}},
        {"an upward include written relative to the file's own folder",
         {{"features/foo/a.cpp", "#include \"../../shell/window.hpp\"\n"}},
         {"features/foo/a.cpp:1: upward include of \"../../shell/window.hpp\" (features/foo -> shell)"}},

        {"two features leaning on each other",
         {{"features/alpha/a.hpp", "#include \"features/beta/b.hpp\"\n"},
          {"features/beta/b.hpp", "#pragma once\n#include \"features/alpha/a.hpp\"\n"}},
         {"cycle between folders: features/alpha -> features/beta -> features/alpha "
          "(via features/alpha/a.hpp:1, features/beta/b.hpp:2)"}},
        {"error leaning on platform, which leans on error",
         {{"core/error/text.hpp", "#include \"core/platform/fs.hpp\"\n"}},
         {"core/error/text.hpp:1: upward include of \"core/platform/fs.hpp\" (core/error -> core/platform)",
          "cycle between folders: core/error -> core/platform -> core/error (via core/error/text.hpp:1, "
          "core/platform/fs.hpp:1)"}},
        {"a loop of three names the shortest way round and what else is caught in it",
         {{"features/a/a.hpp", "#include \"features/b/b.hpp\"\n#include \"features/c/c.hpp\"\n"},
          {"features/b/b.hpp", "#include \"features/c/c.hpp\"\n"},
          {"features/c/c.hpp", "#include \"features/a/a.hpp\"\n"}},
         {"cycle between folders: features/a -> features/c -> features/a (via features/a/a.hpp:2, "
          "features/c/c.hpp:1); also tangled: features/b"}},

        {"libgit2 in a feature", {{"features/foo/a.cpp", "#include <git2.h>\n"}},
         {"features/foo/a.cpp:1: <git2.h> outside src/git"}},
        {"a libgit2 part header in core", {{"core/records/oid.hpp", "#include <string>\n#include <git2/oid.h>\n"}},
         {"core/records/oid.hpp:2: <git2.h> outside src/git"}},
        {"a feature folder merely named git", {{"features/git/a.cpp", "#include <git2.h>\n"}},
         {"features/git/a.cpp:1: <git2.h> outside src/git"}},
        {"libgit2 named in quotes still comes from the system", {{"shell/a.cpp", "#include \"git2.h\"\n"}},
         {"shell/a.cpp:1: <git2.h> outside src/git"}},
        {"a feature reaching libgit2 through a header of the Git layer",
         {{"features/foo/a.cpp", "#include \"git/repository.hpp\"\n#include \"git/handles.hpp\"\n"}},
         {"features/foo/a.cpp:2: <git2.h> outside src/git (through \"git/handles.hpp\")"}},
        {"libgit2 inside git and below it",
         {{"git/odb.cpp", "#include \"git2.h\"\n"}, {"git/sub/deep/pack.cpp", "#include <git2/pack.h>\n"}},
         {}},

        {"an engine reaching its own commands",
         {{"features/repo/diff/engine.cpp", "#include \"features/repo/diff/commands/diff_commands.hpp\"\n"}},
         {"cycle between folders: features/repo/diff -> features/repo/diff/commands -> features/repo/diff "
          "(via features/repo/diff/engine.cpp:1, features/repo/diff/commands/diff_commands.hpp:2)",
          "features/repo/diff/engine.cpp:1: engine includes command bodies "
          "\"features/repo/diff/commands/diff_commands.hpp\""}},
        {"the shell reaching command bodies",
         {{"shell/menu.cpp", "#include \"features/security/gate/commands/gate_commands.hpp\"\n"}},
         {"shell/menu.cpp:1: engine includes command bodies \"features/security/gate/commands/gate_commands.hpp\""}},
        {"app and other command folders reaching command bodies",
         {{"app/sub/wiring.cpp", "#include \"features/repo/diff/commands/diff_commands.hpp\"\n"},
          {"features/forge/commands/pr.cpp", "#include \"features/repo/diff/commands/diff_commands.hpp\"\n"}},
         {}},

        {"commented-out includes",
         {{"features/foo/a.cpp",
           "// #include \"app/startup.hpp\"\n"
           "/* #include \"app/startup.hpp\" */\n"
           "/*\n#include \"shell/window.hpp\"\n*/\n"
           "// a comment carried on \\\n#include <git2.h>\n"
           "const char* s = \"/*\";\n"
           "#include \"core/error/error.hpp\"\n"
           "// */ #include \"app/startup.hpp\"\n"}},
         {}},
        {"headers that are not in the tree",
         {{"features/foo/a.cpp", "#include \"generated/table.hpp\"\n#include \"a_generated.hpp\"\n"}}, {}},
        {"a header of a kind the check does not read still has a place",
         {{"app/verbs.def", "X(open)\n"}, {"features/foo/a.cpp", "#include \"app/verbs.def\"\n"}},
         {"features/foo/a.cpp:1: upward include of \"app/verbs.def\" (features/foo -> app)"}},
        {"a bare name is looked up beside the including file",
         {{"core/error/a.cpp", "#include \"window.hpp\"\n"}, {"shell/b.cpp", "#include \"window.hpp\"\n"}}, {}},

        {"folders outside the picture, among them look-alikes of real layers",
         {{"assets/icons.hpp", "#pragma once\n"},
          {"applets/a.hpp", "#pragma once\n"},
          {"core/errors/e.hpp", "#pragma once\n"},
          {"core/c.hpp", "#pragma once\n"}},
         {"folder applets is not in the layer picture", "folder assets is not in the layer picture",
          "folder core is not in the layer picture", "folder core/errors is not in the layer picture"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case, since many of them write the same features/foo/a.cpp and
        // leftovers would mix into the next report.
        Tree tree;
        tree.add(kLayered);
        tree.add(c.added);
        EXPECT_EQ(tree.errors(), c.expected);
    }
}

// One row for the scanner: a source text and the includes it must yield, in the order they stand
// in the text.
struct ScanCase {
    const char* name;
    const char* source;
    // Each entry is the line counted from 1, whether the name stood in angle brackets, and the
    // name without its delimiters: "#  include\t<b.h>" on the second line gives {2, true, "b.h"}.
    std::vector<Include> expected;
};

TEST(ScanIncludes, DirectivesAndTheTextThatOnlyLooksLikeThem) {
    const ScanCase cases[] = {
        {"both kinds, with blanks around the hash", "#include \"a.hpp\"\n  #  include\t<b.h>\n",
         {{1, false, "a.hpp"}, {2, true, "b.h"}}},
        {"a block comment before the hash is a blank", "/* c */ #include \"a.hpp\"\n", {{1, false, "a.hpp"}}},
        {"a line comment", "// #include \"a.hpp\"\n#include \"b.hpp\"\n", {{2, false, "b.hpp"}}},
        {"a block comment over lines counts its lines", "/*\n#include \"a.hpp\"\n*/\n#include \"b.hpp\"\n",
         {{4, false, "b.hpp"}}},
        {"a line comment continued by a backslash", "// note \\\n#include \"a.hpp\"\n#include \"b.hpp\"\n",
         {{3, false, "b.hpp"}}},
        {"a comment opener inside a string", "auto s = \"/*\";\n#include \"a.hpp\"\n// */\n", {{2, false, "a.hpp"}}},
        {"a quote inside a character literal", "char q = '\"';\n#include \"a.hpp\"\n", {{2, false, "a.hpp"}}},
        {"a raw string over lines",
         "auto r = R\"x(\n#include \"a.hpp\"\n)\" /* )x\";\n#include \"b.hpp\"\n", {{4, false, "b.hpp"}}},
        {"digit separators are no character literal", "int n = 1'000; /*\n#include \"a.hpp\"\n*/ int m = '\\'';\n", {}},
        {"a hash after code", "int x; #include \"a.hpp\"\n", {}},
        {"other directives and macro includes", "#include_next \"a.hpp\"\n#include HEADER\n#define X \"#include \\\"b\\\"\"\n",
         {}},
        {"an include left unterminated", "#include \"a.hpp\n#include \"b.hpp\"\n", {{2, false, "b.hpp"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing is looked up on disk here, so the headers named in the texts need not exist.
        EXPECT_EQ(scan_includes(c.source), c.expected);
    }
}

}  // namespace
}  // namespace qm::layers
