#pragma once
// A history with merges made by git, and shallow clones of it made by git, for the tests of
// shallow clones; with what git itself says of such a clone.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "git_repo.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::test {

constexpr int kSteps = 120;
constexpr int kBusyLines = 24;

// A history of kSteps steps on main, made in one `git fast-import` run: each step rewrites one
// line of busy.txt and edits one of seven other files; every tenth step also brings a side branch
// of two commits (editing side.txt and one busy line) merged back with a merge commit. Times go up
// a minute a commit, so that every walk order is fixed.
inline void make_history(const GitRepo& repo) {
    std::string stream;
    std::int64_t when = 1'700'000'000;
    int mark = 0;
    std::vector<std::string> busy(kBusyLines);
    for (int i = 0; i < kBusyLines; ++i) busy[i] = fmt::format("line {} as first written", i);
    std::string side = "side\n";
    auto text_of = [](const std::vector<std::string>& lines) {
        std::string t;
        for (const auto& l : lines) t += l + "\n";
        return t;
    };
    auto file = [&](const std::string& path, const std::string& content) {
        stream += fmt::format("M 100644 inline {}\ndata {}\n{}\n", path, content.size(), content);
    };
    auto commit = [&](const std::string& ref, const std::string& message, std::optional<int> from, std::optional<int> merge) {
        ++mark;
        when += 60;
        stream += fmt::format("commit {}\nmark :{}\ncommitter Dev <dev@example.com> {} +0000\ndata {}\n{}\n", ref, mark, when,
                              message.size(), message);
        if (from) stream += fmt::format("from :{}\n", *from);
        if (merge) stream += fmt::format("merge :{}\n", *merge);
        return mark;
    };
    int main = commit("refs/heads/main", "first", std::nullopt, std::nullopt);
    file("busy.txt", text_of(busy));
    file("side.txt", side);
    for (int step = 1; step <= kSteps; ++step) {
        if (step % 10 == 0) {
            int tip = commit("refs/heads/side", fmt::format("side {} a", step), main, std::nullopt);
            side += fmt::format("side {}\n", step);
            file("side.txt", side);
            tip = commit("refs/heads/side", fmt::format("side {} b", step), tip, std::nullopt);
            busy[(step * 7) % kBusyLines] = fmt::format("line changed on the side at {}", step);
            file("busy.txt", text_of(busy));
            main = commit("refs/heads/main", fmt::format("Merge side {}", step), main, tip);
            file("side.txt", side);
            file("busy.txt", text_of(busy));
        }
        main = commit("refs/heads/main", fmt::format("step {}", step), main, std::nullopt);
        busy[step % kBusyLines] = fmt::format("line changed at step {}", step);
        file("busy.txt", text_of(busy));
        file(fmt::format("f{}.txt", step % 7), fmt::format("step {}\n", step));
    }
    const auto run = test::run_command({"git", "fast-import", "--quiet"}, repo.path(), stream);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    repo.git({"reset", "-q", "--hard", "main"});
}

// What git says of the clone, to compare the program's answers with.
struct GitView {
    const GitRepo& repo;

    std::vector<std::string> lines(const std::vector<std::string>& args) const { return test::split(test::trimmed(repo.git(args)), '\n'); }
    // "id parent parent..." per commit, as `git log` (or rev-list) lists them.
    std::vector<std::string> log(std::vector<std::string> extra) const {
        std::vector<std::string> args{"log", "--format=%H %P"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<std::string> out;
        for (std::string l : lines(args)) {
            while (!l.empty() && l.back() == ' ') l.pop_back();  // no parents: "%H %P" ends in a space
            out.push_back(l);
        }
        return out;
    }
    std::set<std::string> shallow() const {
        std::set<std::string> ids;
        for (const auto& l : test::split(test::read_file(repo.path() / ".git/shallow"), '\n'))
            if (!l.empty()) ids.insert(l.substr(0, 40));  // git reads what follows an id as nothing
        return ids;
    }
};


// Where two lists first differ, for a short failure message ("" when they are the same).
inline std::string first_difference(const std::vector<std::string>& ours, const std::vector<std::string>& git) {
    for (std::size_t i = 0; i < std::max(ours.size(), git.size()); ++i) {
        const std::string a = i < ours.size() ? ours[i] : "(end)", b = i < git.size() ? git[i] : "(end)";
        if (a != b) return fmt::format("at {} of {}/{}: ours {}, git {}", i, ours.size(), git.size(), a, b);
    }
    return {};
}

// A fresh clone of `source` in `into`, `depth` commits deep, made over file:// as a real shallow
// clone is (a local path would copy every object).
inline std::filesystem::path shallow_clone(const GitRepo& source, const std::filesystem::path& into, int depth) {
    const std::filesystem::path to = into / fmt::format("clone-{}", depth);
    const auto run = run_command({"git", "clone", "-q", "--depth", std::to_string(depth), "file://" + source.path().string(),
                                  to.string()},
                                 into);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return to;
}

}  // namespace qm::test
