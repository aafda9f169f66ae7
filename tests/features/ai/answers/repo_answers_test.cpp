// Answers about one repository with citation chips, against real repositories: which files and
// lines the literal answer reads (checked against `git grep -n -i`), how lines score and rank,
// the answer texts, the previews of an AI answer's citations (never read from outside the
// repository), and the chat history kept bounded.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "command_call.hpp"
#include "features/ai/assist/repo_answers.hpp"
#include "features/ai/providers/provider.hpp"
#include "git_repo.hpp"
#include "../scripted_provider.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using K = ai::ProviderKind;

// Runs the question-answering commands by name on a repository built for the case and compares the
// JSON turn that comes back. A test writes its files through repo_, asks through ask or result,
// and reads question, answer, mode and citations from the turn; failure gives the error text
// instead. The literal command needs no model, so the last test alone puts a scripted provider in
// place of ollama. Term splitting, clipping and line previews are also called directly as plain
// functions.
class RepoAnswerTest : public ::testing::Test {
protected:
    RepoAnswerTest() : repo_(env_.root() / "proj") {}
    std::string root() const { return repo_.path().string(); }
    Ordered ask(const std::string& question) {
        return result("ai_qna_with_citations", {{"repo", root()}, {"question", question}});
    }
    // Reduces a turn to a set of file:line strings such as src/auth.ts:2. dump() writes the number
    // as bare digits, the form git grep -n prints, so the two can be compared. Order and
    // duplicates are lost here, which is why ranking is checked on the citations array itself.
    std::set<std::string> cited_files(const Ordered& turn) {
        std::set<std::string> files;
        for (const auto& c : turn["citations"]) files.insert(c["file"].get<std::string>() + ":" + c["line"].dump());
        return files;
    }

    // env_ must stay above repo_: members are built in declaration order, and repo_ takes its
    // directory from env_.root().
    TempEnv env_;
    GitRepo repo_;
};

TEST_F(RepoAnswerTest, TheWalkReadsSourceAndTextFilesOutsideBuildFolders) {
    const std::string hit = "quokka here\n";
    // true marks a file the walk must read. An extension matches whatever its case (README.MD,
    // main.RS) while a folder name does not (Build is read, build is skipped). .github is read
    // though .idea and .bashrc are not, and a file with no extension or with .txt is passed over
    // even though it holds the word.
    const std::pair<std::string, bool> files[] = {
        {"src/a.rs", true},         {"README.MD", true},         {"main.RS", true},
        {"Build/x.js", true},       {".github/ci.yml", true},    {"node_modules/m.js", false},
        {".idea/w.json", false},    {"build/o.js", false},       {".bashrc", false},
        {"Makefile", false},        {"notes.txt", false},
    };
    for (const auto& [name, _] : files) repo_.write(name, hit);
    // A long first line (too long to score), then the word: 524288 bytes in all, and one more.
    repo_.write("exact.ts", std::string(524288 - hit.size() - 1, ' ') + "\n" + hit);
    repo_.write("over.ts", std::string(524289 - hit.size() - 1, ' ') + "\n" + hit);
    const Ordered turn = ask("quokka");
    std::set<std::string> expected = {"exact.ts:2"};
    for (const auto& [name, read] : files)
        if (read) expected.insert(name + ":1");
    // Six citations are expected, under the 12 an answer keeps, so a missing name means the file
    // was not read rather than ranked out.
    EXPECT_EQ(cited_files(turn), expected);
}

TEST_F(RepoAnswerTest, LinesScoreByTheirTermsAsGitGrepFindsThem) {
    repo_.write("src/auth.ts", "const auth = 1;\nlet token = auth + token;\n// the TOKEN again\nnothing\r\n");
    repo_.write("src/long.py", std::string(800, 'a') + "\n" + "token" + std::string(796, ' ') + "\n" +
                                   std::string(795, ' ') + "token\n" + "token\r\n");
    // git grep searches tracked files, so without this step it would find nothing to compare with.
    repo_.git({"add", "-A"});
    const Ordered turn = ask("  where is the auth token  ");
    EXPECT_EQ(turn["question"], "where is the auth token");
    EXPECT_EQ(turn["mode"], "local");
    EXPECT_EQ(turn["used_provider"], nullptr);

    // Every line git grep finds for either word (except the one over 800 bytes) is cited.
    std::set<std::string> grep;
    for (const char* word : {"auth", "token"}) {
        std::string out = repo_.git({"grep", "-n", "-i", word});
        // A row reads path:line:text and must end in a newline, since the next one starts right
        // after it. The paths here hold no colon, so the second colon closes the file:line part.
        for (std::size_t at = 0; at < out.size();) {
            const std::size_t nl = out.find('\n', at);
            const std::string row = out.substr(at, nl - at);
            at = nl + 1;
            const std::size_t c1 = row.find(':');
            const std::size_t c2 = row.find(':', c1 + 1);
            const std::string line = row.substr(c2 + 1);
            if (line.size() > 800) continue;
            grep.insert(row.substr(0, c2));
        }
    }
    EXPECT_EQ(cited_files(turn), grep);

    const Ordered& first = turn["citations"][0];
    EXPECT_EQ(first["file"], "src/auth.ts");
    EXPECT_EQ(first["line"], 2);
    // token stands twice on this line but counts once; a second 1.25 would give 3.7.
    EXPECT_FLOAT_EQ(first["score"].get<float>(), 2.45F);  // both words: 1.2 + 1.25
    EXPECT_EQ(first["preview"], "let token = auth + token;");
    EXPECT_EQ(first["repo"], root());
    // The last line of long.py is cited and ends in CRLF, so its preview shows that the carriage
    // return is taken off.
    for (const auto& c : turn["citations"]) EXPECT_EQ(c["preview"].get<std::string>().find('\r'), std::string::npos);
    EXPECT_TRUE(turn["answer"].get<std::string>().starts_with(
        "I found 5 file:line reference(s) matching your question. The strongest hits:\n\n1. src/auth.ts:2  -  let "
        "token = auth + token;\n"))
        << turn["answer"];
    EXPECT_TRUE(turn["answer"].get<std::string>().ends_with(
        "\nClick a citation chip to jump to the file. To get a synthesized AI answer about \"where is the auth "
        "token\", add a provider key in Settings."));
}

TEST_F(RepoAnswerTest, SearchStopsAt36HitsAndKeeps12) {
    std::string text;
    for (int i = 1; i <= 40; ++i) text += "needle " + std::to_string(i) + (i == 38 ? " needle-extra" : "") + "\n";
    repo_.write("a.go", text);
    const Ordered turn = ask("needle needle-extra");
    // The loop below indexes twelve entries, so a shorter list has to end the test here.
    ASSERT_EQ(turn["citations"].size(), 12u);
    // Line 38 scores higher but was never read; equal scores keep their order.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(turn["citations"][i]["line"], i + 1);
    const std::string answer = turn["answer"];
    // The count in the text is that of the kept citations, not of the 36 hits.
    EXPECT_TRUE(answer.starts_with("I found 12 file:line reference(s)"));
    // The text spells out five hits; the other seven of the twelve are present as citations alone.
    EXPECT_NE(answer.find("\n5. a.go:5  -  needle 5\n"), std::string::npos);
    EXPECT_EQ(answer.find("6. a.go"), std::string::npos);
}

TEST_F(RepoAnswerTest, QuestionsWithoutTermsAndPathsThatAreNotRepositories) {
    repo_.write("a.rs", "how is it\n");
    // The file holds this very phrase, but "is" and "it" are under 3 bytes and "how" is a stop
    // word, so no term is left to match. That gives a normal turn with its own text, not an error.
    const Ordered none = ask("how is it");
    EXPECT_EQ(none["citations"], Ordered::array());
    EXPECT_EQ(none["answer"],
              "Nothing in this repository's files matches 'how is it'. Try other words, or pick an AI on the right to "
              "answer from the meaning instead of exact words.");
    EXPECT_EQ(failure("ai_qna_with_citations", {{"repo", root()}, {"question", "  \n"}}),
              "invalid argument: question is empty");
    EXPECT_EQ(failure("ai_qna_with_citations_ai", {{"repo", root()}, {"question", " "}, {"provider", "ollama"}}),
              "invalid argument: question is empty");
    EXPECT_TRUE(failure("ai_qna_with_citations", {{"repo", root() + "/missing"}, {"question", "x"}})
                    .starts_with("repo not found at"));
    // A repo path that names a regular file still yields a turn, unlike the missing path above,
    // which fails.
    const Ordered file = result("ai_qna_with_citations", {{"repo", root() + "/a.rs"}, {"question", "how"}});
    EXPECT_EQ(file["citations"], Ordered::array());

    // Terms: 3 bytes and more, no stop words, no repeats, the first 8.
    EXPECT_EQ(ai::repo_answer_terms("Where is THE auth-token, auth_token and auth-token? fn x"),
              (std::vector<std::string>{"auth-token", "auth_token"}));
    // Nine usable words go in and the first eight stay in question order, so "nine" is the one
    // dropped.
    EXPECT_EQ(ai::repo_answer_terms("one two three four five six seven eight nine").size(), 8u);
    EXPECT_EQ(ai::repo_answer_terms("one two three four five six seven eight nine").back(), "eight");
}

TEST(RepoAnswerPreview, LinesAreClippedAndReadOnlyInsideTheRepository) {
    // Trimming comes before measuring: the second line loses its three spaces, still has 201
    // characters and is cut to 200 plus dots. Exactly 200 passes unmarked.
    const std::pair<std::string, std::string> clips[] = {
        {std::string(200, 'x'), std::string(200, 'x')},
        {"  " + std::string(201, 'x') + " ", std::string(200, 'x') + "..."},
        {std::string(150 / 2, 'a') + std::string(75, 'b'), std::string(75, 'a') + std::string(75, 'b')},
    };
    for (const auto& [line, clipped] : clips) EXPECT_EQ(ai::clip_preview_line(line), clipped);
    std::string wide;
    // 150 characters take 300 bytes here. The text comes back whole, so the limit of 200 counts
    // characters and not bytes.
    for (int i = 0; i < 150; ++i) wide += "é";
    EXPECT_EQ(ai::clip_preview_line(wide), wide);

    TempEnv env;
    GitRepo repo(env.root() / "r");
    repo.write("src/a.rs", "  first\r\nsecond\n");
    write_file(env.root() / "secret.txt", "outside\n");
    fs::create_symlink(env.root() / "secret.txt", repo.path() / "link.rs");
    const std::string root = repo.path().string();
    EXPECT_EQ(ai::read_line_preview(root, "src/a.rs", 0), "first");
    EXPECT_EQ(ai::read_line_preview(root, "src/a.rs", 1), "first");
    EXPECT_EQ(ai::read_line_preview(root, "src/a.rs", 2), "second");
    EXPECT_EQ(ai::read_line_preview(root, "src/a.rs", 3), "");
    // An absolute path, a climb with "..", a link leading out and a missing file give the same
    // empty string, so a caller cannot tell them from a blank line.
    for (const std::string& escape : {(env.root() / "secret.txt").string(), std::string("../secret.txt"),
                                      std::string("link.rs"), std::string("missing.rs")})
        EXPECT_EQ(ai::read_line_preview(root, escape, 1), "") << escape;
}

TEST(RepoAnswerHistory, TheNewest20TurnsAreKept) {
    // Builds turns numbered from..to, oldest first. The number sits in both question and
    // generated_at, so comparing whole histories shows which turns were kept and that their fields
    // came through unchanged.
    auto history = [](int from, int to) {
        Ordered turns = Ordered::array();
        for (int i = from; i <= to; ++i)
            turns.push_back({{"question", std::to_string(i)}, {"answer", "a"}, {"citations", Ordered::array()},
                             {"used_provider", nullptr}, {"mode", "local"}, {"generated_at", i}});
        return Ordered{{"turns", turns}};
    };
    // 25 turns lose the five at the front, which leaves 6 to 25; exactly 20 are returned as they
    // came.
    EXPECT_EQ(result("ai_qna_clamp_history", {{"history", history(1, 25)}}), history(6, 25));
    EXPECT_EQ(result("ai_qna_clamp_history", {{"history", history(1, 20)}}), history(1, 20));
    EXPECT_TRUE(failure("ai_qna_clamp_history", {{"history", {{"turns", 1}}}})
                    .starts_with("invalid args `history` for command `ai_qna_clamp_history`"));
}

TEST_F(RepoAnswerTest, AnAiAnswerCarriesPreviewsOfItsCitations) {
    repo_.write("src/auth.rs", "fn check() {\n    verify_token(t)\n}\n");
    ScriptedProvider ollama(answering(K::ollama, "The token is checked in src/auth.rs:2 and src/auth.rs:9."));
    // Declared after the provider it installs, so it is destroyed first, while that provider still
    // exists.
    ai::ProviderOverride installed(K::ollama, ollama);
    const Ordered turn = result("ai_qna_with_citations_ai",
                                {{"repo", root()}, {"question", " who checks the token "}, {"provider", "ollama"}});
    EXPECT_EQ(turn["mode"], "ai");
    EXPECT_EQ(turn["used_provider"], "ollama");
    EXPECT_EQ(turn["question"], "who checks the token");
    EXPECT_EQ(turn["answer"], "The token is checked in src/auth.rs:2 and src/auth.rs:9.");
    ASSERT_EQ(turn["citations"].size(), 2u);
    // Citations follow the order in which the answer names them. The file has three lines, so :2
    // finds text, trimmed of its indentation, and :9 does not.
    EXPECT_EQ(turn["citations"][0]["preview"], "verify_token(t)");
    // A citation taken from a model's answer carries a flat 1.0 here, not a sum over terms as in
    // the literal answer.
    EXPECT_EQ(turn["citations"][0]["score"], 1.0);
    EXPECT_EQ(turn["citations"][1]["line"], 9);
    EXPECT_EQ(turn["citations"][1]["preview"], "");  // past the end: kept, empty
}

}  // namespace
}  // namespace qm::test
