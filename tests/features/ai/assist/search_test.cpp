// The literal search: question terms, line scores, the walk of a repository's sources (skipped
// folders, size limit, undecodable files, links out and link cycles, FIFOs), the hit limit,
// citations in an answer and the citation-first order.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "features/ai/assist/repo_source_files.hpp"
#include "features/ai/assist/search.hpp"
#include "temp_env.hpp"

namespace qm::ai {
namespace {

namespace fs = std::filesystem;
using Terms = std::vector<std::string>;

TEST(SearchTerms, QuestionsBecomeTerms) {
    struct Case {
        std::string question;
        Terms terms;
    };
    const std::vector<Case> cases = {
        {"How do I set the config?", {"how", "set", "config"}},
        {"Config config CONFIG", {"config"}},
        {"auto-commit retry_count", {"auto-commit", "retry_count"}},
        {"is it in", {"is it in"}},  // nothing qualifies: the whole question, lower-cased
        {"  Where IS it  ", {"where is it"}},
        {"one two three four five six seven eight nine ten", {"one", "two", "three", "four", "five", "six", "seven", "eight"}},
        {"Show the function called parseConfig", {"parseconfig"}},
        {"Größe ÜBER café.rs", {"größe", "über", "café"}},  // letters of any script; "rs" too short
        {"x/y:z", {"x/y:z"}},
        {"résumé_v2 ab", {"résumé_v2"}},  // "ab" is 2 bytes
        {"né", {"né"}},                   // 3 bytes: long enough
    };
    for (const auto& c : cases) EXPECT_EQ(rank_search_candidates(c.question), c.terms) << c.question;
}

TEST(SearchTerms, LineScores) {
    struct Case {
        std::string line;  // already lower-cased, as the search hands it over
        Terms terms;
        float score;
    };
    const std::vector<Case> cases = {
        {"config config", {"config"}, 3.0f},  // 1.0 + 0.5 whole word + 1.5 phrase
        {"reconfigure()", {"config"}, 2.5f},  // no whole word
        {"nothing here", {"config"}, 0.0f},
        {"let retry_count = 3;", {"retry_count"}, 2.5f},  // "_" splits words: never whole
        {"set the config now", {"set", "config"}, 3.0f},  // both whole words, no phrase
        {"set config", {"set", "config"}, 4.5f},          // and the phrase
        {"config only", {"set", "config"}, 1.5f},
        {"x is it in y", {"is it in"}, 2.5f},
        {"ein größe-wert", {"größe"}, 3.0f},  // a non-ASCII whole word
        {"ein großes", {"groß"}, 2.5f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(score_search_line(c.line, c.terms), c.score) << c.line;
}

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    test::write_file(path, text);
}

TEST(SearchRepository, WalksOnlySourcesInsideTheRepository) {
    test::TempDir dir;
    const fs::path outside = dir.path() / "outside";
    const fs::path repo = dir.path() / "repo";
    write(outside / "secret.rs", "needle outside\n");
    write(repo / "src/main.rs", "fn main() {\r\n    // needle here\r\n}\n");
    write(repo / "README.MD", "A needle in the readme\n");
    write(repo / ".github/workflows/ci.yml", "run: needle\n");
    write(repo / "notes.txt", "needle in a text file\n");  // not a listed extension
    for (const char* skipped : {"node_modules", "target", ".git", ".hidden", "build", "__pycache__"})
        write(repo / skipped / "x.js", "needle\n");
    write(repo / "bad.rs", std::string("needle \xff\xfe\n"));  // not UTF-8: nothing from it
    write(repo / "big.rs", "needle\n" + std::string(kSearchFileSizeLimit, 'a'));
    write(repo / "edge.rs", "needle\n" + std::string(kSearchFileSizeLimit - 7, 'a'));  // exactly at the limit
    fs::create_directory_symlink(outside, repo / "out");  // a link out of the repository
    fs::create_symlink(outside / "secret.rs", repo / "leak.rs");
    fs::create_symlink("/dev/zero", repo / "zero.rs");
    fs::create_directory_symlink(repo, repo / "src/loop");  // a cycle back to the root
    fs::create_symlink(repo / "src/main.rs", repo / "alias.rs");  // a link inside: read
    ASSERT_EQ(::mkfifo((repo / "pipe.rs").c_str(), 0600), 0);

    const auto hits = collect_search_context_files(repo.string(), "repo", {"needle"}, 50);
    std::vector<std::string> files;
    for (const auto& h : hits) {
        files.push_back(h.file + ":" + std::to_string(h.line));
        EXPECT_EQ(h.repo, repo.string());
        EXPECT_EQ(h.repo_name, "repo");
    }
    std::ranges::sort(files);
    EXPECT_EQ(files, (std::vector<std::string>{".github/workflows/ci.yml:1", "README.MD:1", "alias.rs:2", "edge.rs:1",
                                               "src/main.rs:2"}));
    for (const auto& h : hits)
        if (h.file == "src/main.rs") {
            EXPECT_EQ(h.preview, "// needle here");  // trimmed, carriage return gone
            EXPECT_FLOAT_EQ(h.score, 3.0f);
        }
}

TEST(SearchRepository, KeepsTheFirstMatchesUpToTheLimitThenSortsThem) {
    test::TempDir dir;
    std::string lines;
    for (int i = 1; i <= 80; ++i) lines += (i % 10 == 0 ? "needle needle\n" : "xneedle\n");
    write(dir.path() / "a.rs", lines);
    auto hits = collect_search_context_files(dir.path().string(), "r", {"needle"}, 50);
    ASSERT_EQ(hits.size(), 50u);
    // Lines 10 to 50 score 3.0 and lead, then the others in line order; nothing after line 50.
    std::vector<std::uint32_t> order;
    for (const auto& h : hits) order.push_back(h.line);
    EXPECT_EQ((std::vector<std::uint32_t>(order.begin(), order.begin() + 7)),
              (std::vector<std::uint32_t>{10, 20, 30, 40, 50, 1, 2}));
    EXPECT_EQ(*std::ranges::max_element(order), 50u);
    EXPECT_FLOAT_EQ(hits[4].score, 3.0f);
    EXPECT_FLOAT_EQ(hits[5].score, 2.5f);

    // The limit spans files: whichever file comes first gives all its lines, the next the rest.
    test::TempDir two;
    std::string thirty;
    for (int i = 0; i < 30; ++i) thirty += "needle\n";
    write(two.path() / "a.rs", thirty);
    write(two.path() / "b.rs", thirty);
    hits = collect_search_context_files(two.path().string(), "r", {"needle"}, 50);
    ASSERT_EQ(hits.size(), 50u);
    std::map<std::string, std::uint32_t> per_file;
    for (const auto& h : hits) per_file[h.file] = std::max(per_file[h.file], h.line);
    EXPECT_EQ(per_file.size(), 2u);
    EXPECT_EQ(per_file["a.rs"] + per_file["b.rs"], 50u);

    EXPECT_TRUE(collect_search_context_files(dir.path().string(), "r", {"needle"}, 0).empty());
    EXPECT_TRUE(collect_search_context_files((dir.path() / "missing").string(), "r", {"needle"}, 50).empty());
}

TEST(SearchRepository, PreviewsAreCutAtCharacters) {
    test::TempDir dir;
    const std::string long_line = "needle " + std::string(393, 'x');          // 400 characters
    std::string umlauts = "needle ";
    for (int i = 0; i < 400; ++i) umlauts += "ü";
    write(dir.path() / "a.rs", "  " + long_line + "  \n" + umlauts + "\n");
    const auto hits = collect_search_context_files(dir.path().string(), "r", {"needle"}, 50);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].preview, long_line.substr(0, 320) + "...");
    EXPECT_EQ(hits[0].preview.size(), 323u);
    std::string expected = "needle ";
    for (int i = 0; i < 313; ++i) expected += "ü";
    EXPECT_EQ(hits[1].preview, expected + "...");  // 320 characters, never half of one
}

TEST(Citations, FoundInAnswers) {
    struct Case {
        std::string answer;
        std::vector<PathLineCitation> citations;
    };
    const std::vector<Case> cases = {
        {R"(see src\app\main.rs:12 and 'lib.rs', 40)", {{"src/app/main.rs", 12}, {"lib.rs", 40}}},
        {"main.rs:0", {}},
        {"main.rs:12345678", {{"main.rs", 1234567}}},
        {"\"a/b-c.ts\" : 7, again a/b-c.ts:7", {{"a/b-c.ts", 7}, {"a/b-c.ts", 7}}},
        {"no citations at all.", {}},
        {"at 10:30 we met", {{"10", 30}}},  // the pattern's own reading of a time
        {"données/été.py:5", {{"données/été.py", 5}}},
        {"file.rs:\u0663", {}},  // an Arabic-Indic digit is no line number
        {"x.rs:4\u0663", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_path_line_citations(c.answer), c.citations) << c.answer;
}

TEST(Citations, CitedHitsGoFirst) {
    auto hit = [](std::string file, std::uint32_t line) {
        return AiSearchNlHit{"/r", "r", std::move(file), line, "p", 1.0f};
    };
    const std::vector<AiSearchNlHit> hits = {hit("src/main.rs", 3), hit("src/data.rs", 3), hit("src\\win.rs", 9),
                                             hit("lib.rs", 4)};
    struct Case {
        std::string answer;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {"See a.rs:3", {"src/data.rs", "src/main.rs", "src\\win.rs", "lib.rs"}},  // plain suffix
        {"lib.rs:5", {"src/main.rs", "src/data.rs", "src\\win.rs", "lib.rs"}},    // wrong line: nothing moves
        {"nothing cited", {"src/main.rs", "src/data.rs", "src\\win.rs", "lib.rs"}},
        {"src/win.rs:9 then lib.rs:4 then main.rs:3",
         {"src/main.rs", "src\\win.rs", "lib.rs", "src/data.rs"}},  // hit order kept; backslashes compared as "/"
    };
    for (const auto& c : cases) {
        std::vector<std::string> order;
        for (const auto& h : collect_answer_citations(hits, c.answer)) order.push_back(h.file);
        EXPECT_EQ(order, c.order) << c.answer;
    }
}

TEST(Citations, ErrorTextIsCutAtTwoHundredCharacters) {
    EXPECT_EQ(ai_search_nl_step(AiError::other(std::string(150, 'e'))), std::string(150, 'e'));
    EXPECT_EQ(ai_search_nl_step(AiError::other(std::string(200, 'e'))), std::string(200, 'e'));
    EXPECT_EQ(ai_search_nl_step(AiError::other(std::string(250, 'e'))), std::string(200, 'e') + "...");
    std::string wide;
    for (int i = 0; i < 150; ++i) wide += "é";  // 300 bytes, 150 characters: unchanged
    EXPECT_EQ(ai_search_nl_step(AiError::other(wide)), wide);
    EXPECT_EQ(ai_search_nl_step(AiError::transport("down")), "transport error: down");
}

}  // namespace
}  // namespace qm::ai
