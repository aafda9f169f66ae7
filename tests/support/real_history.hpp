#pragma once
// A repository of the benchmark's real shape (bench/git/make_repo.py --shape real): merges on the
// main line nearly everywhere, topics from older points merged into an integration branch first,
// a maintenance branch merged over and over, histories of their own merged in under a folder,
// files moved across folders, commits dated before their parents, tags and remote-tracking
// branches. Made by the benchmark's own generator, so the tests see the shape the timings see.
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::test {

// The generator's busy file (changed by about one commit in forty) and rare file (a handful of
// commits in the whole history), both at the top and never moved.
inline constexpr const char* kRealBusyFile = "dispatch.c";
inline constexpr const char* kRealRareFile = "distance.c";

// Makes the repository at `out` (which must not exist); false (with a test failure) when the
// generator fails.
inline bool make_real_history(const std::filesystem::path& out, int files, int commits, int seed = 1) {
    const CommandResult made = run_command({"python3", (source_dir() / "bench/git/make_repo.py").string(), out.string(),
                                            "--files", std::to_string(files), "--folders", "10", "--commits",
                                            std::to_string(commits), "--shape", "real", "--seed", std::to_string(seed)});
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return made.exit_code == 0;
}

// Commits on top of the checked-out branch whose texts are what makes a line diff hard, as a C
// project's history has them: code where most lines repeat ("}", blank lines, "return 0;"),
// functions moved, copied and deleted, a long file rewritten past the diff's cost limits, a long
// file of a few distinct lines, edits ahead of a long shared tail that holds the edited lines'
// copies (and one where those copies lie in whole kilobytes at the end), "\r\n" line ends, a
// last line without "\n" that gets one and loses it, a file that holds a NUL byte (binary) and
// one that turns binary and back. Each commit changes two to four of these files. The same seed
// gives the same commits.
inline void add_hard_text_commits(const GitRepo& repo, int commits, unsigned seed = 1) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    int fresh = 0;
    auto code_line = [&]() -> std::string {
        static const char* common[] = {"}\n", "\n", "\treturn 0;\n", "\t}\n", "\t\tbreak;\n", "{\n",
                                       "#include <stdio.h>\n", "\telse\n", "\t\treturn -1;\n"};
        if (pick(3) != 0) return common[pick(9)];
        return "\tvalue_" + std::to_string(pick(40)) + " = call_" + std::to_string(++fresh) + "();\n";
    };
    auto function = [&]() {
        std::vector<std::string> f{"int fn_" + std::to_string(++fresh) + "(void)\n", "{\n"};
        for (int i = pick(12) + 2; i > 0; --i) f.push_back(code_line());
        f.push_back("}\n");
        f.push_back("\n");
        return f;
    };
    using Lines = std::vector<std::string>;
    auto joined = [](const Lines& v) {
        std::string s;
        for (const auto& l : v) s += l;
        return s;
    };
    Lines code, long_code, few, head, tail, crlf;
    for (int i = 0; i < 30; ++i) {
        const Lines f = function();
        code.insert(code.end(), f.begin(), f.end());
    }
    for (int i = 0; i < 3000; ++i) long_code.push_back(code_line());
    for (int i = 0; i < 2000; ++i) few.push_back(pick(4) ? "\n" : "x\n");
    for (int i = 0; i < 40; ++i) head.push_back(code_line());
    for (int i = 0; i < 60; ++i) tail.push_back("shared " + std::to_string(i) + "\n");
    for (int i = 0; i < 2000; ++i) tail.push_back(pick(2) ? "}\n" : "\n");
    for (int i = 0; i < 200; ++i) crlf.push_back("row " + std::to_string(pick(30)) + (pick(5) ? "\r\n" : "\n"));
    // Edits ahead of a tail of whole kilobytes that holds the only other copies of a line among
    // the edits: git's diff with context sees the copies and counts the line changed on both
    // sides, the zero-context one cuts them off first.
    int cut_edits = 0;
    auto cut_text = [&] {
        std::string text;
        for (int i = 0; i < 10; ++i) text += (i == 5 ? "}\n" : "") + ("edit " + std::to_string(cut_edits) + "." + std::to_string(i) + "\n");
        for (int i = 0; i < 60; ++i) text += "fill " + std::to_string(i) + "\n";
        for (int i = 0; i < 3000; ++i) text += "}\n";
        return text;
    };
    bool tail_newline = true, turned_binary = false;
    std::string blob("\x7f" "ELF\0\0binary", 12);

    auto edit = [&](Lines& v, int times, const std::function<std::string()>& make) {
        for (int i = 0; i < times; ++i) {
            const std::size_t at = v.empty() ? 0 : static_cast<std::size_t>(pick(static_cast<int>(v.size())));
            switch (pick(3)) {
                case 0: v.insert(v.begin() + static_cast<long>(at), make()); break;
                case 1:
                    if (!v.empty()) v.erase(v.begin() + static_cast<long>(at));
                    break;
                default:
                    if (!v.empty()) v[at] = make();
            }
        }
    };
    auto write_all = [&] {
        repo.write("hard/code.c", joined(code));
        repo.write("hard/long.c", joined(long_code));
        repo.write("hard/few.txt", joined(few));
        repo.write("hard/tail.c", joined(head) + joined(tail));
        repo.write("hard/crlf.txt", joined(crlf));
        std::string last = "first\nsecond\nthird";
        repo.write("hard/last-line.txt", tail_newline ? last + "\n" : last);
        repo.write("hard/blob.bin", blob);
        repo.write("hard/turns.txt", turned_binary ? std::string("now\0binary\n", 11) : "plain text\nagain\n");
        repo.write("hard/cut.c", cut_text());
    };
    write_all();
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "hard texts"});
    for (int c = 0; c < commits; ++c) {
        const int kinds = 2 + pick(3);
        for (int k = 0; k < kinds; ++k) {
            switch (pick(11)) {
                case 0: {  // a function moves elsewhere
                    if (code.size() < 20) break;
                    const std::size_t from = static_cast<std::size_t>(pick(static_cast<int>(code.size()) - 10));
                    const std::size_t n = 3 + static_cast<std::size_t>(pick(8));
                    Lines block(code.begin() + static_cast<long>(from), code.begin() + static_cast<long>(from + n));
                    code.erase(code.begin() + static_cast<long>(from), code.begin() + static_cast<long>(from + n));
                    const std::size_t to = static_cast<std::size_t>(pick(static_cast<int>(code.size())));
                    code.insert(code.begin() + static_cast<long>(to), block.begin(), block.end());
                    break;
                }
                case 1: {  // a function copied, or a new one
                    const Lines f = function();
                    code.insert(code.begin() + static_cast<long>(pick(static_cast<int>(code.size()) + 1)), f.begin(), f.end());
                    if (code.size() > 30 && pick(2)) {
                        const std::size_t from = static_cast<std::size_t>(pick(static_cast<int>(code.size()) - 12));
                        Lines copy(code.begin() + static_cast<long>(from), code.begin() + static_cast<long>(from + 12));
                        code.insert(code.begin() + static_cast<long>(pick(static_cast<int>(code.size()))), copy.begin(), copy.end());
                    }
                    break;
                }
                case 2: edit(code, 1 + pick(6), code_line); break;
                case 3: edit(long_code, pick(4) ? 5 + pick(20) : 800 + pick(800), code_line); break;
                case 4: edit(few, 1 + pick(10), [&] { return std::string(pick(3) ? "\n" : "x\n"); }); break;
                case 5: edit(head, 1 + pick(5), code_line); break;
                case 6: edit(crlf, 1 + pick(6), [&] { return "row " + std::to_string(pick(30)) + (pick(5) ? "\r\n" : "\n"); }); break;
                case 7: tail_newline = !tail_newline; break;
                case 8: blob[static_cast<std::size_t>(pick(static_cast<int>(blob.size())))] = static_cast<char>('a' + pick(26)); break;
                case 9: ++cut_edits; break;
                default: turned_binary = !turned_binary; break;
            }
        }
        write_all();
        repo.git({"add", "-A"});
        repo.git({"commit", "-q", "--allow-empty", "-m", "hard edit " + std::to_string(c)});
    }
}

}  // namespace qm::test
