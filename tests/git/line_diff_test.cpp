// Our own line counts against git's diff of the same texts: where ours answers it must be git's
// answer, and it must answer the ordinary edits (else every count would fall back to the slow way).
#include "git/line_diff.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::git {
namespace {

using test::GitRepo;
using test::TempEnv;

struct Pair {
    std::string name, old_text, new_text;
    bool must_answer = true;
};

// What `git diff --numstat` says of each pair: the old texts committed, the new ones written over
// them.
std::map<std::string, ChangedLines> git_counts(const std::vector<Pair>& pairs) {
    TempEnv env;
    GitRepo repo(env.root() / "r");
    for (const Pair& p : pairs) repo.write(p.name, p.old_text);
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "old"});
    for (const Pair& p : pairs) repo.write(p.name, p.new_text);
    std::map<std::string, ChangedLines> counts;
    std::istringstream lines(repo.git({"diff", "--numstat", "--no-renames"}));
    std::string line;
    while (std::getline(lines, line)) {
        const auto t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        counts[line.substr(t2 + 1)] = {std::stoll(line.substr(0, t1)), std::stoll(line.substr(t1 + 1, t2 - t1 - 1))};
    }
    return counts;
}

std::string numbered(int from, int to, const std::string& word = "line") {
    std::string s;
    for (int i = from; i < to; ++i) s += word + " " + std::to_string(i) + "\n";
    return s;
}

TEST(LineDiff, CountsWhatGitCounts) {
    const std::string body = numbered(0, 40);
    // Code-like text: braces and blank lines recur all over it.
    std::string code;
    for (int i = 0; i < 60; ++i) code += "int f" + std::to_string(i) + "() {\n    return " + std::to_string(i) + ";\n}\n\n";
    std::string code_edited = code;
    code_edited.replace(code_edited.find("return 7;"), 9, "return 70;\n    // seven");
    code_edited.insert(code_edited.find("int f30"), "int g() {\n}\n\n");
    std::vector<Pair> pairs = {
        {"insert.txt", body, numbered(0, 20) + "new\n" + numbered(20, 40)},
        {"delete.txt", body, numbered(0, 10) + numbered(15, 40)},
        {"replace.txt", body, numbered(0, 5) + "five\nsix\n" + numbered(7, 40)},
        {"two-places.txt", body, "zero\n" + numbered(1, 30) + numbered(31, 40) + "end\n"},
        {"final-break.txt", "a\nb\nc", "a\nb\nc\n"},
        {"final-break-lost.txt", "a\nb\nc\n", "a\nb\nc"},
        {"moved-block.txt", body, numbered(20, 40) + numbered(0, 20)},
        {"all-new.txt", body, numbered(0, 40, "other")},
        {"one-line.txt", "x\n", "y\n"},
        {"crlf.txt", "a\r\nb\r\n", "a\nb\r\n"},
        {"code.c", code, code_edited},
        // The same lines in the opposite order: a long edit, which git may shorten its search for.
        {"reversed.txt", numbered(0, 3000), [] {
             std::string s;
             for (int i = 3000; i-- > 0;) s += "line " + std::to_string(i) + "\n";
             return s;
         }(), false},
        // Many far-apart edits of lines found nowhere else: no search needed.
        {"many-edits.txt", numbered(0, 3000), [] {
             std::string s;
             for (int i = 0; i < 3000; ++i) s += (i % 5 == 0 ? "changed " : "line ") + std::to_string(i) + "\n";
             return s;
         }()},
        // A line that recurs beside lines found nowhere else.
        {"recurring.txt", std::string(300, '\n') + "a\n", [] {
             std::string s;
             for (int i = 0; i < 50; ++i) s += "new " + std::to_string(i) + "\n\n";
             return s + std::string(200, '\n') + "a\n";
         }(), false},
    };
    // Random edits of a text with recurring lines: insertions, deletions and replacements.
    std::mt19937 random(41);
    for (int n = 0; n < 40; ++n) {
        std::vector<std::string> lines;
        for (int i = 0; i < 200; ++i) lines.push_back(i % 7 == 0 ? "}" : i % 11 == 0 ? "" : "row " + std::to_string(i % 90));
        std::string old_text;
        for (const auto& l : lines) old_text += l + "\n";
        const int edits = 1 + static_cast<int>(random() % 12);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % (lines.size() + 1);
            switch (random() % 3) {
                case 0: lines.insert(lines.begin() + static_cast<long>(at), "added " + std::to_string(random() % 100)); break;
                case 1: if (at < lines.size()) lines.erase(lines.begin() + static_cast<long>(at)); break;
                default: if (at < lines.size()) lines[at] = random() % 2 ? "}" : "replaced " + std::to_string(random() % 100); break;
            }
        }
        std::string new_text;
        for (const auto& l : lines) new_text += l + "\n";
        pairs.push_back({"random-" + std::to_string(n) + ".txt", old_text, new_text, false});
    }

    const auto git = git_counts(pairs);
    int answered_random = 0;
    for (const Pair& p : pairs) {
        const std::optional<ChangedLines> ours = count_changed_lines(p.old_text, p.new_text);
        const ChangedLines want = git.contains(p.name) ? git.at(p.name) : ChangedLines{};
        if (p.must_answer) EXPECT_TRUE(ours.has_value()) << p.name;
        if (ours) {
            EXPECT_EQ(ours->additions, want.additions) << p.name;
            EXPECT_EQ(ours->deletions, want.deletions) << p.name;
            answered_random += p.name.starts_with("random-");
        }
    }
    // Most small edits are answered here.
    EXPECT_GE(answered_random, 30);
    EXPECT_FALSE(count_changed_lines(pairs[11].old_text, pairs[11].new_text).has_value());
    EXPECT_FALSE(count_changed_lines(pairs[13].old_text, pairs[13].new_text).has_value());
}

TEST(LineDiff, CountsLinesWithAndWithoutAFinalBreak) {
    EXPECT_EQ(count_lines(""), 0);
    EXPECT_EQ(count_lines("a"), 1);
    EXPECT_EQ(count_lines("a\n"), 1);
    EXPECT_EQ(count_lines("a\n\nb"), 3);
}

}  // namespace
}  // namespace qm::git
