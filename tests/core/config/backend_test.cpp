#include "core/config/backend.hpp"

#include <gtest/gtest.h>

#include "cred_env.hpp"
#include "temp_env.hpp"
#include "git_repo.hpp"
#include "core/error/app_error.hpp"

namespace qm::credentials {
namespace {
namespace fs = std::filesystem;
using test::CredEnv;

const std::string kHint(CREDENTIAL_SETUP_HINT);
const std::string kLinuxHint(LINUX_HELPER_HINT);

}  // namespace

void PrintTo(const CredentialBackend& b, std::ostream* os) {
    *os << "{label " << ::testing::PrintToString(b.label);
    if (auto* s = std::get_if<CredentialBackend::GitSubcommand>(&b.launch)) *os << ", git " << s->subcommand;
    if (auto* p = std::get_if<CredentialBackend::HelperPath>(&b.launch)) *os << ", path " << p->path;
    if (auto* c = std::get_if<CredentialBackend::HelperCommand>(&b.launch))
        *os << ", command " << c->program << " " << ::testing::PrintToString(c->args);
    *os << "}";
}

namespace {

CredentialBackend subcommand(const std::string& label) {
    return {label, CredentialBackend::GitSubcommand{"credential-libsecret"}};
}
CredentialBackend helper_path(const std::string& path) { return {path, CredentialBackend::HelperPath{path}}; }
CredentialBackend gh(const std::string& label, const std::string& program) {
    return {label, CredentialBackend::HelperCommand{program, {"auth", "git-credential"}}};
}

TEST(VetCredentialHelper, AcceptsOnlyKeyringHelpers) {
    const std::vector<std::pair<std::string, std::optional<CredentialBackend>>> cases = {
        {"libsecret", subcommand("libsecret")},
        {"  libsecret\t", subcommand("libsecret")},
        {"'libsecret'", subcommand("libsecret")},
        {"git-credential-libsecret", subcommand("git-credential-libsecret")},
        {"git-credential-libsecret.exe", subcommand("git-credential-libsecret.exe")},
        {"libsecret.exe.exe", subcommand("libsecret.exe.exe")},
        {"LibSecret", subcommand("LibSecret")},
        {"Git-Credential-LIBSECRET", subcommand("Git-Credential-LIBSECRET")},
        {"/usr/lib/git-core/git-credential-libsecret", helper_path("/usr/lib/git-core/git-credential-libsecret")},
        {"\"/usr/lib/git-core/git-credential-libsecret\"", helper_path("/usr/lib/git-core/git-credential-libsecret")},
        {"/opt/libsecret", helper_path("/opt/libsecret")},
        // the gh tool's helper, its program possibly quoted
        {"!/usr/bin/gh auth git-credential", gh("!/usr/bin/gh auth git-credential", "/usr/bin/gh")},
        {"!gh auth git-credential", gh("!gh auth git-credential", "gh")},
        {" !gh  auth git-credential ", gh("!gh  auth git-credential", "gh")},
        {"! \"/opt/my tools/gh\"  auth git-credential", gh("! \"/opt/my tools/gh\"  auth git-credential", "/opt/my tools/gh")},
        {"!'/opt/GH.exe' auth git-credential", gh("!'/opt/GH.exe' auth git-credential", "/opt/GH.exe")},
        // plaintext stores and memory caches, in any spelling
        {"store", std::nullopt},
        {"store --file ~/.git-credentials", std::nullopt},
        {"STORE --file x", std::nullopt},
        {"/usr/lib/git-core/git-credential-store", std::nullopt},
        {"cache", std::nullopt},
        {"cache --timeout=3600", std::nullopt},
        {"git-credential-cache", std::nullopt},
        // other systems' helpers, shell lines, extra words, empty values
        {"osxkeychain", std::nullopt},
        {"manager", std::nullopt},
        {"wincred", std::nullopt},
        {"!gh auth git-credential --verbose", std::nullopt},
        {"!gh auth  git-credential", std::nullopt},
        {"!ghx auth git-credential", std::nullopt},
        {"!\"/opt/gh auth git-credential", std::nullopt},
        {"!f() { echo password=x; }; f", std::nullopt},
        {"!libsecret", std::nullopt},
        {"libsecret --debug", std::nullopt},
        {"/usr/bin/gh", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\"\"", std::nullopt},
        {"libsecret/..", std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(vet_credential_helper(value), expected) << "value: [" << value << "]";
    }
}

TEST(CredentialHelperName, ShortNamesKeepTheirCase) {
    const std::vector<std::pair<CredentialBackend, std::string>> cases = {
        {subcommand("libsecret"), "libsecret"},
        {subcommand("git-credential-libsecret"), "libsecret"},
        {helper_path("/usr/lib/git-core/git-credential-libsecret"), "libsecret"},
        {helper_path("/usr/libexec/quillmoor/git-credential-libsecret"), "libsecret"},
        {subcommand("LibSecret"), "LibSecret"},
        {subcommand("libsecret.exe.exe"), "libsecret.exe"},
        {subcommand("git-credential-"), ""},
        {gh("!/usr/bin/gh auth git-credential", "/usr/bin/gh"), "gh"},
        {gh("!x", "C:\\tools\\gh.exe"), "gh"},
    };
    for (const auto& [backend, name] : cases) EXPECT_EQ(credential_helper_name(backend), name) << backend.label;
}

// Real `git` with a private global configuration, a private Git exec path holding (or not) a
// stand-in libsecret helper, and a stand-in for the installed copy.
class ResolveBackend : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set_path("/usr/bin:/bin");
        fs::create_directories(exec_dir());
        env_.env().set("GIT_EXEC_PATH", exec_dir().string());
    }
    fs::path exec_dir() const { return env_.root() / "exec"; }
    fs::path installed() const { return env_.root() / "installed" / "git-credential-libsecret"; }
    fs::path beside_program() const { return env_.root() / "build" / "bin" / "git-credential-libsecret"; }
    void add_exec_helper() { CredEnv::script(exec_dir() / "git-credential-libsecret", "exit 0\n"); }
    void add_installed_copy() { CredEnv::script(installed(), "exit 0\n"); }

    CredentialBackend resolve(const std::string& url = "https://example.com/org/repo.git",
                              std::optional<fs::path> dir = std::nullopt) {
        return detail::resolve_credential_backend(url, dir, {installed(), beside_program()});
    }
    std::string resolve_error(const std::string& url = "https://example.com/x") {
        try {
            resolve(url);
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Other);
            return e.text();
        }
        ADD_FAILURE() << "no error";
        return {};
    }

    CredEnv env_;
};

TEST_F(ResolveBackend, ConfiguredValuesPickTheHelper) {
    add_exec_helper();
    fs::path abs_helper = CredEnv::script(env_.root() / "abs" / "git-credential-libsecret", "exit 0\n");
    const std::vector<std::pair<std::vector<std::string>, CredentialBackend>> cases = {
        {{}, subcommand("libsecret")},
        {{"store"}, subcommand("libsecret")},
        {{"store --file ~/.git-credentials"}, subcommand("libsecret")},
        {{"cache --timeout=3600"}, subcommand("libsecret")},
        {{"osxkeychain"}, subcommand("libsecret")},
        {{"manager"}, subcommand("libsecret")},
        {{"wincred"}, subcommand("libsecret")},
        {{"\"!gh auth git-credential --verbose\""}, subcommand("libsecret")},
        {{"libsecret", "store"}, subcommand("libsecret")},
        // git answers a multi-valued key's query with its last value only
        {{"git-credential-libsecret", "cache"}, subcommand("libsecret")},
        {{"cache", "git-credential-libsecret"}, subcommand("git-credential-libsecret")},
        {{abs_helper.string(), "libsecret"}, subcommand("libsecret")},
        {{"libsecret", abs_helper.string()}, helper_path(abs_helper.string())},
        {{"\"\\\"" + abs_helper.string() + "\\\"\""}, helper_path(abs_helper.string())},
        {{"LibSecret"}, subcommand("LibSecret")},
    };
    for (const auto& [values, expected] : cases) {
        env_.set_helpers(values);
        EXPECT_EQ(resolve(), expected) << ::testing::PrintToString(values);
    }
}

TEST_F(ResolveBackend, HelpersAreMatchedToTheUrl) {
    add_exec_helper();
    fs::path abs_helper = CredEnv::script(env_.root() / "abs" / "git-credential-libsecret", "exit 0\n");
    env_.set_helpers({"store"}, "[credential \"https://git.example.com\"]\n\thelper = " + abs_helper.string() + "\n");
    EXPECT_EQ(resolve("https://git.example.com/a.git"), helper_path(abs_helper.string()));
    EXPECT_EQ(resolve("https://other.example.com/a.git"), subcommand("libsecret"));
}

TEST_F(ResolveBackend, RepositoryConfigurationIsReadFromTheWorkingFolder) {
    add_exec_helper();
    fs::path abs_helper = CredEnv::script(env_.root() / "abs" / "git-credential-libsecret", "exit 0\n");
    fs::path repo = env_.root() / "repo";
    test::GitRepo r(repo);
    r.git({"config", "credential.helper", abs_helper.string()});
    EXPECT_EQ(resolve("https://example.com/x", repo), helper_path(abs_helper.string()));
    EXPECT_EQ(resolve("https://example.com/x", std::nullopt), subcommand("libsecret"));
    // A folder that does not exist: git runs where this process runs.
    EXPECT_EQ(resolve("https://example.com/x", env_.root() / "no-such-folder"), subcommand("libsecret"));
}

TEST_F(ResolveBackend, TheGhHelperMustExistAsWritten) {
    fs::path gh_program = CredEnv::script(env_.root() / "tools" / "gh", "exit 0\n");
    env_.set_helpers({"\"!" + gh_program.string() + " auth git-credential\""});
    EXPECT_EQ(resolve(), gh("!" + gh_program.string() + " auth git-credential", gh_program.string()));

    // A bare "gh" is looked for in the current folder only, and no installed copy stands in.
    add_installed_copy();
    env_.set_helpers({"\"!gh auth git-credential\""});
    EXPECT_EQ(resolve_error(), "The encrypted credential backend 'gh' could not be found. " + kHint);
    CredEnv::script(env_.cwd() / "gh", "exit 0\n");
    EXPECT_EQ(resolve(), gh("!gh auth git-credential", "gh"));
}

TEST_F(ResolveBackend, MissingHelperFallsBackToTheInstalledCopyOnlyForLibsecret) {
    EXPECT_EQ(resolve_error(), "The encrypted credential backend 'libsecret' could not be found. " + kHint + " " + kLinuxHint);
    add_installed_copy();
    EXPECT_EQ(resolve(), helper_path(installed().string()));
    env_.set_helpers({"git-credential-libsecret"});
    EXPECT_EQ(resolve(), helper_path(installed().string()));
    // "LibSecret" is not exactly "libsecret": no stand-in.
    env_.set_helpers({"LibSecret"});
    EXPECT_EQ(resolve_error(), "The encrypted credential backend 'LibSecret' could not be found. " + kHint);
    // A helper on PATH is found there before the installed copy is considered.
    env_.set_helpers({});
    CredEnv::script(env_.root() / "pathbin" / "git-credential-libsecret", "exit 0\n");
    env_.set_path((env_.root() / "pathbin").string() + ":/usr/bin:/bin");
    EXPECT_EQ(resolve(), subcommand("libsecret"));
}

TEST_F(ResolveBackend, TheCopyBesideTheProgramStandsInWhenNoneIsInstalled) {
    // A program run from its build folder: the helper built beside it serves.
    CredEnv::script(beside_program(), "exit 0\n");
    EXPECT_EQ(resolve(), helper_path(beside_program().string()));
    // The installed copy comes first.
    add_installed_copy();
    EXPECT_EQ(resolve(), helper_path(installed().string()));
    // Without either the text says how to mend it on Linux.
    fs::remove(installed());
    fs::remove(beside_program());
    EXPECT_NE(resolve_error().find("On Linux: put Git's libsecret helper (git-credential-libsecret) on PATH"), std::string::npos);
}

TEST_F(ResolveBackend, HelperBesideGitsProgramsIsFound) {
    // Git's helper directory .../libexec/git-core: its grandparent's "bin" is searched too.
    fs::path exec = env_.root() / "prefix" / "libexec" / "git-core";
    fs::create_directories(exec);
    env_.env().set("GIT_EXEC_PATH", exec.string());
    EXPECT_EQ(resolve_error(), "The encrypted credential backend 'libsecret' could not be found. " + kHint + " " + kLinuxHint);
    CredEnv::script(env_.root() / "prefix" / "bin" / "git-credential-libsecret", "exit 0\n");
    EXPECT_EQ(resolve(), subcommand("libsecret"));
    // A folder of that name is not a helper.
    fs::remove(env_.root() / "prefix" / "bin" / "git-credential-libsecret");
    fs::create_directories(exec / "git-credential-libsecret");
    EXPECT_EQ(resolve_error(), "The encrypted credential backend 'libsecret' could not be found. " + kHint + " " + kLinuxHint);
}

// A stand-in `git` first on PATH answers the configuration query (and, when asked, the exec-path
// query) its own way; everything else goes to the real git.
class ResolveWithFakeGit : public ResolveBackend {
protected:
    void fake_git(const std::string& config_part, const std::string& exec_part = "exec /usr/bin/git \"$@\"\n") {
        CredEnv::script(env_.root() / "fakebin" / "git",
                        "if [ \"$1\" = config ]; then\n" + config_part + "fi\nif [ \"$1\" = --exec-path ]; then\n" +
                            exec_part + "fi\nexec /usr/bin/git \"$@\"\n");
        env_.set_path((env_.root() / "fakebin").string() + ":/usr/bin:/bin");
    }
};

TEST_F(ResolveWithFakeGit, QueryFailuresAreErrors) {
    add_exec_helper();
    add_installed_copy();
    fake_git("echo 'warning: something odd' >&2; exit 1\n");
    EXPECT_EQ(resolve_error(), "QVX could not inspect the configured credential backend: warning: something odd. " + kHint);
    fake_git("exit 128\n");
    EXPECT_EQ(resolve_error(), "QVX could not inspect the configured credential backend. " + kHint);
    // Credentials in a URL that git echoes never reach the error text.
    fake_git("echo \"fatal: bad url https://bob:hunter2@example.com/x\" >&2; exit 128\n");
    std::string text = resolve_error();
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;

    // Exit code 1 with nothing on standard error: nothing is configured.
    fake_git("exit 1\n");
    EXPECT_EQ(resolve(), subcommand("libsecret"));
    // Values are trimmed and empty lines dropped; the last acceptable one wins.
    fake_git("printf '  libsecret  \\n\\n store\\n\\n'; exit 0\n");
    EXPECT_EQ(resolve(), subcommand("libsecret"));
}

TEST_F(ResolveWithFakeGit, ExecPathFailuresFallBackToTheInstalledCopy) {
    struct Case {
        std::string exec_part;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"echo 'fatal: broken' >&2; exit 2\n", "QVX could not locate Git's native credential support: fatal: broken. " + kHint},
        {"exit 3\n", "QVX could not locate Git's native credential support. " + kHint},
        {"printf '  \\n'; exit 0\n", "Git returned an empty credential support path. " + kHint},
    };
    for (const auto& c : cases) {
        fake_git("exit 1\n", c.exec_part);
        fs::remove(installed());
        EXPECT_EQ(resolve_error(), c.error);
        add_installed_copy();
        EXPECT_EQ(resolve(), helper_path(installed().string())) << c.error;
        // But not for a helper whose name is not exactly "libsecret".
        env_.set_helpers({"LibSecret"});
        fake_git("printf 'LibSecret\\n'; exit 0\n", c.exec_part);
        EXPECT_EQ(resolve_error(), c.error);
        env_.set_helpers({});
    }
}

// A URL comes from outside (a remote's settings): whatever it looks like, git reads it as the URL
// to match, never as one of its options.
TEST_F(ResolveWithFakeGit, AnOptionShapedUrlReachesGitAfterTheEndOfItsOptions) {
    add_exec_helper();
    const fs::path seen = env_.root() / "config-args";
    fake_git("printf '%s\\n' \"$@\" > '" + seen.string() + "'\n");
    for (const std::string url : {"https://example.com/x", "--exec=touch pwned", "-oProxyCommand=touch pwned"}) {
        SCOPED_TRACE(url);
        try {
            resolve(url);
        } catch (const AppError&) {
            // git's own refusal of a URL it cannot read is the caller's to report
        }
        const std::string args = test::read_file(seen);
        EXPECT_EQ(args, "config\n--get-urlmatch\n--\ncredential.helper\n" + url + "\n");
        EXPECT_FALSE(fs::exists(env_.cwd() / "pwned"));
    }
}

// Git's helper folder is asked for once in a process for each git and exec path, and a failed
// answer is asked again; the configuration is read afresh for every URL, and whether the helper
// is still there is looked at every time.
TEST_F(ResolveWithFakeGit, GitsHelperFolderIsAskedOnceTheConfigurationEveryTime) {
    add_exec_helper();
    const fs::path asked = env_.root() / "asked";
    const fs::path broken = env_.root() / "exec-path-broken";
    CredEnv::script(env_.root() / "fakebin" / "git",
                    "echo \"$1\" >> '" + asked.string() + "'\n"
                    "if [ \"$1\" = --exec-path ] && [ -e '" + broken.string() + "' ]; then exit 3; fi\n"
                    "exec /usr/bin/git \"$@\"\n");
    env_.set_path((env_.root() / "fakebin").string() + ":/usr/bin:/bin");
    const auto asked_lines = [&] {
        const std::string text = test::read_file(asked);
        fs::remove(asked);
        return text;
    };

    EXPECT_EQ(resolve("qvx-sec://vault/one"), subcommand("libsecret"));
    EXPECT_EQ(resolve("qvx-sec://vault/two"), subcommand("libsecret"));
    EXPECT_EQ(asked_lines(), "config\n--exec-path\nconfig\n");

    // A helper the configuration names from now on is taken at once.
    const fs::path own = env_.root() / "own" / "git-credential-libsecret";
    CredEnv::script(own, "exit 0\n");
    env_.set_helpers({own.string()});
    EXPECT_EQ(resolve("qvx-sec://vault/one"), helper_path(own.string()));
    // One that went away is missed at once.
    env_.set_helpers({});
    fs::remove(exec_dir() / "git-credential-libsecret");
    EXPECT_THROW(resolve("qvx-sec://vault/one"), AppError);
    EXPECT_EQ(asked_lines(), "config\nconfig\n");

    // Another exec path is asked for; while git fails to answer, it is asked every time.
    const fs::path other = env_.root() / "other-exec";
    CredEnv::script(other / "git-credential-libsecret", "exit 0\n");
    env_.env().set("GIT_EXEC_PATH", other.string());
    test::write_file(broken, "");
    EXPECT_THROW(resolve("qvx-sec://vault/one"), AppError);
    fs::remove(broken);
    EXPECT_EQ(resolve("qvx-sec://vault/one"), subcommand("libsecret"));
    EXPECT_EQ(resolve("qvx-sec://vault/one"), subcommand("libsecret"));
    EXPECT_EQ(asked_lines(), "config\n--exec-path\nconfig\n--exec-path\nconfig\n");
}

TEST_F(ResolveBackend, GitThatCannotStartIsReported) {
    add_installed_copy();
    env_.set_path((env_.root() / "empty").string());
    EXPECT_EQ(resolve_error(), "QVX could not inspect the configured credential backend: No such file or directory "
                               "(os error 2). " + kHint);
}

}  // namespace
}  // namespace qm::credentials
