// Cloning several local bare repositories at once, through the headless driver.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "git_repo.hpp"
#include "suite_driver.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

class MultiClone : public SuiteDriver {
protected:
    // A bare repository holding one commit whose file says `name`.
    fs::path bare(const std::string& name) {
        const fs::path work = env_.root() / "work" / name;
        GitRepo repo(work);
        repo.commit_file("name.txt", name + "\n", "first");
        const fs::path out = env_.root() / "remotes" / (name + ".git");
        fs::create_directories(out.parent_path());
        run_command({"git", "clone", "-q", "--bare", work.string(), out.string()});
        return out;
    }
};

TEST_F(MultiClone, ClonesEveryUrlAndReportsEachOutcomeInOrder) {
    const fs::path a = bare("alpha");
    const fs::path b = bare("beta");
    const fs::path c = bare("gamma");
    const fs::path root = env_.root() / "deep" / "clones";  // created with its parents
    const std::string missing = (env_.root() / "remotes" / "nothing.git").string();
    Json summary = value("multi_clone", {{"req",
                                          {{"urls", {"  " + a.string() + "/ ", "", "   ", missing, b.string(),
                                                     c.string(), a.string()}},
                                           {"root", "  " + root.string() + "\t"},
                                           {"parallelism", 2}}}});
    ASSERT_EQ(summary["outcomes"].size(), 5u) << summary;
    EXPECT_EQ(summary["ok_count"], 3);
    EXPECT_EQ(summary["error_count"], 2);
    const auto& o = summary["outcomes"];
    const std::vector<std::pair<std::string, std::string>> expected = {
        {a.string() + "/", "alpha"}, {missing, "nothing"}, {b.string(), "beta"}, {c.string(), "gamma"}, {a.string(), "alpha"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(o[i]["url"], expected[i].first) << i;
        EXPECT_EQ(o[i]["destination"], (root / expected[i].second).string()) << i;
    }
    EXPECT_EQ(o[0]["ok"], true);
    EXPECT_TRUE(o[0]["error"].is_null());
    EXPECT_EQ(o[1]["ok"], false);
    EXPECT_NE(o[1]["error"].get<std::string>().find("nothing.git"), std::string::npos) << o[1];
    EXPECT_TRUE(o[2]["ok"]);
    EXPECT_TRUE(o[3]["ok"]);
    // The same URL again: git refuses the existing folder, and that is its outcome.
    EXPECT_FALSE(o[4]["ok"]);
    EXPECT_NE(o[4]["error"].get<std::string>().find("already exists"), std::string::npos) << o[4];
    // The clones hold their remote's commit, as git shows it.
    for (const char* name : {"alpha", "beta", "gamma"})
        EXPECT_EQ(read_file(root / name / "name.txt"), std::string(name) + "\n") << name;
    EXPECT_FALSE(fs::exists(root / "nothing"));
}

TEST_F(MultiClone, RefusesOptionUrlsAndFolderNamesOutsideTheRoot) {
    const fs::path a = bare("alpha");
    const fs::path root = env_.root() / "clones";
    const fs::path marker = env_.root() / "pwned";
    Json summary = value("multi_clone", {{"req",
                                          {{"urls", {"--upload-pack=touch " + marker.string(), "-x", a.string() + "/..",
                                                     (env_.root() / "remotes" / ".").string(), "https://host/..git",
                                                     a.string(), "ext::sh -c touch% " + marker.string()}},
                                           {"root", root.string()}}}});
    ASSERT_EQ(summary["outcomes"].size(), 7u) << summary;
    EXPECT_EQ(summary["ok_count"], 1);
    EXPECT_EQ(summary["error_count"], 6);
    const auto& o = summary["outcomes"];
    EXPECT_EQ(o[0]["error"], "clone URL must not start with \"-\"");
    EXPECT_EQ(o[1]["error"], "clone URL must not start with \"-\"");
    EXPECT_EQ(o[2]["error"], "clone folder name \"..\" is not allowed");
    EXPECT_EQ(o[2]["destination"], (root / "..").string());
    EXPECT_EQ(o[3]["error"], "clone folder name \".\" is not allowed");
    EXPECT_EQ(o[4]["error"], "clone folder name \".\" is not allowed");
    EXPECT_TRUE(o[5]["ok"]);
    // Git's own protocol policy still holds: the "ext" transport would run a command.
    EXPECT_FALSE(o[6]["ok"]);
    EXPECT_NE(o[6]["error"].get<std::string>().find("not allowed"), std::string::npos) << o[6];
    EXPECT_FALSE(fs::exists(marker));
    // Nothing but the one good clone reached the root or its parent.
    std::vector<std::string> in_root;
    for (const auto& e : fs::directory_iterator(root)) in_root.push_back(e.path().filename().string());
    EXPECT_EQ(in_root, std::vector<std::string>{"alpha"});
}

TEST_F(MultiClone, CredentialsInAUrlNeverReachTheOutcome) {
    // Nothing listens on the loopback address's ports 1 and 443, so the clones fail at once.
    const fs::path root = env_.root() / "clones";
    Json summary = value("multi_clone", {{"req",
                                          {{"urls", {"https://someone:s3cret-token@127.0.0.1:1/team/app.git",
                                                     "https://someone:s3cret-token@127.0.0.1"}},
                                           {"root", root.string()}}}});
    ASSERT_EQ(summary["outcomes"].size(), 2u) << summary;
    const Json& o = summary["outcomes"][0];
    EXPECT_EQ(o["url"], "https://127.0.0.1:1/team/app.git");
    EXPECT_EQ(o["destination"], (root / "app").string());
    EXPECT_FALSE(o["ok"]);
    // Without a path the folder would be named after what follows the last ":", the token.
    EXPECT_EQ(summary["outcomes"][1]["destination"], (root / "127.0.0.1").string());
    EXPECT_EQ(summary.dump().find("s3cret"), std::string::npos) << summary;
}

TEST_F(MultiClone, RequestErrorsComeBeforeAnyClone) {
    write_file(env_.root() / "a-file", "x");
    struct Case {
        Json req;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{{"urls", Json::array()}, {"root", "  "}}, "invalid argument: clone root is required"},
        {{{"urls", {"", " \n "}}, {"root", (env_.root() / "r").string()}},
         "invalid argument: at least one clone URL is required"},
        {{{"urls", {"x"}}, {"root", (env_.root() / "a-file").string()}}, "invalid argument: clone root must be a directory"},
    };
    for (const Case& c : cases) EXPECT_EQ(error("multi_clone", {{"req", c.req}}), c.error) << c.req;
    EXPECT_FALSE(fs::exists(env_.root() / "r"));
    for (const Json& bad : {Json{{"urls", {"x"}}}, Json{{"root", "/tmp"}},
                            Json{{"urls", {"x"}}, {"root", "/tmp"}, {"parallelism", nullptr}},
                            Json{{"urls", {"x"}}, {"root", "/tmp"}, {"parallelism", -1}},
                            Json{{"urls", {"x"}}, {"root", "/tmp"}, {"parallelism", 1.5}}})
        EXPECT_FALSE(call("multi_clone", {{"req", bad}}).ok) << bad;
}

TEST_F(MultiClone, ParallelismBoundsTheClonesRunningAtOnce) {
    // A `git` first on PATH that notes how many clones run beside it, then runs the real one.
    const fs::path bin = env_.root() / "bin";
    const fs::path running = env_.root() / "running";
    fs::create_directories(bin);
    fs::create_directories(running);
    const CommandResult real = run_command({"sh", "-c", "command -v git"});
    std::string real_git = real.out.substr(0, real.out.find('\n'));
    const fs::path log = env_.root() / "concurrency.log";
    write_file(bin / "git", "#!/bin/sh\n"
                            "if [ \"$1\" = clone ]; then\n"
                            "  : > '" + running.string() + "'/$$\n"
                            "  ls '" + running.string() + "' | wc -l >> '" + log.string() + "'\n"
                            "  sleep 0.5\n"
                            "  rm -f '" + running.string() + "'/$$\n"
                            "fi\n"
                            "exec '" + real_git + "' \"$@\"\n");
    fs::permissions(bin / "git", fs::perms::owner_all);
    std::vector<std::string> urls;
    const fs::path a = bare("alpha");
    for (int i = 0; i < 10; ++i) urls.push_back(a.string() + "/../alpha.git/");  // all named alpha; clashes are fine
    env_.set("PATH", bin.string() + ":" + std::getenv("PATH"));

    struct Case {
        Json parallelism;
        int expected;
    };
    for (const Case& c : std::vector<Case>{{nullptr, 3}, {0, 1}, {2, 2}, {100, 8}}) {
        fs::remove(log);
        Json req = {{"urls", urls}, {"root", (env_.root() / "out").string()}};
        if (!c.parallelism.is_null()) req["parallelism"] = c.parallelism;
        Json summary = value("multi_clone", {{"req", req}});
        EXPECT_EQ(summary["outcomes"].size(), 10u);
        EXPECT_EQ(summary["ok_count"].get<int>() + summary["error_count"].get<int>(), 10);
        std::istringstream in(read_file(log));
        int most = 0;
        int seen = 0;
        for (int n = 0; in >> n; ++seen) most = std::max(most, n);
        EXPECT_EQ(seen, 10) << c.parallelism;
        EXPECT_EQ(most, c.expected) << c.parallelism;
    }
}

}  // namespace
}  // namespace qm::test
