// The outline scanner: which lines give which entry for each language, line numbers and the cap;
// and the readers of work-tree files that show their text (the outline, the diagrams) raced by a
// folder swapped for a link.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "features/productivity/diagram_extract.hpp"
#include "features/productivity/outline.hpp"
#include "git_repo.hpp"
#include "reader_race.hpp"
#include "temp_env.hpp"

namespace qm::productivity {
namespace {

std::string one(std::string_view file, std::string_view line) {
    auto got = outline_for_file_scan(line, file);
    if (got.empty()) return "none";
    EXPECT_EQ(got.size(), 1u);
    return got[0].kind + " [" + got[0].name + "]";
}

TEST(Outline, LinesAndTheEntriesTheyGive) {
    const struct {
        const char* file;
        const char* line;
        const char* entry;
    } cases[] = {
        {"a.rs", "pub fn main() {", "fn [main]"},
        {"a.rs", "    fn helper<T>(x: T)", "fn [helper]"},
        {"a.rs", "impl Display for Foo {", "impl [Display]"},
        {"a.rs", "pub struct Foo<T> {", "struct [Foo]"},
        {"a.rs", "pub struct Foo;", "none"},
        {"a.rs", "pub struct Foo(u32);", "none"},
        {"a.rs", "pub fn main", "none"},  // the first prefix decides
        {"a.rs", "async fn go() {}", "none"},
        {"A.java", "public class Foo {", "class [Foo]"},
        {"A.java", "public class Foo", "none"},
        {"A.java", "public interface Bar {", "class [Bar]"},
        {"a.kt", "class Baz(val x: Int)", "class [Baz]"},
        {"a.ts", "export const handler = async () =>", "const [handler]"},
        {"a.ts", "export default function App() {", "none"},
        {"a.ts", "const x", "none"},
        {"a.ts", "function (", "fn []"},
        {"a.tsx", "export class View<P> extends X", "class [View]"},
        {"app.test.ts", "function run(x) {", "fn [run]"},
        {"a.py", "async def fetch (url):", "fn [fetch ]"},
        {"a.py", "def broken", "none"},
        {"a.py", "def class Foo(Base):", "fn [class Foo]"},  // everything up to the parenthesis
        {"a.py", "class Foo(Base):", "class [Foo]"},
        {"a.go", "func (s *Server) Start() {", "fn []"},
        {"a.go", "func main() {", "fn [main]"},
        {"a.php", "public static function make()", "none"},
        {"a.php", "public function make()", "fn [make]"},
        {"a.php", "class Foo {", "class [Foo]"},
        {"Main.JAVA", "public class Foo {", "none"},
        {"script.mjs", "function f() {}", "none"},
        {".rs", "fn f() {}", "none"},
        {"dir.rs/noext", "fn f() {}", "none"},
        {"a.rs", "\xC2\xA0\u3000fn f() {}", "fn [f]"},          // Unicode white space is stripped
        {"a.rs", "fn f\u2003() {}", "fn [f]"},                  // and stops a name
    };
    for (const auto& c : cases) EXPECT_EQ(one(c.file, c.line), c.entry) << c.file << ": " << c.line;
}

TEST(Outline, NumbersLinesAndStopsAfterTheCap) {
    const std::string unix_text = "\nfn a() {}\n\n  struct B {\n";
    std::string windows_text = "\r\nfn a() {}\r\n\r\n  struct B {\r\n";
    auto u = outline_for_file_scan(unix_text, "x.rs");
    EXPECT_EQ(u, outline_for_file_scan(windows_text, "x.rs"));
    ASSERT_EQ(u.size(), 2u);
    EXPECT_EQ(u[0].line, 2u);
    EXPECT_EQ(u[1].line, 4u);
    EXPECT_EQ(u[1].name, "B");

    std::string many;
    for (int i = 1; i <= 600; ++i) many += "fn f" + std::to_string(i) + "() {}\n";
    auto capped = outline_for_file_scan(many, "x.rs");
    ASSERT_EQ(capped.size(), 501u);
    EXPECT_EQ(capped.back().name, "f501");
    EXPECT_EQ(capped.back().line, 501u);
}

// Both read through what the gate held (the landing's folder, or below the walk's held root with
// no link followed): with a folder trading places with a link to a private folder, nothing of the
// private folder is ever shown.
TEST(WorkTreeReaders, RacedByAFolderSwappedForALinkNeverReadThroughIt) {
    namespace fs = std::filesystem;
    test::TempEnv env;
    const fs::path root = fs::canonical(env.root());
    test::GitRepo repo(root / "repo");
    repo.write("d/a.rs", "pub fn shown() {\n");
    repo.write("d/b.puml", "@startuml\nshown\n@enduml\n");
    const fs::path outside = root / "private";
    test::write_file(outside / "a.rs", "pub fn " + std::string(test::kPrivateName) + "() {\n");
    test::write_file(outside / "b.puml", std::string(test::kPrivateText) + "\n");
    const struct {
        const char* name;
        std::function<std::string()> read;
    } readers[] = {
        {"outline",
         [&] {
             std::string names;
             for (const OutlineEntry& e : outline_for_file(repo.path().string(), "d/a.rs")) names += e.name + "\n";
             return names;
         }},
        {"diagrams",
         [&] {
             std::string sources;
             for (const DiagramSource& d : extract_diagrams(repo.path().string(), DiagramKind::plantuml))
                 sources += d.source;
             return sources;
         }},
    };
    for (const auto& r : readers) {
        const test::ReaderRace race = test::race_reader(repo.path() / "d", outside, r.read, 300);
        EXPECT_EQ(race.leaks, 0) << r.name;
        EXPECT_GT(race.answered, 0) << r.name;
        EXPECT_GT(race.swaps, 0u) << r.name;
    }
}

}  // namespace
}  // namespace qm::productivity
