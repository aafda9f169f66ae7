// Runs inside tests/support/with_keyring.sh: a private session bus with an unlocked keyring.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "cred_env.hpp"
#include "core/config/bound_secret.hpp"
#include "core/config/idle_lock.hpp"
#include "core/config/os_store.hpp"
#include "core/config/vault.hpp"
#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "git_repo.hpp"
#include "features/security/idle_lock.hpp"
#include "features/security/policy_set.hpp"

namespace qm::credentials {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::CredEnv;
using test::error_of;

// Two kilobytes of text that a careless reader would damage: "=" signs, non-ASCII letters,
// an emoji, and white space at both ends.
std::string awkward_secret() {
    const std::string pieces[] = {"a=b", " ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "==", "\t", "Z9", "%41", "\\"};
    std::string s = "  ";
    for (size_t i = 0; s.size() < 2048; ++i) s += pieces[(i * 7) % std::size(pieces)];
    return s + " ";
}

class Keyring : public ::testing::Test {
protected:
    CredEnv env_;
};

TEST_F(Keyring, SecretsReadBackByteForByte) {
    const std::string secret = awkward_secret();
    ASSERT_GE(secret.size(), 2048u);
    const std::string key = "https://git.example.com/org/repo.git";
    os_credential_store(key, "quillmoor", secret);
    auto got = os_credential_get(key, "quillmoor");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->username, "quillmoor");
    EXPECT_TRUE(got->password == secret) << "read back " << got->password.size() << " bytes";

    // Replacing, then removing.
    os_credential_store(key, "quillmoor", "second");
    EXPECT_EQ(os_credential_get(key, "quillmoor")->password, "second");
    os_credential_erase(key, "quillmoor");
    EXPECT_FALSE(os_credential_get(key, "quillmoor"));
    os_credential_erase(key, "quillmoor");  // nothing left to remove is fine
    // Spaces alone are a secret too.
    os_credential_store(key, "quillmoor", "   ");
    EXPECT_EQ(os_credential_get(key, "quillmoor")->password, "   ");
}

TEST_F(Keyring, ItemsAreKeptApart) {
    os_credential_store("qvx-sec://vault/x", "quillmoor", "x-secret");
    os_credential_store("qvx-sec://vault:8443/x", "quillmoor", "port-secret");
    os_credential_store("qvx-sec://vault/x", "other", "other-secret");
    EXPECT_EQ(os_credential_get("qvx-sec://vault/x", "quillmoor")->password, "x-secret");
    EXPECT_EQ(os_credential_get("qvx-sec://vault:8443/x", "quillmoor")->password, "port-secret");
    EXPECT_EQ(os_credential_get("qvx-sec://vault/x", "other")->password, "other-secret");
    // A key without a path, or without the port, is another item, not a wildcard.
    EXPECT_FALSE(os_credential_get("qvx-sec://vault", "quillmoor"));
    EXPECT_FALSE(os_credential_get("qvx-sec://vault/y", "quillmoor"));
    EXPECT_FALSE(os_credential_get("qvx-sec://vault/x/y", "quillmoor"));
    EXPECT_FALSE(os_credential_get("qvx-other://vault/x", "quillmoor"));
    os_credential_erase("qvx-sec://vault/x", "quillmoor");
    EXPECT_FALSE(os_credential_get("qvx-sec://vault/x", "quillmoor"));
    EXPECT_EQ(os_credential_get("qvx-sec://vault:8443/x", "quillmoor")->password, "port-secret");
    EXPECT_EQ(os_credential_get("qvx-sec://vault/x", "other")->password, "other-secret");
}

// The attributes the window shows for an item are the ones a user finds it by with secret-tool.
TEST_F(Keyring, SecretToolFindsAnItemByItsKeyringAttributes) {
    const struct {
        std::string key, label, secret;
    } items[] = {
        {vault_item_key("mcp-session-read", std::nullopt), std::string(VAULT_LABEL), "read-token"},
        {"qvx-sec://vault:8443/x", "quillmoor", "port-secret"},
        {"qvx-sec://vault", "other", "no-path-secret"},
    };
    for (const auto& item : items) os_credential_store(item.key, item.label, item.secret);
    for (const auto& item : items) {
        SCOPED_TRACE(item.key);
        std::vector<std::string> lookup{"secret-tool", "lookup"};
        for (const auto& a : keyring_item_attributes(item.key, item.label)) {
            lookup.push_back(a.name);
            lookup.push_back(a.value);
        }
        auto found = test::run_command(lookup);
        EXPECT_EQ(found.exit_code, 0) << found.err;
        EXPECT_EQ(found.out, item.secret);
    }
    const auto names = [](const std::vector<KeyringAttribute>& attributes) {
        std::string all;
        for (const auto& a : attributes) all += a.name + "=" + a.value + " ";
        return all;
    };
    EXPECT_EQ(names(keyring_item_attributes("qvx-sec://vault:8443/x", "quillmoor")),
              "protocol=qvx-sec host=vault port=8443 path=x user=quillmoor ");
    EXPECT_EQ(names(keyring_item_attributes("qvx-sec://vault", "other")), "protocol=qvx-sec host=vault user=other ");
}

// What the desktop's own keyring tool finds under an item's attributes, as another tool of the user
// reads it; nothing when it finds nothing.
std::optional<std::string> looked_up(const std::string& key, const std::string& label) {
    std::vector<std::string> lookup{"secret-tool", "lookup"};
    for (const auto& a : keyring_item_attributes(key, label)) {
        lookup.push_back(a.name);
        lookup.push_back(a.value);
    }
    auto found = test::run_command(lookup);
    if (found.exit_code != 0) return std::nullopt;
    return found.out;
}

// A secret bound to its server stays byte for byte under its own item, where the user's other
// tools read it, whichever version stored it: the binding lives in an item of its own beside it,
// and still holds a request for another server off.
TEST_F(Keyring, ABoundSecretStaysWhereOtherToolsReadIt) {
    const std::string secret = awkward_secret();
    const std::string key = "qvx-ai://provider/anthropic";
    const std::string home = "https://api.anthropic.com";
    const std::string other = "https://attacker.example";
    auto elsewhere = [](std::string_view) { return std::string("bound elsewhere"); };
    const struct {
        const char* name;
        std::function<void()> store;
    } stored_by[] = {
        {"this version", [&] { bound_credential_store(key, "quillmoor", bind_secret(secret, home)); }},
        // The version before kept the bound form whole; the one before that, the bare secret.
        {"the version before", [&] { os_credential_store(key, "quillmoor", bind_secret(secret, home)); }},
        {"a version before binding", [&] { os_credential_store(key, "quillmoor", secret); }},
    };
    for (const auto& version : stored_by) {
        SCOPED_TRACE(version.name);
        bound_credential_erase(key, "quillmoor");
        version.store();
        // The first request for the server it has served answers it (an unbound one is bound so).
        EXPECT_TRUE(credential_get_bound(key, "quillmoor", home, elsewhere) == secret);
        EXPECT_TRUE(looked_up(key, "quillmoor") == secret) << "another tool reads something else";
        EXPECT_EQ(binding_of(bound_credential_get(key, "quillmoor")->password, home), Binding::same);
        EXPECT_NE(error_of([&] { credential_get_bound(key, "quillmoor", other, elsewhere); }).find("bound elsewhere"),
                  std::string::npos);
        EXPECT_TRUE(credential_get_bound(key, "quillmoor", home, elsewhere) == secret);
    }
    // The user replaces the key by another tool: it still goes only where the old one went.
    os_credential_store(key, "quillmoor", "new-key");
    EXPECT_EQ(credential_get_bound(key, "quillmoor", home, elsewhere), "new-key");
    EXPECT_THROW(credential_get_bound(key, "quillmoor", other, elsewhere), AppError);
    // Moved to another server, the key follows it; stored unbound, it has no binding left.
    EXPECT_EQ(credential_rebind_for(key, "quillmoor", home, other), Rebound::forgotten);
    EXPECT_EQ(looked_up(key, "quillmoor"), std::nullopt);
    bound_credential_store(key, "quillmoor", "plain");
    EXPECT_EQ(bound_credential_get(key, "quillmoor")->password, "plain");
    EXPECT_EQ(credential_rebind_for(key, "quillmoor", std::nullopt, other), Rebound::kept);
    EXPECT_EQ(looked_up(key, "quillmoor"), "plain");
    EXPECT_EQ(credential_get_bound(key, "quillmoor", other, elsewhere), "plain");
    bound_credential_erase(key, "quillmoor");
    EXPECT_FALSE(os_credential_get(key, "quillmoor"));
    EXPECT_FALSE(os_credential_get(binding_item_key(key), "quillmoor"));

    // Vault items that hold a bound secret, the same way.
    vault_set_bound("service:jira", std::nullopt, "jira-token", "https://j.example");
    EXPECT_EQ(looked_up(vault_item_key("service:jira", std::nullopt), std::string(VAULT_LABEL)), "jira-token");
    EXPECT_EQ(vault_get_bound("service:jira", std::nullopt, "https://j.example", "elsewhere"), "jira-token");
    EXPECT_NE(error_of([&] { vault_get_bound("service:jira", std::nullopt, other, "elsewhere"); }).find("elsewhere"),
              std::string::npos);
    // Saved again for another site, it answers there only.
    vault_set_bound("service:jira", std::nullopt, "jira-token-2", other);
    EXPECT_EQ(vault_get_bound("service:jira", std::nullopt, other, "elsewhere"), "jira-token-2");
    EXPECT_THROW(vault_get_bound("service:jira", std::nullopt, "https://j.example", "elsewhere"), AppError);
    vault_erase("service:jira", std::nullopt);
    EXPECT_FALSE(os_credential_get(binding_item_key(vault_item_key("service:jira", std::nullopt)), std::string(VAULT_LABEL)));
}

// Runs `body` in a process of its own; its exit code is what `body` answers (255 for an exception).
pid_t in_process_of_its_own(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    int code = 255;
    try {
        code = body();
    } catch (...) {
    }
    ::_exit(code);
}

int exit_code_of(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Two processes save one bound secret over and over, each for a server of its own, and read it for
// both servers after each save, while this one reads it the whole time: no read ever answers a
// secret for a server it was not given for (the secret and its binding are two items, and a reader
// or a writer between another writer's writes paired one writer's secret with the other's
// server), the secret each writer keeps in an item of its own is all there, and the shared item is
// left whole, its secret byte for byte where other tools read it.
TEST_F(Keyring, ProcessesSavingOneBoundSecretAtOnceNeverPairItWithTheOtherServer) {
    const std::string key = "qvx-sync://s3/shared";
    const std::string servers[] = {"https://one.example", "https://two.example"};
    const auto secret_for = [](const std::string& server, int round) { return fmt::format("{} #{}", server, round); };
    const auto own_key = [&](int writer) { return fmt::format("{}/writer-{}", key, writer); };
    constexpr int kRounds = 20;
    // Stored whole in the bound form, as the version before kept it: the first reads split it.
    os_credential_store(key, "quillmoor", bind_secret(secret_for(servers[0], -1), servers[0]));

    const auto elsewhere = [](std::string_view) { return std::string("elsewhere"); };
    std::vector<std::string> mixed;
    const auto read_for_both = [&] {
        for (const auto& server : servers) {
            std::optional<std::string> got;
            try {
                got = credential_get_bound(key, "quillmoor", server, elsewhere);
            } catch (const AppError&) {
                continue;  // bound to the other server now, or being replaced
            }
            if (got && !got->starts_with(server + " #")) mixed.push_back(*got + " answered for " + server);
        }
    };
    std::vector<pid_t> writers;
    for (int w = 0; w < 2; ++w)
        writers.push_back(in_process_of_its_own([&, w] {
            for (int i = 0; i < kRounds; ++i) {
                bound_credential_store(key, "quillmoor", bind_secret(secret_for(servers[w], i), servers[w]));
                read_for_both();
                bound_credential_store(own_key(w), "quillmoor", bind_secret(secret_for(servers[w], i), servers[w]));
            }
            return static_cast<int>(std::min<std::size_t>(mixed.size(), 100));  // the reads that answered wrong
        }));
    // Reads go on while a writer is still at work.
    for (;;) {
        read_for_both();
        bool running = false;
        for (pid_t w : writers) {
            siginfo_t info{};
            running = running || (::waitid(P_PID, w, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0);
        }
        if (!running) break;
    }
    for (pid_t w : writers) EXPECT_EQ(exit_code_of(w), 0) << "reads of a writer answered wrong";
    EXPECT_EQ(mixed, std::vector<std::string>{});

    const auto left = bound_credential_get(key, "quillmoor");
    ASSERT_TRUE(left);
    const std::string secret(stored_secret(left->password));
    const std::string& server = secret.starts_with(servers[0]) ? servers[0] : servers[1];
    EXPECT_EQ(secret, secret_for(server, kRounds - 1));
    EXPECT_EQ(binding_of(left->password, server), Binding::same) << secret;
    EXPECT_EQ(looked_up(key, "quillmoor"), secret);
    for (int w = 0; w < 2; ++w) {
        EXPECT_EQ(looked_up(own_key(w), "quillmoor"), secret_for(servers[w], kRounds - 1));
        EXPECT_EQ(credential_get_bound(own_key(w), "quillmoor", servers[w], elsewhere),
                  secret_for(servers[w], kRounds - 1));
    }
}

TEST_F(Keyring, OurHelperSpeaksTheProtocolDirectly) {
    fs::path helper = CredEnv::bin_dir() / "git-credential-libsecret";
    const std::string secret = awkward_secret();
    auto store = test::run_command({helper.string(), "store"}, {},
                                   "protocol=https\nhost=h.example.com:8443\npath=a/b\nusername=me\npassword=" + secret +
                                       "\nwwwauth[]=Basic realm=x\ncapability[]=authtype\nunknown=1\n\n");
    EXPECT_EQ(store.exit_code, 0) << store.err;
    EXPECT_EQ(store.out, "");
    EXPECT_EQ(store.err, "");
    auto get = test::run_command({helper.string(), "get"}, {}, "protocol=https\nhost=h.example.com:8443\npath=a/b\n\n");
    EXPECT_EQ(get.exit_code, 0) << get.err;
    EXPECT_TRUE(get.out == "username=me\npassword=" + secret + "\n");
    // An operation it does not know is ignored; one missing is a usage error.
    EXPECT_EQ(test::run_command({helper.string(), "frobnicate"}, {}, "protocol=https\nhost=x\n\n").exit_code, 0);
    EXPECT_EQ(test::run_command({helper.string()}).exit_code, 1);
    // A request without protocol or host touches nothing: erase must not clear every item.
    EXPECT_EQ(test::run_command({helper.string(), "erase"}, {}, "username=me\n\n").exit_code, 0);
    EXPECT_EQ(test::run_command({helper.string(), "get"}, {}, "protocol=https\nhost=h.example.com:8443\npath=a/b\n\n").out,
              get.out);
    auto erase = test::run_command({helper.string(), "erase"}, {}, "protocol=https\nhost=h.example.com:8443\npath=a/b\n\n");
    EXPECT_EQ(erase.exit_code, 0);
    EXPECT_EQ(test::run_command({helper.string(), "get"}, {}, "protocol=https\nhost=h.example.com:8443\npath=a/b\n\n").out, "");
}

TEST_F(Keyring, GitFindsOurHelperOnPathAndReadsTheStoredCredential) {
    const std::string secret = awkward_secret();
    os_credential_store("https://git.example.com", "alice", secret);
    auto git = [](const std::string& op, const std::string& input) {
        return test::run_command({"git", "-c", "credential.helper=", "-c", "credential.helper=libsecret", "credential", op},
                                 {}, input);
    };
    auto fill = git("fill", "protocol=https\nhost=git.example.com\n\n");
    EXPECT_EQ(fill.exit_code, 0) << fill.err;
    EXPECT_TRUE(fill.out == "protocol=https\nhost=git.example.com\nusername=alice\npassword=" + secret + "\n") << fill.out;
    // Git's own store and removal reach the same items.
    EXPECT_EQ(git("approve", "protocol=https\nhost=other.example.com\nusername=bob\npassword=b0b=pw\n\n").exit_code, 0);
    EXPECT_EQ(os_credential_get("https://other.example.com", "bob")->password, "b0b=pw");
    EXPECT_EQ(git("reject", "protocol=https\nhost=other.example.com\nusername=bob\npassword=b0b=pw\n\n").exit_code, 0);
    EXPECT_FALSE(os_credential_get("https://other.example.com", "bob"));
}

// The vault with a clock the test moves; the policy comes from the private configuration folder.
// The policy set is read once per process: each test, and each change of the file, starts from
// an empty cache as a fresh process would.
class Vault : public Keyring {
protected:
    Vault() {
        config::set_idle_lock_source(&security::idle_lock_minutes);
        security::reset_policy_cache_for_tests();
    }
    ~Vault() override {
        config::set_idle_lock_source(nullptr);
        security::reset_policy_cache_for_tests();
    }
    void set_idle_minutes(std::uint32_t minutes) {
        test::write_file(env_.env().config_home() / "quillmoor" / "security-policies.toml",
                         "idle_lock_minutes = " + std::to_string(minutes) + "\n");
        security::reset_policy_cache_for_tests();
    }
    std::chrono::steady_clock::time_point now_{};
    SecretVault vault_{[this] { return now_; }};
};

TEST_F(Vault, LocksAfterTheIdleMinutesAndOnlyAWriteUnlocks) {
    // No file: the policy's default of 30 minutes.
    vault_.set("idle-item", std::nullopt, " x ");
    now_ += 29min + 59s;
    EXPECT_EQ(vault_.get("idle-item", std::nullopt), " x ");  // renews the activity
    now_ += 30min;
    EXPECT_FALSE(vault_.status().locked);  // the running-out is noticed by a read, not the status
    EXPECT_EQ(error_of([&] { vault_.get("idle-item", std::nullopt); }), "vault is locked");
    EXPECT_TRUE(vault_.status().locked);
    EXPECT_TRUE(is_vault_locked(test::app_error_of([&] { vault_.get("idle-item", std::nullopt); })));
    // Locked: every read fails, even after the minutes are raised; existence still answers.
    set_idle_minutes(600);
    EXPECT_EQ(error_of([&] { vault_.get("idle-item", std::nullopt); }), "vault is locked");
    EXPECT_EQ(error_of([&] { vault_.get("no-such-item", std::nullopt); }), "vault is locked");
    EXPECT_TRUE(vault_.exists("idle-item", std::nullopt));
    EXPECT_FALSE(vault_.exists("no-such-item", std::nullopt));
    // A failed write leaves it locked.
    const std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    env_.env().set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (env_.root() / "no-bus").string());
    // The credential store's own failure is not the lock's.
    EXPECT_FALSE(is_vault_locked(test::app_error_of([&] { vault_.set("idle-item", std::nullopt, "v2"); })));
    env_.env().set("DBUS_SESSION_BUS_ADDRESS", bus);
    EXPECT_TRUE(vault_.status().locked);
    // A write unlocks.
    vault_.set("idle-item", std::nullopt, "v2");
    EXPECT_FALSE(vault_.status().locked);
    EXPECT_EQ(vault_.get("idle-item", std::nullopt), "v2");
}

TEST_F(Vault, ReadsThatFindNothingDoNotCountAndZeroNeverLocks) {
    vault_.set("item", std::nullopt, "value");
    now_ += 20min;
    EXPECT_EQ(vault_.get("missing", std::nullopt), std::nullopt);
    now_ += 10min;  // thirty minutes since the last read or write that found something
    EXPECT_EQ(error_of([&] { vault_.get("item", std::nullopt); }), "vault is locked");

    SecretVault other([this] { return now_; });
    set_idle_minutes(0);
    other.set("item", std::nullopt, "value");
    now_ += 10000h;
    EXPECT_EQ(other.get("item", std::nullopt), "value");
}

TEST_F(Vault, NoActivityYetNeverLocks) {
    set_idle_minutes(1);
    vault_.set("early", std::nullopt, "v");
    SecretVault fresh([this] { return now_; });
    now_ += 1000h;
    EXPECT_EQ(fresh.get("early", std::nullopt), "v");
    EXPECT_EQ(fresh.status().idle_minutes, 1u);
}

TEST_F(Vault, ValuesScopesAndStatus) {
    EXPECT_EQ(error_of([&] { vault_.set("n", std::nullopt, "  \t "); }), "invalid argument: vault value is empty");
    VaultState before = vault_.status();
    EXPECT_EQ(before.last_activity_ms, 0);
    EXPECT_EQ(before.idle_minutes, 30u);

    auto wall_ms = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    std::int64_t t0 = wall_ms();
    vault_.set("token", "scope-a", "A");
    vault_.set("token", " scope-a", "B");
    vault_.set("token", std::nullopt, "plain");
    // The status tells the activity's wall-clock time as of its own reading (this fixture's
    // monotonic clock stands still, so that is the reading's time): the bound is read after it.
    VaultState after = vault_.status();
    std::int64_t t1 = wall_ms();
    EXPECT_GE(after.last_activity_ms, t0);
    EXPECT_LE(after.last_activity_ms, t1);
    EXPECT_EQ(vault_.get("token", "scope-a"), "A");
    EXPECT_EQ(vault_.get("token", " scope-a"), "B");
    EXPECT_EQ(vault_.get("token", "   "), "plain");
    EXPECT_EQ(vault_.get("token", std::nullopt), "plain");

    // A name holding "/" and a scope's digest cannot reach the scoped item.
    EXPECT_EQ(vault_.get("token/" + vault_item_key("x", "scope-a").substr(std::string("qvx-sec://vault/x/").size()),
                         std::nullopt),
              std::nullopt);
    vault_.set("a?b", std::nullopt, "query-like");
    EXPECT_EQ(vault_.get("a", std::nullopt), std::nullopt);
    EXPECT_EQ(vault_.get("a?b", std::nullopt), "query-like");
    // Removing is an erase of the item's key under the vault label; the lock state stays.
    os_credential_erase(vault_item_key("token", std::nullopt), VAULT_LABEL);
    EXPECT_FALSE(vault_.exists("token", std::nullopt));
    EXPECT_TRUE(vault_.exists("token", "scope-a"));
}

TEST_F(Vault, ProcessWideVaultBehindTheFreeFunctions) {
    vault_set("shared", std::nullopt, "s");
    EXPECT_EQ(vault_get("shared", std::nullopt), "s");
    EXPECT_TRUE(vault_exists("shared", std::nullopt));
    VaultState s = vault_status();
    EXPECT_FALSE(s.locked);
    EXPECT_GT(s.last_activity_ms, 0);
}

}  // namespace
}  // namespace qm::credentials
