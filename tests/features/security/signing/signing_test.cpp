// Identity, commit signing and SSH keys with the real tools: gpg in a private GNUPGHOME,
// ssh-keygen, and an ssh-agent of the test's own.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "features/security/signing/identity.hpp"
#include "features/security/signing/ssh_keys.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::security {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::run_command;

// A private world: own HOME, global Git configuration and GnuPG home (short, 0700), no agent.
class Signing : public ::testing::Test {
protected:
    // Each variable is set here, before a test starts a tool, because child processes inherit the
    // environment as it stands when they are launched. A tool run before this point would read the
    // developer's own configuration.
    Signing() {
        env_.set("GIT_CONFIG_GLOBAL", (env_.root() / "gitconfig").string());
        // Makes git skip the machine-wide configuration file, so a name or a signing switch set
        // there cannot leak into the expected values.
        env_.set("GIT_CONFIG_NOSYSTEM", "1");
        test::write_file(env_.root() / "gitconfig", "");
        // mkdtemp overwrites the six X characters in place, so this must be a writable array and
        // not a pointer to a literal. The folder lies outside env_.root(), which is why the
        // destructor removes it separately.
        char tmpl[] = "/tmp/qmgXXXXXX";
        gnupg_ = mkdtemp(tmpl);
        ::chmod(gnupg_.c_str(), 0700);
        env_.set("GNUPGHOME", gnupg_.string());
        // Without an agent socket, ssh-add cannot reach the keys of whoever runs the tests.
        // Without an askpass program and a display, no graphical passphrase window can hold up a
        // run.
        env_.set("SSH_AUTH_SOCK", std::nullopt);
        env_.set("SSH_ASKPASS", std::nullopt);
        env_.set("DISPLAY", std::nullopt);
    }
    // Members are destroyed after this body, so GNUPGHOME still names the private folder here and
    // gpgconf stops the daemons of that folder. They have to stop before the folder they use is
    // deleted.
    ~Signing() override {
        run_command({"gpgconf", "--kill", "all"});
        // Zero means that no agent was started. The guard matters because kill with pid 0 would
        // signal the test's whole process group.
        if (agent_pid_ > 0) ::kill(agent_pid_, SIGTERM);
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing, since an exception leaving a
        // destructor ends the process.
        fs::remove_all(gnupg_, ec);
    }
    // A repository without an identity of its own.
    GitRepo repo(const std::string& name) {
        GitRepo r(env_.root() / name);
        // With both local keys gone, a lookup can only be answered by the global file, which
        // starts out empty.
        r.git({"config", "--unset", "user.name"});
        r.git({"config", "--unset", "user.email"});
        return r;
    }
    // Writes to the file named by GIT_CONFIG_GLOBAL, so a ~/.gitconfig is never touched.
    void global(const std::string& key, const std::string& value) {
        run_command({"git", "config", "--global", key, value});
    }
    // A new signing-only key; its fingerprint.
    std::string gpg_key(const std::string& uid) {
        // Batch mode, loopback pinentry and an empty passphrase let gpg finish without asking. The
        // last argument is the expiry: "never" is what later makes the listed key come back
        // without an expiry value.
        auto r = run_command({"gpg", "--batch", "--pinentry-mode", "loopback", "--passphrase", "", "--quick-gen-key", uid,
                              "ed25519", "sign", "never"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // The fingerprint is looked up through the listing under test, by exact user id. If no
        // entry matches, the failure is recorded and an empty string returned, so callers should
        // check for that before using it as a key.
        auto keys = list_gpg_secret_keys();
        for (const auto& k : keys)
            if (k.uid == uid) return k.fingerprint;
        ADD_FAILURE() << "no key for " << uid;
        return {};
    }
    // A failed ASSERT leaves only this helper, not the calling test. SSH_AUTH_SOCK is therefore
    // set last, once the agent is known to run and its pid is stored for the destructor.
    void start_agent() {
        const std::string sock = (env_.root() / "agent.sock").string();
        // -s fixes Bourne shell output whatever the user's shell is, which the parsing below
        // relies on. -a chooses the socket path, so only the pid has to be read from the output.
        auto r = run_command({"ssh-agent", "-s", "-a", sock});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        auto at = r.out.find("SSH_AGENT_PID=");
        ASSERT_NE(at, std::string::npos) << r.out;
        // 14 is the length of "SSH_AGENT_PID=". stoi stops at the first character that is no
        // digit, so "SSH_AGENT_PID=4242; export" gives 4242.
        agent_pid_ = std::stoi(r.out.substr(at + 14));
        env_.set("SSH_AUTH_SOCK", sock);
    }
    fs::path ssh_dir() const { return env_.home() / ".ssh"; }
    // Callers must pass -N with a passphrase, even an empty one, or ssh-keygen would prompt for
    // it. Each call leaves two files, the private key under the given name and the public one with
    // ".pub" added.
    void keygen(const std::vector<std::string>& extra, const std::string& name) {
        fs::create_directories(ssh_dir());
        std::vector<std::string> argv = {"ssh-keygen", "-q", "-f", (ssh_dir() / name).string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        auto r = run_command(argv);
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }

    test::TempEnv env_;
    fs::path gnupg_;
    int agent_pid_ = 0;
};

TEST_F(Signing, IdentityFallsBackOnTheGlobalOneKeyByKey) {
    GitRepo r = repo("r");
    const std::string path = r.path().string();
    // "global" is also the answer when neither place holds a value.
    EXPECT_EQ(identity_get(path), (GitIdentity{std::nullopt, std::nullopt, "global"}));
    global("user.name", "Global Name");
    global("user.email", "global@example.org");
    EXPECT_EQ(identity_get(path), (GitIdentity{"Global Name", "global@example.org", "global"}));
    // One local key is enough to make the source "local", although the name still comes from the
    // global file.
    r.git({"config", "user.email", "local@example.org"});
    EXPECT_EQ(identity_get(path), (GitIdentity{"Global Name", "local@example.org", "local"}));

    EXPECT_EQ(identity_set(path, "Ann", "ann@example.org"), (GitIdentity{"Ann", "ann@example.org", "local"}));
    // Empty strings remove the local values instead of storing blanks, so the global ones show
    // through again.
    EXPECT_EQ(identity_set(path, "", ""), (GitIdentity{"Global Name", "global@example.org", "global"}));
    identity_clear(path);
    identity_clear(path);  // nothing left to clear is no failure
    EXPECT_EQ(identity_get(path).source, "global");
}

TEST_F(Signing, FailedConfigurationWritesAreErrors) {
    // An existing folder that is no repository: git starts, but has no local configuration to
    // write to.
    const fs::path plain = env_.root() / "plain";
    fs::create_directories(plain);
    const std::string p = plain.string();
    // The prefix names the key whose write failed. With two keys to write, the error is about the
    // first one, user.name.
    EXPECT_TRUE(test::error_of([&] { identity_set(p, "A", "a@x"); }).starts_with("git config user.name failed: "));
    EXPECT_TRUE(test::error_of([&] { identity_clear(p); }).starts_with("git config --unset user.name failed: "));
    EXPECT_TRUE(test::error_of([&] { set_signing_key(p, "ABC", true); }).starts_with("git config user.signingkey failed: "));
    EXPECT_TRUE(test::error_of([&] { set_signing_enforced(p, true); }).starts_with("git config commit.gpgsign failed: "));
    // Here the folder itself is missing, and the error carries no key name, unlike those above.
    const std::string gone = (env_.root() / "gone").string();
    EXPECT_TRUE(test::error_of([&] { set_signing_key(gone, "ABC", true); }).starts_with("git config failed: "));
}

TEST_F(Signing, GpgColonListing) {
    // Fields are counted from 1: 5 is the key id, 6 the creation time, 7 the expiry, and 10 the
    // fingerprint or user id. The rows also cover a second uid, a subkey with its own fingerprint,
    // a carriage return and rows cut short.
    auto keys = parse_gpg_colon_listing(
        "sec:u:255:22:AAAA1111:1700000000:1800000000::u:::scESC:::+:::ed25519:::0:\n"
        "fpr:::::::::FPRAAAA:\n"
        "uid:u::::1700000000::HASH::Ann <ann@example.org>::::::::::0:\r\n"
        "uid:u::::1700000000::HASH::Second <s@example.org>::::::::::0:\n"
        "ssb:u:255:18:SUB:1700000000::::::e:::+:::cv25519::\n"
        "fpr:::::::::FPRSUB:\n"
        "sec:u:255:22:BBBB2222\n"
        "pub:-:255:22:CCCC:\n"
        "uid:::\n"
        "fpr:::::::::FPRCCCC:\n");
    ASSERT_EQ(keys.size(), 3u);
    // The first uid and the primary key's fingerprint are kept; "Second" and FPRSUB must not
    // replace them.
    EXPECT_EQ(keys[0], (GpgKeyInfo{"AAAA1111", "FPRAAAA", "Ann <ann@example.org>", "secret", "1700000000", "1800000000"}));
    // A field beyond the end of the row is nullopt, while one that is present but blank is an
    // empty string. BBBB2222 ends at field 5, so both times are nullopt; CCCC has an empty field
    // 6, so its creation time is "".
    EXPECT_EQ(keys[1], (GpgKeyInfo{"BBBB2222", "", "", "secret", std::nullopt, std::nullopt}));
    EXPECT_EQ(keys[2], (GpgKeyInfo{"CCCC", "FPRCCCC", "", "public", "", std::nullopt}));
}

TEST_F(Signing, SignatureCountsInAnyLanguage) {
    EXPECT_TRUE(list_gpg_secret_keys().empty());
    const std::string fpr = gpg_key("Signer <signer@example.org>");
    ASSERT_FALSE(fpr.empty());
    keygen({"-t", "ed25519", "-N", ""}, "id_sign");
    // An allowed signers line is a principal followed by a public key. Git needs such a file to
    // verify an SSH signature.
    test::write_file(env_.root() / "allowed", "test@example.com " + test::read_file(ssh_dir() / "id_sign.pub"));

    // Built directly and not through repo(), because the commits below need an identity.
    GitRepo r(env_.root() / "signed");
    EXPECT_EQ(signing_state(r.path().string()).recent_signed, 0u);  // no commits yet
    r.git({"config", "gpg.ssh.allowedSignersFile", (env_.root() / "allowed").string()});
    r.commit_file("a", "1", "unsigned");
    r.write("b", "2");
    r.git({"add", "b"});
    // The -c settings last for this one command, so neither the format nor the key is stored. That
    // is why the format is still unset when the state is read below.
    r.git({"-c", "gpg.format=openpgp", "-c", "user.signingkey=" + fpr, "commit", "-q", "-S", "-m", "gpg"});
    r.write("c", "3");
    r.git({"add", "c"});
    r.git({"-c", "gpg.format=ssh", "-c", "user.signingkey=" + (ssh_dir() / "id_sign.pub").string(), "commit", "-q", "-S",
           "-m", "ssh"});

    // A count that relied on the English wording of git or gpg messages could break under these
    // settings.
    env_.set("LANG", "de_DE.UTF-8");
    env_.set("LC_ALL", "de_DE.UTF-8");
    env_.set("LANGUAGE", "de");
    r.git({"config", "commit.gpgsign", "Yes"});
    r.git({"config", "user.signingkey", fpr});
    SigningState s = signing_state(r.path().string());
    // The gpg and ssh commits are the two signed ones; the commit of "a" is the unsigned one.
    EXPECT_EQ(s.recent_signed, 2u);
    EXPECT_EQ(s.recent_unsigned, 1u);
    EXPECT_TRUE(s.gpgsign_enabled);
    EXPECT_EQ(s.signing_key, fpr);
    EXPECT_FALSE(s.format);

    auto keys = list_gpg_secret_keys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].kind, "secret");
    EXPECT_EQ(keys[0].fingerprint, fpr);
    EXPECT_FALSE(keys[0].expires);

    // The last argument is written as well, so "false" replaces the earlier "Yes".
    set_signing_key(r.path().string(), "ABCDEF", false);
    EXPECT_EQ(read_git_config(r.path().string(), "user.signingkey"), "ABCDEF");
    EXPECT_EQ(read_git_config(r.path().string(), "commit.gpgsign"), "false");
    set_signing_enforced(r.path().string(), true);
    EXPECT_EQ(read_git_config(r.path().string(), "tag.gpgsign"), "true");
}

TEST_F(Signing, GpgsignSpellings) {
    std::pair<std::optional<std::string>, bool> cases[] = {
        {"true", true}, {"1", true}, {"Yes", true}, {"YES", true}, {"TRUE", false}, {"on", false}, {std::nullopt, false},
    };
    for (const auto& [value, on] : cases) EXPECT_EQ(gpgsign_value_on(value), on) << value.value_or("<none>");
}

TEST_F(Signing, SshKeysListedWithTheirState) {
    EXPECT_TRUE(list_ssh_keys().empty());  // no SSH folder
    keygen({"-t", "ed25519", "-N", "", "-C", "two words"}, "id_ed25519");
    keygen({"-t", "ed25519", "-N", "secret"}, "id_locked");
    // PEM files mark encryption differently from OpenSSH's own format, so passphrase detection
    // needs both kinds. The type is ecdsa because ssh-keygen does not write ed25519 keys as PEM.
    keygen({"-t", "ecdsa", "-m", "PEM", "-N", "secret"}, "id_pem_locked");
    keygen({"-t", "ecdsa", "-m", "PEM", "-N", ""}, "id_pem");
    // Four entries test the name filter: a bare "id_" prefix, two files without the prefix, and a
    // folder that has it. Only the first may be listed.
    test::write_file(ssh_dir() / "id_", "not a key");
    test::write_file(ssh_dir() / "known_hosts", "");
    test::write_file(ssh_dir() / "config", "");
    fs::create_directories(ssh_dir() / "id_old");

    std::map<std::string, std::pair<bool, std::string>> seen;
    std::vector<std::string> order;
    for (const auto& k : list_ssh_keys()) {
        const std::string name = fs::path(k.path).filename().string();
        order.push_back(name);
        seen[name] = {k.has_passphrase, k.kind};
    }
    // Sorted by name, with no ".pub" files. The fixed order is what lets the checks below use
    // keys[0] for "id_" and keys[1] for "id_ed25519".
    EXPECT_EQ(order, (std::vector<std::string>{"id_", "id_ed25519", "id_locked", "id_pem", "id_pem_locked"}));
    // An unreadable key file stays in the list with kind "?" and no fingerprint.
    EXPECT_EQ(seen["id_"], std::make_pair(false, std::string("?")));
    EXPECT_EQ(seen["id_ed25519"], std::make_pair(false, std::string("ssh-ed25519")));
    EXPECT_TRUE(seen["id_locked"].first);
    EXPECT_TRUE(seen["id_pem_locked"].first);
    EXPECT_FALSE(seen["id_pem"].first);
    auto keys = list_ssh_keys();
    EXPECT_EQ(keys[1].comment, "two words");
    EXPECT_TRUE(keys[1].fingerprint && keys[1].fingerprint->starts_with("SHA256:"));
    EXPECT_FALSE(keys[0].fingerprint);

    // A listing of a file where the folder belongs fails.
    fs::remove_all(ssh_dir());
    test::write_file(ssh_dir(), "");
    EXPECT_EQ(test::app_error_of([] { list_ssh_keys(); }).kind(), ErrorKind::Io);
}

TEST_F(Signing, TheAgentHoldsWhatWasAddedAndAPathIsNeverAnOption) {
    start_agent();
    keygen({"-t", "ed25519", "-N", ""}, "id_ed25519");
    const std::string key = (ssh_dir() / "id_ed25519").string();
    EXPECT_FALSE(list_ssh_keys()[0].in_agent);
    ssh_agent_add(key);
    EXPECT_TRUE(list_ssh_keys()[0].in_agent);
    // "-D" would empty the agent if it were read as an option.
    EXPECT_TRUE(test::error_of([] { ssh_agent_add("-D"); }).starts_with("ssh-add failed: "));
    EXPECT_TRUE(test::error_of([] { ssh_agent_remove("-D"); }).starts_with("ssh-add -d failed: "));
    // Still loaded, so neither call passed "-D" on as the option.
    EXPECT_TRUE(list_ssh_keys()[0].in_agent);
    ssh_agent_remove(key);
    EXPECT_FALSE(list_ssh_keys()[0].in_agent);
}

TEST_F(Signing, GeneratedKeysStayInTheFolderAndNeverReplaceOne) {
    struct Refused {
        GenerateRequest req;
        std::string error;
    } refused[] = {
        {{"ED25519", "id_x", std::nullopt}, "invalid argument: unsupported key kind"},
        {{"dsa", "id_x", std::nullopt}, "invalid argument: unsupported key kind"},
        {{"ed25519", "../x", std::nullopt}, "invalid argument: key file name '../x' must be a plain file name inside the SSH folder"},
        {{"ed25519", "-D", std::nullopt}, "invalid argument: key file name '-D' must be a plain file name inside the SSH folder"},
        {{"ed25519", "..", std::nullopt}, "invalid argument: key file name '..' must be a plain file name inside the SSH folder"},
        {{"ed25519", "", std::nullopt}, "invalid argument: key file name '' must be a plain file name inside the SSH folder"},
    };
    for (const auto& r : refused) EXPECT_EQ(test::error_of([&] { generate_ssh_key(r.req); }), r.error) << r.req.filename;
    // From the SSH folder, "../x" would have landed here.
    EXPECT_FALSE(fs::exists(env_.home() / "x"));

    SshKeyInfo made = generate_ssh_key({"ed25519", "id_new", "me@host"});
    EXPECT_EQ(made.path, (ssh_dir() / "id_new").string());
    EXPECT_EQ(made.comment, "me@host");
    EXPECT_FALSE(made.has_passphrase);
    // Kept to prove later that the refused second request left the private key unchanged.
    const std::string before = test::read_file(ssh_dir() / "id_new");
    EXPECT_EQ(test::error_of([] { generate_ssh_key({"ed25519", "id_new", std::nullopt}); }),
              "invalid argument: key file '" + (ssh_dir() / "id_new").string() + "' already exists; refusing to overwrite");
    // A lone public half is not overwritten either.
    test::write_file(ssh_dir() / "id_half.pub", "ssh-ed25519 AAAA keep");
    EXPECT_TRUE(test::error_of([] { generate_ssh_key({"ed25519", "id_half", std::nullopt}); }).find("already exists") !=
                std::string::npos);
    EXPECT_EQ(test::read_file(ssh_dir() / "id_half.pub"), "ssh-ed25519 AAAA keep");
    EXPECT_EQ(test::read_file(ssh_dir() / "id_new"), before);
    // A name the key list would not show is refused before anything is written (the pair would
    // be made, missing from the answer, the list and the audit trail).
    EXPECT_EQ(test::error_of([] { generate_ssh_key({"ed25519", "deploy", std::nullopt}); }),
              "invalid argument: key file name 'deploy' must begin with \"id_\" (such as id_deploy), the names the key "
              "list shows");
    EXPECT_FALSE(fs::exists(ssh_dir() / "deploy"));
    EXPECT_FALSE(fs::exists(ssh_dir() / "deploy.pub"));
}

}  // namespace
}  // namespace qm::security
