// The line diff, compared with git's own diff of the same two texts: change for change with the
// zero-context diff blame runs (`git diff --no-index -U0`), and count for count with the diff
// that `--numstat` counts (with context lines, so the shared tail is not cut). Text shapes where
// the choice between equally short diffs shows (repeated lines, blank lines, indented blocks, a
// shared tail of whole kilobytes, "\r\n", a last line without "\n") and long texts past the
// search's cost limits.
#include "git/line_diff.hpp"

#include <fstream>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "git_repo.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::split;
using test::TempDir;

std::string hunks_text(const std::vector<LineChange>& changes) {
    std::string out;
    for (const LineChange& c : changes) {
        out += std::to_string(c.a) + "," + std::to_string(c.na) + " " + std::to_string(c.b) + "," +
               std::to_string(c.nb) + "\n";
    }
    return out;
}

// "-12,3" or "-12" (one line) to a start from 0 and a count; an empty side names the line before.
std::pair<std::int64_t, std::int64_t> range_of(const std::string& field) {
    const size_t comma = field.find(',');
    const std::int64_t start = std::stoll(field.substr(1, comma == std::string::npos ? std::string::npos : comma - 1));
    const std::int64_t count = comma == std::string::npos ? 1 : std::stoll(field.substr(comma + 1));
    return {count ? start - 1 : start, count};
}

// git's changes for every pair of files old/NAME and new/NAME, by name, in one run.
std::map<std::string, std::string> git_hunks(const GitRepo& repo, const fs::path& old_dir, const fs::path& new_dir) {
    const auto result = repo.git_result({"-c", "diff.algorithm=myers", "diff", "--no-index", "--no-color", "--no-ext-diff",
                                         "--no-renames", "-U0", old_dir.string(), new_dir.string()});
    EXPECT_LE(result.exit_code, 1) << result.err;
    std::map<std::string, std::string> out;
    std::string current;
    for (const std::string& line : split(result.out, '\n')) {
        if (line.starts_with("+++ ")) {
            current = line.substr(line.rfind('/') + 1);
            out[current];
        } else if (line.starts_with("@@ -")) {
            const auto fields = split(line, ' ');
            const auto [a, na] = range_of(fields.at(1));
            const auto [b, nb] = range_of(fields.at(2));
            out[current] += std::to_string(a) + "," + std::to_string(na) + " " + std::to_string(b) + "," +
                            std::to_string(nb) + "\n";
        }
    }
    return out;
}

class TextMaker {
public:
    explicit TextMaker(unsigned seed) : rng_(seed) {}

    // A line from a small stock (so lines repeat), in one of a few shapes.
    std::string line(int stock) {
        static const char* shapes[] = {"", "    ", "\t", "        ", "  "};
        switch (pick(10)) {
            case 0: return "\n";
            case 1: return pick(2) ? "}\n" : "    }\n";
            case 2: return "  \r\n";
            default: {
                std::string s = shapes[pick(5)];
                s += "item " + std::to_string(pick(stock));
                s += pick(8) == 0 ? "\r\n" : "\n";
                return s;
            }
        }
    }

    std::vector<std::string> lines(int n, int stock) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back(line(stock));
        return out;
    }

    // Some edits: lines put in, taken out, replaced, a block repeated.
    std::vector<std::string> edited(std::vector<std::string> v, int edits, int stock) {
        for (int e = 0; e < edits; ++e) {
            const size_t at = v.empty() ? 0 : static_cast<size_t>(pick(static_cast<int>(v.size()) + 1));
            switch (pick(4)) {
                case 0:
                    for (int k = pick(4) + 1; k > 0; --k) v.insert(v.begin() + static_cast<long>(at), line(stock));
                    break;
                case 1:
                    v.erase(v.begin() + static_cast<long>(at),
                            v.begin() + static_cast<long>(std::min(v.size(), at + static_cast<size_t>(pick(4) + 1))));
                    break;
                case 2:
                    if (at < v.size()) v[at] = line(stock);
                    break;
                default: {
                    const size_t end = std::min(v.size(), at + static_cast<size_t>(pick(6) + 1));
                    std::vector<std::string> block(v.begin() + static_cast<long>(at), v.begin() + static_cast<long>(end));
                    v.insert(v.begin() + static_cast<long>(end), block.begin(), block.end());
                }
            }
        }
        return v;
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

private:
    std::mt19937 rng_;
};

std::string joined(const std::vector<std::string>& lines, bool last_newline) {
    std::string s;
    for (const auto& l : lines) s += l;
    if (!last_newline && !s.empty() && s.back() == '\n') {
        s.pop_back();
        if (!s.empty() && s.back() == '\r') s.pop_back();
    }
    return s;
}

// Pairs of texts by name, each also written to OLD/NAME and NEW/NAME for git to diff.
class DiffCases : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(old_dir_);
        fs::create_directories(new_dir_);
        make_cases();
    }

    void add(const std::string& old_text, const std::string& new_text) {
        const std::string name = "case" + std::to_string(cases_.size());
        cases_[name] = {old_text, new_text};
        std::ofstream(old_dir_ / name, std::ios::binary) << old_text;
        std::ofstream(new_dir_ / name, std::ios::binary) << new_text;
    }

    void make_cases();

    // Calls check(name, old text split, new text split, git's answer for the case or "") for
    // every case, all split by one table.
    template <class Check>
    void each_case(const std::map<std::string, std::string>& git_says, Check&& check) {
        LineTable table;
        for (const auto& [name, texts] : cases_) {
            const SplitText a = split_text(table, texts.first);
            const SplitText b = split_text(table, texts.second);
            const auto it = git_says.find(name);
            check(name, a, b, it == git_says.end() ? std::string() : it->second);
        }
    }

    TempDir dir_{"qm-line-diff"};
    GitRepo repo_{dir_.path() / "repo"};
    const fs::path old_dir_ = dir_.path() / "old", new_dir_ = dir_.path() / "new";
    std::map<std::string, std::pair<std::string, std::string>> cases_;
};

void DiffCases::make_cases() {
    TextMaker make(20261228);
    auto add = [this](const std::string& a, const std::string& b) { this->add(a, b); };
    // Short texts from a few lines, so that most lines repeat.
    for (int i = 0; i < 150; ++i) {
        const auto base = make.lines(make.pick(60), 4 + make.pick(8));
        add(joined(base, make.pick(4) != 0), joined(make.edited(base, 1 + make.pick(6), 6), make.pick(4) != 0));
    }
    // Medium texts with a long shared tail: the common kilobytes are cut before the diff.
    for (int i = 0; i < 40; ++i) {
        const auto head = make.lines(40 + make.pick(80), 30);
        const auto tail = make.lines(100 + make.pick(200), 30);
        std::vector<std::string> a = head, b = make.edited(head, 1 + make.pick(10), 30);
        a.insert(a.end(), tail.begin(), tail.end());
        b.insert(b.end(), tail.begin(), tail.end());
        add(joined(a, true), joined(b, true));
    }
    // Long texts far apart: the search stops at its cost limits and takes its shortcuts.
    for (int i = 0; i < 12; ++i) {
        const auto base = make.lines(1500 + make.pick(2500), 400 + make.pick(4000));
        add(joined(base, true), joined(make.edited(base, 200 + make.pick(800), 3000), true));
    }
    // Texts with nothing in common, empty ones and equal ones.
    add("", "a\nb\n");
    add("a\nb\n", "");
    add("same\n", "same\n");
    add("x\ny\n", "y\nx\n");
    add("last line", "last line\n");
    // A line that stands once among the changes but many times in the shared tail: with the tail
    // cut (zero context) it pairs with its copy on the other side; seen whole, it is one of many
    // and is counted as changed on both sides.
    std::string head_a, head_b, tail;
    for (int i = 0; i < 10; ++i) {
        head_a += (i == 5 ? "}\n" : "") + std::string("a") + std::to_string(i) + "\n";
        head_b += (i == 5 ? "}\n" : "") + std::string("b") + std::to_string(i) + "\n";
    }
    for (int i = 0; i < 60; ++i) tail += "fill " + std::to_string(i) + "\n";
    for (int i = 0; i < 3000; ++i) tail += "}\n";
    add(head_a + tail, head_b + tail);
}

TEST_F(DiffCases, ChangesEqualGitsZeroContextDiff) {
    LineDiffScratch scratch;
    int differing = 0;
    each_case(git_hunks(repo_, old_dir_, new_dir_),
              [&](const std::string& name, const SplitText& a, const SplitText& b, const std::string& expected) {
                  EXPECT_EQ(hunks_text(line_changes(a, b, scratch)), expected) << name;
                  differing += !expected.empty();
              });
    EXPECT_GT(differing, 190);
}

TEST_F(DiffCases, CountsEqualGitsNumstat) {
    const auto result = repo_.git_result({"-c", "diff.algorithm=myers", "diff", "--no-index", "--numstat", "--no-renames",
                                          old_dir_.string(), new_dir_.string()});
    ASSERT_LE(result.exit_code, 1) << result.err;
    std::map<std::string, std::string> want;
    for (const std::string& line : split(result.out, '\n')) {
        const auto fields = split(line, '\t');
        if (fields.size() == 3) want[fields[2].substr(fields[2].rfind('/') + 1)] = fields[1] + " " + fields[0];
    }
    LineDiffScratch scratch;
    int zero_context_differs = 0;
    each_case(want, [&](const std::string& name, const SplitText& a, const SplitText& b, const std::string& said) {
        const LineCounts counts = line_counts(a, b, scratch);
        EXPECT_EQ(std::to_string(counts.deleted) + " " + std::to_string(counts.added), said.empty() ? "0 0" : said) << name;
        // The same changes, placed: the diff with context counts alike.
        std::int64_t deleted = 0, added = 0;
        for (const LineChange& c : line_changes(a, b, scratch, DiffContext::lines)) deleted += c.na, added += c.nb;
        EXPECT_EQ(deleted, counts.deleted) << name;
        EXPECT_EQ(added, counts.added) << name;
        std::int64_t cut_deleted = 0;
        for (const LineChange& c : line_changes(a, b, scratch)) cut_deleted += c.na;
        zero_context_differs += cut_deleted != counts.deleted;
    });
    // The case made for it at least: cutting the tail changes what is counted.
    EXPECT_GE(zero_context_differs, 1);
}

TEST(LineDiff, LinesAreNumberedByTheirWholeText) {
    LineTable table;
    const SplitText a = split_text(table, "x\nx\r\nx\n\nx");
    const SplitText b = split_text(table, "x\n\nx\r\n");
    EXPECT_EQ(a.numbers, (std::vector<std::uint32_t>{1, 2, 1, 3, 4}));
    EXPECT_EQ(a.ends, (std::vector<std::uint32_t>{2, 5, 7, 8, 9}));
    EXPECT_EQ(b.numbers, (std::vector<std::uint32_t>{1, 3, 2}));
    EXPECT_EQ(table.size(), 4u);
    EXPECT_TRUE(split_text(table, "").numbers.empty());
}

}  // namespace
}  // namespace qm::git
