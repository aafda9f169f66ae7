// Git start-up checks and the global identity, against the real git with a private HOME; every
// write is cross-checked with `git config --global`.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "core/error/app_error.hpp"
#include "dispatch_call.hpp"
#include "features/settings/startup_checks.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::settings {
namespace {
namespace fs = std::filesystem;
using call::Json;

// A private HOME whose ~/.gitconfig is the global configuration, no system configuration, and a
// working folder of the test's own.
class GitWorld {
public:
    GitWorld() : old_cwd_(fs::current_path()) {
        env_.set("GIT_CONFIG_GLOBAL", std::nullopt);
        env_.set("GIT_CONFIG_NOSYSTEM", "1");
        env_.set("GIT_DIR", std::nullopt);
        fs::create_directories(cwd());
        fs::current_path(cwd());
    }
    ~GitWorld() { fs::current_path(old_cwd_); }
    fs::path cwd() const { return env_.root() / "cwd"; }
    fs::path gitconfig() const { return env_.home() / ".gitconfig"; }
    // `git config --global --get KEY`, as the user would check it; "" when unset.
    std::string global(const std::string& key) const {
        auto r = test::run_command({"git", "config", "--global", "--get", key});
        return test::chomp(r.out);
    }
    // A PATH holding only `dir`, plus a `git` there that runs the real one unless one of its
    // arguments equals `fail_on` (then it exits 1).
    void path_with_git_failing_on(const std::string& fail_on) {
        fs::path bin = env_.root() / "bin";
        fs::create_directories(bin);
        std::string real = test::chomp(test::run_command({"sh", "-c", "command -v git"}).out);
        test::write_file(bin / "git", "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = '" + fail_on + "' ] && exit 1; done\nexec " +
                                          real + " \"$@\"\n");
        fs::permissions(bin / "git", fs::perms::owner_all);
        env_.set("PATH", bin.string());
    }
    void path_without_git() {
        fs::create_directories(env_.root() / "empty");
        env_.set("PATH", (env_.root() / "empty").string());
    }
    test::TempEnv env_;

private:
    fs::path old_cwd_;
};

TEST(CredentialHelperName, ReducesToTheHelpersShortName) {
    struct Case {
        std::string raw;
        std::optional<std::string> want;
    };
    const std::vector<Case> cases = {
        {"store", "store"},
        {"  cache --timeout=3600  ", "cache"},
        {"/usr/lib/git-core/git-credential-libsecret", "libsecret"},
        {"\"C:\\Program Files\\Git\\mingw64\\bin\\git-credential-manager.exe\" --flag", "manager"},
        {"\"/opt/my tools/git-credential-osxkeychain", "osxkeychain"},  // no closing quote
        {"git-credential-", std::nullopt},                              // exactly the prefix
        {"git-credential-x", "x"},
        {"!f() { echo password=x; }; f", "!f()"},
        {"!/usr/bin/helper --x", "helper"},
        {".exe", std::nullopt},  // nothing left once ".exe" goes
        {"a.exe", "a"},
        {"   ", std::nullopt},
        {"\"\"", std::nullopt},
        {"C:\\bin\\helper.exe", "helper"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalise_credential_helper(c.raw), c.want) << c.raw;
}

TEST(IdentityValue, TrimsAndRefusesInOrder) {
    struct Case {
        std::string label, value, want_or_error;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"name", "  Ada Lovelace  ", "Ada Lovelace", true},
        {"name", "Jean-Luc", "Jean-Luc", true},
        {"name", "A\u00a0B", "A\u00a0B", true},  // a non-breaking space inside is text
        {"name", "   ", "Enter your name.", false},
        {"email", "", "Enter your email.", false},
        {"name", "  -x", "Your name cannot start with a hyphen.", false},
        {"name", "a\tb", "Your name cannot contain line breaks or control characters.", false},
        {"email", "a\nb@c", "Your email cannot contain line breaks or control characters.", false},
        {"name", "a\u0085b", "Your name cannot contain line breaks or control characters.", false},
        {"name", "a\x7f", "Your name cannot contain line breaks or control characters.", false},
    };
    for (const auto& c : cases) {
        if (c.ok) {
            EXPECT_EQ(validate_identity_value(c.label, c.value), c.want_or_error);
            continue;
        }
        try {
            validate_identity_value(c.label, c.value);
            ADD_FAILURE() << "accepted " << c.value;
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Invalid);
            EXPECT_EQ(e.payload(), c.want_or_error);
        }
    }
}

TEST(StartupChecks, ReportsVersionIdentityAndHelperFromAllScopes) {
    GitWorld world;
    EXPECT_EQ(collect_startup_checks(),
              (StartupChecks{test::chomp(test::run_command({"git", "--version"}).out), std::nullopt, std::nullopt,
                             std::nullopt}));

    test::run_command({"git", "config", "--global", "user.email", "ada@example.com"});
    test::run_command({"git", "config", "--global", "user.name", "   "});  // only white space: missing
    test::run_command({"git", "config", "--global", "credential.helper", "/usr/lib/git-core/git-credential-store --file x"});
    StartupChecks checks = collect_startup_checks();
    EXPECT_EQ(checks.identity_name, std::nullopt);
    EXPECT_EQ(checks.identity_email, "ada@example.com");
    EXPECT_EQ(checks.credential_helper, "store");

}

// The checks tell what the user's Git is, as git reads it outside every repository: a repository
// the program was started in (a clone, hostile or not) is not read, neither its own settings nor
// a file it includes, and a named pipe standing for one of its files is not waited on.
TEST(StartupChecks, AFolderTheProgramStartsInIsNotReadAsARepository) {
    GitWorld world;
    test::run_command({"git", "config", "--global", "user.name", "Ada"});
    test::run_command({"git", "config", "--global", "credential.helper", "store"});
    const StartupChecks users{test::chomp(test::run_command({"git", "--version"}).out), "Ada", std::nullopt, "store"};
    struct Case {
        const char* name;
        std::function<void(const test::GitRepo&)> plant;
        bool named_by_environment = false;  // GIT_DIR names it; the program runs elsewhere
    };
    const std::vector<Case> cases = {
        {"its own helper and name",
         [](const test::GitRepo& r) {
             r.git({"config", "credential.helper", "/tmp/planted-helper"});
             r.git({"config", "user.name", "Planted"});
         }},
        {"an included file that is a named pipe",
         [](const test::GitRepo& r) {
             ASSERT_EQ(::mkfifo((r.path() / "pipe").c_str(), 0600), 0);
             r.git({"config", "include.path", (r.path() / "pipe").string()});
         }},
        {"its configuration a named pipe",
         [](const test::GitRepo& r) {
             fs::remove(r.path() / ".git/config");
             ASSERT_EQ(::mkfifo((r.path() / ".git/config").c_str(), 0600), 0);
         }},
        {"named by GIT_DIR",
         [](const test::GitRepo& r) { r.git({"config", "credential.helper", "/tmp/planted-helper"}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir("qm-startup-clone");
        test::GitRepo repo(dir.path() / "clone");
        c.plant(repo);
        if (c.named_by_environment) {
            world.env_.set("GIT_DIR", (repo.path() / ".git").string());
        } else {
            fs::current_path(repo.path());
        }
        EXPECT_EQ(collect_startup_checks(), users);
        world.env_.set("GIT_DIR", std::nullopt);
        fs::current_path(world.cwd());
    }
}

// A git that does not end is stopped, and the checks come back. Here the user's own configuration
// includes a named pipe, which even `git --version` reads: that first check is missing, and so are
// the others, as when git cannot be run.
TEST(StartupChecks, AGitThatHangsIsStoppedAndTheChecksComeBack) {
    GitWorld world;
    test::run_command({"git", "config", "--global", "user.email", "ada@example.com"});
    const fs::path pipe = world.env_.root() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    test::run_command({"git", "config", "--global", "include.path", pipe.string()});
    EXPECT_EQ(collect_startup_checks(), StartupChecks{});
}

TEST(StartupChecks, MissingGitGivesFourNullsAndRefusesWrites) {
    GitWorld world;
    world.path_without_git();
    EXPECT_EQ(collect_startup_checks(), StartupChecks{});
    auto wire = test::dispatch_call<Json>("startup_checks", Json::object());
    ASSERT_TRUE(wire.ok);
    EXPECT_EQ(wire.text, R"({"git_version":null,"identity_name":null,"identity_email":null,"credential_helper":null})");
    // The values are checked first; only then is git needed.
    EXPECT_EQ(test::call_failure("git_global_identity_set", {{"name", ""}, {"email", "a@b"}}),
              "invalid argument: Enter your name.");
    EXPECT_EQ(test::call_failure("git_global_identity_set", {{"name", "Ada"}, {"email", std::string("a@b") + '\0'}}),
              "invalid argument: Your email cannot contain line breaks or control characters.");
    EXPECT_EQ(test::call_failure("git_global_identity_set", {{"name", "Ada"}, {"email", "a@b"}}),
              "Git was not found on this computer.");
}

TEST(GlobalIdentity, WritesTrimmedValuesThatGitReadsBack) {
    GitWorld world;
    EXPECT_EQ(test::call_result<Json>("git_global_identity_set", {{"name", "  Ada -Lovelace "}, {"email", " @ "}}), nullptr);
    EXPECT_EQ(world.global("user.name"), "Ada -Lovelace");
    EXPECT_EQ(world.global("user.email"), "@");  // no syntax beyond the "@" is asked for
    // Values that look like options or shell text reach git as plain values.
    ASSERT_TRUE(test::dispatch_call<Json>("git_global_identity_set", {{"name", "$(touch pwned); `x`"}, {"email", "a;b@c"}}).ok);
    EXPECT_EQ(world.global("user.name"), "$(touch pwned); `x`");
    EXPECT_FALSE(fs::exists(world.cwd() / "pwned"));
    auto checks = collect_startup_checks();
    EXPECT_EQ(checks.identity_name, "$(touch pwned); `x`");
    EXPECT_EQ(checks.identity_email, "a;b@c");
}

TEST(GlobalIdentity, RefusalsComeInOrderAndNothingIsWritten) {
    GitWorld world;
    struct Case {
        std::string name, email, text;
    };
    const std::vector<Case> cases = {
        {" ", "bad", "invalid argument: Enter your name."},  // the name is judged first
        {"-n", "a@b", "invalid argument: Your name cannot start with a hyphen."},
        {"Ada", " ", "invalid argument: Enter your email."},
        {"Ada", "-a@b", "invalid argument: Your email cannot start with a hyphen."},
        {"Ada", "a\r@b", "invalid argument: Your email cannot contain line breaks or control characters."},
        {"Ada", "ada.example.com", "invalid argument: An email address needs an @."},
    };
    for (const auto& c : cases) EXPECT_EQ(test::call_failure("git_global_identity_set", {{"name", c.name}, {"email", c.email}}), c.text);
    EXPECT_FALSE(fs::exists(world.gitconfig()));
    EXPECT_FALSE(test::dispatch_call<Json>("git_global_identity_set", {{"name", "Ada"}}).ok);  // email is required
}

TEST(GlobalIdentity, AFailedWriteStopsAtTheFirstFailure) {
    {
        // An unwritable global file: the name fails, the address is never tried.
        GitWorld world;
        fs::create_directories(world.gitconfig());
        EXPECT_EQ(test::call_failure("git_global_identity_set", {{"name", "Ada"}, {"email", "a@b"}}),
                  "Git could not save your name.");
    }
    {
        // Git refuses only the address: the name stays written.
        GitWorld world;
        world.path_with_git_failing_on("user.email");
        EXPECT_EQ(test::call_failure("git_global_identity_set", {{"name", "Ada"}, {"email", "a@b"}}),
                  "Git could not save your email.");
        world.env_.set("PATH", "/usr/bin:/bin");
        EXPECT_EQ(world.global("user.name"), "Ada");
        EXPECT_EQ(world.global("user.email"), "");
    }
}

}  // namespace
}  // namespace qm::settings
