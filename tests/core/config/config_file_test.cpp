// config.toml on disk: creation, the upgrade on read, safe replacement and the forge-host entry
// operations that need no credential store (those that do run in config_keyring_test.cpp).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <thread>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "core/config/app_config.hpp"
#include "temp_env.hpp"
#include "error_text.hpp"
#include "files.hpp"
#include "child_processes.hpp"

namespace qm::state {
namespace {
namespace fs = std::filesystem;
using test::error_of;
using test::mode_of;
using test::names_in;
using test::read_file;
using test::run_in_children;
using test::TempEnv;
using test::write_file;

constexpr const char* kMinimal =
    "roots = []\nextra_paths = []\nmax_depth = 6\nrefresh_interval_secs = 60\nauto_fetch = false\ntheme = \"dark\"\n";
constexpr const char* kId = "telemetry_installation_id = \"0e4c1c55-9e0f-4b6e-8a57-3c1a2b3c4d5e\"\n";

fs::path config(const TempEnv& env) { return env.config_home() / "quillmoor" / "config.toml"; }

// The names in the folder but the lock file that processes take in turn around their changes.
std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names = names_in(dir);
    std::erase(names, "config.toml.lock");
    return names;
}

bool is_v4_uuid(const std::string& s) {
    static const std::regex re("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    return std::regex_match(s, re);
}

TEST(ConfigFile, FirstReadWritesTheDefaultsPrivately) {
    TempEnv env;
    ::mode_t old_mask = ::umask(022);
    AppConfig first = read_config_file();
    ::umask(old_mask);

    ASSERT_TRUE(first.telemetry_installation_id);
    EXPECT_TRUE(is_v4_uuid(*first.telemetry_installation_id)) << *first.telemetry_installation_id;
    AppConfig expected;
    expected.telemetry_installation_id = first.telemetry_installation_id;
    EXPECT_EQ(first, expected);
    EXPECT_EQ(expected.max_depth, 6u);
    EXPECT_EQ(expected.refresh_interval_secs, 60u);
    EXPECT_EQ(expected.theme, "dark");
    EXPECT_TRUE(expected.telemetry_enabled);

    EXPECT_EQ(mode_of(config(env)), 0600u);
    EXPECT_EQ(parse_app_config(read_file(config(env))), first);
    // Nothing but the file and the installation's id kept beside it is left in the folder (no
    // temporary siblings).
    EXPECT_EQ(files_in(config(env).parent_path()), (std::vector<std::string>{"config.toml", "installation-id"}));

    // Later reads find it as written and do not write again.
    std::string text = read_file(config(env));
    EXPECT_EQ(read_config_file(), first);
    EXPECT_EQ(read_file(config(env)), text);

    // Another installation gets another id.
    TempEnv other;
    EXPECT_NE(read_config_file().telemetry_installation_id, first.telemetry_installation_id);
}

TEST(ConfigFile, FirstReadsAtTheSameTimeAgreeOnOneInstallationId) {
    TempEnv env;
    std::vector<std::optional<std::string>> ids(16);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < ids.size(); ++i)
        threads.emplace_back([&, i] { ids[i] = read_config_file().telemetry_installation_id; });
    for (auto& t : threads) t.join();
    std::set<std::optional<std::string>> distinct(ids.begin(), ids.end());
    ASSERT_EQ(distinct.size(), 1u);
    EXPECT_EQ(parse_app_config(read_file(config(env))).telemetry_installation_id, ids[0]);
}

// Processes that start at once on a damaged, set-aside settings file with no id kept yet (a
// window and a headless run) make one id between them and keep it.
TEST(ConfigFile, ProcessesStartingAtOnceWithoutAFileAgreeOnOneInstallationId) {
    TempEnv env;
    write_file(config(env), "theme = [damaged");
    EXPECT_NE(error_of([] { read_config_file(); }), "no error");  // set aside now
    fs::remove(config(env).parent_path() / "installation-id");
    constexpr int kProcesses = 6;
    const fs::path answers = env.root() / "answers";
    fs::create_directories(answers);
    int ok = run_in_children(kProcesses, [&](int p) {
        write_file(answers / std::to_string(p), read_config_file().telemetry_installation_id.value_or("none"));
    });
    ASSERT_EQ(ok, kProcesses);
    std::set<std::string> ids;
    for (int p = 0; p < kProcesses; ++p) ids.insert(read_file(answers / std::to_string(p)));
    ASSERT_EQ(ids.size(), 1u) << ::testing::PrintToString(ids);
    EXPECT_NE(*ids.begin(), "none");
    EXPECT_EQ(read_config_file().telemetry_installation_id, *ids.begin());
}

TEST(ConfigFile, UpgradeFoldsLegacyHostsAndRewritesOnlyWhenSomethingChanged) {
    const struct {
        const char* name;
        std::string file;
        std::vector<ForgeHost> hosts;
        std::vector<std::string> gitlab_hosts;
        bool rewritten = true;
    } cases[] = {
        {"legacy host list, trimmed and lower-cased, duplicates folded",
         std::string(kMinimal) + kId + "gitlab_hosts = [\" GitLab.Example.COM \", \"gitlab.example.com\", \"  \"]\n",
         {{"gitlab.example.com", ForgeKind::gitlab, false, std::nullopt}},
         {" GitLab.Example.COM ", "gitlab.example.com", "  "}},
        {"a github host listed among the gitlab hosts stays listed",
         std::string(kMinimal) + kId +
             "gitlab_hosts = [\"github.com\"]\n[[forge_hosts]]\nhost = \"github.com\"\nkind = \"github\"\n",
         {{"github.com", ForgeKind::github, false, std::nullopt}},
         {"github.com"},
         false},
        {"a gitlab host missing from the list is added to it",
         std::string(kMinimal) + kId + "[[forge_hosts]]\nhost = \"git.corp\"\nkind = \"gitlab\"\n",
         {{"git.corp", ForgeKind::gitlab, false, std::nullopt}},
         {"git.corp"}},
        {"blank tokens are no tokens; has_token stays as it was",
         std::string(kMinimal) + kId +
             "[[forge_hosts]]\nhost = \"a.example\"\nkind = \"gitea\"\ntoken = \"   \"\n"
             "[[forge_hosts]]\nhost = \"b.example\"\nkind = \"custom\"\nhas_token = true\ntoken = \"\"\n",
         {{"a.example", ForgeKind::gitea, false, std::nullopt}, {"b.example", ForgeKind::custom, true, std::nullopt}},
         {}},
        {"a legacy token table with only a blank token adds no host but goes",
         std::string(kMinimal) + kId + "[gitlab_tokens]\n\"gitlab.example.com\" = \" \"\n",
         {},
         {}},
    };
    for (const auto& c : cases) {
        TempEnv env;
        write_file(config(env), c.file);
        AppConfig read = read_config_file();
        EXPECT_EQ(read.forge_hosts, c.hosts) << c.name;
        EXPECT_EQ(read.gitlab_hosts, c.gitlab_hosts) << c.name;
        EXPECT_EQ(read.telemetry_installation_id, "0e4c1c55-9e0f-4b6e-8a57-3c1a2b3c4d5e") << c.name;

        std::string text = read_file(config(env));
        EXPECT_EQ(text != c.file, c.rewritten) << c.name;
        EXPECT_EQ(text.find("\ntoken ="), std::string::npos) << c.name;
        EXPECT_EQ(text.find("gitlab_tokens"), std::string::npos) << c.name;
        EXPECT_EQ(parse_app_config(text), read) << c.name;
        // A second read finds nothing more to do.
        EXPECT_EQ(read_config_file(), read) << c.name;
        EXPECT_EQ(read_file(config(env)), text) << c.name;
    }

    // A file already in the current form is never rewritten, and a missing id is assigned once.
    TempEnv env;
    write_file(config(env), std::string(kMinimal) + kId);
    read_config_file();
    EXPECT_EQ(read_file(config(env)), std::string(kMinimal) + kId);
    write_file(config(env), kMinimal);
    auto id = read_config_file().telemetry_installation_id;
    ASSERT_TRUE(id && is_v4_uuid(*id));
    EXPECT_EQ(read_config_file().telemetry_installation_id, id);
}

TEST(ConfigFile, ADamagedFileIsMovedAsideOnceAndTheErrorReturned) {
    const struct {
        std::string content;
        std::string error;
    } cases[] = {
        {"roots = []\nextra_paths = []\nmax_depth = \"deep\"\n", "toml parse error: TOML parse error at line 3, column 13"},
        {"roots = [\n", "toml parse error: TOML parse error at line 1"},
        // A NUL byte in the offending line is shown as its picture: the text goes on past it to the
        // caret and the reason.
        {std::string("[") + '\0', "toml parse error: TOML parse error at line 1, column 2\n  |\n1 | [\xe2\x90\x80\n  |  ^\n"
                                  "Error while parsing key: expected bare key starting character or string delimiter, saw "
                                  "'\\u0000'\n"},
        {std::string(kMinimal) + "theme = \"\xff\"\n", "io error: stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        TempEnv env;
        write_file(config(env), c.content);
        std::string err = error_of([] { read_config_file(); });
        EXPECT_EQ(err.substr(0, c.error.size()), c.error) << err;
        // The user's file is kept, byte for byte, beside the place it stood.
        EXPECT_FALSE(fs::exists(config(env)));
        EXPECT_EQ(read_file(config(env).string() + ".invalid"), c.content);

        // The next read starts from the defaults; the damaged copy is not touched again.
        AppConfig fresh = read_config_file();
        EXPECT_EQ(fresh.max_depth, 6u);
        EXPECT_EQ(read_file(config(env).string() + ".invalid"), c.content);
    }

    // A file that cannot be read at all stays where it is: that may pass, and the settings with it.
    TempEnv env;
    fs::create_directories(config(env));
    EXPECT_EQ(error_of([] { read_config_file(); }), "io error: Is a directory (os error 21)");
    EXPECT_TRUE(fs::is_directory(config(env)));
    EXPECT_FALSE(fs::exists(config(env).string() + ".invalid"));
    EXPECT_EQ(error_of([] { write_config_file(AppConfig{}); }), "io error: Is a directory (os error 21)");
}

// Every damaged file the user had is kept, each under a name of its own, and config.toml is not
// written with the defaults behind the user's back while a damaged copy waits to be repaired.
TEST(ConfigFile, DamagedCopiesAreNeverReplacedAndDefaultsWaitForASave) {
    TempEnv env;
    const fs::path aside = config(env).string() + ".invalid";
    const std::string first = "roots = [\n";
    const std::string second = std::string(kMinimal) + "max_depth = \"deep\"\n";
    write_file(config(env), first);
    EXPECT_NE(error_of([] { read_config_file(); }), "no error");

    // Reads now answer the defaults from memory and leave the folder as it is.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(read_config_file().max_depth, 6u);
    EXPECT_FALSE(fs::exists(config(env))) << "the defaults were written over the user's settings";
    EXPECT_EQ(files_in(config(env).parent_path()), (std::vector<std::string>{"config.toml.invalid", "installation-id"}));

    // A second damaged file gets a name of its own; the first copy is untouched.
    write_file(config(env), second);
    EXPECT_NE(error_of([] { read_config_file(); }), "no error");
    EXPECT_EQ(read_file(aside), first);
    std::vector<std::string> names = files_in(config(env).parent_path());
    ASSERT_EQ(names.size(), 3u) << ::testing::PrintToString(names);
    EXPECT_EQ(names[0], "config.toml.invalid");
    EXPECT_EQ(names[2], "installation-id");
    EXPECT_TRUE(std::regex_match(names[1], std::regex(R"(config\.toml\.invalid-\d{8}T\d{6}Z)"))) << names[1];
    EXPECT_EQ(read_file(config(env).parent_path() / names[1]), second);

    // A third within the same second is told apart by a count.
    write_file(config(env), "theme = 1\n");
    EXPECT_NE(error_of([] { read_config_file(); }), "no error");
    EXPECT_EQ(files_in(config(env).parent_path()).size(), 4u);  // beside the installation id
    EXPECT_EQ(read_file(aside), first);
    EXPECT_EQ(read_file(config(env).parent_path() / names[1]), second);

    // Saving on purpose writes the file, which is then read as any other.
    AppConfig chosen = read_config_file();
    chosen.max_depth = 3;
    write_config_file(chosen);
    EXPECT_EQ(read_config_file(), chosen);
    EXPECT_EQ(read_file(aside), first);
}

// While a damaged file waits to be repaired, the defaults answered from memory are the same on
// every read, installation id included: features that read the configuration again must not
// each see the program as a new installation. The user's save ends the wait.
TEST(ConfigFile, DefaultsWaitingForASaveKeepOneInstallationId) {
    TempEnv env;
    write_file(config(env), "roots = [\n");
    EXPECT_NE(error_of([] { read_config_file(); }), "no error");

    const AppConfig waiting = read_config_file();
    ASSERT_TRUE(waiting.telemetry_installation_id);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(read_config_file(), waiting);
    EXPECT_FALSE(fs::exists(config(env)));

    AppConfig chosen = waiting;
    chosen.theme = "light";
    write_config_file(chosen);
    EXPECT_EQ(read_config_file(), chosen);
    EXPECT_EQ(parse_app_config(read_file(config(env))).telemetry_installation_id, waiting.telemetry_installation_id);

    // Another installation whose file waits as well gets an id of its own.
    TempEnv other;
    write_file(config(other), "theme = 1\n");
    EXPECT_NE(error_of([] { read_config_file(); }), "no error");
    EXPECT_NE(read_config_file().telemetry_installation_id, waiting.telemetry_installation_id);
}

// Processes that each read, change and write config.toml at the same time: every change holds,
// none is undone by another process writing the copy it read before.
TEST(ConfigFile, ChangesFromSeveralProcessesAreAllKept) {
    TempEnv env;
    read_config_file();  // the file exists before the processes start, as it does for a running window
    constexpr int kProcesses = 6;
    constexpr int kChanges = 15;
    int ok = run_in_children(kProcesses, [](int p) {
        for (int i = 0; i < kChanges; ++i) {
            auto lock = lock_config_file();
            AppConfig c = read_config_file();
            c.extra_paths.push_back("/p" + std::to_string(p) + "/" + std::to_string(i));
            write_config_file(c);
        }
    });
    ASSERT_EQ(ok, kProcesses);
    std::set<std::string> kept;
    for (const auto& p : read_config_file().extra_paths) kept.insert(p);
    EXPECT_EQ(kept.size(), static_cast<std::size_t>(kProcesses * kChanges));
}

TEST(ConfigFile, WritesReplaceTheFileWholeAndKeepUnstoredTokens) {
    TempEnv env;
    write_file(config(env), "old content");
    ::chmod(config(env).c_str(), 0644);

    AppConfig c;
    c.telemetry_installation_id = "0e4c1c55-9e0f-4b6e-8a57-3c1a2b3c4d5e";
    c.gitlab_tokens = {{"h", "legacy-secret"}};
    c.github_token = "legacy-github";
    c.forge_hosts = {{"gitlab.example.com", ForgeKind::gitlab, true, "held-token"},
                     {"github.com", ForgeKind::github, true, std::nullopt}};
    write_config_file(c);
    EXPECT_EQ(mode_of(config(env)), 0600u);
    std::string text = read_file(config(env));
    EXPECT_NE(text.find("[[forge_hosts]]\nhost = \"gitlab.example.com\"\nkind = \"gitlab\"\nhas_token = true\n"
                        "token = \"held-token\"\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("legacy"), std::string::npos) << text;
    AppConfig back = parse_app_config(text);
    EXPECT_EQ(back.forge_hosts, c.forge_hosts);
    // No other written form carries it.
    EXPECT_EQ(to_toml(c).find("held-token"), std::string::npos);
    EXPECT_EQ(records::to_json(c).find("held-token"), std::string::npos);
    EXPECT_EQ(files_in(config(env).parent_path()), (std::vector<std::string>{"config.toml", "installation-id"}));

    // A record that cannot be written leaves the file as it was.
    AppConfig bad = c;
    bad.roots = {"/bad\xff"};
    EXPECT_EQ(error_of([&] { write_config_file(bad); }),
              "toml serialize error: path contains invalid UTF-8 characters");
    EXPECT_EQ(read_file(config(env)), text);
}

TEST(ConfigPaths, ConfigFolderIsCreatedOnDemand) {
    TempEnv env;
    EXPECT_FALSE(fs::exists(env.config_home() / "quillmoor"));
    EXPECT_EQ(app_config_dir_ensure(), env.config_home() / "quillmoor");
    EXPECT_TRUE(fs::is_directory(env.config_home() / "quillmoor"));
    EXPECT_FALSE(fs::exists(config(env)));
}

TEST(ForgeHostKey, HostBytesOutsideTheUnreservedSetAreEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"gitlab.example.com", "qvx-forge://host/gitlab.example.com"},
        {"git.example.com:8443", "qvx-forge://host/git.example.com%3A8443"},
        {"A-b_c~d", "qvx-forge://host/A-b_c~d"},
        {" x/y@z", "qvx-forge://host/%20x%2Fy%40z"},
        {"\xC3\xA4", "qvx-forge://host/%C3%A4"},
        {"", "qvx-forge://host/"},
    };
    for (const auto& [host, key] : cases) EXPECT_EQ(forge_host_credential_key(host), key) << host;
}

TEST(ForgeHostEntries, ContainsHostIgnoresCaseAndSpacesOfEntriesOnly) {
    const std::vector<std::string> list = {"  GitLab.Example.COM ", "other.host"};
    EXPECT_TRUE(contains_host_ignore_case(list, "gitlab.example.com"));
    EXPECT_TRUE(contains_host_ignore_case(list, "GITLAB.EXAMPLE.COM"));
    EXPECT_TRUE(contains_host_ignore_case(list, "OTHER.host"));
    EXPECT_FALSE(contains_host_ignore_case(list, " gitlab.example.com"));
    EXPECT_FALSE(contains_host_ignore_case(list, "gitlab.example"));
    EXPECT_FALSE(contains_host_ignore_case({}, "gitlab.example.com"));
}

TEST(ForgeHostEntries, LegacyTokensBecomeHostsInKeyOrder) {
    AppConfig c;
    c.telemetry_installation_id = "id";
    c.gitlab_hosts = {"b.example"};
    c.forge_hosts = {{"B.Example", ForgeKind::gitea, false, std::nullopt}};
    c.gitlab_tokens = {{" B.EXAMPLE ", " tok-b "}, {"A.example", "tok-a"}, {"c.example", "  "}};
    c.github_token = "tok-gh";
    EXPECT_TRUE(migrate_legacy_forge_hosts(c));
    // The existing entry (matched without regard to case) keeps its kind and takes the token.
    EXPECT_EQ(c.forge_hosts, (std::vector<ForgeHost>{{"B.Example", ForgeKind::gitea, true, "tok-b"},
                                                     {"a.example", ForgeKind::gitlab, true, "tok-a"},
                                                     {"github.com", ForgeKind::github, true, "tok-gh"}}));
    EXPECT_EQ(c.gitlab_hosts, (std::vector<std::string>{"b.example", "a.example"}));
    EXPECT_TRUE(c.gitlab_tokens.empty());
    EXPECT_FALSE(c.github_token);
    EXPECT_EQ(c.telemetry_installation_id, "id");

    // A token already stored wins over one found later.
    AppConfig stored;
    stored.forge_hosts = {{"h.example", ForgeKind::gitlab, true, std::nullopt}};
    add_forge_host_entry(stored, "H.example", ForgeKind::github, "new");
    add_forge_host_entry(stored, "", ForgeKind::github, "t");
    add_forge_host_entry(stored, "x.example", ForgeKind::github, " ");
    EXPECT_EQ(stored.forge_hosts, (std::vector<ForgeHost>{{"h.example", ForgeKind::gitlab, true, std::nullopt}}));
    add_forge_host_entry(stored, "\xC3\x84" "B.example", ForgeKind::custom, "t");
    EXPECT_EQ(stored.forge_hosts.back().host, "\xC3\xA4" "b.example");
}

// A host is checked before it is added: a value no server can have (10 MB of it was once taken and
// written twice into config.toml) is refused, and the record is left as it was.
TEST(ForgeHostEntries, OnlyHostsOfAHostsSizeAndShapeAreAdded) {
    const std::string too_long = "invalid argument: host is longer than 253 bytes; give the server's name, such as "
                                 "gitlab.example.com";
    const std::string shape = "invalid argument: host may hold only letters, digits, '-', '_' and '.', then ':' and "
                              "a port number; an IPv6 address goes in brackets";
    const std::string port = "invalid argument: host has a port that is not a number from 1 to 65535";
    const struct {
        std::string host;
        std::string error;  // empty: added
    } cases[] = {
        {"gitlab.example.com", ""},
        {"git.corp:8443", ""},
        {"localhost:1", ""},
        {"my_host-1.internal", ""},
        {"127.0.0.1:3000", ""},
        {"[::1]:8443", ""},
        {"[fe80::1]", ""},
        {"b\xC3\xBC" "cher.example", ""},
        {std::string(253, 'a'), ""},
        {std::string(253, 'a') + ":65535", ""},
        {std::string(254, 'a'), too_long},
        {std::string(10'000'000, 'a'), too_long},
        {"git example.com", shape},
        {"git/example.com", shape},
        {"user@git.example.com", shape},
        {"https://git.example.com", shape},
        {"git.example.com\n", shape},
        {"tab\there", shape},
        {"bad\xff.example", shape},
        {"::1", shape},
        {"[::1", shape},
        {"[::g]", shape},
        {"[]", shape},
        {":8443", shape},
        {"git.example.com:", port},
        {"git.example.com:0", port},
        {"git.example.com:65536", port},
        {"git.example.com:84a3", shape},
        {"git.example.com:1:2", shape},
    };
    for (const auto& c : cases) {
        AppConfig config;
        config.forge_hosts = {{"kept.example", ForgeKind::gitea, false, std::nullopt}};
        const AppConfig before = config;
        std::string error;
        try {
            add_or_remove_config_host(config, c.host, ForgeKind::gitlab);
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Invalid);
            error = e.text();
        }
        EXPECT_EQ(error, c.error) << c.host.substr(0, 40);
        if (!c.error.empty()) EXPECT_EQ(config, before) << c.host.substr(0, 40);
        else EXPECT_EQ(config.forge_hosts.back().host, c.host);
    }
}

TEST(ForgeHostEntries, AddOrRemoveKeepsTheGitlabListInStep) {
    AppConfig c;
    c.gitlab_hosts = {" Git.Example ", "GIT.example", "other"};
    c.forge_hosts = {{"Git.Example", ForgeKind::gitlab, false, std::nullopt}};

    // Another kind: every case variant leaves the list; the existing entry is found and changed.
    ForgeHost& entry = add_or_remove_config_host(c, "git.example", ForgeKind::github);
    EXPECT_EQ(&entry, &c.forge_hosts[0]);
    EXPECT_EQ(entry.kind, ForgeKind::github);
    EXPECT_EQ(c.gitlab_hosts, std::vector<std::string>{"other"});
    EXPECT_EQ(c.forge_hosts.size(), 1u);

    // Gitlab: appended as passed, once.
    add_or_remove_config_host(c, "new.example", ForgeKind::gitlab);
    add_or_remove_config_host(c, "new.example", ForgeKind::gitlab);
    EXPECT_EQ(c.gitlab_hosts, (std::vector<std::string>{"other", "new.example"}));
    EXPECT_EQ(c.forge_hosts.back(), (ForgeHost{"new.example", ForgeKind::gitlab, false, std::nullopt}));

    // Removing an entry without a stored token needs no credential store; the gitlab list loses
    // the host also when no entry matched.
    c.gitlab_hosts.push_back(" NEW.example");
    c.forge_hosts.push_back({"held.example", ForgeKind::gitea, true, "in-memory"});
    remove_forge_host_entry_token(c, "new.example");
    remove_forge_host_entry_token(c, "git.example");
    remove_forge_host_entry_token(c, "held.example");  // a token only in memory is just dropped
    remove_forge_host_entry_token(c, "other");
    EXPECT_TRUE(c.forge_hosts.empty());
    EXPECT_TRUE(c.gitlab_hosts.empty());
}

}  // namespace
}  // namespace qm::state
