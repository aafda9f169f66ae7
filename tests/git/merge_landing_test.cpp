#include "git/merge_landing.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <regex>
#include <span>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "git/editor_scripts.hpp"
#include "git/replay_ops.hpp"
#include "git_env.hpp"
#include "git_objects.hpp"
#include "git_repo.hpp"
#include "link_swap.hpp"
#include "merge_watch.hpp"
#include "rebase_state.hpp"
#include "text.hpp"
#include "work_tree_shape.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::MergeWatch;
using test::TempDir;
using test::trimmed;

using test::hashed;
using test::in;
using test::tree_from;

std::string file_or_none(const fs::path& p) { return fs::exists(p) ? test::read_file(p) : std::string("(none)"); }

// Everything git keeps of a merge: the index with its stages, the status, the refs and their
// reflogs, and the merge's files in the Git folder.
std::vector<std::string> merge_state(const fs::path& p) {
    return {in(p, {"ls-files", "-s"}).out,
            in(p, {"ls-files", "-t"}).out,  // the skip-worktree bits of a sparse checkout
            // Read without the refresh a status may write back: whether it writes depends on the
            // files' times, and what it writes changes what git's next command makes of the index.
            in(p, {"--no-optional-locks", "status", "--porcelain=v2"}).out,
            in(p, {"rev-parse", "HEAD", "HEAD^{tree}"}).out,
            in(p, {"rev-parse", "-q", "--verify", "ORIG_HEAD"}).out,
            in(p, {"log", "-1", "--format=%P%n%B"}).out,
            in(p, {"reflog", "-2", "--format=%H %gs", "HEAD"}).out,
            in(p, {"reflog", "-2", "--format=%H %gs", "main"}).out,
            file_or_none(p / ".git/MERGE_HEAD"),
            file_or_none(p / ".git/MERGE_MSG"),
            file_or_none(p / ".git/MERGE_MODE"),
            // Only a merge that stopped on conflicts leaves a meaningful AUTO_MERGE: git's own
            // refusals leave one from putting the local changes back.
            fs::exists(p / ".git/MERGE_HEAD") ? file_or_none(p / ".git/AUTO_MERGE") : "",
            // What an autostash left: its id while set aside, the entry kept when it did not apply.
            file_or_none(p / ".git/MERGE_AUTOSTASH"),
            file_or_none(p / ".git/SQUASH_MSG"),
            in(p, {"log", "-g", "--format=%H %gs %s", "refs/stash", "--"}).out,
            // The records of resolutions git's rerere keeps, and what it makes of them.
            file_or_none(p / ".git/MERGE_RR"),
            [&] {
                std::string listed;
                for (const auto& [name, what] : test::tree_shape(p / ".git/rr-cache", false)) listed += name + ": " + what + "\n";
                return listed;
            }(),
            fs::exists(p / ".git/rr-cache")
                ? in(p, {"rerere", "status"}).out + in(p, {"rerere", "diff"}).out + in(p, {"rerere", "remaining"}).out
                : ""};
}

// A commit that carries a signature, named by what it is without it: the id of its object with
// the gpgsig header's value masked where it stands among the headers, its signer and the verdict
// git gives (the signature itself, made at another moment, is not the same twice).
std::string signature_masked(const fs::path& p, std::string text) {
    const test::CommandResult head = in(p, {"rev-parse", "-q", "--verify", "HEAD"});
    const std::string id = trimmed(head.out);
    if (head.exit_code != 0 || id.empty()) return text;
    const std::string object = in(p, {"cat-file", "commit", id}).out;
    const std::size_t at = object.find("\ngpgsig ");
    if (at == std::string::npos || at > object.find("\n\n")) return text;
    std::size_t end = object.find('\n', at + 1);
    while (end != std::string::npos && object.compare(end + 1, 1, " ") == 0) end = object.find('\n', end + 1);
    const std::string bare = object.substr(0, at) + "\ngpgsig (masked)" + object.substr(end);
    const std::string named = "signed(" + trimmed(test::run_command({"git", "hash-object", "-t", "commit", "--stdin"}, p, bare).out) +
                              " " + trimmed(in(p, {"log", "-1", "--format=%G? %GF %GS", id}).out) + ")";
    for (std::size_t found; (found = text.find(id)) != std::string::npos;) text.replace(found, id.size(), named);
    return text;
}
std::vector<std::string> signature_masked(const fs::path& p, std::vector<std::string> state) {
    for (std::string& part : state) part = signature_masked(p, std::move(part));
    return state;
}

// Throw-away OpenPGP keys, never the user's: for as long as this lives GNUPGHOME names a keyring
// made here, which holds the secret keys of the repositories' committer and of "Signer
// <signer@example.com>" and, with no trust given, the public key of "Other
// <other@example.com>". `other_gpg` signs with Other's key and `stranger_gpg` with one of
// "Stranger <stranger@example.com>", which the keyring lacks (gpg programs for git's
// gpg.program). The keyring reads trust directly from each key's owner trust: the public keys of
// "Never <never@example.com>", "Marginal <marginal@example.com>" and "Fully
// <fully@example.com>" are given the trust they are named after, and `other_gpg` signs with
// them too. `past_gpg` signs as of 2020-01-01 with "Expired <expired@example.com>" (expired
// since 2020-06-01), "Revoked <revoked@example.com>" (revoked since in the keyring) or "Past
// <past@example.com>", and `short_sig_gpg` likewise with signatures that expire a day after.
// gpgsm signs with the X.509 certificate of x509@example.com, which the keyring trusts.
// Two SSH keys beside them, the first the committer's in an allowed-signers file and held by an
// SSH agent of this one's own. Each agent is stopped at the end.
class ThrowAwayKeys {
public:
    ThrowAwayKeys() {
        // A key that cannot be made ends the test: the agents started by then are stopped first.
        try {
            make();
        } catch (...) {
            stop();
            throw;
        }
    }
    ~ThrowAwayKeys() { stop(); }
    ThrowAwayKeys(const ThrowAwayKeys&) = delete;
    ThrowAwayKeys& operator=(const ThrowAwayKeys&) = delete;
    fs::path other_gpg() const { return dir_.path() / "other-gpg"; }
    fs::path stranger_gpg() const { return dir_.path() / "stranger-gpg"; }
    fs::path past_gpg() const { return dir_.path() / "past-gpg"; }
    fs::path short_sig_gpg() const { return dir_.path() / "short-sig-gpg"; }
    fs::path ssh_key() const { return dir_.path() / "ssh-key"; }
    fs::path stranger_ssh_key() const { return dir_.path() / "stranger-ssh-key"; }  // not an allowed signer
    const std::string& ssh_public() const { return ssh_public_; }
    fs::path allowed_signers() const { return dir_.path() / "allowed-signers"; }

private:
    void make() {
        const auto gpg = [&](const std::string& home, const std::string& line) {
            const test::CommandResult r =
                test::run_command({"sh", "-c", "GNUPGHOME='" + folder(home).string() + "' gpg --batch -q " + line});
            if (r.exit_code != 0) throw std::runtime_error("gpg " + line + ": " + r.err);
        };
        for (const char* home : kHomes) {
            fs::create_directories(folder(home));
            fs::permissions(folder(home), fs::perms::owner_all, fs::perm_options::replace);
        }
        test::write_file(folder("main") / "gpg.conf", "trust-model direct\n");
        const std::string make = "--passphrase '' --quick-gen-key ";
        const std::string then = "--faked-system-time 20200101T000000! ";
        gpg("main", make + "'Test User <test@example.com>' ed25519 sign never");
        gpg("main", make + "'Signer <signer@example.com>' ed25519 sign never");
        for (const char* who : {"Other <other@example.com>", "Never <never@example.com>", "Marginal <marginal@example.com>",
                                "Fully <fully@example.com>"})
            gpg("other", make + "'" + who + "' ed25519 sign never");
        gpg("stranger", make + "'Stranger <stranger@example.com>' ed25519 sign never");
        gpg("past", then + make + "'Expired <expired@example.com>' ed25519 sign 2020-06-01");
        gpg("past", then + make + "'Revoked <revoked@example.com>' ed25519 sign never");
        gpg("past", then + make + "'Past <past@example.com>' ed25519 sign never");
        for (const char* home : {"other", "past"}) {
            const std::string keys = (dir_.path() / (std::string(home) + ".asc")).string();
            gpg(home, "--export --armor --output '" + keys + "'");
            gpg("main", "--import '" + keys + "'");
        }
        // Owner trust as gpg numbers it (3 never, 4 marginal, 5 fully), and the revocation gpg
        // made with the key, its guard against a pasted import taken off.
        const auto fingerprint = [&](const std::string& home, const std::string& who) {
            const test::CommandResult r = test::run_command(
                {"sh", "-c", "GNUPGHOME='" + folder(home).string() + "' gpg --batch --with-colons --fingerprint " + who +
                                 " | awk -F: '/^fpr/ { print $10; exit }'"});
            if (r.exit_code != 0 || trimmed(r.out).empty()) throw std::runtime_error("no fingerprint of " + who);
            return trimmed(r.out);
        };
        std::string trust;
        for (const auto& [who, level] : {std::pair{"never@example.com", 3}, {"marginal@example.com", 4}, {"fully@example.com", 5}})
            trust += fingerprint("other", who) + ":" + std::to_string(level) + ":\n";
        test::write_file(dir_.path() / "trust", trust);
        gpg("main", "--import-ownertrust '" + (dir_.path() / "trust").string() + "'");
        std::string revocation =
            test::read_file(folder("past") / "openpgp-revocs.d" / (fingerprint("past", "revoked@example.com") + ".rev"));
        revocation.replace(revocation.find(":-----BEGIN"), 1, "");
        test::write_file(dir_.path() / "revoked.rev", revocation);
        gpg("main", "--import '" + (dir_.path() / "revoked.rev").string() + "'");
        // An X.509 certificate of "CN=X509 Signer" (x509@example.com) made by gpgsm on a key of
        // the keyring, trusted as a root of its own, its revocation lists left unchecked.
        gpg("main", make + "'X509 Signer <x509@example.com>' rsa2048 sign never");
        const test::CommandResult grip = test::run_command(
            {"sh", "-c", "GNUPGHOME='" + folder("main").string() +
                             "' gpg --batch --with-colons --with-keygrip -K x509@example.com | awk -F: '/^grp/ { print $10; exit }'"});
        test::write_file(dir_.path() / "x509.params", "Key-Type: RSA\nKey-Grip: " + trimmed(grip.out) +
                                                           "\nKey-Usage: sign\nSerial: random\nName-DN: CN=X509 Signer\n"
                                                           "Name-Email: x509@example.com\n");
        test::write_file(folder("main") / "gpgsm.conf", "disable-crl-checks\ndisable-policy-checks\n");
        const test::CommandResult made = test::run_command(
            {"sh", "-c", "export GNUPGHOME='" + folder("main").string() + "'; gpgsm --batch --armor --gen-key '" +
                             (dir_.path() / "x509.params").string() + "' | gpgsm --batch --import && gpgsm --batch --with-colons "
                             "--list-keys x509@example.com | awk -F: '/^fpr/ { print $10; exit }'"});
        if (made.exit_code != 0 || trimmed(made.out).empty()) throw std::runtime_error("gpgsm: " + made.err);
        test::write_file(folder("main") / "trustlist.txt", trimmed(made.out) + " S relax\n");
        for (const char* home : {"other", "stranger"}) {
            const fs::path script = dir_.path() / (std::string(home) + "-gpg");
            test::write_file(script, "#!/bin/sh\nGNUPGHOME='" + folder(home).string() + "' exec gpg \"$@\"\n");
            fs::permissions(script, fs::perms::owner_all);
        }
        for (const auto& [name, more] : {std::pair{"past-gpg", ""}, {"short-sig-gpg", " --default-sig-expire 1d"}}) {
            const fs::path script = dir_.path() / name;
            test::write_file(script, "#!/bin/sh\nGNUPGHOME='" + folder("past").string() + "' exec gpg " + then + more +
                                         " \"$@\"\n");
            fs::permissions(script, fs::perms::owner_all);
        }
        home_.emplace("GNUPGHOME", folder("main").string());
        // The SSH key, its line in an allowed-signers file for the committer, and an agent of
        // this one's own holding it (for a "key::" literal, which names no file to sign with).
        for (const fs::path& key : {ssh_key(), stranger_ssh_key()})
            if (test::run_command({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "signer", "-f", key.string()})
                    .exit_code != 0)
                throw std::runtime_error("ssh-keygen failed");
        ssh_public_ = trimmed(test::read_file(ssh_key().string() + ".pub"));
        test::write_file(allowed_signers(), "test@example.com " + ssh_public_ + "\n");
        const test::CommandResult agent = test::run_command({"ssh-agent", "-s", "-a", (dir_.path() / "agent").string()});
        static const std::regex pid_line(R"(SSH_AGENT_PID=(\d+);)");
        std::smatch m;
        if (agent.exit_code != 0 || !std::regex_search(agent.out, m, pid_line)) throw std::runtime_error("ssh-agent failed");
        agent_pid_ = std::stoi(m[1]);
        agent_.emplace("SSH_AUTH_SOCK", (dir_.path() / "agent").string());
        if (test::run_command({"ssh-add", "-q", ssh_key().string()}).exit_code != 0) throw std::runtime_error("ssh-add failed");
    }
    void stop() {
        for (const char* home : kHomes)
            if (fs::exists(folder(home)))
                // gpg's agent and whatever else gpgsm may have started for that home (dirmngr).
                test::run_command({"sh", "-c", "GNUPGHOME='" + folder(home).string() + "' gpgconf --kill all"});
        if (agent_pid_ > 0) ::kill(agent_pid_, SIGTERM);
        agent_pid_ = -1;
    }
    static constexpr std::array<const char*, 4> kHomes{"main", "other", "stranger", "past"};
    fs::path folder(const std::string& home) const { return dir_.path() / home; }
    TempDir dir_{"qm-keys"};
    std::optional<test::ScopedVar> home_, agent_;
    std::string ssh_public_;
    int agent_pid_ = -1;
};

// The tip of `branch` signed again with `key` (by `program`, where one is named, as gpg.program).
void signed_again(const GitRepo& r, const std::string& branch, const std::string& key, const std::string& program = "") {
    r.git({"checkout", "-q", branch});
    std::vector<std::string> args;
    if (!program.empty()) args = {"-c", "gpg.program=" + program};
    args.insert(args.end(), {"commit", "-q", "--amend", "--no-edit", "-S" + key});
    r.git(args);
    r.git({"checkout", "-q", "main"});
}

// A conflict in f whose resolution git's rerere recorded at an earlier merge of the branch, taken
// back since.
void resolution_recorded(const GitRepo& r) {
    r.git({"config", "rerere.enabled", "true"});
    r.git_result({"merge", "feature"});
    r.write("f", "1\nresolved\n3\n4\n5\n6\n7\n");
    r.git({"add", "f"});
    r.git({"commit", "-q", "--no-edit"});
    r.git({"reset", "-q", "--hard", "HEAD~1"});
}

// The watched calls that would have written the work tree: `git stash create` and `git stash
// store` only make objects and a ref.
std::string writing_calls(const std::string& calls) {
    std::string kept;
    for (const std::string& line : test::split(calls, '\n'))
        if (!line.empty() && !line.starts_with("stash create") && !line.starts_with("stash store") &&
            !line.starts_with("commit-tree"))
            kept += line + "\n";
    return kept;
}

// A work tree's shape with the scratch names git's per-file step labels conflict markers with
// (".merge_file_" and six random characters, never the same twice) masked, all else kept.
std::string scratch_names_masked(const std::string& text) {
    static const std::regex scratch(R"(\.merge_file_[A-Za-z0-9]{6}\n)");
    return std::regex_replace(text, scratch, ".merge_file_XXXXXX\n");
}
// The temporary files an SSH signature is made through, named by git's words when it fails.
std::string signing_names_masked(const std::string& text) {
    static const std::regex scratch(R"(\.git_signing_(buffer|key)_tmp[A-Za-z0-9]{6})");
    return std::regex_replace(text, scratch, ".git_signing_$1_tmpXXXXXX");
}
std::map<std::string, std::string> scratch_names_masked(std::map<std::string, std::string> shape) {
    for (auto& [name, what] : shape) what = scratch_names_masked(what);
    return shape;
}
std::vector<std::string> scratch_names_masked(std::vector<std::string> state) {
    for (std::string& part : state) part = scratch_names_masked(part);
    return state;
}

// "origin/feature", a remote-tracking branch where feature stands, as main's upstream.
void tracked_upstream(const GitRepo& r) {
    r.git({"update-ref", "refs/remotes/origin/feature", "feature"});
    r.git({"config", "remote.origin.url", "/nowhere"});
    r.git({"config", "remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*"});
    r.git({"config", "branch.main.remote", "origin"});
    r.git({"config", "branch.main.merge", "refs/heads/feature"});
}

// Fixed times, so that git's commits and the program's get the same ids.
struct FixedTimes {
    test::ScopedVar author{"GIT_AUTHOR_DATE", "1700000000 +0000"};
    test::ScopedVar committer{"GIT_COMMITTER_DATE", "1700000000 +0000"};
};

// A base on main (f with three lines, g, del, d/x) and a branch "feature" off it.
void base(const GitRepo& r) {
    r.write("f", "1\n2\n3\n4\n5\n6\n7\n");
    r.write("g", "g\n");
    r.write("del", "d\n");
    r.write("d/x", "x\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "base"});
    r.git({"branch", "feature"});
}

void on(const GitRepo& r, const std::string& branch, const std::function<void()>& change, const std::string& message) {
    r.git({"checkout", "-q", branch});
    change();
    r.git({"add", "-A"});
    r.git({"commit", "-qm", message});
    r.git({"checkout", "-q", "main"});
}

// A symbolic link `name` to `target` in place of whatever stands there.
void link_at(const GitRepo& r, const std::string& name, const std::string& target) {
    fs::remove(r.path() / name);
    fs::create_symlink(target, r.path() / name);
}

// The branch "feature" one commit on, its tree holding a link `a` to the hooks and a folder `a`
// with an executable post-checkout in it beside what the branch had.
void reuse_hooks_link(const GitRepo& r) {
    const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
    const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
    const std::string top = "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n" +
                            r.git({"ls-tree", "feature"});
    r.git({"branch", "-f", "feature", trimmed(r.git({"commit-tree", tree_from(r, top), "-p", "feature", "-m", "planted"}))});
}

// The branch `branch` one commit on, its tree holding a link `name` to the hooks and a folder
// `name` with an executable post-checkout in it beside what the branch had.
void reuse_hooks_link_on(const GitRepo& r, const std::string& branch, const std::string& name = "a") {
    const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
    const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
    const std::string top = "120000 blob " + hashed(r, ".git/hooks") + "\t" + name + "\n040000 tree " + sub + "\t" + name +
                            "\n" + r.git({"ls-tree", branch});
    r.git({"branch", "-f", branch, trimmed(r.git({"commit-tree", tree_from(r, top), "-p", branch, "-m", "planted"}))});
}

// A branch "side" one commit on from main, its tree holding a gitlink `path` to `id` (a commit or
// a tag object this repository keeps); main stays where it was.
void side_with_gitlink(const GitRepo& r, const std::string& id, const std::string& path = "sub") {
    r.git({"update-index", "--add", "--cacheinfo", "160000," + id + "," + path});
    r.git({"commit", "-qm", "sub"});
    r.git({"branch", "side"});
    r.git({"reset", "-q", "--hard", "HEAD~1"});
}

// A cherry-pick of "pickme" (g changed) stopped on a conflict in g with rerere on, `settle`
// ending the stop so that its record waits in MERGE_RR, and feature conflicting with main in f.
void pick_stop_left(const GitRepo& r, const std::function<void()>& settle) {
    base(r);
    r.git({"branch", "pickme"});
    on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
    on(r, "pickme", [&] { r.write("g", "picked\n"); }, "pick g");
    r.commit_file("g", "main g\n", "main g");
    r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main f");
    r.git({"config", "rerere.enabled", "true"});
    r.git_result({"cherry-pick", "pickme"});
    settle();
}

// The pick's conflict in g resolved and committed with rerere off: its record stays in MERGE_RR.
void resolved_with_rerere_off(const GitRepo& r) {
    r.write("g", "both\n");
    r.git({"add", "g"});
    r.git({"-c", "rerere.enabled=false", "commit", "-q", "--no-edit"});
}

// The id of `tree` with the blob `blob` at `path` (its folders made or changed as needed).
std::string tree_with(const GitRepo& r, const std::string& tree, const std::string& path, const std::string& blob) {
    const std::size_t slash = path.find('/');
    const std::string name = path.substr(0, slash);
    std::string listed, below;
    for (const std::string& line : test::split(tree.empty() ? std::string() : r.git({"ls-tree", tree}), '\n')) {
        if (line.empty()) continue;
        const std::size_t tab = line.find('\t');
        if (line.substr(tab + 1) == name) {
            if (line.starts_with("040000 tree ")) below = line.substr(12, tab - 12);
            continue;
        }
        listed += line + "\n";
    }
    listed += slash == std::string::npos ? "100644 blob " + blob + "\t" + name + "\n"
                                         : "040000 tree " + tree_with(r, below, path.substr(slash + 1), blob) + "\t" + name + "\n";
    return tree_from(r, listed);
}

// A commit of main's tree on `parent`, made without `git commit`.
std::string same_tree_beside(const GitRepo& r, const std::string& parent, const std::string& message = "same") {
    return trimmed(r.git({"commit-tree", "main^{tree}", "-p", parent, "-m", message}));
}

// Two commits on "feature" by someone else (g changed, then i added) and one on main (h): a
// clean merge whose log git's message would credit them in.
void feature_by_another(const GitRepo& r) {
    base(r);
    r.git({"checkout", "-q", "feature"});
    r.write("g", "feature\n");
    r.git({"-c", "user.name=Other", "-c", "user.email=other@example.com", "commit", "-qam", "feat one"});
    r.write("i", "i\n");
    r.git({"add", "i"});
    r.git({"-c", "user.name=Other", "-c", "user.email=other@example.com", "commit", "-qm", "feat two\n\nwith a body"});
    r.git({"checkout", "-q", "main"});
    r.commit_file("h", "h\n", "main");
}

// The three hooks around a merge's commit, each noting in "hooks-ran" (in the work tree) its
// arguments and what git gives it, and saying something on both outputs; pre-merge-commit stages
// a file of its own, prepare-commit-msg and commit-msg add a line to the message. Each exits with
// the status given.
void commit_hooks(const GitRepo& r, int pre, int prepare, int check) {
    const auto hook = [&](const std::string& name, int status, const std::string& more) {
        // Paths above the work tree (a Git folder elsewhere) are noted from "TOP", which the copy
        // git works on shares.
        test::write_file(r.path() / ".git/hooks" / name,
                         "#!/bin/sh\necho \"" + name + " $# $* $GIT_INDEX_FILE $GIT_EDITOR $GIT_REFLOG_ACTION $GIT_DIR " +
                             "$(test \"$(pwd)\" = \"$(git rev-parse --show-toplevel)\" && echo at-top) $(ls \"$(git rev-parse --git-dir)\" | grep -E 'MERGE|AUTO' | tr '\\n' ' ')\" | sed \"s|$(cd .. && pwd -P)|TOP|g\" >> hooks-ran\n" +
                             "echo \"" + name + " said\"\necho \"" + name + " warned\" >&2\n" + more + "exit " +
                             std::to_string(status) + "\n");
        fs::permissions(r.path() / ".git/hooks" / name, fs::perms::owner_all);
    };
    hook("pre-merge-commit", pre, "echo staged > staged-by-hook\ngit add staged-by-hook\n");
    hook("prepare-commit-msg", prepare, "cat \"$1\" >> hooks-ran\necho prepared >> \"$1\"\n");
    hook("commit-msg", check, "cat \"$1\" >> hooks-ran\necho checked >> \"$1\"\n");
}

// The Git folder moved out of the work tree to "../repo.git", which a ".git" file names.
void git_dir_beside(const GitRepo& r) {
    fs::rename(r.path() / ".git", r.path() / "../repo.git");
    test::write_file(r.path() / ".git", "gitdir: ../repo.git\n");
}

// History with two merge bases (each side merged the other's first commit) and a conflict on
// line 4 after them; with `inner`, the two bases also conflict with each other, so the base git
// makes of them holds markers of its own.
void criss_cross(const GitRepo& r, bool inner) {
    base(r);
    on(r, "feature", [&] { r.write("f", inner ? "1\nB\n3\n4\n5\n6\n7\n" : "1\nB\n3\n4\n5\n6\n7\n"); }, "feat 1");
    r.commit_file(inner ? "f" : "g", inner ? "1\nM\n3\n4\n5\n6\n7\n" : "main g\n", "main 1");
    const std::string main_one = trimmed(r.git({"rev-parse", "main"}));
    const std::string feature_one = trimmed(r.git({"rev-parse", "feature"}));
    r.git({"merge", "-q", "-X", "ours", "--no-edit", feature_one});
    r.git({"checkout", "-q", "feature"});
    r.git({"merge", "-q", "-X", "theirs", "--no-edit", main_one});
    r.git({"checkout", "-q", "main"});
    on(r, "feature", [&] { r.write("f", test::read_file(r.path() / "f").replace(6, 1, "4 feature")); }, "feat 2");
    r.write("f", test::read_file(r.path() / "f").replace(6, 1, "4 main"));
    r.git({"commit", "-qam", "main 2"});
}

// Three branches a, b and c off the base, each with a change of its own (a and c each change a
// line of f, b adds a file), and a commit on main; `extra` changes c further.
void three_branches(const GitRepo& r, const std::function<void()>& extra = {}) {
    base(r);
    for (const char* b : {"a", "b", "c"}) r.git({"branch", b});
    on(r, "a", [&] { r.write("f", "1\nA\n3\n4\n5\n6\n7\n"); r.write("fa", "a\n"); }, "a");
    on(r, "b", [&] { r.write("fb", "b\n"); }, "b");
    on(r, "c", [&] { r.write("f", "1\n2\n3\n4\n5\nC\n7\n"); if (extra) extra(); }, "c");
    r.commit_file("fm", "m\n", "main");
}

// three_branches and a branch "d" off the same commit changing f's second line otherwise than "a".
void heads_conflicting(const GitRepo& r) {
    three_branches(r);
    r.git({"branch", "d", "main~1"});
    on(r, "d", [&] { r.write("f", "1\nD\n3\n4\n5\n6\n7\n"); }, "d");
}

// three_branches, with two more commits on "a" by someone else: a log of its titles that git's
// message cuts short and credits them in.
void three_branches_a_by_another(const GitRepo& r) {
    three_branches(r);
    r.git({"checkout", "-q", "a"});
    for (const char* title : {"a two", "a three"}) {
        r.write("fa", std::string(title) + "\n");
        r.git({"-c", "user.name=Other", "-c", "user.email=other@example.com", "commit", "-qam", title});
    }
    r.git({"checkout", "-q", "main"});
}

// three_branches with main changing f where c does, rerere on, and the octopus merge's conflict
// on c resolved and committed once (rerere keeping its resolution), then undone.
void octopus_resolved_before(const GitRepo& r) {
    three_branches(r);
    r.commit_file("f", "1\n2\n3\n4\n5\nM\n7\n", "main 2");
    r.git({"config", "rerere.enabled", "true"});
    r.git_result({"merge", "a", "b", "c"});
    r.write("f", "1\nA\n3\n4\n5\nresolved\n7\n");
    r.git({"add", "f"});
    r.git({"commit", "-q", "--no-edit"});
    r.git({"reset", "-q", "--hard", "HEAD~1"});
}

// Two branches off a commit "pa" that adds fp and fq/in: "x" changing a line of f, "y" taking fp
// and fq away again; and a commit on main.
void taken_away_again(const GitRepo& r) {
    base(r);
    r.git({"branch", "pa"});
    on(r, "pa", [&] { r.write("fp", "p\n"); r.write("fq/in", "q\n"); }, "pa");
    r.git({"branch", "x", "pa"});
    r.git({"branch", "y", "pa"});
    on(r, "x", [&] { r.write("f", "1\nX\n3\n4\n5\n6\n7\n"); }, "x");
    on(r, "y", [&] { r.git({"rm", "-rq", "fp", "fq"}); }, "y");
    r.commit_file("fm", "m\n", "main");
}

// Two branches off a commit "k" that changes g: "hk" adding fk, "hj" changing g back as the base
// has it; and a commit on main.
void changed_and_back(const GitRepo& r) {
    base(r);
    r.git({"branch", "k"});
    on(r, "k", [&] { r.write("g", "k\n"); }, "k");
    r.git({"branch", "hk", "k"});
    r.git({"branch", "hj", "k"});
    on(r, "hk", [&] { r.write("fk", "k\n"); }, "hk");
    on(r, "hj", [&] { r.write("g", "g\n"); }, "hj");
    r.commit_file("fm", "m\n", "main");
}

// The base on main, and branches with histories of their own: "other" (adding o and its own f)
// and, with `third`, "third" (adding t).
void unrelated(const GitRepo& r, bool third = false) {
    base(r);
    const auto root = [&](const std::string& branch, const std::string& file) {
        r.git({"checkout", "-q", "--orphan", branch});
        r.git({"rm", "-rqf", "."});
        r.write(file, branch + "\n");
        if (branch == "other") r.write("f", "other f\n");
        r.git({"add", "-A"});
        r.git({"commit", "-qm", branch + " root"});
    };
    root("other", "o");
    if (third) root("third", "t");
    r.git({"checkout", "-q", "main"});
}

// The base on main, f then changed in line 5, and "other", a history of its own adding f as
// main has it but for the spaces in lines 2 and 5, and o; with `ours_h`, h added on both sides,
// main's `ours_h` and other's `theirs_h`.
void spaced_apart(const GitRepo& r, const std::string& ours_h = "", const std::string& theirs_h = "") {
    base(r);
    if (!ours_h.empty()) r.commit_file("h", ours_h, "h");
    r.git({"checkout", "-q", "--orphan", "other"});
    r.git({"rm", "-rqf", "."});
    r.write("f", "1\n2 \n3\n4\n5  5\n6\n7\n");
    r.write("o", "o\n");
    if (!ours_h.empty()) r.write("h", theirs_h);
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "other root"});
    r.git({"checkout", "-q", "main"});
    r.commit_file("f", "1\n2\n3\n4\n5 5\n6\n7\n", "main");
}

// A base holding c in CRLF, main checking c in as LF text (.gitattributes) with its line 2
// changed, and "feature" holding c as `theirs`.
void crlf_base_lf_sides(const GitRepo& r, const std::string& theirs) {
    r.write("c", "1\r\n2\r\n3\r\n4\r\n5\r\n");
    r.write("g", "g\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "base"});
    r.git({"branch", "feature"});
    on(r, "feature", [&] { r.write("c", theirs); }, "feat");
    on(r, "main", [&] {
        r.write(".gitattributes", "c text eol=lf\n");
        r.write("c", "1\nM\n3\n4\n5\n");
    }, "normalized");
}

// A library's own history on "lib" (l, m/n) taken into main under sub/ as a subtree is taken
// in: a merge by the ours strategy whose tree gets the library's with `read-tree --prefix`.
void subtree_layout(const GitRepo& r) {
    base(r);
    r.git({"checkout", "-q", "--orphan", "lib"});
    r.git({"rm", "-rqf", "."});
    r.write("l", "1\n2\n3\n4\n5\n6\n7\n");
    r.write("m/n", "n\n");
    r.git({"add", "-A"});
    r.git({"commit", "-qm", "lib root"});
    r.git({"checkout", "-q", "main"});
    r.git({"merge", "-q", "-s", "ours", "--no-commit", "--allow-unrelated-histories", "lib"});
    r.git({"read-tree", "--prefix=sub/", "-u", "lib"});
    r.git({"commit", "-qm", "lib taken in under sub"});
}

// f's second line changed on both sides: every strategy but ours conflicts.
void lines_conflict(const GitRepo& r) {
    base(r);
    on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
    r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
}

// A repository shaped by a case's `prepare`, merged by the program with the arguments it gives
// and, on an identical copy, by `git merge` (`by_git`: left to git's own merge).
struct MergeCase {
    std::string name;
    std::function<std::vector<std::string>(const GitRepo&)> prepare;  // the merge's arguments
    bool by_git = false;  // left to git's own merge
    // Variables set (or, without a value, taken away) for both merges alike.
    std::vector<std::pair<std::string, std::optional<std::string>>> env = {};
};

// Each case merged both ways: the answers, the index, the work tree, the refs and the merge's
// files must agree; nothing outside the work tree or in the hooks may change.
void merges_like_git(std::span<const MergeCase> cases) {
    FixedTimes times;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-merge-like-git");
        // Temporary files of the case's own (an SSH signature's): git leaves the key's behind,
        // the program nothing where it signs itself.
        fs::create_directories(dir.path() / "tmp");
        const test::ScopedVar tmp("TMPDIR", (dir.path() / "tmp").string());
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        fs::create_directories(ours / "outside");
        test::write_file(ours / "outside" / "keep", "mine\n");
        GitRepo repo(ours / "work");
        const std::vector<std::string> args = c.prepare(repo);
        test::copy_tree(ours, theirs);
        const auto outside = test::tree_shape(ours / "outside");
        const auto hooks = test::tree_shape(ours / "work/.git/hooks", false);
        const auto hooks_beside = test::tree_shape(ours / "repo.git/hooks", false);
        std::vector<std::unique_ptr<test::ScopedVar>> vars;
        for (const auto& [name, value] : c.env) vars.push_back(std::make_unique<test::ScopedVar>(name, value));

        // git is given the editor the program gives every git child.
        const auto git = [&] {
            const test::ScopedVar editor("GIT_EDITOR", noop_editor_path());
            return in(theirs / "work", args);
        }();
        fs::remove_all(dir.path() / "tmp");
        fs::create_directories(dir.path() / "tmp");
        GitOutput mine;
        std::string by_name;
        bool signed_by_git = false;  // a commit signed by git's commit-tree, which leaves an SSH key's file behind
        {
            MergeWatch watch("merge|pull|rebase|stash|commit-tree");
            mine = merge_like_git((ours / "work").string(), args);
            by_name = writing_calls(watch.calls());
            for (const std::string& line : test::split(watch.calls(), '\n'))
                signed_by_git = signed_by_git || (line.starts_with("commit-tree") && line.find(" -S") != std::string::npos);
        }
        EXPECT_EQ(!by_name.empty(), c.by_git) << by_name;
        EXPECT_EQ(mine.exit_code.value_or(-1), git.exit_code) << mine.stderr << " | git: " << git.err;
        EXPECT_EQ(mine.stdout, git.out);
        EXPECT_EQ(signing_names_masked(mine.stderr), signing_names_masked(git.err));
        if (!c.by_git && !signed_by_git) EXPECT_EQ(test::tree_shape(dir.path() / "tmp"), (std::map<std::string, std::string>{}));
        EXPECT_EQ(test::tree_shape(ours / "outside"), outside);
        EXPECT_EQ(test::tree_shape(ours / "work/.git/hooks", false), hooks);
        EXPECT_EQ(test::tree_shape(ours / "repo.git/hooks", false), hooks_beside);
        EXPECT_EQ(scratch_names_masked(test::tree_shape(ours / "work")), scratch_names_masked(test::tree_shape(theirs / "work")));
        EXPECT_EQ(signature_masked(ours / "work", scratch_names_masked(merge_state(ours / "work"))),
                  signature_masked(theirs / "work", scratch_names_masked(merge_state(theirs / "work"))));
        // A Git folder elsewhere: the merge's files there.
        for (const char* name : {"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE", "AUTO_MERGE", "ORIG_HEAD"})
            EXPECT_EQ(file_or_none(ours / "repo.git" / name), file_or_none(theirs / "repo.git" / name)) << name;
    }
}

// Repositories shaped by a case, merged by the program and, on an identical copy, by `git
// merge` with the same arguments: the answers, the index, the work tree, the refs and the
// merge's files must agree; nothing outside the work tree or in the hooks may change.
// The table is long; each test below runs every fourth row of it so they can run side by side.
void leaves_what_git_merge_leaves(std::size_t quarter) {
    const ThrowAwayKeys keys;
    const MergeCase cases[] = {
        {"a fast-forward",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("n/new", "new\n"); r.git({"rm", "-q", "g"}); }, "feat");
             return std::vector<std::string>{"merge", "feature"};
         }},
        // In a sparse checkout the fast-forward is the writer's: what lies outside the patterns
        // keeps the skip-worktree bit and no file, a clean file back outside them goes.
        {"a fast-forward in a sparse checkout",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("n/new", "new\n"); r.write("d/x", "x2\n"); r.git({"rm", "-q", "g"}); }, "feat");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a fast-forward in a sparse checkout with files back outside, one clean and one edited",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("n/new", "new\n"); }, "feat");
             r.git({"sparse-checkout", "set", "--no-cone", "/f", "/n/"});
             r.write("g", "g\n");
             r.write("d/x", "edited while left out\n");
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a fast-forward in a sparse checkout whose file left out is back with edits it changes",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x2\n"); }, "feat");
             r.git({"sparse-checkout", "set", "--no-cone", "/f"});
             r.write("d/x", "edited while left out\n");
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a real merge in a sparse checkout",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        // Without its patterns file git applies no patterns: the merge is a plain one.
        {"a conflicting merge with the sparse checkout switched on but no patterns file",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("d/x", "x2\n"); r.write("n/new", "new\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.git({"config", "core.sparseCheckout", "true"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a fast-forward with the sparse checkout switched on but no patterns file",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x2\n"); r.git({"rm", "-q", "g"}); }, "feat");
             r.git({"config", "core.sparseCheckout", "true"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a merge with the sparse checkout switched on but no patterns file, beside a bit, left to git",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--no-cone", "/f", "/h"});
             fs::remove(r.path() / ".git/info/sparse-checkout");
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         },
         true},
        {"a real merge in a sparse checkout with --no-commit",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             return std::vector<std::string>{"merge", "--no-commit", "feature"};
         }},
        {"--ff-only on diverged branches",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--ff-only", "feature"};
         }},
        {"a clean merge with git's message, lines of one file merged",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"rm", "-q", "del"}); r.write("d/y", "y\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"--no-ff with the caller's message where a fast-forward would do",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             return std::vector<std::string>{"merge", "--no-ff", "-m", "Joined the feature", "feature"};
         }},
        {"conflicts: content, modify/delete and add/add",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"rm", "-q", "del"}); r.write("add", "theirs\n"); r.write("d/y", "y\n"); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.write("del", "changed\n"); r.write("add", "ours\n"); }, "main");
             r.write("g", "a local edit the merge leaves alone\n");
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a conflict of --no-ff --no-edit, git's mode written",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "--no-ff", "--no-edit", "feature"};
         }},
        // A file against a folder sets a side's file aside as "<path>~<side>", and where that name
        // (or the next) is taken, under the first free of "_0", "_1", ...
        {"a file against a folder, HEAD's file set aside under a name already taken",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"rm", "-q", "g"}); r.write("g/in", "a folder\n"); }, "feat");
             on(r, "main", [&] { r.write("g", "main\n"); r.write("g~HEAD", "taken\n"); r.write("g~HEAD_0/x", "taken too\n"); }, "main");
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a file against a folder, the branch's file set aside under a name already taken",
         [](const GitRepo& r) {
             base(r);
             r.git({"branch", "-m", "feature", "topic/x"});
             on(r, "topic/x", [&] { r.write("g", "theirs\n"); r.write("g~topic_x", "taken\n"); }, "feat");
             on(r, "main", [&] { r.git({"rm", "-q", "g"}); r.write("g/in", "a folder\n"); }, "main");
             return std::vector<std::string>{"merge", "topic/x"};
         }},
        {"a file against a folder set aside under a taken name, the branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"rm", "-q", "g"}); r.write("g/in", "a folder\n"); }, "feat");
             on(r, "main", [&] { r.write("g", "main\n"); r.write("g~HEAD", "taken\n"); }, "main");
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n" +
                                     r.git({"ls-tree", "feature"});
             r.git({"branch", "-f", "feature",
                    trimmed(r.git({"commit-tree", tree_from(r, top), "-p", "feature", "-m", "planted"}))});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a conflict whose preimage git's rerere records",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"rm", "-q", "del"}); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.write("del", "changed\n"); }, "main");
             r.git({"config", "rerere.enabled", "true"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        // The branch's side holds markers of its own: a conflict nested in the merge's is
        // normalised within its side; markers out of order git's rerere cannot read, names and
        // passes over.
        {"a conflict holding a conflict nested in it, recorded by git's rerere",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\n<<<<<<< in1\nzz\n=======\nyy\n>>>>>>> in2\n3\n4\n5\n6\n7\n"); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); }, "main");
             r.git({"config", "rerere.enabled", "true"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a conflict holding markers out of order, passed over by git's rerere",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\n<<<<<<< open\n3\n4\n5\n6\n7\n"); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); }, "main");
             r.git({"config", "rerere.enabled", "true"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"one conflict in two files, recorded by git's rerere as variants",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("f2", "1\n2\n3\n4\n5\n6\n7\n", "f2");
             r.git({"branch", "-f", "feature", "main"});
             const auto both = [&](const char* line) {
                 for (const char* name : {"f", "f2"}) r.write(name, "1\n" + std::string(line) + "\n3\n4\n5\n6\n7\n");
             };
             on(r, "feature", [&] { both("B"); }, "feat");
             on(r, "main", [&] { both("M"); }, "main");
             r.git({"config", "rerere.enabled", "true"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a clean merge where git's rerere is on",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"config", "rerere.enabled", "true"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"a conflict whose resolution git's rerere recorded, replayed",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             resolution_recorded(r);
             return std::vector<std::string>{"merge", "feature"};
         }},
        // The same conflict in a file that differs around it: the resolution merged in where it
        // merges cleanly, else the file's form recorded as the conflict's next variant.
        {"a conflict whose resolution git's rerere recorded, merged into the file changed around it",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             resolution_recorded(r);
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7 moved\n", "move 7");
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a conflict whose resolution git's rerere recorded, in a file changed next to it, recorded as a variant",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             resolution_recorded(r);
             on(r, "feature", [&] { r.write("f", "1 moved\nB\n3\n4\n5\n6\n7\n"); }, "move 1");
             r.commit_file("f", "1 moved\nM\n3\n4\n5\n6\n7\n", "move 1");
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a conflict whose resolution git's rerere recorded, replayed and staged, the branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             resolution_recorded(r);
             r.git({"config", "rerere.autoUpdate", "true"});
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n" +
                                     r.git({"ls-tree", "feature"});
             r.git({"branch", "-f", "feature",
                    trimmed(r.git({"commit-tree", tree_from(r, top), "-p", "feature", "-m", "planted"}))});
             return std::vector<std::string>{"merge", "feature"};
         }},
        // Records a pick's stop left in MERGE_RR are carried into the merge's stop: a file
        // committed with its markers records its form again, one resolved since (committed with
        // rerere off, added or not) records its resolution.
        {"a conflict where a pick's stop left a file committed with its markers in MERGE_RR",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] {
                 r.git({"add", "g"});
                 r.git({"commit", "-q", "--no-edit"});
             });
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a conflict where a pick's stop left in MERGE_RR a file resolved since",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] { resolved_with_rerere_off(r); });
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a conflict where a pick's stop left in MERGE_RR a file resolved since but not added",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] {
                 r.git({"add", "g"});
                 r.git({"-c", "rerere.enabled=false", "commit", "-q", "--no-edit"});
                 r.write("g", "both\n");
             });
             return std::vector<std::string>{"merge", "feature"};
         }},
        // The record's file gone from the index as well: git's rerere reads what stands at its
        // path, nothing (the record kept, with git's complaint) or a file left untracked.
        {"a conflict where a pick's stop left in MERGE_RR a file deleted since",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] {
                 r.git({"rm", "-q", "g"});
                 r.git({"-c", "rerere.enabled=false", "commit", "-q", "--no-edit"});
             });
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a conflict where a pick's stop left in MERGE_RR a file taken from the index since, resolved and kept",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] {
                 r.write("g", "both\n");
                 r.git({"rm", "-q", "--cached", "g"});
                 r.git({"-c", "rerere.enabled=false", "commit", "-q", "--no-edit"});
             });
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a conflict where a pick's stop left in MERGE_RR a file taken from the index since, its markers kept",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] {
                 r.git({"rm", "-q", "--cached", "g"});
                 r.git({"-c", "rerere.enabled=false", "commit", "-q", "--no-edit"});
             });
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a conflict where a pick's stop left in MERGE_RR a file deleted since, a folder standing there",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] {
                 r.git({"rm", "-q", "g"});
                 r.git({"-c", "rerere.enabled=false", "commit", "-q", "--no-edit"});
                 r.write("g/mine", "mine\n");
             });
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a conflict where a pick's stop left in MERGE_RR a file deleted since, the branch reusing a link to the "
         "hooks as a folder",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] {
                 r.git({"rm", "-q", "g"});
                 r.git({"-c", "rerere.enabled=false", "commit", "-q", "--no-edit"});
             });
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "feature"};
         }},
        // The merge bringing something to the path again: a folder git cannot open, a file read as
        // the merge writes it.
        {"a conflict where a pick's stop left in MERGE_RR a file deleted since whose path the branch makes a "
         "folder",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] {
                 r.git({"rm", "-q", "g"});
                 r.git({"-c", "rerere.enabled=false", "commit", "-q", "--no-edit"});
             });
             std::string listed = "040000 tree " + tree_from(r, "100644 blob " + hashed(r, "x\n") + "\tx\n") + "\tg\n";
             for (const std::string& line : test::split(r.git({"ls-tree", "feature"}), '\n'))
                 if (!line.empty() && !line.ends_with("\tg")) listed += line + "\n";
             r.git({"branch", "-f", "feature",
                    trimmed(r.git({"commit-tree", tree_from(r, listed), "-p", "feature", "-m", "g a folder"}))});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a conflict where a pick's stop left in MERGE_RR a file deleted since that the branch brings back",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] {
                 r.git({"rm", "-q", "g"});
                 r.git({"-c", "rerere.enabled=false", "commit", "-q", "--no-edit"});
             });
             r.git({"branch", "-f", "feature",
                    trimmed(r.git({"commit-tree", tree_with(r, "feature^{tree}", "g", hashed(r, "brought\n")), "-p",
                                   "feature", "-m", "g brought"}))});
             return std::vector<std::string>{"merge", "feature"};
         }},
        // The record's path conflicts again: the new conflict's record takes its place.
        {"a conflict where a pick's stop left in MERGE_RR a file the merge conflicts in again",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] {
                 r.git({"add", "g"});
                 r.git({"commit", "-q", "--no-edit"});
             });
             std::string listed;
             for (const std::string& line : test::split(r.git({"ls-tree", "feature"}), '\n'))
                 if (!line.empty())
                     listed += (line.ends_with("\tg") ? "100644 blob " + hashed(r, "feature g\n") + "\tg" : line) + "\n";
             r.git({"branch", "-f", "feature",
                    trimmed(r.git({"commit-tree", tree_from(r, listed), "-p", "feature", "-m", "feature g"}))});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a conflict where a revert's stop left a record in MERGE_RR, beside the first",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] {
                 r.git({"add", "g"});
                 r.git({"commit", "-q", "--no-edit"});
                 r.commit_file("g", "main g again\n", "g again");
                 r.git_result({"revert", "--no-edit", "HEAD~1"});
                 r.git({"add", "g"});
                 r.git({"-c", "rerere.enabled=false", "commit", "-q", "--no-edit"});
             });
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a squash that conflicts where a pick's stop left a record in MERGE_RR",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] { resolved_with_rerere_off(r); });
             return std::vector<std::string>{"merge", "--squash", "feature"};
         }},
        // A merge that ends without stopping drops the records as git's does (a squash keeps
        // them); the branches are made without a commit, whose rerere would take them first.
        {"a clean merge where a pick's stop left a record in MERGE_RR",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] { resolved_with_rerere_off(r); });
             r.git({"branch", "-f", "feature", same_tree_beside(r, "main~1")});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"a clean merge by -s resolve where a pick's stop left a record in MERGE_RR",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] { resolved_with_rerere_off(r); });
             r.git({"branch", "-f", "feature", same_tree_beside(r, "main~1")});
             return std::vector<std::string>{"merge", "--no-edit", "-s", "resolve", "feature"};
         }},
        {"-s ours where a pick's stop left a record in MERGE_RR",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] { resolved_with_rerere_off(r); });
             return std::vector<std::string>{"merge", "--no-edit", "-s", "ours", "feature"};
         }},
        {"a fast-forward where a pick's stop left a record in MERGE_RR",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] { resolved_with_rerere_off(r); });
             r.git({"branch", "-f", "feature", same_tree_beside(r, "main")});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"already up to date where a pick's stop left a record in MERGE_RR",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] { resolved_with_rerere_off(r); });
             r.git({"branch", "older", "main~1"});
             return std::vector<std::string>{"merge", "older"};
         }},
        {"two branches merged clean where a pick's stop left a record in MERGE_RR",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] { resolved_with_rerere_off(r); });
             r.git({"branch", "-f", "feature", same_tree_beside(r, "main~1")});
             r.git({"branch", "-f", "pickme", same_tree_beside(r, "main~1", "beside")});
             return std::vector<std::string>{"merge", "--no-edit", "feature", "pickme"};
         }},
        {"a clean squash where a pick's stop left a record in MERGE_RR",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] { resolved_with_rerere_off(r); });
             r.git({"branch", "-f", "feature", same_tree_beside(r, "main~1")});
             return std::vector<std::string>{"merge", "--squash", "feature"};
         }},
        {"a conflict where a pick's stop left a record in MERGE_RR, the branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] { resolved_with_rerere_off(r); });
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "feature"};
         }},
        // Set aside first, the records' files are read as the hard reset to HEAD leaves them: an
        // edit since is in the stash, which the stop keeps; a merge that fails applies it back.
        {"a conflict with --autostash where a pick's stop left a record in MERGE_RR",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] {
                 resolved_with_rerere_off(r);
                 r.write("g", "edited again\n");
             });
             return std::vector<std::string>{"merge", "--autostash", "feature"};
         }},
        {"a conflict with --autostash where a pick's stop left a record in MERGE_RR, its file deleted here",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] {
                 resolved_with_rerere_off(r);
                 fs::remove(r.path() / "g");
                 r.write("h", "staged\n");
                 r.git({"add", "h"});
             });
             return std::vector<std::string>{"merge", "--autostash", "feature"};
         }},
        {"a conflict with --autostash where a pick's stop left a file committed with its markers in MERGE_RR, "
         "edited since",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] {
                 r.git({"add", "g"});
                 r.git({"commit", "-q", "--no-edit"});
                 r.write("g", "both\n");
             });
             return std::vector<std::string>{"merge", "--autostash", "feature"};
         }},
        {"a conflict with --autostash where a pick's stop left in MERGE_RR a file taken from the index since",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] {
                 r.write("g", "both\n");
                 r.git({"rm", "-q", "--cached", "g"});
                 r.git({"-c", "rerere.enabled=false", "commit", "-q", "--no-edit"});
                 r.write("f", "1\n2\n3\n4\n5\n6\nmine\n");
             });
             return std::vector<std::string>{"merge", "--autostash", "feature"};
         }},
        {"a merge with --autostash that fails on an untracked file where a pick's stop left a record in MERGE_RR",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] {
                 resolved_with_rerere_off(r);
                 r.write("g", "edited again\n");
             });
             const std::string listed = "040000 tree " + tree_from(r, "100644 blob " + hashed(r, "new\n") + "\tnew\n") +
                                        "\tn\n" + r.git({"ls-tree", "feature"});
             r.git({"branch", "-f", "feature",
                    trimmed(r.git({"commit-tree", tree_from(r, listed), "-p", "feature", "-m", "new"}))});
             r.write("n/new", "untracked\n");
             return std::vector<std::string>{"merge", "--autostash", "feature"};
         }},
        {"a conflict with --autostash where a pick's stop left a record in MERGE_RR, the branch reusing a link to "
         "the hooks as a folder",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] {
                 resolved_with_rerere_off(r);
                 r.write("g", "edited again\n");
             });
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "--autostash", "feature"};
         }},
        // A file staged anew at the record's path, which the reset takes away: git's.
        {"a conflict with --autostash where a pick's stop left in MERGE_RR a file deleted and staged anew, left "
         "to git",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] {
                 r.git({"rm", "-q", "g"});
                 r.git({"-c", "rerere.enabled=false", "commit", "-q", "--no-edit"});
                 r.write("g", "both\n");
                 r.git({"add", "g"});
             });
             return std::vector<std::string>{"merge", "--autostash", "feature"};
         },
         true},
        // A link the reset writes back at the record's path: git's.
        {"a conflict with --autostash where a pick's stop left in MERGE_RR a file that is a link since, left to git",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] {
                 r.git({"rm", "-q", "g"});
                 fs::create_symlink("f", r.path() / "g");
                 r.git({"add", "g"});
                 r.git({"-c", "rerere.enabled=false", "commit", "-q", "--no-edit"});
                 r.write("f", "1\n2\n3\n4\n5\n6\nmine\n");
             });
             return std::vector<std::string>{"merge", "--autostash", "feature"};
         },
         true},
        {"already up to date",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "feature"};
         }},
        // Several heads at once: git's octopus strategy.
        {"three branches at once, lines of one file merged",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches at once beside staged names git quotes: the strategy's refusal listing them quoted",
         [](const GitRepo& r) {
             three_branches(r);
             for (const char* name : {"sp ace", "q\"uote", "\xc3\xa9t\xc3\xa9", "t\tab", "new\nline"}) r.write(name, "staged\n");
             r.git({"add", "-A"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches at once beside a staged change under core.autocrlf: git's, its put-back writing it with CRLF",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "core.autocrlf", "true"});
             r.write("n", "staged\n");
             r.git({"add", "n"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         },
         true},
        {"-s octopus of a branch and a remote-tracking branch, with the caller's message",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"update-ref", "refs/remotes/origin/c", "c"});
             return std::vector<std::string>{"merge", "-s", "octopus", "-m", "Joined both", "a", "origin/c"};
         }},
        // Where a head has no history in common with HEAD git refuses before it looks at local
        // changes, the fast-forward rule or the strategy named.
        {"two branches with no common history, refused beside an edit and a staged change",
         [](const GitRepo& r) {
             unrelated(r, true);
             r.write("g", "edited\n");
             r.write("f", "staged\n");
             r.git({"add", "f"});
             return std::vector<std::string>{"merge", "other", "third"};
         }},
        {"-s resolve --ff-only of a related branch and one with no common history, refused",
         [](const GitRepo& r) {
             unrelated(r, true);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             return std::vector<std::string>{"merge", "-s", "resolve", "--ff-only", "feature", "third"};
         }},
        {"two branches, one with no common history whose link to the hooks is reused as a folder, refused",
         [](const GitRepo& r) {
             unrelated(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n");
             r.git({"branch", "planted", trimmed(r.git({"commit-tree", top, "-m", "planted root"}))});
             return std::vector<std::string>{"merge", "-s", "octopus", "planted", "other"};
         }},
        // Allowed, the strategy gives up at the first head with no common commit as on a conflict.
        {"--allow-unrelated-histories of two branches with no common history beside an edit",
         [](const GitRepo& r) {
             unrelated(r, true);
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "--allow-unrelated-histories", "other", "third"};
         }},
        {"--no-ff --no-commit --allow-unrelated-histories of a remote-tracking branch with no common history",
         [](const GitRepo& r) {
             unrelated(r, true);
             r.git({"update-ref", "refs/remotes/up/other", "other"});
             return std::vector<std::string>{"merge", "--no-ff", "--no-commit", "--allow-unrelated-histories", "up/other", "third"};
         }},
        {"--allow-unrelated-histories of a tree whose link to the hooks is reused as a folder and another",
         [](const GitRepo& r) {
             unrelated(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n");
             r.git({"branch", "planted", trimmed(r.git({"commit-tree", top, "-m", "planted root"}))});
             return std::vector<std::string>{"merge", "--allow-unrelated-histories", "planted", "other"};
         }},
        {"--allow-unrelated-histories of three branches with history in common: merged as without it",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "--allow-unrelated-histories", "a", "b", "c"};
         }},
        {"--allow-unrelated-histories of a related branch, then one with no common history, left to git",
         [](const GitRepo& r) {
             unrelated(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             return std::vector<std::string>{"merge", "--allow-unrelated-histories", "feature", "other"};
         },
         true},
        {"--allow-unrelated-histories of two branches with no common history beside a staged change, left to git",
         [](const GitRepo& r) {
             unrelated(r, true);
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "--allow-unrelated-histories", "other", "third"};
         },
         true},
        {"three branches, one HEAD already has, dropped, with a post-merge hook",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"merge", "-q", "--no-edit", "b"});
             test::write_file(r.path() / ".git/hooks/post-merge",
                              "#!/bin/sh\necho \"ran $1 $GIT_REFLOG_ACTION\" > hook-ran\necho said\n");
             fs::permissions(r.path() / ".git/hooks/post-merge", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        // A commit named again is merged once, and one named otherwise than by a branch is
        // worded in the message as git words it.
        {"three branches, one named twice and HEAD~1 among them: each merged once",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "a", "b", "a", "HEAD~1", "c"};
         }},
        {"a commit by its full id, then a lightweight tag and a branch by the same commit",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "lightweight", "b"});
             return std::vector<std::string>{"merge", "--no-edit", trimmed(r.git({"rev-parse", "c"})), "lightweight", "a", "b"};
         }},
        {"a branch, a tag given as tags/<name> and a commit by its short id, with --no-commit",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "lightweight", "b"});
             return std::vector<std::string>{"merge", "--no-commit", "a", "tags/lightweight", trimmed(r.git({"rev-parse", "--short", "c"}))};
         }},
        {"a branch and a commit by its id reusing a link to the hooks as a folder, the last in conflict",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("f", "1\nC\n3\n4\n5\n6\n7\n"); });
             reuse_hooks_link_on(r, "c", "l");
             return std::vector<std::string>{"merge", "a", trimmed(r.git({"rev-parse", "c"}))};
         }},
        {"a branch named twice beside HEAD~1: a merge of it alone",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "a", "HEAD~1", "a"};
         }},
        // Tag objects are recorded in MERGE_HEAD as they are, a signed one in a mergetag header.
        {"a branch and an annotated tag",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-a", "-m", "tagged", "annotated", "b"});
             return std::vector<std::string>{"merge", "a", "annotated"};
         }},
        {"an annotated tag kept under another name named twice beside HEAD~1: a merge of it alone",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-a", "-m", "tagged", "annotated", "a"});
             r.git({"update-ref", "refs/tags/handed", "annotated"});
             r.git({"tag", "-d", "annotated"});
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             return std::vector<std::string>{"merge", "handed", "HEAD~0", "handed"};
         }},
        {"an annotated tag, a signed one and a branch, with --no-commit",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-a", "-m", "tagged\n\nwith a body", "annotated", "a"});
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "signed", "b"});
             r.git({"verify-tag", "signed"});  // the keyring's trust settled before either merge
             return std::vector<std::string>{"merge", "--no-commit", "annotated", "signed", "c"};
         }},
        {"a branch, a signed tag and an annotated tag by its id",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "signed", "b"});
             r.git({"verify-tag", "signed"});
             r.git({"tag", "-a", "-m", "tagged", "annotated", "c"});
             return std::vector<std::string>{"merge", "a", "signed", trimmed(r.git({"rev-parse", "annotated"}))};
         }},
        {"an annotated tag and a branch of the same commit, and another branch",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-a", "-m", "tagged", "annotated", "a"});
             return std::vector<std::string>{"merge", "--no-commit", "annotated", "a", "b"};
         }},
        {"an annotated tag HEAD is behind, fast-forwarded to, and a branch",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             r.git({"tag", "-a", "-m", "tagged", "annotated", "a"});
             return std::vector<std::string>{"merge", "annotated", "b"};
         }},
        {"a branch and an annotated tag in conflict",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("f", "1\nC\n3\n4\n5\n6\n7\n"); });
             r.git({"tag", "-a", "-m", "tagged", "annotated", "c"});
             return std::vector<std::string>{"merge", "a", "annotated"};
         }},
        {"a branch and the early part of another",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("fc", "c\n"); });
             r.git({"checkout", "-q", "c"});
             r.commit_file("fc2", "c2\n", "c 2");
             r.git({"checkout", "-q", "main"});
             return std::vector<std::string>{"merge", "a", "c~1"};
         }},
        {"branches given as refs/heads/<name> and heads/<name>, and one as <branch>^0, with --no-commit",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "--no-commit", "refs/heads/a", "heads/b", "c^0"};
         }},
        {"a branch and the early part of another reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "c", "l");
             r.git({"checkout", "-q", "c"});
             r.commit_file("fc2", "c2\n", "c 2");
             r.git({"checkout", "-q", "main"});
             return std::vector<std::string>{"merge", "a", "c^"};
         }},
        {"a reflog entry and a search",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "--no-edit", "a@{0}", ":/^c"};
         }},
        {"a reflog entry and a search with --no-commit, one in conflict",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("fm", "c\n"); });
             return std::vector<std::string>{"merge", "--no-commit", "b@{0}", ":/^c"};
         }},
        {"a branch and a name both a branch and a tag",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "b", "b"});
             return std::vector<std::string>{"merge", "--no-edit", "a", "b"};
         }},
        {"a branch and a name both a branch and a tag HEAD already has: the tag dropped, warned of once",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "b", "main~1"});
             return std::vector<std::string>{"merge", "--no-edit", "a", "b"};
         }},
        {"a branch and a commit named through a ref of no known kind",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"update-ref", "refs/other/c", "c"});
             return std::vector<std::string>{"merge", "a", "refs/other/c"};
         }},
        {"three branches, the first ahead of HEAD fast-forwarded to, HEAD no parent",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"two branches, the second ahead of HEAD: merged, HEAD no parent",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "ahead"});
             on(r, "ahead", [&] { r.write("fz", "z\n"); }, "ahead");
             return std::vector<std::string>{"merge", "--no-edit", "a", "ahead"};
         }},
        {"two branches, one HEAD already has: a merge of the other alone",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"merge", "-q", "--no-edit", "b"});
             return std::vector<std::string>{"merge", "a", "b"};
         }},
        {"two branches, one the other has, and HEAD named: a merge of the one left alone",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "ab", "a"});
             on(r, "ab", [&] { r.write("fab", "ab\n"); }, "ab");
             return std::vector<std::string>{"merge", "--no-edit", "a", "main", "ab"};
         }},
        {"two branches HEAD already has: already up to date",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"merge", "-q", "--no-edit", "a", "b"});
             return std::vector<std::string>{"merge", "b", "a"};
         }},
        {"two branches, HEAD behind one that has the other: a fast-forward",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             r.git({"branch", "ab", "a"});
             on(r, "ab", [&] { r.write("fab", "ab\n"); }, "ab");
             return std::vector<std::string>{"merge", "a", "ab"};
         }},
        {"two branches, one HEAD already has, with --ff-only: refused in git's words",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"merge", "-q", "--no-edit", "b"});
             return std::vector<std::string>{"merge", "--ff-only", "a", "b"};
         }},
        {"two branches with --ff-only, one the other has: a fast-forward to the other",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             r.git({"branch", "ab", "a"});
             on(r, "ab", [&] { r.write("fab", "ab\n"); }, "ab");
             return std::vector<std::string>{"merge", "--ff-only", "ab", "a"};
         }},
        {"two branches, one HEAD already has, with --squash",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"merge", "-q", "--no-edit", "b"});
             return std::vector<std::string>{"merge", "--squash", "b", "a"};
         }},
        {"two branches, one HEAD already has, with --no-commit",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"merge", "-q", "--no-edit", "b"});
             return std::vector<std::string>{"merge", "--no-commit", "a", "b"};
         }},
        {"three branches with --no-ff, the first ahead of HEAD fast-forwarded to, HEAD kept a parent",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             return std::vector<std::string>{"merge", "--no-ff", "a", "b", "c"};
         }},
        {"three branches with --ff-only, refused in git's words",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("f", "a local edit git never looks at\n");
             return std::vector<std::string>{"merge", "--ff-only", "a", "b", "c"};
         }},
        {"three branches with --squash, with a post-merge hook",
         [](const GitRepo& r) {
             three_branches(r);
             test::write_file(r.path() / ".git/hooks/post-merge",
                              "#!/bin/sh\necho \"ran $1 $GIT_REFLOG_ACTION\" > hook-ran\necho said\n");
             fs::permissions(r.path() / ".git/hooks/post-merge", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "--squash", "a", "b", "c"};
         }},
        {"three branches with --squash --no-commit",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "--squash", "--no-commit", "a", "b", "c"};
         }},
        {"three branches with --squash and a message, the last in conflict in a file's lines",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("f", "1\nC\n3\n4\n5\n6\n7\n"); });
             return std::vector<std::string>{"merge", "--squash", "-m", "Not kept", "a", "b", "c"};
         }},
        {"three branches with --squash, a message and --no-commit, one reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "b");
             return std::vector<std::string>{"merge", "--squash", "--no-commit", "-m", "Not kept", "a", "b", "c"};
         }},
        {"three branches with --no-commit --no-ff, one reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n" +
                                     r.git({"ls-tree", "b"});
             r.git({"branch", "-f", "b", trimmed(r.git({"commit-tree", tree_from(r, top), "-p", "b", "-m", "planted"}))});
             return std::vector<std::string>{"merge", "--no-commit", "--no-ff", "-m", "Joined", "a", "b", "c"};
         }},
        // The last head may leave conflicts for the user (a conflict in a file's lines is
        // marked with the names of git's scratch files, which no copy can share, and stays
        // git's); one before it makes the strategy give up with nothing written.
        {"three branches, the last deleting a file another changed: its stages left",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.git({"rm", "-q", "del"}); });
             r.git({"checkout", "-q", "a"});
             r.commit_file("del", "changed\n", "a 2");
             r.git({"checkout", "-q", "main"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches with --no-ff, the last changing a file another deleted",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("del", "changed\n"); r.write("g", "c g\n"); });
             r.git({"checkout", "-q", "a"});
             r.git({"rm", "-q", "del", "g"});
             r.commit_file("fa2", "a2\n", "a 2");
             r.git({"checkout", "-q", "main"});
             return std::vector<std::string>{"merge", "--no-ff", "a", "b", "c"};
         }},
        // A squash stops on them as well, with nothing in MERGE_HEAD.
        {"three branches with --squash, the last deleting a file another changed",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.git({"rm", "-q", "del"}); });
             r.git({"checkout", "-q", "a"});
             r.commit_file("del", "changed\n", "a 2");
             r.git({"checkout", "-q", "main"});
             return std::vector<std::string>{"merge", "--squash", "a", "b", "c"};
         }},
        {"three branches with --squash, the first fast-forwarded to, the last in conflict in a file's lines",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("f", "1\nC\n3\n4\n5\n6\n7\n"); });
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             r.write("g", "a local edit no head touches\n");
             return std::vector<std::string>{"merge", "--squash", "a", "b", "c"};
         }},
        {"three branches with --squash, the last in conflict and reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("f", "1\nC\n3\n4\n5\n6\n7\n"); });
             reuse_hooks_link_on(r, "c", "l");
             return std::vector<std::string>{"merge", "--squash", "a", "b", "c"};
         }},
        {"three branches, the last deleting a file another changed, with rerere on: nothing recorded but MERGE_RR",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.git({"rm", "-q", "del"}); });
             r.git({"checkout", "-q", "a"});
             r.commit_file("del", "changed\n", "a 2");
             r.git({"checkout", "-q", "main"});
             r.git({"config", "rerere.enabled", "true"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, the last one of them reusing a link to the hooks as a folder, another deleting a file it changed",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("del", "changed\n"); });
             r.git({"checkout", "-q", "a"});
             r.git({"rm", "-q", "del"});
             r.commit_file("fa2", "a2\n", "a 2");
             r.git({"checkout", "-q", "main"});
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = "120000 blob " + hashed(r, ".git/hooks") + "\tl\n040000 tree " + sub + "\tl\n" +
                                     r.git({"ls-tree", "c"});
             r.git({"branch", "-f", "c", trimmed(r.git({"commit-tree", tree_from(r, top), "-p", "c", "-m", "planted"}))});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, an earlier one in conflict in a file's lines: the strategy gives up",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("f", "1\nC\n3\n4\n5\nC\n7\n"); });
             r.write("fb", "in the way of a head never merged\n");
             return std::vector<std::string>{"merge", "c", "a", "b"};
         }},
        {"three branches, an earlier one deleting a file another changed, with --squash: the strategy gives up",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("del", "changed\n"); });
             r.git({"checkout", "-q", "a"});
             r.git({"rm", "-q", "del"});
             r.commit_file("fa2", "a2\n", "a 2");
             r.git({"checkout", "-q", "main"});
             return std::vector<std::string>{"merge", "--squash", "c", "a", "b"};
         }},
        // Each step's read of the trees refuses the first path it brings in where an untracked
        // file stands (the bytes it would write too) or stands where its folder belongs, and the
        // strategy fails; an ignored one it overwrites.
        {"three branches, an earlier one in conflict, with an untracked file where a folder of the head merged first belongs",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("f", "1\nC\n3\n4\n5\nC\n7\n"); r.write("fc/new", "c\n"); });
             r.write("fc", "in the way\n");
             return std::vector<std::string>{"merge", "c", "a", "b"};
         }},
        {"three branches with untracked files where the second brings files in, one holding its very bytes: the first named",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"checkout", "-q", "b"});
             r.commit_file("n/new", "n\n", "b 2");
             r.git({"checkout", "-q", "main"});
             r.write("fb", "b\n");
             r.write("n", "in the way\n");
             r.write("untracked", "left alone\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, the first fast-forwarded to bringing in a file an untracked link stands at, with --squash",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             fs::create_symlink("fb", r.path() / "fa");
             return std::vector<std::string>{"merge", "--squash", "a", "b", "c"};
         }},
        {"three branches, the last in conflict and bringing in a file an untracked one stands at: named before its files merge",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("f", "1\nC\n3\n4\n5\n6\n7\n"); r.write("fc", "c\n"); });
             r.write("fc", "in the way\n");
             return std::vector<std::string>{"merge", "--no-commit", "a", "b", "c"};
         }},
        {"three branches, an untracked file in the way of the last, the second reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("fc", "c\n"); });
             reuse_hooks_link_on(r, "b");
             r.write("fc", "in the way\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, one bringing in a file where an ignored one stands: overwritten",
         [](const GitRepo& r) {
             three_branches(r);
             test::write_file(r.path() / ".git/info/exclude", "fb\n");
             r.write("fb", "ignored\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, one bringing in a file where an ignored one stands, with a conflict left by the last",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.git({"rm", "-q", "del"}); });
             r.git({"checkout", "-q", "a"});
             r.commit_file("del", "changed\n", "a 2");
             r.git({"checkout", "-q", "main"});
             r.commit_file(".gitignore", "fa\n", "ignore fa");
             r.write("fa", "ignored\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, a folder of untracked files and a link where the second brings a file in",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("fb/sub/x", "in the way\n");
             fs::create_symlink("sub", r.path() / "fb/l");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, the second changing a file with edits and bringing one in where an untracked folder stands",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("fa/x", "in the way\n");
             r.write("f", "1\n2\n3\n4\n5\n6\nedited\n");
             return std::vector<std::string>{"merge", "b", "a", "c"};
         }},
        {"three branches, a folder of untracked files where the last brings a file in, the second reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("fc", "c\n"); });
             reuse_hooks_link_on(r, "b");
             r.write("fc/x", "in the way\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, an untracked file in the way of the second beside a local edit: the edit put back",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("fb", "in the way\n");
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, an earlier one in conflict and reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("f", "1\nC\n3\n4\n5\nC\n7\n"); });
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = "120000 blob " + hashed(r, ".git/hooks") + "\tl\n040000 tree " + sub + "\tl\n" +
                                     r.git({"ls-tree", "c"});
             r.git({"branch", "-f", "c", trimmed(r.git({"commit-tree", tree_from(r, top), "-p", "c", "-m", "planted"}))});
             return std::vector<std::string>{"merge", "c", "a", "b"};
         }},
        {"three branches with a local edit no head touches",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, the last deleting a file another changed, with a local edit elsewhere",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.git({"rm", "-q", "del"}); });
             r.git({"checkout", "-q", "a"});
             r.commit_file("del", "changed\n", "a 2");
             r.git({"checkout", "-q", "main"});
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches with a local edit to a file the first changes: not up to date",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("f", "edited\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, the first fast-forwarded to changing a file with edits, another edited: not up to date",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             r.write("f", "edited\n");
             r.write("g", "edited too\n");
             return std::vector<std::string>{"merge", "--no-commit", "a", "b", "c"};
         }},
        {"three branches, the last taking away a file with edits, an untracked file in the way of it too: the first path named",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.git({"rm", "-q", "del"}); r.write("fc", "c\n"); });
             r.write("del", "edited\n");
             r.write("fc", "in the way\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, the last in conflict in a file with edits: not up to date before its files merge",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("f", "1\nC\n3\n4\n5\n6\n7\n"); });
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main f");
             r.write("f", "1\nM\n3\n4\n5\n6\nedited\n");
             return std::vector<std::string>{"merge", "--squash", "b", "c"};
         }},
        {"three branches, one reusing a link to the hooks as a folder, the last changing a file with edits",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "b");
             r.write("f", "1\n2\n3\n4\n5\n6\nedited\n");
             return std::vector<std::string>{"merge", "b", "a", "c"};
         }},
        // A file deleted in the work tree is written back by a step that changes it.
        {"three branches, files deleted in the work tree, one they change and one none does",
         [](const GitRepo& r) {
             three_branches(r);
             fs::remove(r.path() / "f");
             fs::remove(r.path() / "g");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, the last deleting a file another changed, with a file none changes deleted in the work tree",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.git({"rm", "-q", "del"}); });
             r.git({"checkout", "-q", "a"});
             r.commit_file("del", "changed\n", "a 2");
             r.git({"checkout", "-q", "main"});
             fs::remove(r.path() / "g");
             r.write("d/x", "edited\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, one reusing a link to the hooks as a folder, a file they change deleted in the work tree",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "b");
             fs::remove(r.path() / "f");
             return std::vector<std::string>{"merge", "--no-ff", "a", "b", "c"};
         }},
        {"three branches, an earlier one in conflict, with a file deleted in the work tree: the deletion put back",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("f", "1\nC\n3\n4\n5\nC\n7\n"); });
             fs::remove(r.path() / "g");
             return std::vector<std::string>{"merge", "c", "a", "b"};
         }},
        {"three branches, an untracked file in the way of the second, a file the first writes back deleted in the work tree",
         [](const GitRepo& r) {
             three_branches(r);
             fs::remove(r.path() / "f");
             r.write("fb", "in the way\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        // Entries added with intent to add are what git cannot set aside: it fails before merging.
        {"three branches with --squash beside entries added with intent to add, one where a head brings a file in",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("zz", "intended\n");
             r.write("fb", "intended too\n");
             r.git({"add", "-N", "zz", "fb"});
             return std::vector<std::string>{"merge", "--squash", "a", "b", "c"};
         }},
        {"three branches beside an entry added with intent to add, one reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "b");
             r.write("zz", "intended\n");
             r.git({"add", "-N", "zz"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches beside an entry added with intent to add and an edit: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("zz", "intended\n");
             r.git({"add", "-N", "zz"});
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         },
         true},
        {"three branches with a local edit to a file HEAD alone changed",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("fm", "edited\n");
             return std::vector<std::string>{"merge", "--no-edit", "a", "b", "c"};
         }},
        {"three branches, an earlier one in conflict, with a local edit elsewhere: the strategy gives up",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("f", "1\nC\n3\n4\n5\nC\n7\n"); r.write("d/x", "c\n"); });
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "c", "a", "b"};
         }},
        {"three branches with a local edit, one reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n" +
                                     r.git({"ls-tree", "b"});
             r.git({"branch", "-f", "b", trimmed(r.git({"commit-tree", tree_from(r, top), "-p", "b", "-m", "planted"}))});
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "b", "a", "c"};
         }},
        {"three branches with staged changes: refused by the strategy",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("g", "staged\n");
             r.write("n/new", "staged too\n");
             r.git({"add", "g", "n/new"});
             r.write("untracked", "left alone\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches with staged changes and unstaged ones: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("g", "staged\n");
             r.git({"add", "g"});
             r.write("g", "and edited again\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         },
         true},
        {"three branches with a staged change, one reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n" +
                                     r.git({"ls-tree", "b"});
             r.git({"branch", "-f", "b", trimmed(r.git({"commit-tree", tree_from(r, top), "-p", "b", "-m", "planted"}))});
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "b", "a", "c"};
         }},
        // A two-head strategy given several heads refuses them.
        {"pull.octopus naming resolve: refused in git's words",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "resolve"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"pull.octopus naming subtree, the branches reusing a link to the hooks as a folder: refused in git's words",
         [](const GitRepo& r) {
             three_branches(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n" +
                                     r.git({"ls-tree", "b"});
             r.git({"branch", "-f", "b", trimmed(r.git({"commit-tree", tree_from(r, top), "-p", "b", "-m", "planted"}))});
             r.git({"config", "pull.octopus", "subtree"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"-s ort of two branches: refused in git's words",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "-s", "ort", "--no-edit", "a", "c"};
         }},
        {"-s recursive of two branches with a local edit: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "recursive", "a", "c"};
         },
         true},
        {"pull.octopus naming ours: merged as -s ours merges",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "ours"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"pull.octopus naming ort then octopus: ort refuses the heads, octopus merges them",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "ort octopus"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches with an untracked file in the way of the second: the strategy fails in git's words",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("fb", "mine\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"-s octopus with one head: git's really trivial in-index merge",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "-s", "octopus", "a"};
         }},
        {"-s octopus with one head the trivial merge does not reach: the strategy fails in git's words",
         [](const GitRepo& r) {
             three_branches(r);
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main f");
             return std::vector<std::string>{"merge", "-s", "octopus", "a"};
         }},
        {"-s octopus with one head on criss-cross history: the strategy fails in git's words",
         [](const GitRepo& r) {
             criss_cross(r, false);
             r.commit_file("h", "h\n", "main");
             r.git({"reset", "-q", "--hard", "HEAD~2"});
             return std::vector<std::string>{"merge", "-s", "octopus", "feature"};
         }},
        {"three branches, one reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n" +
                                     r.git({"ls-tree", "b"});
             r.git({"branch", "-f", "b", trimmed(r.git({"commit-tree", tree_from(r, top), "-p", "b", "-m", "planted"}))});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        // The strategy named: ort as the default is, recursive where its merge is certain to be
        // ort's (in its own words), anything else git's.
        {"-s recursive: lines of one file merged, a file added on each side",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("n/new", "new\n"); }, "feat");
             on(r, "main", [&] { r.write("f", "1\n2\n3\n4\n5\n6\nM\n"); r.write("h", "h\n"); }, "main");
             return std::vector<std::string>{"merge", "-s", "recursive", "--no-edit", "feature"};
         }},
        // recursive says what it merged from the last path to the first, not in ort's order.
        {"-s recursive: lines of three files merged, in recursive's order",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("h", "a\nb\nc\nd\ne\n", "h");
             r.commit_file("d/y", "a\nb\nc\nd\ne\n", "d/y");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("h", "A\nb\nc\nd\ne\n"); r.write("d/y", "A\nb\nc\nd\ne\n"); }, "feat");
             on(r, "main", [&] { r.write("f", "1\n2\n3\n4\n5\n6\nM\n"); r.write("h", "a\nb\nc\nd\nE\n"); r.write("d/y", "a\nb\nc\nd\nE\n"); }, "main");
             return std::vector<std::string>{"merge", "-s", "recursive", "--no-edit", "feature"};
         }},
        {"--strategy=ort over pull.twohead, with a local edit carried over",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"config", "pull.twohead", "recursive"});
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "--strategy=ort", "--no-edit", "feature"};
         }},
        {"pull.twohead naming recursive, with no strategy on the line",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"config", "pull.twohead", "recursive"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        // Several strategies: git tries each in turn, the first without its really trivial merge.
        {"pull.twohead naming two strategies, the first merging cleanly",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"config", "pull.twohead", "resolve ort"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"pull.twohead naming two strategies two spaces apart: the empty name between refused",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"config", "pull.twohead", "resolve  ort"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"pull.twohead naming ort before resolve, the first merging cleanly",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"config", "pull.twohead", "ort resolve"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"pull.twohead naming ours",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"config", "pull.twohead", "ours"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"pull.twohead naming subtree: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"config", "pull.twohead", "subtree"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         },
         true},
        {"-s subtree: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-s", "subtree", "--no-edit", "feature"};
         },
         true},
        {"-s resolve -s recursive, lines of a file merged by the first, -q",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "-q", "-s", "resolve", "-s", "recursive", "--no-edit", "feature"};
         }},
        {"-s resolve -s ort --no-commit, lines of a file merged by the first",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "ort", "--no-commit", "feature"};
         }},
        {"-s resolve -s ort where a fast-forward would do",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "ort", "feature"};
         }},
        {"-s resolve -s ort, both leaving a conflict: the last kept",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "ort", "feature"};
         }},
        {"-s resolve -s ort with a staged change, each try refusing it",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "ort", "--no-edit", "feature"};
         }},
        {"-s resolve -s ours, the first merging cleanly",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "ours", "--no-edit", "feature"};
         }},
        {"-s resolve -s ort into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "ort", "--no-edit", "feature"};
         }},
        {"-srecursive refused by a staged change",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-srecursive", "feature"};
         }},
        {"-s recursive with a local edit in the way",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("f", "edited\n");
             return std::vector<std::string>{"merge", "-s", "recursive", "feature"};
         }},
        // recursive says its words from the last path to the first, "Removing" of a file the
        // branch deleted, and leaves no AUTO_MERGE.
        {"-s recursive with a file the branch deleted, one deleted here and two merged by lines",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("h", "a\nb\nc\nd\ne\n", "h");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("h", "A\nb\nc\nd\ne\n"); r.git({"rm", "-q", "del"}); }, "feat");
             r.write("f", "1\n2\n3\n4\n5\n6\nM\n");
             r.write("h", "a\nb\nc\nd\nE\n");
             r.git({"rm", "-rq", "d"});
             r.write("zz", "new\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "main"});
             return std::vector<std::string>{"merge", "-s", "recursive", "--no-edit", "feature"};
         }},
        {"-s recursive -q with conflicts in a file's lines and a file added on both sides under diff3, a file deleted there, a local edit elsewhere",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("aa", "fa\n"); r.git({"rm", "-q", "del"}); }, "feat");
             r.write("f", "1\nM\n3\n4\n5\n6\n7\n");
             r.write("aa", "ma\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "main"});
             r.git({"config", "merge.conflictStyle", "diff3"});
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-q", "-s", "recursive", "feature"};
         }},
        {"-s recursive with a conflict, into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-s", "recursive", "feature"};
         }},
        {"-s recursive with a local edit to a file the branch deletes: refused in git's words",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"rm", "-q", "del"}); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("del", "edited\n");
             return std::vector<std::string>{"merge", "-s", "recursive", "--no-edit", "feature"};
         }},
        {"-s recursive with a file the branch deletes, deleted in the work tree",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"rm", "-q", "del"}); }, "feat");
             r.commit_file("h", "h\n", "main");
             fs::remove(r.path() / "del");
             return std::vector<std::string>{"merge", "-s", "recursive", "--no-edit", "feature"};
         }},
        {"-s recursive with a file deleted here and edited there: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("del", "feature del\n"); }, "feat");
             r.git({"rm", "-q", "del"});
             r.git({"commit", "-qm", "main"});
             return std::vector<std::string>{"merge", "-s", "recursive", "feature"};
         },
         true},
        {"-s recursive with a file the branch renamed and one it deleted: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"mv", "g", "renamed"}); r.git({"rm", "-q", "del"}); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-s", "recursive", "--no-edit", "feature"};
         },
         true},
        // A renamed file's lines merged are said at its new name, in recursive's order (from the
        // last path to the first), a file renamed on each side.
        {"-s recursive with a file renamed on each side and edited on the other, lines of two more merged",
         [](const GitRepo& r) {
             base(r);
             for (const char* p : {"k", "m", "z9"}) r.write(p, "a\nb\nc\nd\ne\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "more"});
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] {
                 r.git({"mv", "f", "q"});
                 r.write("q", "1\nB\n3\n4\n5\n6\n7\n");
                 for (const char* p : {"k", "m", "z9"}) r.write(p, "A\nb\nc\nd\ne\n");
             }, "feat");
             r.git({"mv", "m", "a1"});
             r.write("a1", "a\nb\nc\nd\nE\n");
             r.write("f", "1\n2\n3\n4\n5\n6\nM\n");
             for (const char* p : {"k", "z9"}) r.write(p, "a\nb\nc\nd\nE\n");
             r.git({"commit", "-qam", "main"});
             return std::vector<std::string>{"merge", "-s", "recursive", "--no-edit", "feature"};
         }},
        {"-s recursive with a file the branch renamed and edited as HEAD edited it",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] {
                 r.git({"mv", "f", "q"});
                 r.write("q", "1\nB\n3\n4\n5\n6\n7\n");
             }, "feat");
             r.commit_file("f", "1\nB\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-s", "recursive", "--no-edit", "feature"};
         }},
        {"-s recursive with a file the branch renamed and edited that HEAD made executable",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"mv", "f", "q"}); r.write("q", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             fs::permissions(r.path() / "f", fs::perms::owner_exec, fs::perm_options::add);
             r.git({"commit", "-qam", "main"});
             return std::vector<std::string>{"merge", "-s", "recursive", "--no-edit", "feature"};
         }},
        {"-s recursive with a file renamed here whose lines conflict with the branch's edit, under diff3",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"mv", "f", "renamed"});
             r.write("renamed", "1\nM\n3\n4\n5\n6\n7\n");
             r.git({"commit", "-qam", "main"});
             r.git({"config", "merge.conflictStyle", "diff3"});
             return std::vector<std::string>{"merge", "-s", "recursive", "feature"};
         }},
        {"-s recursive with a file the branch renamed into a new folder, its lines conflicting, the branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("n/renamed", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"rm", "-q", "f"}); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-s", "recursive", "feature"};
         }},
        {"-s recursive with the branch renaming a folder of one file that HEAD adds a file to: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"mv", "d", "e"}); }, "feat");
             r.commit_file("d/new", "new\n", "main");
             return std::vector<std::string>{"merge", "-s", "recursive", "--no-edit", "feature"};
         },
         true},
        {"-s recursive with a file renamed on both sides: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"mv", "f", "there"}); }, "feat");
             r.git({"mv", "f", "here"});
             r.git({"commit", "-qm", "main"});
             return std::vector<std::string>{"merge", "-s", "recursive", "feature"};
         },
         true},
        // recursive pairs lines as a plain diff does, ort by the histogram: here ort's pairing
        // conflicts where recursive's merges clean.
        {"-s recursive with lines the histogram pairs otherwise than a plain diff: git's",
         [](const GitRepo& r) {
             r.write("f", "a\nd\nb\nd\nb\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "base"});
             r.git({"branch", "feature"});
             on(r, "feature", [&] { r.write("f", "d\nd\nb\n"); }, "feat");
             r.commit_file("f", "a\nd\nd\nh\n", "main");
             return std::vector<std::string>{"merge", "-s", "recursive", "--no-edit", "feature"};
         },
         true},
        {"-s recursive with a file the branch made a link and a link made a file, lines of another merged",
         [](const GitRepo& r) {
             base(r);
             link_at(r, "l", "g");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "link"});
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { link_at(r, "g", "f"); fs::remove(r.path() / "l"); r.write("l", "a file\n"); r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "-s", "recursive", "--no-edit", "feature"};
         }},
        {"-s recursive with a file the branch made a link and HEAD edited: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { link_at(r, "g", "f"); }, "feat");
             r.commit_file("g", "main g\n", "main");
             return std::vector<std::string>{"merge", "-s", "recursive", "--no-edit", "feature"};
         },
         true},
        // A file in place of a folder (or the other way) on one side is said path by path, in
        // recursive's order among the rest: "Adding" of what it added, "Removing" of what the
        // branch deleted.
        {"-s recursive with a folder the branch put in place of a file and a file in place of a folder, HEAD's own swap, a conflict in a file's lines",
         [](const GitRepo& r) {
             base(r);
             r.write("e/y", "y\n");
             r.write("e/z/w", "w\n");
             r.write("h", "h\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "more"});
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] {
                 r.git({"rm", "-q", "g"});
                 r.write("g/in", "in\n");
                 r.write("g/j", "j\n");
                 r.git({"rm", "-rq", "d"});
                 r.write("d", "a file\n");
                 r.write("f", "1\nB\n3\n4\n5\n6\n7\n");
             }, "feat");
             r.git({"rm", "-rq", "e"});
             r.write("e", "a file\n");
             r.git({"rm", "-q", "h"});
             r.write("h/in", "in\n");
             r.write("f", "1\nM\n3\n4\n5\n6\n7\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "main"});
             return std::vector<std::string>{"merge", "-s", "recursive", "feature"};
         }},
        {"-s recursive with a folder the branch put in place of a file, the branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"rm", "-q", "g"}); r.write("g/in", "in\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-s", "recursive", "--no-edit", "feature"};
         }},
        {"-s recursive with a file the branch put in place of a folder HEAD changed in: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"rm", "-rq", "d"}); r.write("d", "a file\n"); }, "feat");
             r.commit_file("d/x", "x2\n", "main");
             return std::vector<std::string>{"merge", "-s", "recursive", "feature"};
         },
         true},
        // A link the branch deletes is said to be removed; one changed on both sides is merged as
        // a file is, its conflict said after it (before it where both added it).
        {"-s recursive with a link the branch deleted, one changed on both sides and one added on both",
         [](const GitRepo& r) {
             base(r);
             link_at(r, "l", "t1");
             link_at(r, "l2", "t1");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "links"});
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { link_at(r, "l", "t2"); fs::remove(r.path() / "l2"); link_at(r, "n", "t2"); }, "feat");
             link_at(r, "l", "t3");
             link_at(r, "n", "t3");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "main"});
             return std::vector<std::string>{"merge", "-s", "recursive", "feature"};
         }},
        {"-s recursive -X theirs with a link changed on both sides and a link the branch deleted",
         [](const GitRepo& r) {
             base(r);
             link_at(r, "l", "t1");
             link_at(r, "l2", "t1");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "links"});
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { link_at(r, "l", "t2"); fs::remove(r.path() / "l2"); }, "feat");
             link_at(r, "l", "t3");
             r.git({"commit", "-qam", "main"});
             return std::vector<std::string>{"merge", "-s", "recursive", "-X", "theirs", "--no-edit", "feature"};
         }},
        {"-s recursive --squash with lines of a file merged",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"rm", "-q", "del"}); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "-s", "recursive", "--squash", "feature"};
         }},
        {"-s recursive --squash with a conflict in a file's lines",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-s", "recursive", "--squash", "feature"};
         }},
        {"-s recursive --no-commit with a file the branch renamed and lines of another merged",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"mv", "g", "renamed"}); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "-s", "recursive", "--no-commit", "feature"};
         }},
        {"-s recursive --no-commit with a conflict, into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-s", "recursive", "--no-commit", "feature"};
         }},
        {"-s recursive -X theirs with a conflict in a file's lines and lines of another merged",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("h", "a\nb\nc\nd\ne\n", "h");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("h", "A\nb\nc\nd\ne\n"); }, "feat");
             r.write("f", "1\nM\n3\n4\n5\n6\n7\n");
             r.write("h", "a\nb\nc\nd\nE\n");
             r.git({"commit", "-qam", "main"});
             return std::vector<std::string>{"merge", "-s", "recursive", "-X", "theirs", "--no-edit", "feature"};
         }},
        {"-s recursive -X ours with a file renamed here and a conflict in its lines",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"mv", "f", "renamed"});
             r.write("renamed", "1\nM\n3\n4\n5\n6\n7\n");
             r.git({"commit", "-qam", "main"});
             return std::vector<std::string>{"merge", "-s", "recursive", "-X", "ours", "--no-edit", "feature"};
         }},
        {"-s recursive with lines of a file merged, stopped by the pre-merge-commit hook",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             commit_hooks(r, 1, 0, 0);
             return std::vector<std::string>{"merge", "-s", "recursive", "--no-edit", "feature"};
         }},
        {"-s recursive -X histogram with lines the histogram pairs otherwise than a plain diff",
         [](const GitRepo& r) {
             r.write("f", "a\nd\nb\nd\nb\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "base"});
             r.git({"branch", "feature"});
             on(r, "feature", [&] { r.write("f", "d\nd\nb\n"); }, "feat");
             r.commit_file("f", "a\nd\nd\nh\n", "main");
             return std::vector<std::string>{"merge", "-s", "recursive", "-X", "histogram", "feature"};
         }},
        {"-s recursive -X histogram -X diff-algorithm=myers with lines the histogram pairs otherwise: git's",
         [](const GitRepo& r) {
             r.write("f", "a\nd\nb\nd\nb\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "base"});
             r.git({"branch", "feature"});
             on(r, "feature", [&] { r.write("f", "d\nd\nb\n"); }, "feat");
             r.commit_file("f", "a\nd\nd\nh\n", "main");
             return std::vector<std::string>{"merge", "-s", "recursive", "-X", "histogram", "-X", "diff-algorithm=myers",
                                             "--no-edit", "feature"};
         },
         true},
        {"-s recursive -X patience: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "-s", "recursive", "-X", "patience", "--no-edit", "feature"};
         },
         true},
        {"-s recursive with a conflict, rerere on: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.git({"config", "rerere.enabled", "true"});
             return std::vector<std::string>{"merge", "-s", "recursive", "feature"};
         },
         true},
        // Two merge bases that merge without a path changed on both sides give each strategy
        // the same base to merge from.
        {"-s recursive on criss-cross history",
         [](const GitRepo& r) {
             criss_cross(r, false);
             r.commit_file("h", "h\n", "main");
             r.git({"reset", "-q", "--hard", "HEAD~2"});
             return std::vector<std::string>{"merge", "-s", "recursive", "--no-edit", "feature"};
         }},
        {"-s recursive on criss-cross history with a conflict in a file's lines and a file the branch deleted",
         [](const GitRepo& r) {
             criss_cross(r, false);
             on(r, "feature", [&] { r.git({"rm", "-q", "del"}); }, "feat 3");
             return std::vector<std::string>{"merge", "-s", "recursive", "feature"};
         }},
        {"-s recursive on criss-cross history with a file the branch deleted, the branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             criss_cross(r, false);
             on(r, "feature", [&] { r.git({"rm", "-q", "del"}); }, "feat 3");
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-s", "recursive", "feature"};
         }},
        {"-s recursive on criss-cross history whose bases conflict with each other: git's",
         [](const GitRepo& r) {
             criss_cross(r, true);
             return std::vector<std::string>{"merge", "-s", "recursive", "feature"};
         },
         true},
        {"-s recursive on criss-cross history with a conflict under diff3",
         [](const GitRepo& r) {
             criss_cross(r, false);
             r.git({"config", "merge.conflictStyle", "diff3"});
             return std::vector<std::string>{"merge", "-s", "recursive", "feature"};
         }},
        {"-s recursive on criss-cross history with a conflict under zdiff3, the branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             criss_cross(r, false);
             r.git({"config", "merge.conflictStyle", "zdiff3"});
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-s", "recursive", "feature"};
         }},
        {"-s resolve and two strategies, the first merging cleanly",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "ort", "--no-edit", "feature"};
         }},
        // The resolve strategy: git's in-index merge where each path changed on one side
        // alone, else its read-tree and its per-file step, a conflict git's.
        {"-s resolve, really trivial: each path changed on one side alone",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("n/new", "new\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"--no-ff -s resolve where a fast-forward would do, with a post-merge hook",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); r.git({"rm", "-q", "del"}); }, "feat");
             test::write_file(r.path() / ".git/hooks/post-merge",
                              "#!/bin/sh\necho \"ran $1 $GIT_REFLOG_ACTION\" > hook-ran\necho said\necho warned >&2\n");
             fs::permissions(r.path() / ".git/hooks/post-merge", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "--no-ff", "--strategy=resolve", "-m", "Joined", "feature"};
         }},
        {"-s resolve, a file deleted on one side: the simple merge",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"rm", "-q", "del"}); r.write("d/y", "y\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-sresolve", "--no-edit", "feature"};
         }},
        {"-s resolve, lines of two files merged by its per-file step, a file deleted",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("x", "a\nb\nc\nd\ne\n", "x");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("x", "A\nb\nc\nd\ne\n"); r.git({"rm", "-q", "del"}); }, "feat");
             on(r, "main", [&] { r.write("f", "1\n2\n3\n4\n5\n6\nM\n"); r.write("x", "a\nb\nc\nd\nE\n"); r.write("h", "h\n"); }, "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve on criss-cross history: every base read",
         [](const GitRepo& r) {
             criss_cross(r, false);
             r.commit_file("h", "h\n", "main");
             r.git({"reset", "-q", "--hard", "HEAD~2"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"pull.twohead naming resolve, with no strategy on the line",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             r.git({"config", "pull.twohead", "resolve"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"-s resolve with a file edited here and deleted there, another merged by lines",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"rm", "-q", "g"}); r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             on(r, "main", [&] { r.write("g", "main g\n"); r.write("f", "1\n2\n3\n4\n5\n6\nM\n"); }, "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        {"-s resolve with a file deleted here and edited there, under --cleanup=scissors",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("del", "feature del\n"); }, "feat");
             on(r, "main", [&] { r.git({"rm", "-q", "del"}); }, "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "--cleanup=scissors", "feature"};
         }},
        // Without rename detection a file renamed there and edited here is one deleted against a change.
        {"-s resolve with a file renamed there and edited here",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"mv", "g", "g2"}); }, "feat");
             r.commit_file("g", "main g\n", "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-ff", "feature"};
         }},
        {"-s resolve with a file edited here and deleted there, with rerere on",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"rm", "-q", "g"}); }, "feat");
             r.commit_file("g", "main g\n", "main");
             r.git({"config", "rerere.enabled", "true"});
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        {"-s resolve with a file added alike on both sides and an executable bit set there",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] {
                 r.write("both", "same\n");
                 r.git({"add", "both"});
                 fs::permissions(r.path() / "g", fs::perms::owner_exec, fs::perm_options::add);
                 r.write("f", "1\nB\n3\n4\n5\n6\n7\n");
             }, "feat");
             on(r, "main", [&] { r.write("both", "same\n"); r.write("f", "1\n2\n3\n4\n5\n6\nM\n"); }, "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve merging lines of a file into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"rm", "-q", "del"}); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"two branches with --no-ff, one the other has, the one left reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("h", "h\n", "main");
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"branch", "older", "feature"});
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "--no-ff", "--no-edit", "older", "feature"};
         }},
        // git's per-file step does not merge links: the path keeps its stages and our side's link.
        {"-s resolve with a link changed on both sides, another file merged by lines",
         [](const GitRepo& r) {
             base(r);
             link_at(r, "lnk", "g");
             link_at(r, "other", "g");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "links"});
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { link_at(r, "lnk", "f"); r.write("other", "now a file\n"); r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             link_at(r, "lnk", "del");
             link_at(r, "other", "del");
             r.write("f", "1\n2\n3\n4\n5\n6\nM\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "main"});
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        {"-s resolve with links added on both sides differently, one beside a file, reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { link_at(r, "lnk", "f"); link_at(r, "mixed", "g"); r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             link_at(r, "lnk", "del");
             r.write("mixed", "a file here\n");
             r.write("f", "1\n2\n3\n4\n5\n6\nM\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "main"});
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        // A file here where the branch adds a file in a folder of that name: git's step cannot
        // stage it beside ours, and leaves it unmerged, our file as it is.
        {"-s resolve with a file here where there is a folder, another file merged by lines",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("n/x", "x\n"); r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             on(r, "main", [&] { r.write("n", "n\n"); r.write("f", "1\n2\n3\n4\n5\n6\nM\n"); }, "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        {"-s resolve with a file here where there is a folder holding a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("n/y/z", "z\n"); }, "feat");
             on(r, "main", [&] { r.write("n", "n\n"); }, "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        // Of two files there the index refuses only the first beside ours, and git writes the
        // other out as it can.
        {"-s resolve with a file here where there is a folder of two files: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("n/x", "x\n"); r.write("n/y", "y\n"); }, "feat");
             on(r, "main", [&] { r.write("n", "n\n"); }, "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         },
         true},
        {"-s resolve with a file here, deleted in the work tree, where there is a folder, reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("n/x", "x\n"); }, "feat");
             on(r, "main", [&] { r.write("n", "n\n"); }, "main");
             reuse_hooks_link(r);
             fs::remove(r.path() / "n");
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        {"-s resolve with a folder here where there is a file: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("n", "n\n"); }, "feat");
             on(r, "main", [&] { r.write("n/x", "x\n"); }, "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         },
         true},
        {"-s resolve with a file's mode changed here and its lines there: a permissions conflict",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             on(r, "main", [&] { fs::permissions(r.path() / "f", fs::perms::owner_exec, fs::perm_options::add); r.write("g", "main g\n"); }, "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        // Conflicts in a file's lines: the markers labelled with scratch names of git's form.
        {"-s resolve with a conflict in a file's lines, another file merged and a local edit elsewhere",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("x", "a\nb\nc\nd\ne\n", "x");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("x", "A\nb\nc\nd\ne\n"); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.write("x", "a\nb\nc\nd\nE\n"); }, "main");
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        {"-s resolve with conflicts in the lines of two files under the diff3 style, one also of modes",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("g", "feature g\n"); }, "feat");
             on(r, "main", [&] {
                 r.write("f", "1\nM\n3\n4\n5\n6\n7\n");
                 r.write("g", "main g\n");
                 fs::permissions(r.path() / "g", fs::perms::owner_exec, fs::perm_options::add);
             }, "main");
             r.git({"config", "merge.conflictStyle", "diff3"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-ff", "feature"};
         }},
        {"-s resolve with files added on both sides differently, with no empty blob to read as their base",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] {
                 r.write("both", "x\ny\nz\n");
                 r.write("exec", "e\n");
                 fs::permissions(r.path() / "exec", fs::perms::owner_exec, fs::perm_options::add);
                 r.write("f", "1\nB\n3\n4\n5\n6\n7\n");
             }, "feat");
             on(r, "main", [&] { r.write("both", "x\nY\nz\n"); r.write("exec", "e\n"); r.write("f", "1\n2\n3\n4\n5\n6\nM\n"); }, "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        {"-s resolve with files added on both sides differently, an empty file in the history",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("empty", "", "empty");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] {
                 r.write("both", "x\ny\nz\n");
                 r.write("tail", "p\n");
                 fs::permissions(r.path() / "both", fs::perms::owner_exec, fs::perm_options::add);
             }, "feat");
             on(r, "main", [&] { r.write("both", "x\nY\nz\n"); r.write("tail", "p\nq\n"); }, "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        // With rerere on, the conflict left is recorded, a resolution recorded before replayed
        // (staged with --rerere-autoupdate), and an earlier stop's record carried.
        {"-s resolve with a conflict in a file's lines, rerere on",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.git({"config", "rerere.enabled", "true"});
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        {"-s resolve with a conflict whose resolution git's rerere recorded, replayed and staged",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             resolution_recorded(r);
             return std::vector<std::string>{"merge", "-s", "resolve", "--rerere-autoupdate", "feature"};
         }},
        {"-s resolve with a conflict where a pick's stop left a record in MERGE_RR",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] { resolved_with_rerere_off(r); });
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        {"-s resolve with a conflict where a pick's stop left a record in MERGE_RR, the branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] { resolved_with_rerere_off(r); });
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        {"-s resolve with a conflict in a file's lines, into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        {"three branches, the last conflicting in a file's lines",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("f", "1\nC\n3\n4\n5\nC\n7\n"); });
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, the last conflicting in a file's lines and adding a file differently, one reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("f", "1\nC\n3\n4\n5\nC\n7\n"); r.write("fa", "c\n"); });
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n" +
                                     r.git({"ls-tree", "b"});
             r.git({"branch", "-f", "b", trimmed(r.git({"commit-tree", tree_from(r, top), "-p", "b", "-m", "planted"}))});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        // -q drops the summary after the strategy's words, -v adds nothing to them.
        {"-s resolve -q, lines of a file merged by its per-file step",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "-q", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve -v, really trivial",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-v", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve --quiet with a conflict in a file's lines",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "--quiet", "-s", "resolve", "feature"};
         }},
        {"-s resolve -q --squash, lines of a file merged",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "-q", "-s", "resolve", "--squash", "feature"};
         }},
        {"-s resolve -q into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-q", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"three branches -q, lines of one file merged",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "-q", "a", "b", "c"};
         }},
        {"two branches -v, the first fast-forwarded to",
         [](const GitRepo& r) {
             base(r);
             for (const char* b : {"a", "b"}) r.git({"branch", b});
             on(r, "a", [&] { r.write("f", "1\nA\n3\n4\n5\n6\n7\n"); }, "a");
             on(r, "b", [&] { r.write("fb", "b\n"); }, "b");
             return std::vector<std::string>{"merge", "-v", "--no-edit", "a", "b"};
         }},
        {"three branches -q --squash",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "-q", "--squash", "a", "b", "c"};
         }},
        {"three branches -q, the last conflicting in a file's lines, one reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("f", "1\nC\n3\n4\n5\nC\n7\n"); });
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n" +
                                     r.git({"ls-tree", "b"});
             r.git({"branch", "-f", "b", trimmed(r.git({"commit-tree", tree_from(r, top), "-p", "b", "-m", "planted"}))});
             return std::vector<std::string>{"merge", "-q", "a", "b", "c"};
         }},
        {"three branches, the second conflicting in a file's lines: the strategy gives up",
         [](const GitRepo& r) {
             base(r);
             for (const char* b : {"a", "b", "c"}) r.git({"branch", b});
             on(r, "a", [&] { r.write("f", "1\nA\n3\n4\n5\n6\n7\n"); }, "a");
             on(r, "b", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "b");
             on(r, "c", [&] { r.write("fc", "c\n"); }, "c");
             r.commit_file("fm", "m\n", "main");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"-s resolve with --no-commit, where the trivial merge would do",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-commit", "feature"};
         }},
        {"-s resolve with --squash and a post-merge hook, lines of a file merged",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"rm", "-q", "del"}); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             test::write_file(r.path() / ".git/hooks/post-merge",
                              "#!/bin/sh\necho \"ran $1 $GIT_REFLOG_ACTION\" > hook-ran\necho said\n");
             fs::permissions(r.path() / ".git/hooks/post-merge", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "-s", "resolve", "--squash", "feature"};
         }},
        {"-s resolve with --no-commit --no-ff, a file edited here and deleted there",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"rm", "-q", "g"}); }, "feat");
             r.commit_file("g", "main g\n", "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-commit", "--no-ff", "-m", "Joined", "feature"};
         }},
        {"-s resolve with --squash, a file edited here and deleted there: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"rm", "-q", "g"}); }, "feat");
             r.commit_file("g", "main g\n", "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "--squash", "feature"};
         },
         true},
        {"-s resolve with --squash into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("h", "h\n", "main");
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-s", "resolve", "--squash", "feature"};
         }},
        {"-s octopus of one head with --no-commit: the strategy fails in git's words",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "-s", "octopus", "--no-commit", "a"};
         }},
        {"-s resolve of two branches, one HEAD already has",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"merge", "-q", "--no-edit", "b"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "b", "c"};
         }},
        {"-s resolve with a conflict left beside a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"rm", "-q", "g"}); }, "feat");
             r.commit_file("g", "main g\n", "main");
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        // Edits in the work tree stay where the merge leaves their files alone.
        {"-s resolve, really trivial, with a local edit the merge leaves alone",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve merging lines of a file, with a local edit the merge leaves alone",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"rm", "-q", "del"}); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve leaving a file deleted against a change, with a local edit elsewhere",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"rm", "-q", "del"}); }, "feat");
             r.commit_file("del", "main del\n", "main");
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        // An edit to a file the merge changes refuses it in git's words, before anything is written.
        {"-s resolve with local edits to files the merge changes and leaves alone: refused in git's words",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"rm", "-q", "del"}); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("del", "edited\n");
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve --no-commit with local edits to two files it merges: refused once, in git's words",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("g", "feature g\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             r.write("f", "edited\n");
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-commit", "feature"};
         }},
        {"-s resolve with a local edit to a file it merges, the branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             reuse_hooks_link(r);
             r.write("f", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        // Staged changes are refused by the strategy, the paths named on one line.
        {"-s resolve with staged changes, a file added, one removed and one in a folder: refused in git's words",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("n/new", "new\n");
             r.write("d/x", "staged\n");
             r.git({"add", "n/new", "d/x"});
             r.git({"rm", "-q", "g"});
             r.write("f", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve --squash with a staged change, the branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             reuse_hooks_link(r);
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--squash", "feature"};
         }},
        {"-s octopus of one head with a staged change: refused by git's merge in its words",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "octopus", "a"};
         }},
        {"-s octopus of one head --no-commit with a staged change, reusing a link to the hooks as a folder: the strategy fails",
         [](const GitRepo& r) {
             three_branches(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n" +
                                     r.git({"ls-tree", "a"});
             r.git({"branch", "-f", "a", trimmed(r.git({"commit-tree", tree_from(r, top), "-p", "a", "-m", "planted"}))});
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "octopus", "--no-commit", "a"};
         }},
        // git's merge names staged files as they are; the strategy's list quotes them as git's
        // diff-index does.
        {"-s resolve with a staged file whose name git quotes: refused by git's merge, the name as it is",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("sp ace\"q", "staged\n");
             r.git({"add", "sp ace\"q"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve with a staged rename: refused by git's merge, the new path alone",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"mv", "g", "moved"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve with a local edit to a file it would leave unmerged: refused in git's words",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"rm", "-q", "g"}); }, "feat");
             r.commit_file("g", "main g\n", "main");
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        {"-s resolve on criss-cross history with staged changes: the strategy's refusal",
         [](const GitRepo& r) {
             criss_cross(r, false);
             r.commit_file("h", "h\n", "main");
             r.git({"reset", "-q", "--hard", "HEAD~2"});
             r.write("staged", "s\n");
             r.write("other", "o\n");
             r.git({"add", "staged", "other"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve with a file deleted in the work tree that the merge leaves alone",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             fs::remove(r.path() / "g");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve with a conflict in a file's lines and a file deleted in the work tree, into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             reuse_hooks_link(r);
             fs::remove(r.path() / "d/x");
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        // A file deleted in the work tree is written anew where the merge changes it.
        {"-s resolve, really trivial, with a file deleted in the work tree that the branch changes",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("g", "feature g\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             fs::remove(r.path() / "g");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve with files deleted in the work tree: one merged by lines, one the branch deletes, one left alone",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"rm", "-q", "g"}); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             for (const char* gone : {"f", "g", "del"}) fs::remove(r.path() / gone);
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        // A conflicted file deleted there gets git's markers; one edited here and deleted by the
        // branch stays deleted, its stages kept.
        {"-s resolve with conflicts on files deleted in the work tree: in a file's lines, and edited here against deleted there",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"rm", "-q", "g"}); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main f");
             r.commit_file("g", "main g\n", "main g");
             fs::remove(r.path() / "f");
             fs::remove(r.path() / "g");
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        {"-s resolve --no-commit with a file deleted in the work tree that it merges, the branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             reuse_hooks_link(r);
             fs::remove(r.path() / "f");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-commit", "feature"};
         }},
        {"-s resolve on criss-cross history with a staged change and a file deleted in the work tree: the strategy's refusal",
         [](const GitRepo& r) {
             criss_cross(r, false);
             r.commit_file("h", "h\n", "main");
             r.git({"reset", "-q", "--hard", "HEAD~2"});
             r.write("staged", "s\n");
             r.git({"add", "staged"});
             fs::remove(r.path() / "del");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        // An entry added with intent-to-add reads as staged: git's merge refuses it where the
        // really trivial merge is to be tried, and past that dies setting it aside.
        {"-s resolve with an entry added with intent-to-add and a local edit: refused by git's merge",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             r.write("n/new", "new\n");
             r.git({"add", "-N", "n/new"});
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve on criss-cross history with an entry added with intent-to-add: git cannot set it aside",
         [](const GitRepo& r) {
             criss_cross(r, false);
             r.write("new", "new\n");
             r.git({"add", "-N", "new"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve --squash with an entry added with intent-to-add, the branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             reuse_hooks_link(r);
             r.write("new", "new\n");
             r.git({"add", "-N", "new"});
             fs::remove(r.path() / "g");
             return std::vector<std::string>{"merge", "-s", "resolve", "--squash", "feature"};
         }},
        // The strategy hands its options to its read of the trees, which refuses them: only the
        // really trivial merge, which takes none, gets past them.
        {"-s resolve -X ours, really trivial",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "-X", "ours", "--no-edit", "feature"};
         }},
        {"-s resolve -X theirs with a conflict in a file's lines and a local edit elsewhere: the strategy fails",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "-Xtheirs", "feature"};
         }},
        {"-s resolve -X patience -X ignore-space-change with a local edit the trivial merge refuses: the strategy fails",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("g", "feature g\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "-X", "patience", "-X", "ignore-space-change", "feature"};
         }},
        {"-s resolve --no-commit -X no-renames where the trivial merge would do, the branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-commit", "-X", "no-renames", "feature"};
         }},
        {"-s resolve -X ours on criss-cross history",
         [](const GitRepo& r) {
             criss_cross(r, true);
             return std::vector<std::string>{"merge", "-s", "resolve", "-X", "ours", "feature"};
         }},
        {"-s resolve -X ours of a branch with no common history: read-tree refuses the option read as a base",
         [](const GitRepo& r) {
             unrelated(r);
             return std::vector<std::string>{"merge", "-s", "resolve", "-X", "ours", "--allow-unrelated-histories", "other"};
         }},
        {"-s resolve with a staged change and a file deleted in the work tree: refused by git's merge",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             r.write("g", "staged\n");
             r.git({"add", "g"});
             fs::remove(r.path() / "del");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s octopus of one head the trivial merge does not reach, with a local edit: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main f");
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "octopus", "a"};
         },
         true},
        {"-s resolve with a local edit, into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             reuse_hooks_link(r);
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve with an untracked file in the way: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("n/new", "new\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("n/new", "mine\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         },
         true},
        {"-s resolve into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("h", "h\n", "main");
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        {"-s recursive into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("h", "h\n", "main");
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n" +
                                     r.git({"ls-tree", "feature"});
             r.git({"branch", "-f", "feature",
                    trimmed(r.git({"commit-tree", tree_from(r, top), "-p", "feature", "-m", "planted"}))});
             return std::vector<std::string>{"merge", "-s", "recursive", "feature"};
         }},
        {"a local edit in the way of a fast-forward",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.write("g", "local\n");
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a local edit in the way of a merge, one that fits carried",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("g", "local\n");
             r.write("h", "fits\n");
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"local edits that fit carried through a merge",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("h", "fits\n");
             r.write("loose", "untracked, not in the way\n");
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"an untracked file in the way",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("n/new", "theirs\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("n/new", "untracked\n");
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"an untracked file in the way of a fast-forward",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("n/new", "theirs\n"); }, "feat");
             r.write("n/new", "untracked\n");
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"staged changes refuse a merge",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("f", "staged\n");
             r.write("z", "staged new\n");
             r.git({"add", "f", "z"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        // git's refusal names a staged rename by its new path alone.
        {"a staged rename refuses a merge, named by its new path",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"mv", "f", "moved"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"the upstream, named as the front end names it",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "upstream\n"); }, "upstream");
             r.commit_file("h", "h\n", "main");
             r.git({"remote", "add", "origin", "../nowhere.git"});
             r.git({"update-ref", "refs/remotes/origin/main", "feature"});
             r.git({"config", "branch.main.remote", "origin"});
             r.git({"config", "branch.main.merge", "refs/heads/main"});
             return std::vector<std::string>{"merge", "--no-edit", "@{upstream}"};
         }},
        {"a merged tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("h", "h\n", "main");
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub +
                                                      "\ta\n100644 blob " + trimmed(r.git({"rev-parse", "feature:g"})) +
                                                      "\tg\n");
             r.git({"branch", "-f", "feature",
                    trimmed(r.git({"commit-tree", top, "-p", "feature", "-m", "planted"}))});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a fast-forward to a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-merge\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub +
                                                      "\ta\n100644 blob " + trimmed(r.git({"rev-parse", "HEAD:g"})) +
                                                      "\tg\n");
             r.git({"branch", "-f", "feature", trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}))});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a merged tree with a Git folder of its own, in another letter case",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("h", "h\n", "main");
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string hooks = tree_from(r, "100755 blob " + hook + "\tpost-merge\n");
             const std::string git_dir = tree_from(r, "040000 tree " + hooks + "\thooks\n");
             const std::string top = tree_from(r, "040000 tree " + git_dir + "\t.GIT\n100644 blob " +
                                                      trimmed(r.git({"rev-parse", "feature:g"})) + "\tg\n");
             r.git({"branch", "-f", "feature", trimmed(r.git({"commit-tree", top, "-p", "feature", "-m", "planted"}))});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"a fast-forward to a tree with a Git folder of its own",
         [](const GitRepo& r) {
             base(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string hooks = tree_from(r, "100755 blob " + hook + "\tpost-merge\n");
             const std::string git_dir = tree_from(r, "040000 tree " + hooks + "\thooks\n");
             const std::string top = tree_from(r, "040000 tree " + git_dir + "\t.git\n100644 blob " +
                                                      trimmed(r.git({"rev-parse", "HEAD:g"})) + "\tg\n");
             r.git({"branch", "-f", "feature", trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}))});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a tracked folder a link to the hooks stands in place of after a reset",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "feature\n"); r.write("d/pre-commit", "#!/bin/sh\necho planted\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"rm", "-rq", "d"});
             fs::create_symlink(".git/hooks", r.path() / "d");
             r.git({"add", "d"});
             r.git({"commit", "-qm", "d becomes a link"});
             r.git({"reset", "-q", "HEAD~1"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a tracked folder a link to a folder outside stands in place of",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/keep", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             fs::remove_all(r.path() / "d");
             fs::create_symlink("../outside", r.path() / "d");
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a rename on one side and an edit on the other",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"mv", "f", "moved"}); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"conflicts in the diff3 style, a rename against a deletion",
         [](const GitRepo& r) {
             base(r);
             r.git({"config", "merge.conflictStyle", "diff3"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"mv", "g", "h"}); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.git({"rm", "-q", "g"}); }, "main");
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"an ignored file where the branch puts one",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("build.log", "tracked now\n"); r.git({"add", "-f", "build.log"}); }, "feat");
             r.commit_file(".gitignore", "*.log\n", "main");
             r.write("build.log", "ignored\n");
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"--autostash: a real merge, the local edit and a staged new file applied back",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("n/new", "new\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("g", "local\n");
             r.write("z", "staged new\n");
             r.git({"add", "z"});
             r.write("loose", "untracked, stays\n");
             return std::vector<std::string>{"merge", "--autostash", "--no-edit", "feature"};
         }},
        {"merge.autoStash: a fast-forward through a local edit, kept in the stash when it conflicts",
         [](const GitRepo& r) {
             base(r);
             r.git({"config", "merge.autoStash", "true"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.write("f", "1\nL\n3\n4\n5\n6\n7\n");
             r.write("g", "local\n");
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"--autostash: a real merge whose result the local edit conflicts with",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("f", "1\nL\n3\n4\n5\n6\n7\n");
             return std::vector<std::string>{"merge", "--autostash", "--no-edit", "feature"};
         }},
        {"--autostash: conflicts stop the merge, the changes stay set aside",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.write("g", "local\n");
             return std::vector<std::string>{"merge", "--autostash", "feature"};
         }},
        {"--autostash: an untracked file in the way, the changes applied back",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("n/new", "theirs\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("n/new", "untracked\n");
             r.write("g", "local\n");
             return std::vector<std::string>{"merge", "--autostash", "--no-edit", "feature"};
         }},
        {"--autostash: an untracked file in the way of a fast-forward",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("n/new", "theirs\n"); }, "feat");
             r.write("n/new", "untracked\n");
             r.write("g", "local\n");
             return std::vector<std::string>{"merge", "--autostash", "feature"};
         }},
        {"--autostash with nothing to set aside, and --ff-only refusing first",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("f", "local\n");
             return std::vector<std::string>{"merge", "--autostash", "--ff-only", "feature"};
         }},
        {"--no-autostash over merge.autoStash: the local edit refuses the fast-forward",
         [](const GitRepo& r) {
             base(r);
             r.git({"config", "merge.autoStash", "true"});
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.write("g", "local\n");
             return std::vector<std::string>{"merge", "--no-autostash", "feature"};
         }},
        {"--autostash: a merged tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("h", "h\n", "main");
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub +
                                                      "\ta\n100644 blob " + trimmed(r.git({"rev-parse", "feature:g"})) +
                                                      "\tg\n");
             r.git({"branch", "-f", "feature",
                    trimmed(r.git({"commit-tree", top, "-p", "feature", "-m", "planted"}))});
             r.write("g", "local\n");
             return std::vector<std::string>{"merge", "--autostash", "feature"};
         }},
        {"--squash of a branch a fast-forward would take, its two commits listed",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("n/new", "new\n"); }, "feat one");
             on(r, "feature", [&] { r.git({"rm", "-q", "g"}); }, "feat two\n\nwith a body\n\nof two paragraphs");
             test::write_file(r.path() / ".git/hooks/post-merge", "#!/bin/sh\necho \"squash $1\" >&2\n");
             fs::permissions(r.path() / ".git/hooks/post-merge", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "--squash", "feature"};
         }},
        {"--squash of diverged branches, a local edit the merge leaves alone",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"rm", "-q", "del"}); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             r.write("g", "local\n");
             return std::vector<std::string>{"merge", "--squash", "feature"};
         }},
        {"--squash that conflicts",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("n/new", "new\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "--squash", "feature"};
         }},
        {"--squash that conflicts, its preimage git's rerere records",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("n/new", "new\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.git({"config", "rerere.enabled", "true"});
             return std::vector<std::string>{"merge", "--squash", "feature"};
         }},
        {"--squash whose conflict git's rerere resolved before, replayed and staged",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             resolution_recorded(r);
             r.git({"config", "rerere.autoUpdate", "true"});
             return std::vector<std::string>{"merge", "--squash", "feature"};
         }},
        // The squash's post-merge hook runs before rerere reads the conflicted files: a hook that
        // leaves them as they are (reading them, say) sees the markers, and rerere records them
        // after it. One that changes them leaves them for git's own rerere to read; a resolution
        // rerere would replay, which git writes only after the hook, is git's.
        {"--squash that conflicts where git's rerere is on, a post-merge hook reading the file",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.git({"config", "rerere.enabled", "true"});
             test::write_file(r.path() / ".git/hooks/post-merge", "#!/bin/sh\necho \"squash $1\" >&2\ncat f >&2\n");
             fs::permissions(r.path() / ".git/hooks/post-merge", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "--squash", "feature"};
         }},
        {"--squash that conflicts where git's rerere is on and a post-merge hook changes the file",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.git({"config", "rerere.enabled", "true"});
             test::write_file(r.path() / ".git/hooks/post-merge", "#!/bin/sh\necho \"squash $1\" >&2\nsed -i s/B/b/ f\n");
             fs::permissions(r.path() / ".git/hooks/post-merge", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "--squash", "feature"};
         }},
        {"--squash whose conflict git's rerere resolved before, with a post-merge hook, left to git",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             resolution_recorded(r);
             test::write_file(r.path() / ".git/hooks/post-merge", "#!/bin/sh\ncat f >&2\n");
             fs::permissions(r.path() / ".git/hooks/post-merge", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "--squash", "feature"};
         },
         true},
        {"--squash that conflicts where git's rerere is on, with a post-merge hook, of a link to the hooks reused as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.git({"config", "rerere.enabled", "true"});
             reuse_hooks_link(r);
             test::write_file(r.path() / ".git/hooks/post-merge", "#!/bin/sh\necho \"squash $1\" >&2\n");
             fs::permissions(r.path() / ".git/hooks/post-merge", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "--squash", "feature"};
         }},
        {"--squash with nothing to take in",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--squash", "feature"};
         }},
        {"--squash with --no-ff, refused by git",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             return std::vector<std::string>{"merge", "--squash", "--no-ff", "feature"};
         },
         true},
        {"--squash with --commit, refused by git",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--squash", "--commit", "feature"};
         },
         true},
        {"--commit taking back --no-commit, and --no-squash taking back --squash",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "--no-commit", "--squash", "--commit", "--no-squash",
                                             "feature"};
         }},
        {"--commit taken back by --no-commit beside --squash",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--commit", "--no-commit", "--squash", "feature"};
         }},
        {"--squash --ff-only of a branch a fast-forward takes",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"rm", "-q", "del"}); }, "feat");
             return std::vector<std::string>{"merge", "--squash", "--ff-only", "feature"};
         }},
        {"--squash --ff-only of diverged branches, refused",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--squash", "--ff-only", "feature"};
         }},
        {"--squash with merge.ff only and nothing to take in",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("h", "h\n", "main");
             r.git({"config", "merge.ff", "only"});
             return std::vector<std::string>{"merge", "--squash", "feature"};
         }},
        {"--squash --autostash of diverged branches: the local edit stays set aside for the commit",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("n/new", "new\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             r.write("g", "local\n");
             r.write("z", "staged new\n");
             r.git({"add", "z"});
             return std::vector<std::string>{"merge", "--squash", "--autostash", "feature"};
         }},
        {"merge.autoStash with a squash a fast-forward takes: the local edit applied back",
         [](const GitRepo& r) {
             base(r);
             r.git({"config", "merge.autoStash", "true"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"rm", "-q", "del"}); }, "feat");
             r.write("g", "local\n");
             test::write_file(r.path() / ".git/hooks/post-merge", "#!/bin/sh\necho \"squash $1\" >&2\n");
             fs::permissions(r.path() / ".git/hooks/post-merge", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "--squash", "feature"};
         }},
        {"--squash --autostash that conflicts, the changes kept set aside",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.write("g", "local\n");
             return std::vector<std::string>{"merge", "--squash", "--autostash", "feature"};
         }},
        {"--squash --autostash with an untracked file in the way, the changes applied back",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("n/new", "theirs\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("n/new", "untracked\n");
             r.write("g", "local\n");
             return std::vector<std::string>{"merge", "--squash", "--autostash", "feature"};
         }},
        {"--squash --autostash: a merged tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("h", "h\n", "main");
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub +
                                                      "\ta\n100644 blob " + trimmed(r.git({"rev-parse", "feature:g"})) +
                                                      "\tg\n");
             r.git({"branch", "-f", "feature",
                    trimmed(r.git({"commit-tree", top, "-p", "feature", "-m", "planted"}))});
             r.write("f", "local\n");
             return std::vector<std::string>{"merge", "--squash", "--autostash", "feature"};
         }},
        {"--no-commit --autostash of diverged branches, set aside until the commit",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("n/new", "new\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("g", "local\n");
             return std::vector<std::string>{"merge", "--no-commit", "--autostash", "feature"};
         }},
        {"--no-commit --autostash where a fast-forward does, applied back",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.write("g", "local\n");
             return std::vector<std::string>{"merge", "--no-commit", "--autostash", "feature"};
         }},
        {"--no-commit --no-ff with merge.autoStash, the local edit in the merge's way",
         [](const GitRepo& r) {
             base(r);
             r.git({"config", "merge.autoStash", "true"});
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.write("g", "local\n");
             return std::vector<std::string>{"merge", "--no-commit", "--no-ff", "feature"};
         }},
        {"--no-commit of diverged branches, stopped before the commit",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("n/new", "new\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             test::write_file(r.path() / ".git/hooks/post-merge", "#!/bin/sh\necho \"ran $1\" >&2\n");
             fs::permissions(r.path() / ".git/hooks/post-merge", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "--no-commit", "-m", "Joined by hand", "feature"};
         }},
        {"--no-commit --no-ff where a fast-forward would do",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             return std::vector<std::string>{"merge", "--no-commit", "--no-ff", "feature"};
         }},
        {"--no-commit where a fast-forward does",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             return std::vector<std::string>{"merge", "--no-commit", "feature"};
         }},
        {"--no-commit that conflicts",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "--no-commit", "feature"};
         }},
        {"-s ours where a fast-forward would do",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("n/new", "new\n"); }, "feat");
             test::write_file(r.path() / ".git/hooks/post-merge", "#!/bin/sh\necho \"ran $1\" >&2\n");
             fs::permissions(r.path() / ".git/hooks/post-merge", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "feature"};
         }},
        {"--strategy=ours of conflicting branches, a local edit and an untracked file left alone",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"rm", "-q", "g"}); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.write("g", "local\n");
             r.write("loose", "untracked\n");
             return std::vector<std::string>{"merge", "--strategy=ours", "-m", "Kept ours", "feature"};
         }},
        {"-s ours refused by a staged change",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("f", "staged\n");
             r.git({"add", "f"});
             return std::vector<std::string>{"merge", "-s", "ours", "feature"};
         }},
        // The strategy never fast-forwards: --ff-only lets it make its merge commit.
        {"-s ours --ff-only where a fast-forward would do",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             return std::vector<std::string>{"merge", "-s", "ours", "--ff-only", "feature"};
         }},
        {"-X theirs: conflicting hunks of a text file, a clean one beside them",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\nB7\n"); r.write("n/new", "new\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "theirs", "--no-edit", "feature"};
         }},
        {"-Xours: a text file, a binary file and two additions of one file that conflict",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("bin", std::string("\0\1base", 6), "a binary file");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] {
                 r.write("f", "1\nB\n3\n4\n5\n6\n7\n");
                 r.write("bin", std::string("\0\1theirs", 8));
                 r.write("add", "x\ntheirs\ny\n");
             }, "feat");
             on(r, "main", [&] {
                 r.write("f", "1\nM\n3\n4\n5\n6\n7\n");
                 r.write("bin", std::string("\0\1ours", 6));
                 r.write("add", "x\nours\ny\n");
             }, "main");
             return std::vector<std::string>{"merge", "-Xours", "feature"};
         }},
        {"--strategy-option=theirs: a renamed file whose edit conflicts with the other side's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"mv", "f", "moved"}); r.write("moved", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "--strategy-option=theirs", "--no-edit", "feature"};
         }},
        {"-X ours where nothing conflicts: git's merge as it is",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "-X", "ours", "--no-edit", "feature"};
         }},
        // A favoured side settles conflicts of a file's lines only: git's other conflicts stay.
        {"-X ours with a deletion against an edit: the conflict stays",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"rm", "-q", "f"}); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "ours", "feature"};
         }},
        {"-X ours: an edit against a deletion stays in conflict beside a file's conflict settled",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"rm", "-q", "del"}); r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             on(r, "main", [&] { r.write("del", "changed\n"); r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); }, "main");
             return std::vector<std::string>{"merge", "-X", "ours", "feature"};
         }},
        {"-X theirs: a rename against a deletion stays in conflict beside a file's conflict settled",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"mv", "g", "g2"}); r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             on(r, "main", [&] { r.git({"rm", "-q", "g"}); r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); }, "main");
             return std::vector<std::string>{"merge", "-X", "theirs", "feature"};
         }},
        {"-Xours: a file and a link added at one path stay in conflict beside a file's conflict settled",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("x", "theirs\n"); r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             on(r, "main", [&] {
                 fs::create_symlink("target", r.path() / "x");
                 r.write("f", "1\nM\n3\n4\n5\n6\n7\n");
             }, "main");
             return std::vector<std::string>{"merge", "-Xours", "feature"};
         }},
        {"-X theirs: a link both sides changed takes theirs",
         [](const GitRepo& r) {
             base(r);
             fs::create_symlink("a", r.path() / "l");
             r.git({"add", "l"});
             r.git({"commit", "-qm", "a link"});
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { fs::remove(r.path() / "l"); fs::create_symlink("b", r.path() / "l"); }, "feat");
             on(r, "main", [&] { fs::remove(r.path() / "l"); fs::create_symlink("c", r.path() / "l"); }, "main");
             return std::vector<std::string>{"merge", "-X", "theirs", "--no-edit", "feature"};
         }},
        // git's merge pairs lines by the histogram algorithm: the conflict it finds among
        // repeated lines, where the library's algorithm would merge clean, is the one settled.
        {"-X theirs where the library's algorithm pairs lines otherwise",
         [](const GitRepo& r) {
             r.write("f", "A\nX\nX\nX\nB\nC\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "base"});
             r.git({"branch", "feature"});
             on(r, "feature", [&] { r.write("f", "A\nX\nT\nX\nB\nC\n"); }, "feat");
             r.commit_file("f", "X\nX\nX\nA\nB\nC\n", "main");
             return std::vector<std::string>{"merge", "-X", "theirs", "--no-edit", "feature"};
         }},
        // Several merge bases: git merges them into one base first, without the option.
        {"criss-cross history: a conflict after two merge bases",
         [](const GitRepo& r) {
             criss_cross(r, false);
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"-X ours on criss-cross history",
         [](const GitRepo& r) {
             criss_cross(r, false);
             return std::vector<std::string>{"merge", "-X", "ours", "--no-edit", "feature"};
         }},
        {"-X theirs on criss-cross history whose bases conflict with each other",
         [](const GitRepo& r) {
             criss_cross(r, true);
             return std::vector<std::string>{"merge", "-X", "theirs", "--no-edit", "feature"};
         }},
        // Attributes choose how a file merges: git's merge of the trees reads them as git's
        // merge does, from the work tree's .gitattributes.
        {"merge=union in .gitattributes: both sides' lines kept",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "f merge=union\n", "attributes");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"merge=binary and -merge: conflicts that keep ours without markers",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "f merge=binary\ng -merge\n", "attributes");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("g", "g\nt\n"); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.write("g", "o\ng\n"); }, "main");
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"text eol=crlf: a conflict's markers written with CRLF",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "f text eol=crlf\n", "attributes");
             r.git({"branch", "-f", "feature"});
             r.git({"rm", "-q", "--cached", "f"});
             r.git({"reset", "-q", "--hard"});
             on(r, "feature", [&] { r.write("f", "1\r\nB\r\n3\r\n4\r\n5\r\n6\r\n7\r\n"); }, "feat");
             on(r, "main", [&] { r.write("f", "1\r\nM\r\n3\r\n4\r\n5\r\n6\r\n7\r\n"); }, "main");
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"merge=union set by a .gitattributes edited in the work tree",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "g -merge\n", "attributes");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.write(".gitattributes", "f merge=union\n");
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"a .gitattributes with merge=union deleted in the work tree",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "f merge=union\n", "attributes");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             fs::remove(r.path() / ".gitattributes");
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"-X ours with merge=union and merge=binary in .gitattributes",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "f merge=union\ng merge=binary\n", "attributes");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("g", "g\nt\n"); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.write("g", "o\ng\n"); }, "main");
             return std::vector<std::string>{"merge", "-X", "ours", "feature"};
         }},
        {"-X theirs with -merge and text eol=crlf in .gitattributes",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "g -merge\nf text eol=crlf\n", "attributes");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("f", "1\r\nB\r\n3\r\n4\r\n5\r\n6\r\n7\r\n"); r.write("g", "g\nt\n"); }, "feat");
             on(r, "main", [&] { r.write("f", "1\r\nM\r\n3\r\n4\r\n5\r\n6\r\n7\r\n"); r.write("g", "o\ng\n"); }, "main");
             return std::vector<std::string>{"merge", "-X", "theirs", "--no-edit", "feature"};
         }},
        {"-X ours with a conflict marker size of a file's own, a marker of that size in the text",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "f conflict-marker-size=9\n", "attributes");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n<<<<<<<<< M\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "ours", "feature"};
         }},
        {"-X theirs with merge.default naming the driver that keeps ours: the branch's whole taken",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.git({"config", "merge.default", "binary"});
             return std::vector<std::string>{"merge", "-X", "theirs", "--no-edit", "feature"};
         }},
        // A driver of the configuration's takes no side: its conflict stays as it left it.
        {"-X ours with a merge driver of the configuration's, its conflict kept beside a file's conflict settled",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "g merge=keep\n", "attributes");
             r.git({"branch", "-f", "feature"});
             r.git({"config", "merge.keep.driver", "printf 'driven %L\\n' >> %A; exit 1"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("g", "g\nt\n"); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.write("g", "o\ng\n"); }, "main");
             return std::vector<std::string>{"merge", "-X", "ours", "feature"};
         }},
        {"-X theirs with merge.default naming a driver of the configuration's, a file merged as text beside it",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "g merge\n", "attributes");
             r.git({"branch", "-f", "feature"});
             r.git({"config", "merge.default", "mine"});
             r.git({"config", "merge.mine.driver", "exit 1"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("g", "g\nt\n"); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.write("g", "o\ng\n"); }, "main");
             return std::vector<std::string>{"merge", "-X", "theirs", "feature"};
         }},
        {"-X ours with a merge driver that merges clean into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "f merge=joined\n", "attributes");
             r.git({"branch", "-f", "feature"});
             r.git({"config", "merge.joined.driver", "cat %B >> %A"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("g", "g\nt\n"); }, "feat");
             reuse_hooks_link(r);
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.write("g", "o\ng\n"); }, "main");
             return std::vector<std::string>{"merge", "-X", "ours", "--no-edit", "feature"};
         }},
        {"-X ours with a merge driver named without its command, left to git",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "f merge=nocommand\n", "attributes");
             r.git({"branch", "-f", "feature"});
             r.git({"config", "merge.nocommand.name", "no command"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "ours", "feature"};
         },
         true},
        // A marker size of a file's own: git's markers read at that size, a side's line as long
        // as the usual markers being text.
        {"-X theirs with a conflict marker size of a file's own, a side's line of the usual markers' length",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "f conflict-marker-size=12\n", "attributes");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("f", "1\n<<<<<<< B\n3\n=======\n5\nB6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n=======\n5\nM6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "theirs", "--no-edit", "feature"};
         }},
        {"-X ours with a marker size of 3 and git's diff3 markers into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "f conflict-marker-size=3\n", "attributes");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\nB6\n7\n"); }, "feat");
             reuse_hooks_link(r);
             r.commit_file("f", "1\nM\n3\n4\n5\nM6\n7\n", "main");
             r.git({"config", "merge.conflictStyle", "diff3"});
             return std::vector<std::string>{"merge", "-X", "ours", "--no-edit", "feature"};
         }},
        // git's merge reads the work tree's .gitattributes, edits and all, unless it sets the
        // local changes aside first.
        {"-X ours with merge=union deleted from the work tree's .gitattributes, left to git",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "f merge=union\n", "attributes");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             fs::remove(r.path() / ".gitattributes");
             return std::vector<std::string>{"merge", "-X", "ours", "feature"};
         },
         true},
        {"-X theirs with -merge and a marker size in the work tree's .gitattributes over the commit's merge=union",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "f merge=union\n", "attributes");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("g", "g\nt\n"); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.write("g", "o\ng\n"); }, "main");
             r.write(".gitattributes", "f -merge\ng conflict-marker-size=10\n");
             return std::vector<std::string>{"merge", "-X", "theirs", "--no-edit", "feature"};
         }},
        {"-X ours with merge=union deleted from the work tree's .gitattributes and set aside first, left to git",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "f merge=union\n", "attributes");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             fs::remove(r.path() / ".gitattributes");
             return std::vector<std::string>{"merge", "-X", "ours", "--autostash", "feature"};
         },
         true},
        {"-X ours with git's diff3 markers",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\nB6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\nM6\n7\n", "main");
             r.git({"config", "merge.conflictStyle", "diff3"});
             return std::vector<std::string>{"merge", "-X", "ours", "--no-edit", "feature"};
         }},
        // The sides' own texts cannot mislead the favoured merge: lines that read as markers,
        // carriage returns and a last line without its newline are kept as the side has them.
        {"-X ours where a side's own text looks like a marker",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("f", "1\n=======\n3\n4\n5\n6\n7\n", "a marker-like line");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("f", "1\n=======\nB\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n=======\nM\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "ours", "feature"};
         }},
        {"-X theirs where the sides hold whole marker sets, carriage returns and no last newline",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature",
                [&] {
                    r.write("f", "1\n<<<<<<< HEAD\nB\n=======\nb\n>>>>>>> feature\n3\n4\n5\n6\n7");
                    r.write("g", "g\r\n|||||||\r\nt");
                },
                "feat");
             on(r, "main",
                [&] {
                    r.write("f", "1\nM\n=======\n3\n4\n5\n6\nM7\n");
                    r.write("g", "o\r\n>>>>>>> x\r\n");
                },
                "main");
             return std::vector<std::string>{"merge", "-X", "theirs", "--no-edit", "feature"};
         }},
        {"-X ours where the sides hold whole marker sets, carriage returns and no last newline",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n=======\n3\n4\n5\n6\nB7\n"); }, "feat");
             on(r, "main",
                [&] {
                    r.write("f", "1\n<<<<<<< HEAD\nM\n|||||||\nm\n>>>>>>> x\n3\n4\n5\n6\nM7");
                    r.write("g", "o\r\n=======\r\ng");
                },
                "main");
             r.git({"config", "merge.conflictStyle", "diff3"});
             return std::vector<std::string>{"merge", "-X", "ours", "feature"};
         }},
        {"-X ours into a tree whose link to the hooks is reused as a folder, a conflict settled",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub +
                                                      "\ta\n100644 blob " + hashed(r, "1\nB\n3\n4\n5\n6\n7\n") +
                                                      "\tf\n100644 blob " + trimmed(r.git({"rev-parse", "feature:g"})) +
                                                      "\tg\n");
             r.git({"branch", "-f", "feature",
                    trimmed(r.git({"commit-tree", top, "-p", "feature", "-m", "planted"}))});
             return std::vector<std::string>{"merge", "-X", "ours", "feature"};
         }},
        {"-X theirs into a tree whose link to the hooks is reused as a folder, a marker-like text merged again",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("f", "1\n=======\n3\n4\n5\n6\n7\n", "main");
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub +
                                                      "\ta\n100644 blob " + hashed(r, "1\n>>>>>>> B\n3\n4\n5\n6\n7\n") +
                                                      "\tf\n100644 blob " + trimmed(r.git({"rev-parse", "feature:g"})) +
                                                      "\tg\n");
             r.git({"branch", "-f", "feature",
                    trimmed(r.git({"commit-tree", top, "-p", "feature", "-m", "planted"}))});
             return std::vector<std::string>{"merge", "-X", "theirs", "feature"};
         }},
        {"-X theirs with a file added in a folder the branch renamed: that conflict stays",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"mv", "d", "e"}); r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             on(r, "main", [&] { r.write("d/c", "new\n"); r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); }, "main");
             return std::vector<std::string>{"merge", "-X", "theirs", "feature"};
         }},
        // The white-space options turn a conflict with a side that changed only white space into
        // the other side's change; the files that merge the same either way merge beside them.
        {"-X ignore-space-change: spaces against an edit, and clean merges beside",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("w", "1\n2\nb c\n4\n5\n", "white space");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("w", "1\n2\nB\n4\n5\n"); r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("g", "g\nt\n"); }, "feat");
             on(r, "main", [&] { r.write("w", "1\n2\nb   c\n4\n5\n"); r.write("f", "1\n2\n3\n4\n5\n6\nM\n"); r.write("g", "o\ng\n"); }, "main");
             return std::vector<std::string>{"merge", "-X", "ignore-space-change", "--no-edit", "feature"};
         }},
        // A file none of whose lines are alike but for white space merges, conflicts and marks as
        // it does without the option.
        {"-Xignore-space-change with a conflict in lines not alike: git's markers and stages",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-Xignore-space-change", "feature"};
         }},
        {"-X ignore-space-change where a file with lines alike but for spaces still conflicts, left to git",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4  \n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "ignore-space-change", "feature"};
         },
         true},
        {"-X ignore-space-change: a conflict kept beside a file of spaces merged clean",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("w", "1\n2\nb c\n4\n5\n", "white space");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("w", "1\n2\nB\n4\n5\n"); r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             on(r, "main", [&] { r.write("w", "1\n2\nb   c\n4\n5\n"); r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); }, "main");
             return std::vector<std::string>{"merge", "-X", "ignore-space-change", "feature"};
         }},
        {"-X ignore-space-change on two merge bases of one tree: a conflict kept",
         [](const GitRepo& r) {
             base(r);
             const std::string tree = trimmed(r.git({"rev-parse", "main^{tree}"}));
             const std::string at = trimmed(r.git({"rev-parse", "main"}));
             const std::string one = trimmed(r.git({"commit-tree", tree, "-p", at, "-m", "one"}));
             const std::string two = trimmed(r.git({"commit-tree", tree, "-p", at, "-m", "two"}));
             r.git({"branch", "-f", "feature", trimmed(r.git({"commit-tree", tree, "-p", one, "-p", two, "-m", "both"}))});
             r.git({"reset", "-q", "--hard", trimmed(r.git({"commit-tree", tree, "-p", two, "-p", one, "-m", "both again"}))});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("w", "a b\n"); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.write("g", "main g\n"); }, "main");
             return std::vector<std::string>{"merge", "-X", "ignore-space-change", "feature"};
         }},
        {"-X ignore-all-space on two merge bases that differ, left to git",
         [](const GitRepo& r) {
             criss_cross(r, false);
             return std::vector<std::string>{"merge", "-X", "ignore-all-space", "feature"};
         },
         true},
        // git's merge pairs lines by the histogram algorithm: a line moved past repeated lines
        // conflicts with an edit among them there, where the library's algorithm merges clean.
        {"-X ignore-space-change where no lines are alike but for spaces: git's pairing kept",
         [](const GitRepo& r) {
             r.write("f", "A\nX\nX\nX\nB\nC\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "base"});
             r.git({"branch", "feature"});
             on(r, "feature", [&] { r.write("f", "A\nX\nT\nX\nB\nC\n"); }, "feat");
             r.commit_file("f", "X\nX\nX\nA\nB\nC\n", "main");
             return std::vector<std::string>{"merge", "-X", "ignore-space-change", "feature"};
         }},
        {"-X ignore-space-change where the library's algorithm pairs lines otherwise, left to git",
         [](const GitRepo& r) {
             r.write("f", "A\nX\nX\nX\nB\nC\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "base"});
             r.git({"branch", "feature"});
             on(r, "feature", [&] { r.write("f", "A\nX\nT\nX\nB\nC  \n"); }, "feat");
             r.commit_file("f", "X\nX\nX\nA\nB\nC\n", "main");
             return std::vector<std::string>{"merge", "-X", "ignore-space-change", "feature"};
         },
         true},
        // git's merge pairs lines by the histogram algorithm whatever algorithm is asked for.
        {"-X patience, -X diff-algorithm=myers: lines paired as git pairs them",
         [](const GitRepo& r) {
             r.write("f", "A\nX\nX\nX\nB\nC\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "base"});
             r.git({"branch", "feature"});
             on(r, "feature", [&] { r.write("f", "A\nX\nT\nX\nB\nC\n"); }, "feat");
             r.commit_file("f", "X\nX\nX\nA\nB\nC\n", "main");
             return std::vector<std::string>{"merge", "-X", "patience", "-Xdiff-algorithm=myers", "feature"};
         }},
        {"-X histogram where the merge is clean",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "-X", "histogram", "--no-edit", "feature"};
         }},
        // A minimal diff changes nothing on files this short.
        {"-X diff-algorithm=minimal on short files: merged as without",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "-X", "diff-algorithm=minimal", "--no-edit", "feature"};
         }},
        {"-X diff-algorithm=minimal then myers, a conflict kept",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "diff-algorithm=minimal", "-X", "diff-algorithm=myers", "feature"};
         }},
        // A long file of two lines repeated, a third of them changed on one side and three on the
        // other: git's minimal diff pairs them otherwise than its default one, and the conflicts differ.
        {"-X diff-algorithm=minimal on long files of repeated lines, left to git",
         [](const GitRepo& r) {
             std::uint32_t seed = 5;
             auto next = [&] {
                 seed = seed * 1103515245u + 12345u;
                 return seed >> 16;
             };
             std::vector<char> lines(4000);
             for (char& c : lines) c = next() % 2 ? 'a' : 'b';
             auto text = [](const std::vector<char>& l) {
                 std::string t;
                 for (const char c : l) t += std::string(1, c) + "\n";
                 return t;
             };
             r.write("f", text(lines));
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "base"});
             r.git({"branch", "feature"});
             std::vector<char> theirs = lines;
             for (int k = 0; k < 3; ++k) theirs[next() % theirs.size()] = 'T';
             on(r, "feature", [&] { r.write("f", text(theirs)); }, "feat");
             for (int k = 0; k < 1333; ++k) {
                 const char line = next() % 2 ? 'a' : 'b';
                 lines[next() % lines.size()] = line;
             }
             r.commit_file("f", text(lines), "main");
             return std::vector<std::string>{"merge", "-X", "diff-algorithm=minimal", "--no-edit", "feature"};
         },
         true},
        {"-Xignore-all-space: a conflict of spaces inside a line merged clean",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\n2\n3x\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\t \n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-Xignore-all-space", "--no-edit", "feature"};
         }},
        {"--strategy-option=ignore-space-at-eol: trailing spaces against an edit, merged clean",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\n2\nthree\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3  \n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "--strategy-option=ignore-space-at-eol", "--no-edit", "feature"};
         }},
        {"--strategy-option ignore-space-at-eol with --no-commit: the stop before the commit",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\n2\nthree\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3  \n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "--strategy-option", "ignore-space-at-eol", "--no-commit", "feature"};
         }},
        // Options that change how git's merge pairs and reads files go to git's merge of the trees.
        {"-X no-renames: a renamed file edited on the other side becomes a deletion against an edit",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"mv", "f", "moved"}); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "no-renames", "feature"};
         }},
        {"-X find-renames over merge.renames=false: the rename followed",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"mv", "f", "moved"}); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.git({"config", "merge.renames", "false"});
             return std::vector<std::string>{"merge", "-X", "find-renames", "--no-edit", "feature"};
         }},
        {"-X renormalize: a file turned to LF by its attributes against an edit in CRLF",
         [](const GitRepo& r) {
             r.write("c", "1\r\n2\r\n3\r\n4\r\n5\r\n");
             r.write("g", "g\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "base"});
             r.git({"branch", "feature"});
             on(r, "feature", [&] { r.write("c", "1\r\n2\r\n3\r\n4\r\nfive\r\n"); }, "feat");
             on(r, "main", [&] {
                 r.write(".gitattributes", "c text eol=lf\n");
                 r.write("c", "one\n2\n3\n4\n5\n");
             }, "normalized");
             return std::vector<std::string>{"merge", "-X", "renormalize", "--no-edit", "feature"};
         }},
        {"-X renormalize then -X no-renormalize: git's merge as it is",
         [](const GitRepo& r) {
             r.write("c", "1\r\n2\r\n3\r\n4\r\n5\r\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "base"});
             r.git({"branch", "feature"});
             on(r, "feature", [&] { r.write("c", "1\r\n2\r\n3\r\n4\r\nfive\r\n"); }, "feat");
             on(r, "main", [&] {
                 r.write(".gitattributes", "c text eol=lf\n");
                 r.write("c", "one\n2\n3\n4\n5\n");
             }, "normalized");
             return std::vector<std::string>{"merge", "-Xrenormalize", "-Xno-renormalize", "feature"};
         }},
        {"-X ignore-space-change into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub +
                                                      "\ta\n100644 blob " + hashed(r, "1\nB\n3\n4\n5\n6\n7\n") +
                                                      "\tf\n100644 blob " + trimmed(r.git({"rev-parse", "feature:g"})) +
                                                      "\tg\n");
             r.git({"branch", "-f", "feature",
                    trimmed(r.git({"commit-tree", top, "-p", "feature", "-m", "planted"}))});
             return std::vector<std::string>{"merge", "-X", "ignore-space-change", "feature"};
         }},
        // What the library's line merge cannot do as git does stays with git.
        {"-X ignore-cr-at-eol, left to git",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\n2\nthree\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\r\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "ignore-cr-at-eol", "--no-edit", "feature"};
         },
         true},
        {"-X find-renames=30%, left to git",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"mv", "f", "moved"}); r.write("moved", "1\nB\n3\nC\n5\nD\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "-X", "find-renames=30%", "--no-edit", "feature"};
         },
         true},
        {"-X ignore-cr-at-eol on files with no carriage return, a conflict kept",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("g", "g\nt\n"); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.write("g", "o\ng\n"); }, "main");
             return std::vector<std::string>{"merge", "-X", "ignore-cr-at-eol", "feature"};
         }},
        {"-X ignore-cr-at-eol with -X ignore-space-at-eol: a line ended in CRLF against an edit, merged clean",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\n2\nthree\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\r\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "ignore-cr-at-eol", "-X", "ignore-space-at-eol", "--no-edit", "feature"};
         }},
        // A rename threshold changes nothing where no side both deleted and added a file.
        {"-X find-renames=30% with a deletion on one side and an addition on the other, a conflict kept",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"rm", "-q", "del"}); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.write("h", "h\n"); }, "main");
             return std::vector<std::string>{"merge", "-X", "find-renames=30%", "feature"};
         }},
        // Nor where neither it nor git's own threshold pairs a file by similarity: files moved as
        // they are pair alike whatever the threshold.
        {"-X find-renames=30% where a side deleted and added files no threshold pairs, a conflict kept",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"rm", "-q", "del"}); r.write("n/other", "other\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "find-renames=30%", "feature"};
         }},
        {"-X rename-threshold=0.9 beside a file moved as it is and edited on the other side, into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"mv", "d/x", "moved"}); r.git({"rm", "-q", "del"}); r.write("n/other", "other\n"); }, "feat");
             reuse_hooks_link(r);
             r.commit_file("d/x", "x\nmain\n", "main");
             return std::vector<std::string>{"merge", "-X", "rename-threshold=0.9", "--no-edit", "feature"};
         }},
        {"-X find-renames=90% where git's own threshold pairs a file by similarity, left to git",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"mv", "f", "moved"}); r.write("moved", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("g", "main g\n", "main");
             return std::vector<std::string>{"merge", "-X", "find-renames=90%", "--no-edit", "feature"};
         },
         true},
        {"-X rename-threshold=40 over merge.renames=false, merged clean",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("n/new", "new\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             r.git({"config", "merge.renames", "false"});
             return std::vector<std::string>{"merge", "-X", "rename-threshold=40", "--no-edit", "feature"};
         }},
        {"-X find-renames=30% then -X no-renames: a rename not looked for",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"mv", "f", "moved"}); r.write("moved", "1\nB\n3\nC\n5\nD\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "-X", "find-renames=30%", "-X", "no-renames", "feature"};
         }},
        {"-X ours -X diff-algorithm=minimal -X ignore-all-space into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub +
                                                      "\ta\n100644 blob " + hashed(r, "1\nB\n3\n4\n5\n6\n7\n") +
                                                      "\tf\n100644 blob " + trimmed(r.git({"rev-parse", "feature:g"})) +
                                                      "\tg\n");
             r.git({"branch", "-f", "feature",
                    trimmed(r.git({"commit-tree", top, "-p", "feature", "-m", "planted"}))});
             return std::vector<std::string>{"merge", "-X", "ours", "-X", "diff-algorithm=minimal", "-X", "ignore-all-space",
                                             "--no-edit", "feature"};
         }},
        {"-X find-renames=3x, refused by git",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "-X", "find-renames=3x", "feature"};
         },
         true},
        {"-X find-renames=30% -X ignore-cr-at-eol into a tree whose link to the hooks is reused as a folder, a conflict kept",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub +
                                                      "\ta\n100644 blob " + hashed(r, "1\nB\n3\n4\n5\n6\n7\n") +
                                                      "\tf\n100644 blob " + trimmed(r.git({"rev-parse", "feature:g"})) +
                                                      "\tg\n100644 blob " + trimmed(r.git({"rev-parse", "feature:del"})) +
                                                      "\tdel\n040000 tree " + trimmed(r.git({"rev-parse", "feature:d"})) +
                                                      "\td\n");
             r.git({"branch", "-f", "feature",
                    trimmed(r.git({"commit-tree", top, "-p", "feature", "-m", "planted"}))});
             return std::vector<std::string>{"merge", "-X", "find-renames=30%", "-X", "ignore-cr-at-eol", "feature"};
         }},
        {"-X ignore-space-change on a renamed file, left to git",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"mv", "f", "moved"}); r.write("moved", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "-X", "ignore-space-change", "--no-edit", "feature"};
         },
         true},
        {"-X ignore-all-space with a marker size in .gitattributes: git's short markers kept",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "f conflict-marker-size=3\n", "attributes");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "ignore-all-space", "feature"};
         }},
        {"-X ignore-all-space with a .gitattributes where spaces make lines alike, left to git",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "f conflict-marker-size=3\n", "attributes");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("f", "1\n2\n3x\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\t \n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "ignore-all-space", "--no-edit", "feature"};
         },
         true},
        // The options that leave a file's merge as it is mix with a favoured side.
        {"-X patience with -X ours: the conflict settled as without",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "patience", "-X", "ours", "--no-edit", "feature"};
         }},
        {"-X ours -X ignore-space-change: spaces merged clean, the conflict left settled for ours",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("w", "1\n2\nb c\n4\n5\n", "white space");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("w", "1\n2\nB\n4\n5\n"); r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             on(r, "main", [&] { r.write("w", "1\n2\nb   c\n4\n5\n"); r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); }, "main");
             return std::vector<std::string>{"merge", "-X", "ours", "-X", "ignore-space-change", "--no-edit", "feature"};
         }},
        {"-X theirs with minimal, a rename threshold and ignore-cr-at-eol, a deletion against an edit kept",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"rm", "-q", "del"}); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.write("del", "changed\n"); }, "main");
             return std::vector<std::string>{"merge", "-X", "theirs", "-Xdiff-algorithm=minimal", "-X", "find-renames=40%",
                                             "-X", "ignore-cr-at-eol", "feature"};
         }},
        {"-X ours with -X no-renames: a renamed file's edit against a deletion kept",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"mv", "f", "moved"}); r.write("g", "g\nt\n"); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.write("g", "o\ng\n"); }, "main");
             return std::vector<std::string>{"merge", "-X", "ours", "-X", "no-renames", "feature"};
         }},
        {"-X renormalize with -X ours where nothing is renormalized: the conflict settled for ours",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "renormalize", "-X", "ours", "--no-edit", "feature"};
         }},
        {"an unknown strategy option, refused by git",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "-X", "no-such-option", "feature"};
         },
         true},
        {"a post-merge hook, run as git runs it",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             test::write_file(r.path() / ".git/hooks/post-merge",
                              "#!/bin/sh\necho \"ran $1 $GIT_REFLOG_ACTION\" > hook-ran\necho said; echo warned >&2\n");
             fs::permissions(r.path() / ".git/hooks/post-merge", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"a commit-msg hook, run as git runs it",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             test::write_file(r.path() / ".git/hooks/commit-msg", "#!/bin/sh\necho checked >> \"$1\"\n");
             fs::permissions(r.path() / ".git/hooks/commit-msg", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"a submodule in conflict beside a file in conflict",
         [](const GitRepo& r) {
             base(r);
             const auto point = [&](char digit) {
                 r.git({"update-index", "--add", "--cacheinfo", "160000," + std::string(40, digit) + ",sub"});
             };
             point('1');
             r.git({"commit", "-qm", "a submodule"});
             r.git({"checkout", "-qb", "moved"});
             point('2');
             r.write("f", "1\nB\n3\n4\n5\n6\n7\n");
             r.git({"commit", "-qam", "feat"});
             r.git({"checkout", "-q", "main"});
             point('3');
             r.write("f", "1\nM\n3\n4\n5\n6\n7\n");
             r.git({"commit", "-qam", "main"});
             return std::vector<std::string>{"merge", "moved"};
         }},
        {"-q: a clean merge of lines says which files it merged, not how it moved the branch",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "-q", "--no-edit", "feature"};
         }},
        {"--quiet: a fast-forward, and -m said to be ignored unseen",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             return std::vector<std::string>{"merge", "--quiet", "-m", "unused", "feature"};
         }},
        {"-q then -v: a fast-forward said as without either",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             return std::vector<std::string>{"merge", "-q", "-v", "feature"};
         }},
        {"-q: already up to date", [](const GitRepo& r) {
             base(r);
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-q", "feature"};
         }},
        {"-q --autostash: a fast-forward through a local edit",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.write("f", "edited\n");
             return std::vector<std::string>{"merge", "-q", "--autostash", "feature"};
         }},
        {"-v: conflicts after a rename",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"mv", "g", "moved"}); r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-v", "feature"};
         }},
        {"-m on a fast-forward: said to be ignored, in the reflog too",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             return std::vector<std::string>{"merge", "-m", "unused", "feature"};
         }},
        {"-n, and --stat over merge.stat false",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "merge.stat", "false"});
             r.git({"branch", "other", "feature"});
             return std::vector<std::string>{"merge", "-n", "--stat", "--no-edit", "feature"};
         }},
        {"--no-stat on a fast-forward",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             return std::vector<std::string>{"merge", "--no-stat", "feature"};
         }},
        {"--log: the commits listed, the people git would credit left out",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--log", "--no-edit", "feature"};
         }},
        {"merge.log 1 with two -m and a file's text",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "merge.log", "1"});
             return std::vector<std::string>{"merge", "-m", "first  ", "-F", "../outside/keep", "--message=third",
                                             "feature"};
         }},
        {"merge.summary true, --no-log over it",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "merge.summary", "true"});
             return std::vector<std::string>{"merge", "--no-log", "feature"};
         }},
        {"--log=1 on conflicts: MERGE_MSG lists the commits",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat again");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "--log=1", "feature"};
         }},
        {"--log --no-commit, the message kept for git's commit",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--log", "--no-commit", "feature"};
         }},
        {"--signoff on git's title, and --into-name",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--signoff", "--into-name", "release", "feature"};
         }},
        {"--signoff --log after a file's text that ends in blank lines, kept verbatim",
         [](const GitRepo& r) {
             feature_by_another(r);
             test::write_file(r.path() / "../outside/message", "From a file\n\nits body\n\n\n");
             return std::vector<std::string>{"merge", "--signoff", "--cleanup=verbatim", "-F", "../outside/message",
                                             "feature"};
         }},
        {"--signoff where the message is that trailer alone",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--signoff", "-m", "Signed-off-by: Test User <test@example.com>",
                                             "feature"};
         }},
        // git's trailer rules: the last paragraph after the title holds trailers where all its
        // lines are trailers (continuation lines going with the one before), or where a line git
        // writes itself is among them and a quarter of the lines are trailers.
        {"--signoff after trailers of the caller's, a continued one among them",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--signoff", "-m",
                                             "Joined\n\nReviewed-by: Someone <s@example.com>\n  and more\nAcked-by: B",
                                             "feature"};
         }},
        {"--signoff after the committer's own trailer, not the last one",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--signoff", "-m",
                                             "Joined\n\nSigned-off-by: Test User <test@example.com>\nReviewed-by: R", "feature"};
         }},
        {"--signoff after the committer's own trailer last, trailing comments and blank lines",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--signoff", "-m",
                                             "Joined\n\nBody text\nSigned-off-by: Test User <test@example.com>\n\n# a note\n\n",
                                             "feature"};
         }},
        {"--signoff after a paragraph a quarter of trailers with git's own among them",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--signoff", "-m",
                                             "Joined\n\nsome words\nmore: words here\nSigned-off-by: O <o@example.com>",
                                             "feature"};
         }},
        {"--signoff after a paragraph of fewer trailers than a quarter, and a title with a colon",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--signoff", "-m",
                                             "Fix: joined\n\na\nb\nc\nd\n(cherry picked from commit 1234)", "feature"};
         }},
        {"--signoff before an old Conflicts block and a scissors line",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--signoff", "-m",
                                             "Joined\n\nKey: value\nConflicts:\n\tf\n\tg\n"
                                             "# ------------------------ >8 ------------------------\nbelow: it",
                                             "feature"};
         }},
        {"--signoff after a paragraph led by a continuation line, blank lines of white space around it",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--signoff", "--cleanup=verbatim", "-m",
                                             "Joined\n \t\n  indented\nKey: v\n  \n", "feature"};
         }},
        {"--signoff after the committer's own trailer alone below a title, and lines ending in CR",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--signoff", "-m",
                                             "Joined\r\n\r\nKey: v\r\nSigned-off-by: Test User <test@example.com>", "feature"};
         }},
        {"--signoff of a message of trailers alone, the title one of them",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--signoff", "-m", "Key: value\nOther: x", "feature"};
         }},
        // The trailer settings: where, ifExists and ifMissing place no sign-off; separators say
        // which lines are trailers, and a configured token's prefix counts as one git knows.
        {"--signoff beside trailer.where, ifExists and ifMissing in any case, of a token too",
         [](const GitRepo& r) {
             feature_by_another(r);
             for (const auto& [key, value] : {std::pair{"trailer.where", "START"}, {"trailer.ifExists", "addifdifferent"},
                                              {"trailer.ifMissing", "doNothing"}, {"trailer.Other.where", "before"},
                                              {"trailer.more.ifexists", "replace"}, {"trailer.more.ifmissing", "add"}})
                 r.git({"config", key, value});
             return std::vector<std::string>{"merge", "--signoff", "-m", "Joined\n\nKey: value\nsome text", "feature"};
         }},
        {"--signoff with trailer.separators that leave out the colon",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "trailer.separators", "=%"});
             return std::vector<std::string>{"merge", "--signoff", "-m", "Joined\n\nKey=value\nOther %x\n  continued", "feature"};
         }},
        {"--signoff with trailer.separators, a colon trailer no longer one",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "trailer.separators", "="});
             return std::vector<std::string>{"merge", "--signoff", "-m", "Joined\n\nKey: value", "feature"};
         }},
        {"--signoff with the committer's own trailer continued, trailer.separators without the colon",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "trailer.separators", "="});
             return std::vector<std::string>{"merge", "--signoff", "-m",
                                             "Joined\n\nSigned-off-by: Test User <test@example.com>\n continued", "feature"};
         }},
        {"--signoff after a quarter of trailers led by a configured token's prefix, into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             feature_by_another(r);
             reuse_hooks_link(r);
             r.git({"config", "trailer.fix.key", "Fixes"});
             r.git({"config", "trailer.Ack.cmd", "true"});
             return std::vector<std::string>{"merge", "--signoff", "-m", "Joined\n\nFixe: 1\nsome text\nmore text", "feature"};
         }},
        {"--signoff after a quarter of trailers of no configured token",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "trailer.fix.key", "Fixes"});
             r.git({"config", "trailer.ack.unknown", "x"});
             return std::vector<std::string>{"merge", "--signoff", "-m", "Joined\n\nFixess: 1\nack: 2\nsome text", "feature"};
         }},
        {"--signoff beside a trailer.where git does not know, left to git",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "trailer.where", "nowhere"});
             return std::vector<std::string>{"merge", "--signoff", "feature"};
         },
         true},
        {"--signoff beside a token's key given twice, left to git",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "trailer.fix.key", "Fixes"});
             r.git({"config", "--add", "trailer.FIX.key", "Fix"});
             return std::vector<std::string>{"merge", "--signoff", "feature"};
         },
         true},
        {"--signoff --no-commit: the trailer waits for git's commit",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--signoff", "--no-commit", "feature"};
         }},
        {"--allow-unrelated-histories",
         [](const GitRepo& r) {
             base(r);
             r.git({"checkout", "-q", "--orphan", "other"});
             r.git({"rm", "-rqf", "."});
             r.write("o", "o\n");
             r.write("f", "other f\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "other root"});
             r.git({"checkout", "-q", "main"});
             return std::vector<std::string>{"merge", "--allow-unrelated-histories", "other"};
         }},
        {"-s resolve --allow-unrelated-histories: the strategy gives up, an untracked file beside it",
         [](const GitRepo& r) {
             unrelated(r);
             r.write("u", "untracked\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--allow-unrelated-histories", "other"};
         }},
        {"-s resolve --allow-unrelated-histories -q --squash",
         [](const GitRepo& r) {
             unrelated(r);
             return std::vector<std::string>{"merge", "-q", "-s", "resolve", "--squash", "--allow-unrelated-histories", "other"};
         }},
        {"-s octopus --allow-unrelated-histories of one commit with no common history",
         [](const GitRepo& r) {
             unrelated(r);
             return std::vector<std::string>{"merge", "-s", "octopus", "--no-commit", "--allow-unrelated-histories", "other"};
         }},
        // The strategy gives up before it reads a tree: local changes stay as they were.
        {"-s resolve --allow-unrelated-histories beside an edit and a file deleted in the work tree: both kept",
         [](const GitRepo& r) {
             unrelated(r);
             r.write("g", "edited\n");
             fs::remove(r.path() / "del");
             return std::vector<std::string>{"merge", "-s", "resolve", "--allow-unrelated-histories", "other"};
         }},
        {"-s resolve --allow-unrelated-histories beside a staged change, left to git",
         [](const GitRepo& r) {
             unrelated(r);
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--allow-unrelated-histories", "other"};
         },
         true},
        {"-s resolve -s ort --allow-unrelated-histories, resolve giving up",
         [](const GitRepo& r) {
             unrelated(r);
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "ort", "--allow-unrelated-histories", "other"};
         }},
        {"-s resolve --allow-unrelated-histories with a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n");
             r.git({"branch", "other", trimmed(r.git({"commit-tree", top, "-m", "planted root"}))});
             return std::vector<std::string>{"merge", "-s", "resolve", "--allow-unrelated-histories", "other"};
         }},
        {"-s ours --allow-unrelated-histories",
         [](const GitRepo& r) {
             unrelated(r);
             return std::vector<std::string>{"merge", "-s", "ours", "--allow-unrelated-histories", "other"};
         }},
        {"-s ours of unrelated histories, refused by git",
         [](const GitRepo& r) {
             unrelated(r);
             return std::vector<std::string>{"merge", "-s", "ours", "other"};
         },
         true},
        {"unrelated histories, refused by git",
         [](const GitRepo& r) {
             base(r);
             r.git({"checkout", "-q", "--orphan", "other"});
             r.write("o", "o\n");
             r.git({"add", "-A"});
             r.git({"commit", "-qm", "other root"});
             r.git({"checkout", "-q", "main"});
             return std::vector<std::string>{"merge", "--allow-unrelated-histories", "--no-allow-unrelated-histories", "other"};
         },
         true},
        {"--no-verify: the pre-merge-commit and commit-msg hooks skipped",
         [](const GitRepo& r) {
             feature_by_another(r);
             for (const char* hook : {"pre-merge-commit", "commit-msg"}) {
                 test::write_file(r.path() / ".git/hooks" / hook, "#!/bin/sh\necho ran >> hook-ran\nexit 1\n");
                 fs::permissions(r.path() / ".git/hooks" / hook, fs::perms::owner_all);
             }
             return std::vector<std::string>{"merge", "--verify", "--no-verify", "feature"};
         }},
        {"--no-verify with a prepare-commit-msg hook: that one runs",
         [](const GitRepo& r) {
             feature_by_another(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "--no-verify", "feature"};
         }},
        {"the commit hooks in git's order, one staging a file, one editing the message",
         [](const GitRepo& r) {
             feature_by_another(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "--signoff", "--log", "feature"};
         }},
        {"a pre-merge-commit hook that fails: stopped before the commit",
         [](const GitRepo& r) {
             feature_by_another(r);
             commit_hooks(r, 1, 0, 0);
             return std::vector<std::string>{"merge", "--signoff", "--no-ff", "feature"};
         }},
        {"a commit-msg hook that fails once prepare-commit-msg edited the message",
         [](const GitRepo& r) {
             feature_by_another(r);
             commit_hooks(r, 0, 0, 2);
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a prepare-commit-msg hook that fails",
         [](const GitRepo& r) {
             feature_by_another(r);
             commit_hooks(r, 0, 3, 0);
             return std::vector<std::string>{"merge", "-m", "Joined", "feature"};
         }},
        {"a prepare-commit-msg hook that empties the message",
         [](const GitRepo& r) {
             feature_by_another(r);
             test::write_file(r.path() / ".git/hooks/prepare-commit-msg", "#!/bin/sh\n: > \"$1\"\n");
             fs::permissions(r.path() / ".git/hooks/prepare-commit-msg", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"the commit hooks on a merged tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             feature_by_another(r);
             reuse_hooks_link(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"-s ours with the commit hooks, one staging a file, one editing the message",
         [](const GitRepo& r) {
             feature_by_another(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "ours", "--signoff", "feature"};
         }},
        {"-s ours with a commit-msg hook that fails: stopped before the commit",
         [](const GitRepo& r) {
             feature_by_another(r);
             commit_hooks(r, 0, 0, 1);
             return std::vector<std::string>{"merge", "-s", "ours", "-m", "Kept ours", "feature"};
         }},
        {"-s ours with a pre-merge-commit hook that fails, into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             feature_by_another(r);
             reuse_hooks_link(r);
             commit_hooks(r, 1, 0, 0);
             return std::vector<std::string>{"merge", "-s", "ours", "feature"};
         }},
        // A ".git" file naming the Git folder: the hooks are handed its files by their whole path.
        {"the commit hooks where a .git file names the Git folder",
         [](const GitRepo& r) {
             feature_by_another(r);
             commit_hooks(r, 0, 0, 0);
             git_dir_beside(r);
             return std::vector<std::string>{"merge", "--log", "feature"};
         }},
        {"a prepare-commit-msg hook that fails where a .git file names the Git folder",
         [](const GitRepo& r) {
             feature_by_another(r);
             commit_hooks(r, 0, 4, 0);
             git_dir_beside(r);
             return std::vector<std::string>{"merge", "--no-ff", "feature"};
         }},
        {"-s ours with the commit hooks where a .git file names the Git folder",
         [](const GitRepo& r) {
             feature_by_another(r);
             commit_hooks(r, 0, 0, 0);
             git_dir_beside(r);
             return std::vector<std::string>{"merge", "-s", "ours", "feature"};
         }},
        {"the commit hooks where a .git file names the Git folder, the merged tree reusing a link to its hooks as a folder",
         [](const GitRepo& r) {
             feature_by_another(r);
             commit_hooks(r, 0, 0, 0);
             git_dir_beside(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = "120000 blob " + hashed(r, "../repo.git/hooks") + "\ta\n040000 tree " + sub + "\ta\n" +
                                     r.git({"ls-tree", "feature"});
             r.git({"branch", "-f", "feature",
                    trimmed(r.git({"commit-tree", tree_from(r, top), "-p", "feature", "-m", "planted"}))});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"--cleanup=strip: comment lines of -m dropped",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--cleanup=strip", "-m", "Joined\n# a note\n\n\nbody  ", "feature"};
         }},
        {"commit.cleanup verbatim, --cleanup whitespace over it",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "commit.cleanup", "verbatim"});
             return std::vector<std::string>{"merge", "--cleanup", "whitespace", "-m", "Joined  \n\n\n# kept", "feature"};
         }},
        {"commit.cleanup verbatim: the message as given",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "commit.cleanup", "verbatim"});
             return std::vector<std::string>{"merge", "-m", "Joined  \n\n\n# kept\n", "feature"};
         }},
        {"--cleanup=scissors on conflicts: MERGE_MSG's lines below a scissors line",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "--cleanup=scissors", "feature"};
         }},
        {"--cleanup=strip of a message of comments alone, left to git",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--cleanup=strip", "-m", "# nothing", "feature"};
         },
         true},
        {"--cleanup of a mode git refuses, left to git",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--cleanup=tidy", "feature"};
         },
         true},
        {"--rerere-autoupdate: a recorded resolution replayed and staged",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             resolution_recorded(r);
             return std::vector<std::string>{"merge", "--rerere-autoupdate", "feature"};
         }},
        {"--no-rerere-autoupdate over rerere.autoUpdate: replayed, not staged",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             resolution_recorded(r);
             r.git({"config", "rerere.autoUpdate", "true"});
             return std::vector<std::string>{"merge", "--no-rerere-autoupdate", "feature"};
         }},
        {"--log --signoff -q into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             feature_by_another(r);
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "--log", "--signoff", "-q", "--cleanup=strip", "feature"};
         }},
        {"--allow-unrelated-histories with a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n");
             r.git({"branch", "other", trimmed(r.git({"commit-tree", top, "-m", "planted root"}))});
             return std::vector<std::string>{"merge", "--allow-unrelated-histories", "other"};
         }},
        {"branch.main.mergeOptions: --no-ff --log, the line's --no-log over it",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"config", "branch.main.mergeOptions", "--no-ff  --log --signoff"});
             return std::vector<std::string>{"merge", "--no-log", "feature"};
         }},
        {"branch.main.mergeOptions --ff-only over merge.ff false, on diverged branches",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "merge.ff", "false"});
             r.git({"config", "branch.main.mergeOptions", "--ff-only"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        // Split as git splits it: quotes, backslashes outside single quotes; then read as the
        // line is, abbreviations and bundles too, its options before the line's.
        {"branch.main.mergeOptions with quotes",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "branch.main.mergeOptions", "-m 'a quoted  title' --log"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"branch.main.mergeOptions with double quotes, backslashes, a bundle and an abbreviation",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "branch.main.mergeOptions", " \"-m\" \"a \\\"b\\\" '\"  -m c\\ d\\\\ -nq --sig '' "});
             return std::vector<std::string>{"merge", "-m", "e", "feature"};
         }},
        {"branch.main.mergeOptions with words that are no options and options after --, passed over",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "branch.main.mergeOptions", "zzz --no-ff - 'x y' --log -- --no-log -q"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        // What git's parser refuses in them is refused in its words, before the line's options.
        {"branch.main.mergeOptions with a quote left open, refused in git's words",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "branch.main.mergeOptions", "-m 'open"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"branch.main.mergeOptions ending in a backslash, refused in git's words",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "branch.main.mergeOptions", "--log \"x\\"});
             return std::vector<std::string>{"merge", "--bogus", "feature"};
         }},
        {"branch.main.mergeOptions ending in an option without its value, refused in git's words",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "branch.main.mergeOptions", "--log -m"});
             return std::vector<std::string>{"merge", "--no-ff", "feature"};
         }},
        {"branch.main.mergeOptions ending in a long option without its value, refused in git's words",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "branch.main.mergeOptions", "--log --strat"});
             return std::vector<std::string>{"merge", "--no-ff", "feature"};
         }},
        {"branch.main.mergeOptions with an option git does not know, refused before the line's",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "branch.main.mergeOptions", "--no-ff --bogus=1 --f"});
             return std::vector<std::string>{"merge", "--v", "feature"};
         }},
        {"branch.main.mergeOptions with a switch git does not know in a bundle",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "branch.main.mergeOptions", "-nZ"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"branch.main.mergeOptions with an abbreviation several options share",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "branch.main.mergeOptions", "--log --s"});
             return std::vector<std::string>{"merge", "--bogus", "feature"};
         }},
        {"branch.main.mergeOptions with a value given to an option that takes none",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "branch.main.mergeOptions", "--sta=3"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"branch.main.mergeOptions refused beside the abort of a merge in progress",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.git_result({"merge", "feature"});
             r.git({"config", "branch.main.mergeOptions", "--bogus"});
             return std::vector<std::string>{"merge", "--abort"};
         }},
        {"branch.main.mergeOptions naming a strategy git looks for elsewhere before a refusal, left to git",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "branch.main.mergeOptions", "-s foo --bogus"});
             return std::vector<std::string>{"merge", "feature"};
         },
         true},
        // --end-of-options ends them as "--" does: what follows is passed over.
        {"branch.main.mergeOptions holding --end-of-options",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "branch.main.mergeOptions", "--no-ff --end-of-options --log -q --bogus"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"branch.main.mergeOptions holding --end-of-options into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             feature_by_another(r);
             reuse_hooks_link(r);
             r.git({"config", "branch.main.mergeOptions", "--log -m --end-of-options --end-of-options --sig"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"branch.main.mergeOptions with quotes into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             feature_by_another(r);
             reuse_hooks_link(r);
             r.git({"config", "branch.main.mergeOptions", "--message='a \"quoted\" title' --sig"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        // --edit: the message, git's lines asking for one below it in comments, goes to the editor
        // the program gives git (which keeps it), then is cleaned up as an edited message is.
        {"--edit --signoff: the comments stripped",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--edit", "--signoff", "--log", "feature"};
         }},
        {"-e with --cleanup=whitespace: the comments kept",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "-ne", "--cleanup=whitespace", "-m", "Joined", "feature"};
         }},
        {"-e with commit.cleanup scissors and core.commentChar, below a scissors line",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "core.commentChar", ";"});
             r.git({"config", "commit.cleanup", "scissors"});
             return std::vector<std::string>{"merge", "-e", "--signoff", "-m", "Joined\n; kept above the line", "feature"};
         }},
        {"--edit with the commit hooks, which keep the editor",
         [](const GitRepo& r) {
             feature_by_another(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "--edit", "feature"};
         }},
        {"--edit -s ours with a commit-msg hook that fails",
         [](const GitRepo& r) {
             feature_by_another(r);
             commit_hooks(r, 0, 0, 1);
             return std::vector<std::string>{"merge", "--edit", "-s", "ours", "feature"};
         }},
        {"--edit --no-edit, and --edit on a fast-forward",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             return std::vector<std::string>{"merge", "--edit", "--no-edit", "--edit", "feature"};
         }},
        {"--edit into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             feature_by_another(r);
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "--edit", "--signoff", "feature"};
         }},
        // Long options named by a prefix only one has, short ones bundled, read as git reads them.
        {"abbreviated options, a value apart that reads as an option, one after the branch",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--no-f", "--sig", "--lo=1", "--mes", "--no-ff", "feature", "--no-e"};
         }},
        {"abbreviated options with values: --cl, --int=, --fi",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--cl", "strip", "--int=release", "--fi", "../outside/keep", "feature"};
         }},
        {"bundled short options: -nq, -vmtext, -qv",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "-nq", "-vmJoined", "-qv", "-m", "-nq", "feature"};
         }},
        {"bundled short options taking a value apart: -qs ours, -nX theirs on a conflict",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-nX", "theirs", "-qv", "feature"};
         }},
        {"-qs ours, bundled",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "-qs", "ours", "feature"};
         }},
        // What git's parser refuses on the line is refused in its words: the usage after the
        // error, or (for an abbreviation) on the standard output.
        {"an abbreviation several options share, refused in git's words",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--no-ff", "--no-v", "feature"};
         }},
        {"an abbreviation of a negation and a positive form, refused in git's words",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--ver", "--bogus", "feature"};
         }},
        {"an abbreviation of the negations alone, refused in git's words",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "feature", "--no"};
         }},
        {"an option git does not know, a switch it does not know, refused in git's words",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "-nq", "--no-ff-only", "-Z", "feature"};
         }},
        {"a switch it does not know in a bundle, refused in git's words",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "-qvx", "feature"};
         }},
        {"an option with a value at the end without it, refused in git's words",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "feature", "-s"};
         }},
        {"a message file git reads before a refusal, left to git",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "-F", "../outside/none", "--f", "feature"};
         },
         true},
        {"an abbreviated negation that takes no value given one, refused by git",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--no-lo=3", "feature"};
         },
         true},
        {"a bundle with a short option git reads alone, left to git",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "-qh", "feature"};
         },
         true},
        {"abbreviated and bundled options into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             feature_by_another(r);
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-nqmJoined", "--no-f", "--sig", "feature"};
         }},
        {"core.commentChar: conflicts listed below a scissors line in its comments",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.git({"config", "core.commentChar", ";"});
             r.git({"config", "commit.cleanup", "scissors"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"core.commentChar with commit.cleanup strip and --log",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "core.commentChar", ";"});
             r.git({"config", "commit.cleanup", "strip"});
             return std::vector<std::string>{"merge", "--log", "-m", "Joined\n; dropped\n# kept", "feature"};
         }},
        {"core.commentChar with --signoff after the other character's comment",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "core.commentChar", ";"});
             return std::vector<std::string>{"merge", "--signoff", "-m", "Joined\n\n# kept", "feature"};
         }},
        {"--signoff after a comment line",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--signoff", "-m", "Joined\n\n# a comment", "feature"};
         }},
        {"--signoff after trailers and a comment among them, commit.cleanup strip",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "commit.cleanup", "strip"});
             return std::vector<std::string>{"merge", "--signoff", "-m", "Joined\n\nA: b\n# between\nC: d\n# after", "feature"};
         }},
        // Without an editor git's merge reads "auto" as '#'.
        {"core.commentChar auto: --signoff after a comment, --log",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "core.commentChar", "auto"});
             return std::vector<std::string>{"merge", "--signoff", "--log", "-m", "Joined\n\n# a comment\n; other", "feature"};
         }},
        {"core.commentChar auto with commit.cleanup scissors on conflicts",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.git({"config", "core.commentChar", "auto"});
             r.git({"config", "commit.cleanup", "scissors"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"core.commentChar auto, --signoff --cleanup=strip into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             feature_by_another(r);
             reuse_hooks_link(r);
             r.git({"config", "core.commentChar", "auto"});
             return std::vector<std::string>{"merge", "--signoff", "--cleanup=strip", "-m", "Joined\n# gone\n\nA: b", "feature"};
         }},
        // Repositories as git leaves them in everyday use: a file marked to be added later, a
        // shallow clone, modes not tracked.
        {"a merge beside a file marked to be added",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("later", "later\n");
             r.git({"add", "-N", "later"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"a fast-forward beside a file marked to be added",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.write("later", "later\n");
             r.git({"add", "-N", "later"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a merge adding a file marked to be added",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("later", "theirs\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("later", "mine\n");
             r.git({"add", "-N", "later"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"a merge in a shallow clone",
         [](const GitRepo& r) {
             r.commit_file("old", "old\n", "before the cut");
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             test::write_file(r.path() / ".git/shallow", trimmed(r.git({"rev-parse", "main~1"})) + "\n");
             r.git({"reflog", "expire", "--expire=now", "--all"});
             r.git({"gc", "-q", "--prune=now"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"a merge with modes not tracked and a file made executable on disk",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"config", "core.fileMode", "false"});
             fs::permissions(r.path() / "f", fs::perms::owner_exec, fs::perm_options::add);
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        // Signatures: a commit without one refused in git's words before anything is written, a
        // merge that makes no commit signed by nothing.
        {"--verify-signatures of an unsigned branch, a fast-forward refused in git's words",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"config", "core.abbrev", "10"});
             return std::vector<std::string>{"merge", "--verify-signatures", "feature"};
         }},
        {"merge.verifySignatures with -s ours into a tree whose link to the hooks is reused as a folder, refused",
         [](const GitRepo& r) {
             feature_by_another(r);
             reuse_hooks_link(r);
             r.git({"config", "merge.verifySignatures", "yes"});
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "feature"};
         }},
        {"--verify-signatures where the branch is already merged: nothing to check",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"merge", "-q", "--no-edit", "feature"});
             return std::vector<std::string>{"merge", "--verify-signatures", "feature"};
         }},
        {"--no-verify-signatures over merge.verifySignatures, and -S of a fast-forward into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             reuse_hooks_link(r);
             r.git({"config", "merge.verifySignatures", "true"});
             return std::vector<std::string>{"merge", "--verify-sig", "--no-verify-signatures", "-Snokey", "feature"};
         }},
        {"--gpg-sign and commit.gpgSign with --no-commit: no commit to sign",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "commit.gpgSign", "true"});
             return std::vector<std::string>{"merge", "--gpg-sign=nokey", "--no-commit", "feature"};
         }},
        {"--no-gpg-sign over commit.gpgSign: the merge committed unsigned",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "commit.gpgSign", "true"});
             return std::vector<std::string>{"merge", "--no-gpg-sign", "--no-edit", "feature"};
         }},
        {"--verify-signatures of a commit whose signature is no signature gpg can read, refused as git refuses it",
         [](const GitRepo& r) {
             base(r);
             const std::string tree = trimmed(r.git({"rev-parse", "HEAD^{tree}"}));
             const std::string parent = trimmed(r.git({"rev-parse", "HEAD"}));
             const std::string signed_commit = "tree " + tree + "\nparent " + parent +
                                               "\nauthor A <a@example.com> 1700000000 +0000\ncommitter A <a@example.com> 1700000000 +0000\n"
                                               "gpgsig -----BEGIN PGP SIGNATURE-----\n \n AAAA\n -----END PGP SIGNATURE-----\n\nsigned\n";
             test::write_file(r.path() / "../signed", signed_commit);
             r.git({"branch", "-f", "feature",
                    trimmed(r.git({"hash-object", "-t", "commit", "-w", (r.path() / "../signed").string()}))});
             return std::vector<std::string>{"merge", "--verify-signatures", "feature"};
         }},
        // Commits signed with the throw-away keys, by git's commit-tree as git's merge signs
        // them: the key of the line, of user.signingKey or of the committer, gpg.program run as
        // git runs it; a signature that fails leaves the merge's state as git's leaves it.
        {"-S with user.signingKey: the merge signed by that key",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "user.signingKey", "signer@example.com"});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "feature"};
         }},
        {"commit.gpgSign with a sign-off: the merge signed by the committer's own key",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "commit.gpgSign", "true"});
             return std::vector<std::string>{"merge", "--signoff", "--no-edit", "feature"};
         }},
        {"--gpg-sign=<key> after -S, with -s ours and the commit hooks",
         [](const GitRepo& r) {
             feature_by_another(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "ours", "-Snobody@example.com", "--gpg-sign=signer@example.com",
                                             "--no-edit", "feature"};
         }},
        {"gpg.program a script that notes how it is run",
         [](const GitRepo& r) {
             feature_by_another(r);
             const fs::path script = r.path() / "../gpg-noted";
             test::write_file(script, "#!/bin/sh\necho \"$# $*\" >> gpg-args\nexec gpg \"$@\"\n");
             fs::permissions(script, fs::perms::owner_all);
             r.git({"config", "gpg.program", script.string()});
             return std::vector<std::string>{"merge", "-Ssigner@example.com", "--no-edit", "feature"};
         }},
        {"a signature gpg fails to make, with a sign-off: git's words, the merge's state left for the commit",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "gpg.program", "false"});
             return std::vector<std::string>{"merge", "-S", "--signoff", "--no-edit", "feature"};
         }},
        {"a signature gpg fails to make after the commit hooks ran",
         [](const GitRepo& r) {
             feature_by_another(r);
             commit_hooks(r, 0, 0, 0);
             r.git({"config", "gpg.program", "false"});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "feature"};
         }},
        {"a signature gpg fails to make with --autostash: the local changes kept set aside",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "gpg.program", "false"});
             r.write("f", "1\n2\n3\n4\n5\n6\n7\nlocal\n");
             return std::vector<std::string>{"merge", "--autostash", "-S", "--no-edit", "feature"};
         }},
        {"-s ours with a key gpg does not have: git's words, the merge's state left",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "-s", "ours", "-Snobody@example.com", "--no-edit", "feature"};
         }},
        {"a gpg.program that cannot be run",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "gpg.program", (r.path() / "../no-such-gpg").string()});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "feature"};
         }},
        {"-S of a merge that stops on a conflict: nothing signed",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-S", "feature"};
         }},
        {"-S of a merge into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             feature_by_another(r);
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-Ssigner@example.com", "--no-edit", "feature"};
         }},
        // In SSH: a key file or a "key::" literal, the allowed signers named for git's verdict.
        {"gpg.format ssh with user.signingKey a key file: signed by that key",
         [&](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "user.signingKey", keys.ssh_key().string()});
             r.git({"config", "gpg.ssh.allowedSignersFile", keys.allowed_signers().string()});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "feature"};
         }},
        {"gpg.format ssh with commit.gpgSign and a key:: literal of a key the agent holds",
         [&](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "commit.gpgSign", "true"});
             r.git({"config", "user.signingKey", "key::" + keys.ssh_public()});
             r.git({"config", "gpg.ssh.allowedSignersFile", keys.allowed_signers().string()});
             return std::vector<std::string>{"merge", "--signoff", "--no-edit", "feature"};
         }},
        {"gpg.format ssh with -s ours and -S naming the key file",
         [&](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.allowedSignersFile", keys.allowed_signers().string()});
             return std::vector<std::string>{"merge", "-s", "ours", "-S" + keys.ssh_key().string(), "--no-edit", "feature"};
         }},
        {"gpg.format ssh with a key file that is not there: git's words, the merge's state left",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "user.signingKey", (r.path() / "../no-such-key").string()});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "feature"};
         }},
        {"gpg.format ssh without a key to sign with: git's words",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "gpg.format", "ssh"});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "feature"};
         }},
        {"gpg.format ssh of a merge into a tree whose link to the hooks is reused as a folder",
         [&](const GitRepo& r) {
             feature_by_another(r);
             reuse_hooks_link(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "user.signingKey", keys.ssh_key().string()});
             r.git({"config", "gpg.ssh.allowedSignersFile", keys.allowed_signers().string()});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "feature"};
         }},
        {"-S with the resolve strategy: signed",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "-s", "resolve", "-Ssigner@example.com", "--no-edit", "feature"};
         }},
        {"the resolve strategy with a signature gpg fails to make, with a sign-off and --no-ff",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "gpg.program", "false"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-ff", "-S", "--signoff", "--no-edit", "feature"};
         }},
        {"-S with the resolve strategy tried before ort, which merges cleanly",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "ort", "-S", "--no-edit", "feature"};
         }},
        // Signatures checked: a good one said (not under -q) and merged, a bad, untrusted or
        // uncheckable one refused in git's words before anything is written.
        {"--verify-signatures of a branch signed by a trusted key, fast-forwarded",
         [&](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             signed_again(r, "feature", "signer@example.com");
             return std::vector<std::string>{"merge", "--verify-signatures", "feature"};
         }},
        {"merge.verifySignatures of a branch signed by a trusted key, merged and signed with commit.gpgSign",
         [&](const GitRepo& r) {
             feature_by_another(r);
             signed_again(r, "feature", "signer@example.com");
             r.git({"config", "merge.verifySignatures", "true"});
             r.git({"config", "commit.gpgSign", "true"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"--verify-signatures of a good signature with --autostash: said before the changes are set aside",
         [&](const GitRepo& r) {
             feature_by_another(r);
             signed_again(r, "feature", "signer@example.com");
             r.write("f", "1\n2\n3\n4\n5\n6\n7\nlocal\n");
             return std::vector<std::string>{"merge", "--autostash", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"--verify-signatures -q of a good signature: nothing said of it",
         [&](const GitRepo& r) {
             feature_by_another(r);
             signed_again(r, "feature", "test@example.com");
             return std::vector<std::string>{"merge", "-q", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"--verify-signatures of a commit whose signature does not match it, refused",
         [&](const GitRepo& r) {
             feature_by_another(r);
             signed_again(r, "feature", "signer@example.com");
             std::string object = r.git({"cat-file", "commit", "feature"});
             object.replace(object.rfind("with a body"), 11, "with a lie!");
             r.git({"branch", "-f", "feature",
                    trimmed(test::run_command({"git", "hash-object", "-t", "commit", "-w", "--stdin"}, r.path(), object).out)});
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"--verify-signatures of a commit signed by a key given no trust, refused",
         [&](const GitRepo& r) {
             feature_by_another(r);
             signed_again(r, "feature", "other@example.com", keys.other_gpg().string());
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"--verify-signatures of a commit signed by a key the keyring lacks, refused",
         [&](const GitRepo& r) {
             feature_by_another(r);
             signed_again(r, "feature", "stranger@example.com", keys.stranger_gpg().string());
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"--verify-signatures of a signed tip whose link to the hooks is reused as a folder",
         [&](const GitRepo& r) {
             feature_by_another(r);
             reuse_hooks_link(r);
             r.git({"branch", "-f", "feature",
                    trimmed(r.git({"commit-tree", "-Ssigner@example.com", "feature^{tree}", "-p", "feature", "-m", "signed"}))});
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"--verify-signatures with a gpg.program that cannot be run, refused",
         [&](const GitRepo& r) {
             feature_by_another(r);
             signed_again(r, "feature", "signer@example.com");
             r.git({"config", "gpg.program", (r.path() / "../no-such-gpg").string()});
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"--verify-signatures of a commit signed in SSH by an allowed signer, merged",
         [&](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.allowedSignersFile", keys.allowed_signers().string()});
             signed_again(r, "feature", keys.ssh_key().string());
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"--verify-signatures of a commit signed in SSH by a key no allowed signer has, refused",
         [&](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.allowedSignersFile", keys.allowed_signers().string()});
             signed_again(r, "feature", keys.stranger_ssh_key().string());
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"--verify-signatures of a commit whose SSH signature does not match it, refused",
         [&](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.allowedSignersFile", keys.allowed_signers().string()});
             signed_again(r, "feature", keys.ssh_key().string());
             std::string object = r.git({"cat-file", "commit", "feature"});
             object.replace(object.rfind("with a body"), 11, "with a lie!");
             r.git({"branch", "-f", "feature",
                    trimmed(test::run_command({"git", "hash-object", "-t", "commit", "-w", "--stdin"}, r.path(), object).out)});
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"--verify-signatures of a commit signed in SSH without allowed signers named, refused",
         [&](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "gpg.format", "ssh"});
             signed_again(r, "feature", keys.ssh_key().string());
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        // A commit named otherwise than by a branch: git's message names it as given.
        {"a lightweight tag with --log, lines of one file merged",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"tag", "v1", "feature"});
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "--log", "v1"};
         }},
        {"a lightweight tag given as tags/<name> with --no-commit",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "v1", "feature"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-commit", "tags/v1"};
         }},
        {"a lightweight tag given as refs/tags/<name>, a fast-forward",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "v1", "feature"});
             return std::vector<std::string>{"merge", "refs/tags/v1"};
         }},
        {"a commit by its short id in conflict",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", trimmed(r.git({"rev-parse", "--short", "feature"}))};
         }},
        {"a commit by its full id with -s resolve",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", trimmed(r.git({"rev-parse", "feature"}))};
         }},
        {"a commit by the first four digits of its id with --squash",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--squash", trimmed(r.git({"rev-parse", "feature"})).substr(0, 4)};
         }},
        {"a lightweight tag on a commit reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             reuse_hooks_link_on(r, "feature");
             r.git({"tag", "v1", "feature"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "v1"};
         }},
        // A folder HEAD leaves alone is taken whole from the branch, naming "a" twice: the commit
        // holds what the index could, as git's does, never the tree that names it twice.
        {"a branch reusing a link to the hooks as a folder inside a folder HEAD leaves alone",
         [](const GitRepo& r) {
             base(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string d = tree_from(r, "120000 blob " + hashed(r, "../.git/hooks") + "\ta\n040000 tree " + sub +
                                                    "\ta\n" + r.git({"ls-tree", "feature:d"}));
             std::string top;
             for (const std::string& line : test::split(r.git({"ls-tree", "feature"}), '\n'))
                 if (!line.empty() && !line.ends_with("\td")) top += line + "\n";
             top += "040000 tree " + d + "\td\n";
             r.git({"branch", "-f", "feature",
                    trimmed(r.git({"commit-tree", tree_from(r, top), "-p", "feature", "-m", "planted"}))});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        // An annotated tag: MERGE_HEAD records the tag object, its commit is merged and its text
        // follows the message's title.
        {"an annotated tag kept under its name, a fast-forward",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged\n\nwith a body", "v2", "feature"});
             return std::vector<std::string>{"merge", "v2"};
         }},
        {"an annotated tag, lines of one file merged",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged\n\nwith a body", "v2", "feature"});
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "--log", "v2"};
         }},
        {"an annotated tag given as tags/<name> with --no-commit",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-commit", "tags/v2"};
         }},
        {"an annotated tag given as refs/tags/<name> in conflict",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "refs/tags/v2"};
         }},
        {"an annotated tag with --squash",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--squash", "v2"};
         }},
        {"an annotated tag on a commit reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             reuse_hooks_link_on(r, "feature");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "v2"};
         }},
        // A tag object not kept under its own name is merged with a commit of its own where the
        // branch would fast-forward, --ff or not; --ff-only fast-forwards.
        {"an annotated tag kept under another name, --ff where the branch would fast-forward",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             r.git({"update-ref", "refs/tags/handed", "v2"});
             r.git({"tag", "-d", "v2"});
             return std::vector<std::string>{"merge", "--ff", "handed"};
         }},
        {"an annotated tag kept under another name with --squash where the branch would fast-forward",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             r.git({"update-ref", "refs/tags/handed", "v2"});
             r.git({"tag", "-d", "v2"});
             return std::vector<std::string>{"merge", "--squash", "handed"};
         }},
        {"an annotated tag by its id, not kept under its name, with --no-commit",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             const std::string id = trimmed(r.git({"rev-parse", "v2"}));
             r.git({"tag", "-d", "v2"});
             return std::vector<std::string>{"merge", "--no-commit", id.substr(0, 10)};
         }},
        {"an annotated tag in a ref of another kind with --ff-only",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             r.git({"update-ref", "refs/other/v2", "v2"});
             r.git({"tag", "-d", "v2"});
             return std::vector<std::string>{"merge", "--ff-only", "refs/other/v2"};
         }},
        // A signed tag: the commit carries it in a mergetag header, the message its signature
        // and what gpg says of it.
        {"a signed tag",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "v2", "feature"});
             r.git({"verify-tag", "v2"});  // the keyring's trust settled before either merge
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "v2"};
         }},
        {"a signed tag in conflict",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "v2", "feature"});
             r.git({"verify-tag", "v2"});
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "v2"};
         }},
        {"a signed tag with a commit to sign",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "v2", "feature"});
             r.git({"verify-tag", "v2"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "-S", "v2"};
         }},
        // The resolve, ours and octopus strategies record the tag object and name it alike.
        {"-s resolve of an annotated tag, the really trivial merge",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged\n\nwith a body", "v2", "feature"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "v2"};
         }},
        {"-s resolve of an annotated tag in conflict",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "v2"};
         }},
        {"-s resolve --no-commit of an annotated tag, lines of one file merged",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-commit", "v2"};
         }},
        {"-s resolve --squash of an annotated tag",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "--squash", "v2"};
         }},
        {"-s resolve of an annotated tag HEAD is behind, a fast-forward",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             return std::vector<std::string>{"merge", "-s", "resolve", "v2"};
         }},
        {"-s resolve --no-commit of an annotated tag kept under another name, where the branch would fast-forward",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             r.git({"update-ref", "refs/tags/handed", "v2"});
             r.git({"tag", "-d", "v2"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-commit", "handed"};
         }},
        {"-s resolve of a signed tag",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "v2", "feature"});
             r.git({"verify-tag", "v2"});
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "v2"};
         }},
        {"-s resolve of an annotated tag on a commit reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             reuse_hooks_link_on(r, "feature");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "v2"};
         }},
        {"-s ours of an annotated tag kept under another name, where the branch would fast-forward",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged\n\nwith a body", "v2", "feature"});
             r.git({"update-ref", "refs/tags/handed", "v2"});
             r.git({"tag", "-d", "v2"});
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "handed"};
         }},
        {"-s ours of a signed tag",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "v2", "feature"});
             r.git({"verify-tag", "v2"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "v2"};
         }},
        {"-s ours of a branch HEAD has and an annotated tag: a merge of the tag alone",
         [](const GitRepo& r) {
             base(r);
             r.git({"branch", "old"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "old", "v2"};
         }},
        {"-s ours of an annotated tag and another branch, the tag's message after the title",
         [](const GitRepo& r) {
             base(r);
             r.git({"branch", "other"});
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             on(r, "other", [&] { r.write("o", "o\n"); }, "other");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "v2", "other"};
         }},
        {"-s ours --no-commit of an annotated tag, MERGE_HEAD naming the tag",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-s", "ours", "--no-commit", "v2"};
         }},
        {"-s octopus of an annotated tag alone, the really trivial merge",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-s", "octopus", "--no-edit", "v2"};
         }},
        {"-s octopus --no-commit of an annotated tag alone: the strategy fails",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-s", "octopus", "--no-commit", "v2"};
         }},
        {"-s resolve -s ort of an annotated tag, merged cleanly by the first",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "ort", "--no-edit", "v2"};
         }},
        // A tag of a tag: the commit at its end merged, MERGE_HEAD and the message the outer
        // tag's; kept under its own name it fast-forwards, by its id it is one handed over.
        {"a tag of a tag",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "inner", "inner", "feature"});
             r.git({"-c", "advice.nestedTag=false", "tag", "-a", "-m", "outer", "v2", "inner"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "v2"};
         }},
        {"a tag of a tag in conflict",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"tag", "-a", "-m", "inner", "inner", "feature"});
             r.git({"-c", "advice.nestedTag=false", "tag", "-a", "-m", "outer", "v2", "inner"});
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "v2"};
         }},
        {"a tag of a tag with --no-commit and one of it by its id where the branch would fast-forward",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "inner", "inner", "feature"});
             r.git({"-c", "advice.nestedTag=false", "tag", "-a", "-m", "outer", "v2", "inner"});
             r.git({"-c", "advice.nestedTag=false", "tag", "-a", "-m", "outermost", "v3", "v2"});
             const std::string id = trimmed(r.git({"rev-parse", "v3"}));
             r.git({"tag", "-d", "v3"});
             return std::vector<std::string>{"merge", "--no-commit", id};
         }},
        {"a tag of a tag fast-forwarded to with --ff-only",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "inner", "inner", "feature"});
             r.git({"-c", "advice.nestedTag=false", "tag", "-a", "-m", "outer", "v2", "inner"});
             return std::vector<std::string>{"merge", "--ff-only", "v2"};
         }},
        {"a tag of a tag reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             reuse_hooks_link_on(r, "feature");
             r.git({"tag", "-a", "-m", "inner", "inner", "feature"});
             r.git({"-c", "advice.nestedTag=false", "tag", "-a", "-m", "outer", "v2", "inner"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "v2"};
         }},
        {"a signed tag of a tag: its own mergetag header",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "inner", "inner", "feature"});
             r.git({"-c", "advice.nestedTag=false", "tag", "-s", "-u", "signer@example.com", "-m", "outer", "v2", "inner"});
             r.git({"verify-tag", "v2"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "v2"};
         }},
        {"a tag of a tree: refused",
         [](const GitRepo& r) {
             base(r);
             r.git({"tag", "-a", "-m", "a tree", "v2", "HEAD^{tree}"});
             return std::vector<std::string>{"merge", "--no-edit", "v2"};
         }},
        // Other names: a branch or a remote-tracking branch as spelt, the early part of a branch,
        // expressions and refs of other kinds as commits.
        {"a branch given as refs/heads/<name> with --no-commit",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-commit", "refs/heads/feature"};
         }},
        {"a remote-tracking branch spelt in full",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"update-ref", "refs/remotes/origin/feature", "feature"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "refs/remotes/origin/feature"};
         }},
        {"a commit named as <branch>^0",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "feature^0"};
         }},
        {"the early part of a branch",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "feature~1"};
         }},
        {"the early part of a branch as <branch>^ in conflict",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "feature^"};
         }},
        {"a branch as <branch>~00 with --no-commit",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-commit", "feature~00"};
         }},
        {"the early part of a remote-tracking branch, a commit to git's message",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.git({"update-ref", "refs/remotes/origin/feature", "feature"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "origin/feature~1"};
         }},
        {"a commit in refs/notes",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"update-ref", "refs/notes/x", "feature"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "refs/notes/x"};
         }},
        {"the early part of a branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             reuse_hooks_link_on(r, "feature");
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "feature~1"};
         }},
        // A reflog entry, by its place or its date, and a search are commits as given.
        {"a commit named through a branch's reflog",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "feature@{1}"};
         }},
        {"a commit named through a branch's reflog in conflict",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "feature@{0}"};
         }},
        {"a commit named through HEAD's reflog with --no-commit",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-commit", "HEAD@{2}"};
         }},
        {"a commit named through the branch's own reflog with --squash",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("h", "h\n", "main");
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             r.commit_file("i", "i\n", "main again");
             return std::vector<std::string>{"merge", "--squash", "@{2}"};
         }},
        {"a reflog entry by its date, fast-forwarded to",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             return std::vector<std::string>{"merge", "feature@{yesterday}"};
         }},
        {"a reflog entry with --ff-only where the branch cannot fast-forward",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--ff-only", "feature@{0}"};
         }},
        {"a reflog read past its oldest entry, already up to date: warned once",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "feature@{2001-01-01}"};
         }},
        {"an ancestor of a reflog entry, no early part of the branch",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "feature@{0}~1"};
         }},
        {"an ancestor of a local branch named through its upstream: its early part",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.commit_file("h", "h\n", "main");
             r.git({"config", "branch.main.remote", "."});
             r.git({"config", "branch.main.merge", "refs/heads/feature"});
             return std::vector<std::string>{"merge", "--no-edit", "@{upstream}~1"};
         }},
        {"a commit found by a search of the messages",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", ":/feat"};
         }},
        {"a commit found by a search in conflict with --no-ff",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "--no-ff", ":/feat"};
         }},
        {"a commit found by a search reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             reuse_hooks_link_on(r, "feature");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", ":/planted"};
         }},
        {"a search holding a quote",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "it's feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", ":/it's"};
         }},
        // A name that is a branch and a tag: git takes the tag, warning of it as it reads the name
        // and again as it names it, but where the merge is already up to date.
        {"a name both a branch and a tag, the tag merged",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "feature", "feature"});
             r.git({"branch", "-f", "feature", "main"});
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"a name both a branch and a tag in conflict with --squash",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"tag", "feature", "feature"});
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "--squash", "feature"};
         }},
        {"a name both a branch and a tag, fast-forwarded to with --ff-only",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "feature", "feature"});
             return std::vector<std::string>{"merge", "--ff-only", "feature"};
         }},
        {"a name both a branch and a tag with --no-commit, the tag already merged",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "feature", "main"});
             return std::vector<std::string>{"merge", "--no-commit", "feature"};
         }},
        {"a name both a branch and a remote-tracking branch with --no-commit, the branch merged",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"update-ref", "refs/remotes/origin/x", "feature"});
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.git({"branch", "origin/x", "feature"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-commit", "origin/x"};
         }},
        {"a name both a branch and an annotated tag: the tag merged",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "feature", "feature"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"the early part of a name both a branch and a tag: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.git({"tag", "feature", "feature"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "feature~1"};
         },
         true},
        {"a merge in progress, refused by git",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.git_result({"merge", "feature"});
             return std::vector<std::string>{"merge", "feature"};
         },
         true},
        // With no common history (allowed) git merges on an empty tree: a file both sides hold is
        // merged on an empty base, lines and all, and no rename can be found.
        {"-X ignore-space-change with no common history: a file both sides added, alike but for spaces, merged clean",
         [](const GitRepo& r) {
             spaced_apart(r);
             return std::vector<std::string>{"merge", "-X", "ignore-space-change", "--allow-unrelated-histories", "--no-edit", "other"};
         }},
        {"-X theirs -X ignore-all-space with no common history: spaces merged clean, another addition's conflict settled for theirs",
         [](const GitRepo& r) {
             spaced_apart(r, "main h\n", "other h\n");
             return std::vector<std::string>{"merge", "-X", "theirs", "-X", "ignore-all-space", "--allow-unrelated-histories",
                                             "--no-edit", "other"};
         }},
        {"-X ignore-space-change with no common history where a file with lines alike but for spaces still conflicts, left to git",
         [](const GitRepo& r) {
             spaced_apart(r, "a\nb\n", "a \nc\n");
             return std::vector<std::string>{"merge", "-X", "ignore-space-change", "--allow-unrelated-histories", "other"};
         },
         true},
        {"-X ignore-space-change --no-commit with no common history into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             spaced_apart(r);
             reuse_hooks_link_on(r, "other");
             return std::vector<std::string>{"merge", "-X", "ignore-space-change", "--no-commit", "--allow-unrelated-histories",
                                             "other"};
         }},
        {"-X ours -X diff-algorithm=minimal --no-commit with no common history: an addition's conflict settled for ours",
         [](const GitRepo& r) {
             unrelated(r);
             return std::vector<std::string>{"merge", "-X", "ours", "-X", "diff-algorithm=minimal", "--no-commit",
                                             "--allow-unrelated-histories", "other"};
         }},
        {"-X find-renames=30% --squash with no common history: an addition's conflict kept",
         [](const GitRepo& r) {
             unrelated(r);
             return std::vector<std::string>{"merge", "-X", "find-renames=30%", "--squash", "--allow-unrelated-histories", "other"};
         }},
        // A favoured side beside options that change how files are paired or compared: the
        // conflicts they leave that are not in a file's lines stay.
        {"-X theirs -X histogram: a file renamed otherwise on each side kept in conflict beside a file's conflict settled",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"mv", "g", "g-theirs"}); r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             on(r, "main", [&] { r.git({"mv", "g", "g-ours"}); r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); }, "main");
             return std::vector<std::string>{"merge", "-X", "theirs", "-X", "histogram", "feature"};
         }},
        {"-X ours -X diff-algorithm=patience --no-commit: a deletion against an edit kept beside a file's conflict settled",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"rm", "-q", "del"}); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.write("del", "changed\n"); }, "main");
             return std::vector<std::string>{"merge", "-X", "ours", "-X", "diff-algorithm=patience", "--no-commit", "feature"};
         }},
        {"-X theirs -X ignore-space-change --squash: an edit against a deletion kept beside a file's conflict settled",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("del", "changed\n"); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.git({"rm", "-q", "del"}); }, "main");
             return std::vector<std::string>{"merge", "-X", "theirs", "-X", "ignore-space-change", "--squash", "feature"};
         }},
        // Renormalized, each file is merged as its attributes would check it in: a base in CRLF
        // against sides in LF conflicts in the lines changed alone, which the favoured side settles.
        {"-X renormalize -X ours: a base in CRLF against sides in LF, a line's conflict settled for ours beside the branch's line merged",
         [](const GitRepo& r) {
             crlf_base_lf_sides(r, "1\nB\n3\n4\nfive\n");
             return std::vector<std::string>{"merge", "-X", "renormalize", "-X", "ours", "--no-edit", "feature"};
         }},
        {"-X ours -X renormalize where the branch's side is in CRLF, left to git",
         [](const GitRepo& r) {
             crlf_base_lf_sides(r, "1\r\nB\r\n3\r\n4\r\nfive\r\n");
             return std::vector<std::string>{"merge", "-X", "ours", "-X", "renormalize", "feature"};
         },
         true},
        {"-X renormalize -X no-renormalize -X ours: a base in CRLF against sides in LF settled whole for ours",
         [](const GitRepo& r) {
             crlf_base_lf_sides(r, "1\nB\n3\n4\nfive\n");
             return std::vector<std::string>{"merge", "-X", "renormalize", "-X", "no-renormalize", "-X", "ours", "--no-edit",
                                             "feature"};
         }},
        {"-X theirs -X renormalize --no-commit into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             crlf_base_lf_sides(r, "1\nB\n3\n4\nfive\n");
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-X", "theirs", "-X", "renormalize", "--no-commit", "feature"};
         }},
        // The resolve strategy hands its options on in the order given, the side favoured among
        // them: its read of the trees refuses the first.
        {"-s resolve -X histogram -X ours with a conflict in a file's lines: the first option refused",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "-X", "histogram", "-X", "ours", "--no-edit", "feature"};
         }},
        {"-s resolve -X theirs -X ignore-space-change --no-commit: the side favoured refused first",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "-X", "theirs", "-X", "ignore-space-change", "--no-commit",
                                             "feature"};
         }},
        {"-s resolve -X find-renames=30% -X theirs --squash with no common history: the first option refused",
         [](const GitRepo& r) {
             unrelated(r);
             return std::vector<std::string>{"merge", "-s", "resolve", "-X", "find-renames=30%", "-X", "theirs", "--squash",
                                             "--allow-unrelated-histories", "other"};
         }},
        {"-s resolve -X patience with no common history, the branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             unrelated(r);
             reuse_hooks_link_on(r, "other");
             return std::vector<std::string>{"merge", "-s", "resolve", "-X", "patience", "--allow-unrelated-histories", "other"};
         }},
        {"-s resolve -X ours with no common history beside a local edit: read-tree's refusal, the edit kept",
         [](const GitRepo& r) {
             unrelated(r);
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "-X", "ours", "--allow-unrelated-histories", "other"};
         }},
        // The octopus strategy reads no strategy option: several heads merge as without them.
        {"-X ours -X histogram of three branches at once: merged as without",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "-X", "ours", "-X", "histogram", "--no-edit", "a", "b", "c"};
         }},
        {"-X theirs of two branches whose last conflicts in a file's lines: stopped as without",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("f", "1\nC\n3\n4\n5\n6\n7\n"); });
             return std::vector<std::string>{"merge", "-X", "theirs", "a", "c"};
         }},
        {"--squash -X no-such-option -X find-renames=30% of two branches",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "--squash", "-X", "no-such-option", "-X", "find-renames=30%", "a", "b"};
         }},
        {"-s ort -X ours of two branches: refused as a two-head strategy",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "-s", "ort", "-X", "ours", "a", "b"};
         }},
        {"-X ignore-space-change --no-commit of two branches, one reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "b");
             return std::vector<std::string>{"merge", "-X", "ignore-space-change", "--no-commit", "a", "b"};
         }},
        // A name that starts with a branch spelled by its tracking or its place is named as git
        // spells it out: "@{u}~1" as the commit 'origin/feature~1', "@{-1}~1" as feature's early part.
        {"an ancestor of a remote-tracking upstream (@{u}~1)",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.commit_file("h", "h\n", "main");
             tracked_upstream(r);
             return std::vector<std::string>{"merge", "--no-edit", "@{u}~1"};
         }},
        {"an ancestor of the branch's own upstream in conflict (main@{upstream}~1)",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             tracked_upstream(r);
             return std::vector<std::string>{"merge", "main@{upstream}~1"};
         }},
        {"--no-commit of an ancestor of the previous branch (@{-1}~1)",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-commit", "@{-1}~1"};
         }},
        {"--squash of the upstream's parent spelt in capitals (@{U}^)",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.commit_file("h", "h\n", "main");
             tracked_upstream(r);
             return std::vector<std::string>{"merge", "--squash", "@{U}^"};
         }},
        {"a fast-forward to a reflog entry of the upstream (@{u}@{0})",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             tracked_upstream(r);
             return std::vector<std::string>{"merge", "@{u}@{0}"};
         }},
        {"the push destination's tip (@{push}~0) by push.default upstream, with --no-ff",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             tracked_upstream(r);
             r.git({"config", "push.default", "upstream"});
             return std::vector<std::string>{"merge", "--no-ff", "--no-edit", "@{push}~0"};
         }},
        // Beside a tag of the remote-tracking branch's short name git names it "remotes/origin/feature".
        {"the upstream beside a tag of its short name, and an ancestor of it",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.commit_file("h", "h\n", "main");
             tracked_upstream(r);
             r.git({"tag", "origin/feature", "feature~1"});
             r.git({"merge", "-q", "--no-edit", "@{u}~1"});
             return std::vector<std::string>{"merge", "--no-edit", "@{u}"};
         }},
        {"an ancestor of the upstream whose tree links to the hooks and reuses the link's name as a folder",
         [](const GitRepo& r) {
             base(r);
             reuse_hooks_link(r);
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.commit_file("h", "h\n", "main");
             tracked_upstream(r);
             return std::vector<std::string>{"merge", "--no-edit", "@{u}~1"};
         }},
        {"an ancestor of the previous branch beside a tag of its name, refused: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "feature", "main"});
             return std::vector<std::string>{"merge", "--no-edit", "@{-1}~1"};
         },
         true},
        // git reads no upstream of an upstream: the name names nothing, and no ref can end in it.
        {"the upstream's upstream: refused",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"config", "branch.main.remote", "."});
             r.git({"config", "branch.main.merge", "refs/heads/feature"});
             r.git({"config", "branch.feature.remote", "."});
             r.git({"config", "branch.feature.merge", "refs/heads/main"});
             return std::vector<std::string>{"merge", "--no-edit", "@{u}@{u}"};
         }},
        // Changes set aside move no reflog: the name reads as it read before.
        {"--autostash of a branch's reflog entry beside an edit (feature@{1})",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.commit_file("h", "h\n", "main");
             r.write("f", "edited\n");
             return std::vector<std::string>{"merge", "--autostash", "--no-edit", "feature@{1}"};
         }},
        {"--autostash of a search in conflict beside an edit",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "--autostash", ":/feat 2"};
         }},
        {"--autostash, a fast-forward to HEAD's reflog entry beside an edit (HEAD@{1})",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.write("f", "edited\n");
             return std::vector<std::string>{"merge", "--autostash", "HEAD@{1}"};
         }},
        {"--autostash --no-commit of an ancestor of the upstream's reflog entry beside an edit (@{u}@{0}~1)",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.commit_file("h", "h\n", "main");
             tracked_upstream(r);
             r.write("f", "edited\n");
             return std::vector<std::string>{"merge", "--autostash", "--no-commit", "@{u}@{0}~1"};
         }},
        {"two branches at once named through the upstream and the previous branch",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"checkout", "-q", "b"});
             r.git({"checkout", "-q", "main"});
             r.git({"config", "branch.main.remote", "."});
             r.git({"config", "branch.main.merge", "refs/heads/a"});
             return std::vector<std::string>{"merge", "--no-edit", "@{u}~0", "@{-1}"};
         }},
        // Several heads with the hooks around the commit: run as for two heads, every head in
        // MERGE_HEAD and MERGE_MODE beside the message they are handed or a stop leaves.
        {"three branches with the commit hooks and --signoff, one hook staging a file, two editing the message",
         [](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "--signoff", "a", "b", "c"};
         }},
        {"three branches with --no-ff and --signoff, a pre-merge-commit hook that fails",
         [](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 1, 0, 0);
             return std::vector<std::string>{"merge", "--no-ff", "--signoff", "a", "b", "c"};
         }},
        {"three branches with a message, a prepare-commit-msg hook that fails",
         [](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 0, 3, 0);
             return std::vector<std::string>{"merge", "-m", "Joined", "a", "b", "c"};
         }},
        {"three branches, a commit-msg hook that fails once prepare-commit-msg edited the message",
         [](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 0, 0, 2);
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, a prepare-commit-msg hook that empties the message",
         [](const GitRepo& r) {
             three_branches(r);
             test::write_file(r.path() / ".git/hooks/prepare-commit-msg", "#!/bin/sh\n: > \"$1\"\n");
             fs::permissions(r.path() / ".git/hooks/prepare-commit-msg", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches with an empty message and no hooks: stopped before the commit",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "-m", "", "a", "b", "c"};
         }},
        {"three branches with --no-verify beside the commit hooks: prepare-commit-msg alone runs",
         [](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 1, 0, 1);
             return std::vector<std::string>{"merge", "--no-verify", "a", "b", "c"};
         }},
        {"three branches, the first fast-forwarded to, with the commit hooks and a post-merge hook",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             commit_hooks(r, 0, 0, 0);
             test::write_file(r.path() / ".git/hooks/post-merge", "#!/bin/sh\necho \"post-merge $1\" >> hooks-ran\necho said\n");
             fs::permissions(r.path() / ".git/hooks/post-merge", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, the last leaving a conflict beside the commit hooks and --signoff: none runs",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.git({"rm", "-q", "del"}); });
             r.git({"checkout", "-q", "a"});
             r.commit_file("del", "changed\n", "a 2");
             r.git({"checkout", "-q", "main"});
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "--signoff", "a", "b", "c"};
         }},
        {"three branches with --no-commit --signoff beside the commit hooks",
         [](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "--no-commit", "--signoff", "a", "b", "c"};
         }},
        {"three branches with --squash beside the commit hooks",
         [](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "--squash", "a", "b", "c"};
         }},
        {"three branches with the commit hooks where a .git file names the Git folder",
         [](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 0, 4, 0);
             git_dir_beside(r);
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches with the commit hooks, one reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "b");
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "--signoff", "a", "b", "c"};
         }},
        {"three branches with --edit --signoff and the commit hooks, which keep the editor",
         [](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "--edit", "--signoff", "a", "b", "c"};
         }},
        {"three branches with -e and a message of comment lines alone: stopped before the commit, one reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "b");
             return std::vector<std::string>{"merge", "-e", "-m", "# nothing but a comment", "a", "b", "c"};
         }},
        {"three branches with --signoff beside a trailer.where git does not know, left to git",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "trailer.where", "nowhere"});
             return std::vector<std::string>{"merge", "--signoff", "a", "b", "c"};
         },
         true},
        // A squash refuses --no-ff in git's words before it reads the heads; --ff-only is
        // refused as without --squash.
        {"three branches with --squash --no-ff beside a local edit, refused",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("f", "edited\n");
             return std::vector<std::string>{"merge", "--squash", "--no-ff", "a", "b", "c"};
         }},
        {"three branches with --squash and merge.ff false, refused",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "merge.ff", "false"});
             return std::vector<std::string>{"merge", "--squash", "-m", "Joined", "a", "b", "c"};
         }},
        {"three branches with --squash --ff-only, refused, one reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "b");
             return std::vector<std::string>{"merge", "--squash", "--ff-only", "a", "b", "c"};
         }},
        {"three branches with --squash --no-ff beside an unmerged entry, left to git",
         [](const GitRepo& r) {
             three_branches(r);
             const std::string blob = hashed(r, "x\n");
             test::run_command({"git", "update-index", "--index-info"}, r.path(),
                               "0 0000000000000000000000000000000000000000\tg\n100644 " + blob + " 1\tg\n100644 " + blob +
                                   " 2\tg\n");
             return std::vector<std::string>{"merge", "--squash", "--no-ff", "a", "b", "c"};
         },
         true},
        // The ours strategy reads no strategy option, one no other strategy knows either.
        {"-s ours -X theirs of conflicting branches",
         [](const GitRepo& r) {
             lines_conflict(r);
             return std::vector<std::string>{"merge", "-s", "ours", "-X", "theirs", "--no-edit", "feature"};
         }},
        {"-s ours -X ignore-space-change -X subtree=x --no-commit",
         [](const GitRepo& r) {
             lines_conflict(r);
             return std::vector<std::string>{"merge", "-s", "ours", "-X", "ignore-space-change", "-X", "subtree=x",
                                             "--no-commit", "feature"};
         }},
        {"-s ours -X subtree -X find-renames=many --squash beside an edit",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ours", "-X", "subtree", "-X", "find-renames=many", "--squash",
                                             "feature"};
         }},
        {"pull.twohead ours with -X ours -X renormalize -X ignore-all-space, refused by a staged change",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.git({"config", "pull.twohead", "ours"});
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-X", "ours", "-X", "renormalize", "-X", "ignore-all-space", "feature"};
         }},
        {"-s ours -X theirs --autostash of a branch whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             lines_conflict(r);
             reuse_hooks_link(r);
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ours", "-X", "theirs", "--autostash", "--no-edit", "feature"};
         }},
        // The ours strategy of several heads: HEAD always a parent, the work tree untouched.
        {"-s ours --ff-only of three branches beside a local edit, each ahead of HEAD",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             test::write_file(r.path() / ".git/hooks/post-merge", "#!/bin/sh\necho \"ran $1\" >&2\n");
             fs::permissions(r.path() / ".git/hooks/post-merge", fs::perms::owner_all);
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--ff-only", "a", "b", "c"};
         }},
        {"-s ours -m of a signed tag, a branch HEAD has and another, the mergetag carried",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "v2", "a"});
             r.git({"branch", "-f", "old", "main~1"});
             return std::vector<std::string>{"merge", "-s", "ours", "-m", "Kept ours", "v2", "old", "c"};
         }},
        {"-s ours --no-commit of an annotated tag and a branch, MERGE_HEAD naming the tag",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-a", "-m", "tagged\n\nwith a body", "v2", "b"});
             return std::vector<std::string>{"merge", "-q", "-s", "ours", "--no-commit", "a", "v2"};
         }},
        {"-s ours --squash of two branches, post-merge told of the squash",
         [](const GitRepo& r) {
             three_branches(r);
             test::write_file(r.path() / ".git/hooks/post-merge", "#!/bin/sh\necho \"ran $1\" >&2\n");
             fs::permissions(r.path() / ".git/hooks/post-merge", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "-s", "ours", "--squash", "c", "a"};
         }},
        {"-s ours of two branches refused by a staged change",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "a", "b"};
         }},
        {"-s ours of two branches beside an entry added with intent to add, refused as git's setting aside refuses it",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("new", "new\n");
             r.git({"add", "-N", "new"});
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "a", "b"};
         }},
        {"-s ours of two branches, one reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "b");
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "a", "b"};
         }},
        {"-s ours of two branches under core.autocrlf, one changing .gitattributes",
         [](const GitRepo& r) {
             three_branches(r);
             on(r, "b", [&] { r.write(".gitattributes", "* text=auto\n"); }, "attributes");
             r.git({"config", "core.autocrlf", "input"});
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "a", "b"};
         }},
        {"-s ours --squash -m of two branches: the message dropped",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "-s", "ours", "--squash", "-m", "Kept ours", "a", "b"};
         }},
        {"-s ours of two branches beside a commit-msg hook",
         [](const GitRepo& r) {
             three_branches(r);
             test::write_file(r.path() / ".git/hooks/commit-msg", "#!/bin/sh\necho checked >&2\n");
             fs::permissions(r.path() / ".git/hooks/commit-msg", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "a", "b"};
         }},
        // A reflog asked for a date before its oldest entry gives that entry, git warning of it as
        // it reads the name and again as it names it, but where the merge is already up to date.
        // "side" is made at feature's first commit, so that entry is no tip.
        {"a reflog read past its oldest entry in conflict",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"branch", "side", "feature"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "side@{2001-01-01}"};
         }},
        {"--no-commit of a reflog read past its oldest entry, spelt refs/heads/<name>",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"branch", "side", "feature"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-commit", "refs/heads/side@{2001-01-01}"};
         }},
        {"--squash of an ancestor of a reflog read past its oldest entry",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.git({"branch", "side", "feature"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--squash", "side@{2001-01-01}~1"};
         }},
        {"a fast-forward to a reflog read past its oldest entry, by a date git reads otherwise",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"branch", "side", "feature"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             return std::vector<std::string>{"merge", "side@{100.years.ago}"};
         }},
        {"--ff-only of a reflog read past its oldest entry where the branch cannot fast-forward: refused",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"branch", "side", "feature"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--ff-only", "side@{2001-01-01}"};
         }},
        {"-q of the current branch's reflog read past its oldest entry, already up to date: warned once",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-q", "@{2001-01-01}"};
         }},
        {"a reflog read past its oldest entry, with --autostash beside an edit",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"branch", "side", "feature"});
             r.commit_file("h", "h\n", "main");
             r.write("h", "edited\n");
             return std::vector<std::string>{"merge", "--autostash", "--no-edit", "side@{2001-01-01}"};
         }},
        {"a reflog read past its oldest entry whose tree links to the hooks and reuses the link's name as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             reuse_hooks_link_on(r, "feature");
             r.git({"branch", "side", "feature"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "side@{2001-01-01}"};
         }},
        // Spelled out first, the name is warned of as given, then under the branch's own name.
        {"the upstream's reflog read past its oldest entry (@{u}@{2001-01-01})",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"branch", "side", "feature"});
             r.commit_file("h", "h\n", "main");
             r.git({"config", "branch.main.remote", "."});
             r.git({"config", "branch.main.merge", "refs/heads/side"});
             return std::vector<std::string>{"merge", "--no-edit", "@{u}@{2001-01-01}"};
         }},
        // Each name warned of as git reads it, and each head kept again as git names it.
        {"two branches at once, the first a reflog read past its oldest entry",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "side", "a"});
             return std::vector<std::string>{"merge", "--no-edit", "side@{2001-01-01}", "b"};
         }},
        // A name that is no commit git refuses as it reads the names, before anything is written
        // or set aside: a path in a commit, a tree, a search that finds nothing, a tag of a tree
        // or a blob; the first such of several names.
        {"a file in a branch (<branch>:<path>): refused",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "feature:g"};
         }},
        {"a branch's tree (<branch>:) with --squash beside an edit: refused",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "--squash", "feature:"};
         }},
        {"a path a branch lacks with --autostash beside an edit: refused, nothing set aside",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "--autostash", "feature:nope"};
         }},
        {"a staged file (:<path>) and a search that finds nothing, with --ff-only: the first refused",
         [](const GitRepo& r) {
             base(r);
             return std::vector<std::string>{"merge", "--ff-only", ":/no such words", ":g"};
         }},
        {"a tag of a blob and a tag of a tag of a tree by its id: the first refused",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "a blob", "vb", "feature:g"});
             r.git({"tag", "-a", "-m", "a tree", "vt", "feature^{tree}"});
             r.git({"-c", "advice.nestedTag=false", "tag", "-a", "-m", "outer", "vtt", "vt"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-commit", "vb", trimmed(r.git({"rev-parse", "vtt"}))};
         }},
        {"a lightweight tag of a tree given as tags/<name>: refused",
         [](const GitRepo& r) {
             base(r);
             r.git({"tag", "lt", "HEAD^{tree}"});
             return std::vector<std::string>{"merge", "tags/lt"};
         }},
        {"a branch then a file in a commit named through the upstream, of two names: the second refused",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "branch.main.remote", "."});
             r.git({"config", "branch.main.merge", "refs/heads/a"});
             return std::vector<std::string>{"merge", "--no-edit", "b", "@{u}~0:fa"};
         }},
        {"a file in a branch whose tree links to the hooks and reuses the link's name as a folder: refused",
         [](const GitRepo& r) {
             base(r);
             reuse_hooks_link_on(r, "feature");
             return std::vector<std::string>{"merge", "--no-edit", "feature:a/post-checkout"};
         }},
        {"a tag of a tree beside a remote-tracking branch of its name: refused, the branch suggested",
         [](const GitRepo& r) {
             base(r);
             r.git({"tag", "-a", "-m", "a tree", "vt", "HEAD^{tree}"});
             r.git({"update-ref", "refs/remotes/origin/vt", "HEAD"});
             return std::vector<std::string>{"merge", "--no-edit", "vt"};
         }},
        {"a name naming nothing, without a colon, beside a remote-tracking branch of its name: refused, the branch suggested",
         [](const GitRepo& r) {
             base(r);
             r.git({"update-ref", "refs/remotes/origin/nosuch", "HEAD"});
             return std::vector<std::string>{"merge", "--no-edit", "nosuch"};
         }},
        {"a file in a reflog read past its oldest entry: warned of, then refused",
         [](const GitRepo& r) {
             base(r);
             return std::vector<std::string>{"merge", "--no-edit", "feature@{2001-01-01}:g"};
         }},
        {"a file in a branch beside a merge.log git cannot read: git's",
         [](const GitRepo& r) {
             base(r);
             r.git({"config", "merge.log", "many"});
             return std::vector<std::string>{"merge", "--log", "feature:g"};
         },
         true},
        {"a file read from where git runs (<branch>:./<path>): refused",
         [](const GitRepo& r) {
             base(r);
             return std::vector<std::string>{"merge", "--no-edit", "feature:./g"};
         }},
        // A remote-tracking branch holding an annotated tag (a refspec fetching tags so): the tag
        // merged under the branch's name, its message after git's title.
        {"a remote-tracking branch holding an annotated tag kept under its name, fast-forwarded to",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             r.git({"update-ref", "refs/remotes/origin/v2", "v2"});
             return std::vector<std::string>{"merge", "origin/v2"};
         }},
        {"a remote-tracking branch holding an annotated tag kept under another name: merged, not fast-forwarded",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged\n\nwith a body", "v2", "feature"});
             r.git({"update-ref", "refs/remotes/origin/x", "v2"});
             r.git({"tag", "-d", "v2"});
             return std::vector<std::string>{"merge", "--no-edit", "origin/x"};
         }},
        {"a remote-tracking branch spelt in full holding an annotated tag, in conflict",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             r.git({"update-ref", "refs/remotes/origin/v2", "v2"});
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "refs/remotes/origin/v2"};
         }},
        {"--no-commit of a remote-tracking branch holding a tag of a tag",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "inner", "inner", "feature"});
             r.git({"-c", "advice.nestedTag=false", "tag", "-a", "-m", "outer", "v2", "inner"});
             r.git({"update-ref", "refs/remotes/origin/v2", "v2"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-commit", "origin/v2"};
         }},
        {"--squash of a remote-tracking branch holding an annotated tag",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             r.git({"update-ref", "refs/remotes/origin/v2", "v2"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--squash", "origin/v2"};
         }},
        {"a remote-tracking branch holding a signed tag: its mergetag header",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "v2", "feature"});
             r.git({"update-ref", "refs/remotes/origin/v2", "v2"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "origin/v2"};
         }},
        {"a remote-tracking branch holding an annotated tag on a commit reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             reuse_hooks_link_on(r, "feature");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             r.git({"update-ref", "refs/remotes/origin/v2", "v2"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "origin/v2"};
         }},
        {"a branch holding an annotated tag, written by hand: the tag merged under the branch's name",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             test::write_file(r.path() / ".git/refs/heads/held", trimmed(r.git({"rev-parse", "v2"})) + "\n");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "held"};
         }},
        // A quote in a ref's name is kept as it is in git's message, its markers and its reflog.
        {"a branch whose name holds a quote, in conflict",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"branch", "it's", "feature"});
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "it's"};
         }},
        {"--log of a tag whose name holds a quote, with --no-commit",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v'2", "feature"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-commit", "--log", "v'2"};
         }},
        {"--squash of the early part of a branch whose name holds a quote",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.git({"branch", "it's", "feature"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--squash", "it's~1"};
         }},
        {"two branches at once, one whose name holds a quote",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "b's", "b"});
             return std::vector<std::string>{"merge", "--no-edit", "a", "b's"};
         }},
        {"a branch whose name holds a quote, reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             reuse_hooks_link_on(r, "feature");
             r.git({"branch", "it's", "feature"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "it's"};
         }},
        // A signed tag of a tag, and a tag of a signed one: the outer tag's signature alone is
        // carried into the commit.
        {"an annotated tag of a signed tag: no mergetag header",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "inner", "inner", "feature"});
             r.git({"-c", "advice.nestedTag=false", "tag", "-a", "-m", "outer", "v2", "inner"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "v2"};
         }},
        {"a signed tag of a signed tag in conflict",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "inner", "inner", "feature"});
             r.git({"-c", "advice.nestedTag=false", "tag", "-s", "-u", "signer@example.com", "-m", "outer", "v2", "inner"});
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "v2"};
         }},
        {"a signed tag of a tag with a commit to sign, on a commit reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             reuse_hooks_link_on(r, "feature");
             r.git({"tag", "-a", "-m", "inner", "inner", "feature"});
             r.git({"-c", "advice.nestedTag=false", "tag", "-s", "-u", "signer@example.com", "-m", "outer", "v2", "inner"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-Ssigner@example.com", "--no-edit", "v2"};
         }},
        // The resolve strategy's commit runs the hooks around it as git's merge runs them, in the
        // really trivial merge, the simple one and the per-file step alike.
        {"-s resolve, really trivial, with the commit hooks in git's order and a post-merge hook",
         [](const GitRepo& r) {
             feature_by_another(r);
             commit_hooks(r, 0, 0, 0);
             test::write_file(r.path() / ".git/hooks/post-merge", "#!/bin/sh\necho \"post-merge $*\"\n");
             fs::permissions(r.path() / ".git/hooks/post-merge", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "-s", "resolve", "--signoff", "--log", "feature"};
         }},
        {"-s resolve merging lines with a pre-merge-commit hook that fails: stopped before the commit",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             commit_hooks(r, 1, 0, 0);
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-ff", "--signoff", "feature"};
         }},
        {"-s resolve, the simple merge, with a commit-msg hook that fails once prepare-commit-msg edited the message",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"rm", "-q", "del"}); }, "feat");
             r.commit_file("h", "h\n", "main");
             commit_hooks(r, 0, 0, 2);
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        {"-s resolve with a prepare-commit-msg hook that fails",
         [](const GitRepo& r) {
             feature_by_another(r);
             commit_hooks(r, 0, 3, 0);
             return std::vector<std::string>{"merge", "-s", "resolve", "-m", "Joined", "feature"};
         }},
        {"-s resolve with a prepare-commit-msg hook that empties the message",
         [](const GitRepo& r) {
             feature_by_another(r);
             test::write_file(r.path() / ".git/hooks/prepare-commit-msg", "#!/bin/sh\n: > \"$1\"\n");
             fs::permissions(r.path() / ".git/hooks/prepare-commit-msg", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        {"-s resolve --no-verify with the commit hooks failing: prepare-commit-msg alone runs",
         [](const GitRepo& r) {
             feature_by_another(r);
             commit_hooks(r, 1, 0, 1);
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-verify", "feature"};
         }},
        {"-s resolve --edit with the commit hooks",
         [](const GitRepo& r) {
             feature_by_another(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "resolve", "-e", "feature"};
         }},
        {"-s resolve with the commit hooks where a .git file names the Git folder",
         [](const GitRepo& r) {
             feature_by_another(r);
             commit_hooks(r, 0, 0, 0);
             git_dir_beside(r);
             return std::vector<std::string>{"merge", "-s", "resolve", "--log", "feature"};
         }},
        {"-s resolve with the commit hooks into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             feature_by_another(r);
             reuse_hooks_link(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        {"-s octopus of one head, really trivial, with the commit hooks",
         [](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "octopus", "a"};
         }},
        {"-s resolve -S with the commit hooks: signed",
         [](const GitRepo& r) {
             feature_by_another(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "resolve", "-Ssigner@example.com", "feature"};
         }},
        // The message the hooks left stays for git's commit where the signature then fails.
        {"-s resolve with a signature gpg fails to make after the commit hooks",
         [](const GitRepo& r) {
             feature_by_another(r);
             commit_hooks(r, 0, 0, 0);
             r.git({"config", "gpg.program", "false"});
             return std::vector<std::string>{"merge", "-s", "resolve", "-S", "--signoff", "feature"};
         }},
        {"-s resolve with a conflict and the commit hooks: none runs",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        {"-s resolve -s ort with the commit hooks, the really trivial merge not tried among several",
         [](const GitRepo& r) {
             feature_by_another(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "ort", "feature"};
         }},
        // Staged files under names git quotes, listed by the strategy as git's diff-index lists them.
        {"-s resolve --no-commit with staged files under a space, a quote and a non-ASCII name: the strategy's refusal",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             for (const char* name : {"sp ace", "q\"uote", "\xc3\xa9t\xc3\xa9"}) {
                 r.write(name, "staged\n");
                 r.git({"add", name});
             }
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-commit", "feature"};
         }},
        {"-s resolve on criss-cross history with a staged non-ASCII name and core.quotePath off",
         [](const GitRepo& r) {
             criss_cross(r, false);
             r.commit_file("h", "h\n", "main");
             r.git({"reset", "-q", "--hard", "HEAD~2"});
             r.git({"config", "core.quotePath", "false"});
             r.write("\xc3\xa9t\xc3\xa9", "staged\n");
             r.git({"add", "\xc3\xa9t\xc3\xa9"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve --squash with a staged non-ASCII name, the branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             reuse_hooks_link(r);
             r.write("\xc3\xa9t\xc3\xa9", "staged\n");
             r.git({"add", "\xc3\xa9t\xc3\xa9"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--squash", "feature"};
         }},
        {"a merge beside a staged change and an edit under core.autocrlf: git's, its put-back writing them with CRLF",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"config", "core.autocrlf", "true"});
             r.write("n", "staged\n");
             r.git({"add", "n"});
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         },
         true},
        {"-s resolve --no-commit beside a staged change under core.autocrlf: git's, its put-back writing it with CRLF",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"config", "core.autocrlf", "true"});
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-commit", "feature"};
         },
         true},
        // Names holding a tab, a line break or other control characters: git's merge shows each
        // but a tab and a line break as '?', the strategy's list quotes them.
        {"-s resolve with staged names holding control characters: refused by git's merge, shown as git's message shows them",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             for (const char* name : {"t\tab", "new\nline", "c\x01trl", "d\x7f" "el"}) r.write(name, "staged\n");
             r.git({"add", "-A"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve --no-commit with staged names holding control characters and an edit: the strategy's refusal quoting them",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             for (const char* name : {"t\tab", "new\nline", "c\x01trl", "d\x7f" "el"}) r.write(name, "staged\n");
             r.git({"add", "-A"});
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-commit", "feature"};
         }},
        // In a sparse checkout the resolve strategy's result lands through the writer's move,
        // which keeps entries outside the patterns left out as git's reads of the trees do.
        {"-s resolve in a sparse checkout, really trivial, a file outside the patterns changed by the branch",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x2\n"); r.write("g", "feature g\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve in a sparse checkout, the simple merge: a file outside the patterns deleted, others added inside and out",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"rm", "-q", "d/x"}); r.write("e/new", "new\n"); r.write("n/new", "new\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve in a sparse checkout, lines of a file inside the patterns merged, one outside changed by the branch",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve --no-commit in a sparse checkout, a file outside the patterns changed by the branch",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x2\n"); r.git({"rm", "-q", "del"}); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-commit", "feature"};
         }},
        {"-s octopus of one head in a sparse checkout, a file outside the patterns changed by it",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("d/x", "x2\n"); });
             r.git({"sparse-checkout", "set", "--cone", "n"});
             return std::vector<std::string>{"merge", "-s", "octopus", "c"};
         }},
        {"-s resolve in a sparse checkout into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             reuse_hooks_link(r);
             r.git({"sparse-checkout", "set", "--cone", "n"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve in a sparse checkout, lines of a file outside the patterns merged: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x\nB\n"); }, "feat");
             r.commit_file("d/x", "M\nx\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         },
         true},
        {"-s resolve in a sparse checkout with a conflict inside the patterns, a file outside them changed by the branch",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        {"-s resolve in a sparse checkout with a conflict inside the patterns, rerere on: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"config", "rerere.enabled", "true"});
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         },
         true},
        {"-s resolve in a sparse checkout with a conflict inside the patterns, the branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             reuse_hooks_link(r);
             r.git({"sparse-checkout", "set", "--cone", "n"});
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        {"-s resolve in a sparse checkout with a file left out there after all",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.write("d/x", "x\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        // The octopus strategy given one commit reads files deleted in the work tree as the
        // really trivial merge of the resolve strategy reads them; where that merge fails, git
        // puts them back from where it set them aside.
        {"-s octopus of one head, really trivial, with files deleted in the work tree: one it changes, one it leaves alone",
         [](const GitRepo& r) {
             three_branches(r);
             for (const char* gone : {"f", "g"}) fs::remove(r.path() / gone);
             return std::vector<std::string>{"merge", "-s", "octopus", "a"};
         }},
        {"-s octopus of one head, really trivial, with a file deleted in the work tree, the head reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "a");
             fs::remove(r.path() / "f");
             return std::vector<std::string>{"merge", "-s", "octopus", "a"};
         }},
        {"-s octopus of one head with a file deleted in the work tree where the really trivial merge fails: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main f");
             fs::remove(r.path() / "g");
             return std::vector<std::string>{"merge", "-s", "octopus", "a"};
         },
         true},
        {"-s resolve in a sparse checkout with the commit hooks, a file outside the patterns merged in by the branch",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x2\n"); r.git({"rm", "-q", "del"}); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "resolve", "--log", "feature"};
         }},
        // Local changes inside the patterns that nothing refuses stay as they are.
        {"-s resolve in a sparse checkout, really trivial, beside a local edit and a deletion inside the patterns",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.write("g", "edited\n");
             fs::remove(r.path() / "del");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve in a sparse checkout, lines of a file merged beside a local edit, a file deleted in the work tree that the branch changes",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("del", "d2\n"); r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.write("g", "edited\n");
             fs::remove(r.path() / "del");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve in a sparse checkout with a local edit to a file it changes: the refusal of its read of the trees",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature g\n"); r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve in a sparse checkout with a staged change",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s octopus of one head in a sparse checkout where the really trivial merge fails",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("d/x", "x2\n"); });
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main f");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             return std::vector<std::string>{"merge", "-s", "octopus", "c"};
         }},
        {"-s resolve -X ours in a sparse checkout past the really trivial merge: read-tree's refusal",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             return std::vector<std::string>{"merge", "-s", "resolve", "-X", "ours", "--no-edit", "feature"};
         }},
        {"-s resolve --allow-unrelated-histories beside an edit, the branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             unrelated(r);
             reuse_hooks_link_on(r, "other");
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--allow-unrelated-histories", "other"};
         }},
        {"-s octopus --allow-unrelated-histories of one commit beside an edit: git's",
         [](const GitRepo& r) {
             unrelated(r);
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "octopus", "--allow-unrelated-histories", "other"};
         },
         true},
        // The ours strategy of several heads with the hooks around its commit: every head in
        // MERGE_HEAD, MERGE_MODE "no-ff" beside the message they are handed or a stop leaves.
        {"-s ours of two branches with the commit hooks and --signoff, one hook staging a file, two editing the message",
         [](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "ours", "--signoff", "a", "b"};
         }},
        {"-s ours of two branches with --signoff, a pre-merge-commit hook that fails",
         [](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 1, 0, 0);
             return std::vector<std::string>{"merge", "-s", "ours", "--signoff", "a", "b"};
         }},
        {"-s ours of three branches with a message, a prepare-commit-msg hook that fails",
         [](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 0, 3, 0);
             return std::vector<std::string>{"merge", "-s", "ours", "-m", "Kept ours", "a", "b", "c"};
         }},
        {"-s ours of two branches, a commit-msg hook that fails once prepare-commit-msg edited the message",
         [](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 0, 0, 2);
             return std::vector<std::string>{"merge", "-s", "ours", "a", "b"};
         }},
        {"-s ours of two branches, a prepare-commit-msg hook that empties the message",
         [](const GitRepo& r) {
             three_branches(r);
             test::write_file(r.path() / ".git/hooks/prepare-commit-msg", "#!/bin/sh\n: > \"$1\"\n");
             fs::permissions(r.path() / ".git/hooks/prepare-commit-msg", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "-s", "ours", "c", "a"};
         }},
        {"-s ours of two branches with --no-verify beside the commit hooks: prepare-commit-msg alone runs",
         [](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 1, 0, 1);
             return std::vector<std::string>{"merge", "-s", "ours", "--no-verify", "a", "b"};
         }},
        {"-s ours of two branches with --edit --signoff and the commit hooks, which keep the editor",
         [](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "ours", "--edit", "--signoff", "a", "b"};
         }},
        {"-s ours of two branches with --no-commit --signoff beside the commit hooks",
         [](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "ours", "--no-commit", "--signoff", "a", "b"};
         }},
        {"-s ours of two branches with --squash beside the commit hooks",
         [](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "ours", "--squash", "a", "b"};
         }},
        {"-s ours of two branches with the commit hooks where a .git file names the Git folder",
         [](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 0, 4, 0);
             git_dir_beside(r);
             return std::vector<std::string>{"merge", "-s", "ours", "a", "b"};
         }},
        {"-s ours of two branches with the commit hooks and --signoff, one reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "b");
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "ours", "--signoff", "a", "b"};
         }},
        {"-s ours of two branches with an empty message and no hooks: stopped before the commit",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "-s", "ours", "-m", "", "a", "b"};
         }},
        {"-s ours of two branches refused by a staged change beside the commit hooks: none runs",
         [](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 0, 0, 0);
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "ours", "--signoff", "a", "b"};
         }},
        // Several heads, some named through a reflog read past its oldest entry: warned of as
        // each name is read, and again as each head kept is named ("side" made where a branch
        // was, then moved on).
        {"two branches at once, the last a reflog read past its oldest entry",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "side", "b"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             return std::vector<std::string>{"merge", "--no-edit", "a", "side@{2001-01-01}"};
         }},
        {"--no-commit of two heads, the last a reflog read past its oldest entry conflicting",
         [](const GitRepo& r) {
             three_branches(r);
             r.commit_file("f", "1\n2\n3\n4\n5\nM\n7\n", "main 2");
             r.git({"branch", "side", "c"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             return std::vector<std::string>{"merge", "--no-commit", "b", "side@{2001-01-01}"};
         }},
        {"three heads, the same reflog read past its oldest entry twice, merged once",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "side", "b"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             return std::vector<std::string>{"merge", "--no-edit", "a", "side@{2001-01-01}", "side@{2001-01-01}"};
         }},
        {"three heads, one a reflog read past its oldest entry that HEAD has: dropped, warned once",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "side", "main~1"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             return std::vector<std::string>{"merge", "--no-edit", "b", "a", "side@{2001-01-01}"};
         }},
        {"two heads, one the upstream's reflog read past its oldest entry (@{u}@{2001-01-01})",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "side", "c"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             r.git({"config", "branch.main.remote", "."});
             r.git({"config", "branch.main.merge", "refs/heads/side"});
             return std::vector<std::string>{"merge", "--no-edit", "b", "@{u}@{2001-01-01}"};
         }},
        {"the previous branch's reflog read past its oldest entry (@{-1}@{2001-01-01})",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "side", "b"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             r.git({"checkout", "-q", "side"});
             r.git({"checkout", "-q", "main"});
             return std::vector<std::string>{"merge", "--no-edit", "@{-1}@{2001-01-01}"};
         }},
        {"the upstream's reflog read past its oldest entry that HEAD has: warned once as given",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "side", "main~1"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             r.git({"config", "branch.main.remote", "."});
             r.git({"config", "branch.main.merge", "refs/heads/side"});
             return std::vector<std::string>{"merge", "@{u}@{2001-01-01}"};
         }},
        {"two heads, one a reflog read past its oldest entry whose tree links to the hooks and reuses the link's name as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "c");
             r.git({"branch", "side", "c"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             return std::vector<std::string>{"merge", "--no-edit", "b", "side@{2001-01-01}"};
         }},
        {"two heads, one a reflog read past its oldest entry that HEAD has, leaving one: warned once",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "side", "main~1"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             return std::vector<std::string>{"merge", "--no-edit", "a", "side@{2001-01-01}"};
         }},
        {"two heads, one a reflog read past its oldest entry, the other ambiguous",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "side", "b"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             r.git({"tag", "a", "c"});
             return std::vector<std::string>{"merge", "--no-edit", "side@{2001-01-01}", "a"};
         }},
        {"--squash of three heads, the middle a reflog read past its oldest entry",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "side", "b"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             return std::vector<std::string>{"merge", "--squash", "a", "side@{2001-01-01}", "c"};
         }},
        {"-q of two heads, the first a reflog read past its oldest entry, still warned of",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "side", "b"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             return std::vector<std::string>{"merge", "-q", "--no-edit", "side@{2001-01-01}", "a"};
         }},
        {"two heads, the first conflicting before a reflog read past its oldest entry: the octopus fails",
         [](const GitRepo& r) {
             three_branches(r);
             r.commit_file("f", "1\n2\n3\n4\n5\nM\n7\n", "main 2");
             r.git({"branch", "side", "b"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             return std::vector<std::string>{"merge", "--no-edit", "c", "side@{2001-01-01}"};
         }},
        // The ours strategy of several heads, its message made as the two-head merge makes it and
        // its diffstat empty.
        {"-s ours --stat --log=2 of two branches, one cut short and by another",
         [](const GitRepo& r) {
             three_branches_a_by_another(r);
             return std::vector<std::string>{"merge", "-s", "ours", "--stat", "--log=2", "a", "b"};
         }},
        {"-s ours -m --log --into-name of three branches",
         [](const GitRepo& r) {
             three_branches_a_by_another(r);
             return std::vector<std::string>{"merge", "-s", "ours", "-m", "Kept ours", "--log", "--into-name=x", "c", "a", "b"};
         }},
        {"-s ours --no-commit -n of two branches with merge.log and a comment character of its own",
         [](const GitRepo& r) {
             three_branches_a_by_another(r);
             r.git({"config", "merge.log", "true"});
             r.git({"config", "core.commentChar", ";"});
             return std::vector<std::string>{"merge", "-s", "ours", "--no-commit", "-n", "a", "b"};
         }},
        {"-s ours --squash --ff-only -m --log of two branches ahead of HEAD",
         [](const GitRepo& r) {
             three_branches_a_by_another(r);
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             return std::vector<std::string>{"merge", "-s", "ours", "--squash", "--ff-only", "-m", "Kept ours", "--log", "a", "b"};
         }},
        {"-s ours --cleanup=verbatim of two branches, a message of comments and blank lines kept",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "-s", "ours", "--cleanup=verbatim", "-m", "  Kept ours  \n# kept\n\n\n", "a", "b"};
         }},
        {"-s ours of two branches with commit.cleanup=strip and a comment character of its own",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "commit.cleanup", "strip"});
             r.git({"config", "core.commentChar", ";"});
             return std::vector<std::string>{"merge", "-s", "ours", "-m", "Kept ours\n; dropped\n# kept", "a", "b"};
         }},
        {"-s ours --edit --log of two branches in the scissors mode with a comment character of its own",
         [](const GitRepo& r) {
             three_branches_a_by_another(r);
             r.git({"config", "core.commentChar", ";"});
             return std::vector<std::string>{"merge", "-s", "ours", "--edit", "--log", "--cleanup=scissors", "a", "b"};
         }},
        {"-s ours --edit --log --cleanup=verbatim of two branches, one by another",
         [](const GitRepo& r) {
             three_branches_a_by_another(r);
             return std::vector<std::string>{"merge", "-s", "ours", "--edit", "--log", "--cleanup=verbatim", "a", "b"};
         }},
        {"-s ours --log --stat of two branches with the commit hooks, one reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "b");
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "ours", "--log", "--stat", "--cleanup=whitespace", "a", "b"};
         }},
        {"-s ours --edit --cleanup=strip of two branches with core.commentChar=auto, '#' as without it",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "core.commentChar", "auto"});
             return std::vector<std::string>{"merge", "-s", "ours", "--edit", "--cleanup=strip", "-m", "# top", "-m", "body", "a", "b"};
         }},
        {"-s ours of two branches with a cleanup mode git refuses: refused in its words, nothing written",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "-s", "ours", "--cleanup=bogus", "a", "b"};
         }},
        {"-s ours of two branches with merge.log and merge.summary both set: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "merge.log", "true"});
             r.git({"config", "merge.summary", "false"});
             return std::vector<std::string>{"merge", "-s", "ours", "a", "b"};
         },
         true},
        {"-s ours --rerere-autoupdate of two branches",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "-s", "ours", "--rerere-autoupdate", "a", "b"};
         }},
        // An editor's message keeps the people git credits, for the editor and the hooks alike.
        {"--edit --log --cleanup=verbatim of a branch by another: the credits kept",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--edit", "--log", "--cleanup=verbatim", "feature"};
         }},
        {"--edit --log of a branch by another with the commit hooks, which are handed the credits",
         [](const GitRepo& r) {
             feature_by_another(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "--edit", "--log", "feature"};
         }},
        // A merge of several reads branch.<name>.mergeOptions as a merge of one does, the line's
        // options after them overriding them.
        {"branch.main.mergeOptions --no-ff of two branches ahead of HEAD: HEAD kept a parent",
         [](const GitRepo& r) {
             base(r);
             for (const char* b : {"a", "b"}) r.git({"branch", b});
             on(r, "a", [&] { r.write("fa", "a\n"); }, "a");
             on(r, "b", [&] { r.write("fb", "b\n"); }, "b");
             r.git({"config", "branch.main.mergeOptions", "--no-ff"});
             return std::vector<std::string>{"merge", "a", "b"};
         }},
        {"branch.main.mergeOptions --no-ff of two branches ahead of HEAD, the line's --ff over it",
         [](const GitRepo& r) {
             base(r);
             for (const char* b : {"a", "b"}) r.git({"branch", b});
             on(r, "a", [&] { r.write("fa", "a\n"); }, "a");
             on(r, "b", [&] { r.write("fb", "b\n"); }, "b");
             r.git({"config", "branch.main.mergeOptions", "--no-ff"});
             return std::vector<std::string>{"merge", "--ff", "a", "b"};
         }},
        {"branch.main.mergeOptions --no-commit --signoff of three branches: MERGE_MSG without the trailer",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "branch.main.mergeOptions", "--no-commit --signoff"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"branch.main.mergeOptions --no-commit of two branches, the line's --commit over it",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "branch.main.mergeOptions", "--no-commit"});
             return std::vector<std::string>{"merge", "--commit", "a", "b"};
         }},
        {"branch.main.mergeOptions --squash -q of two branches",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "branch.main.mergeOptions", "--squash -q"});
             return std::vector<std::string>{"merge", "a", "b"};
         }},
        {"branch.main.mergeOptions --squash of two branches beside the line's --commit, refused in git's words",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "branch.main.mergeOptions", "--squash"});
             return std::vector<std::string>{"merge", "--commit", "a", "b"};
         },
         true},
        {"branch.main.mergeOptions -m with quotes of two branches, the line's -m joined after it",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "branch.main.mergeOptions", "-m 'Joined a  and b' --no-verify"});
             return std::vector<std::string>{"merge", "-m", "from the line", "a", "b"};
         }},
        {"branch.main.mergeOptions -X ours and -s ours of three branches",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "branch.main.mergeOptions", "-Xours --strategy=ours"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"branch.main.mergeOptions -X theirs of two branches in conflict, the octopus strategy reading none",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("f", "1\nC\n3\n4\n5\n6\n7\n"); });
             r.git({"config", "branch.main.mergeOptions", "-X theirs"});
             return std::vector<std::string>{"merge", "a", "c"};
         }},
        {"branch.main.mergeOptions --log of two branches, the line's --no-log over it",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "branch.main.mergeOptions", "--log"});
             return std::vector<std::string>{"merge", "--no-log", "a", "b"};
         }},
        {"branch.main.mergeOptions with an option git does not know, of two branches: refused in git's words",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "branch.main.mergeOptions", "--no-ff --bogus"});
             return std::vector<std::string>{"merge", "a", "b"};
         }},
        {"branch.main.mergeOptions -m of three branches, one reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "b");
             r.git({"config", "branch.main.mergeOptions", "-m 'Joined all three' --no-ff"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"branch.main.mergeOptions --no-ff of two branches beside the line's --squash, refused in git's words",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "branch.main.mergeOptions", "--no-ff"});
             return std::vector<std::string>{"merge", "--squash", "a", "b"};
         }},
        {"branch.main.mergeOptions -S --verify-signatures of a signed tag and a branch, the line's --no-verify-signatures over it",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "signed", "b"});
             r.git({"config", "branch.main.mergeOptions", "-Ssigner@example.com --verify-signatures"});
             return std::vector<std::string>{"merge", "--no-verify-signatures", "a", "signed"};
         }},
        {"branch.main.mergeOptions --log of two branches",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "branch.main.mergeOptions", "--log"});
             return std::vector<std::string>{"merge", "a", "b"};
         }},
        {"branch.main.mergeOptions --stat --no-ff of two branches",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "branch.main.mergeOptions", "--stat --no-ff"});
             return std::vector<std::string>{"merge", "a", "b"};
         }},
        // Names taken as given: quotes, backslashes and control characters but a line break,
        // and a commit named by a path.
        {"a search holding a backslash and double quotes",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat x\\y \"q\"");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", ":/x\\\\y \"q"};
         }},
        {"a search holding a tab and a carriage return, in conflict",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat\tx\ry");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", ":/feat\tx\ry"};
         }},
        {"a search holding a line break: git's message maker stops",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat\nmore");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", ":/feat\nmore"};
         }},
        {"a path holding a backslash that a branch lacks: refused",
         [](const GitRepo& r) {
             base(r);
             return std::vector<std::string>{"merge", "--no-edit", "feature:a\\b"};
         }},
        {"two heads, the second a path holding an escape and a delete that a branch lacks: refused",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "--no-edit", "a", "b:\x1b[1m\x7f"};
         }},
        // A name with a backslash names no ref git writes, but git suggests one a hand wrote.
        {"a name holding a backslash that names nothing, a broken ref ending in it: git's",
         [](const GitRepo& r) {
             base(r);
             test::write_file(r.path() / ".git/refs/remotes/origin/a\\b", trimmed(r.git({"rev-parse", "feature"})) + "\n");
             return std::vector<std::string>{"merge", "--no-edit", "a\\b"};
         },
         true},
        {"a submodule's commit kept here, named by its path in a branch",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"update-index", "--add", "--cacheinfo", "160000," + trimmed(r.git({"rev-parse", "feature"})) + ",sub"});
             r.git({"commit", "-qm", "sub"});
             r.git({"branch", "side"});
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "side:sub"};
         }},
        {"a commit named by a path in a branch, its tree reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             reuse_hooks_link(r);
             r.git({"update-index", "--add", "--cacheinfo", "160000," + trimmed(r.git({"rev-parse", "feature"})) + ",sub"});
             r.git({"commit", "-qm", "sub"});
             r.git({"branch", "side"});
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "side:sub"};
         }},
        // An ambiguous name among several: warned of as each name is read and as each head kept
        // is named, and not named again where a message is given.
        {"two heads, the first a tag and a branch alike: the tag merged",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "a", "c"});
             return std::vector<std::string>{"merge", "--no-edit", "a", "b"};
         }},
        {"three names, a tag and a branch alike given twice",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "a", "c"});
             return std::vector<std::string>{"merge", "--no-edit", "a", "b", "a"};
         }},
        {"three heads, one a tag and a branch alike that HEAD has, dropped",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "a", "main~1"});
             return std::vector<std::string>{"merge", "--no-edit", "a", "b", "c"};
         }},
        {"two heads, the second a branch and a remote-tracking branch alike, the branch merged",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"update-ref", "refs/remotes/b", "c"});
             return std::vector<std::string>{"merge", "--no-edit", "a", "b"};
         }},
        {"two heads, one an annotated tag and a branch alike: the tag merged",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-a", "-m", "v", "a", "c"});
             return std::vector<std::string>{"merge", "--no-edit", "a", "b"};
         }},
        {"two heads, the second a tag and a branch alike, in conflict: MERGE_MSG names the tag",
         [](const GitRepo& r) {
             three_branches(r);
             r.commit_file("f", "1\n2\n3\n4\n5\nM\n7\n", "main 2");
             r.git({"tag", "a", "c"});
             return std::vector<std::string>{"merge", "--no-edit", "b", "a"};
         }},
        {"two heads, one a tag and a branch alike with -m: warned of once",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "a", "c"});
             return std::vector<std::string>{"merge", "-m", "hello", "a", "b"};
         }},
        {"--squash of two heads, one a tag and a branch alike",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "b", "c"});
             return std::vector<std::string>{"merge", "--squash", "a", "b"};
         }},
        {"two heads, one a tag and a branch alike whose tree reuses a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "c", "l");
             r.git({"tag", "a", "c"});
             return std::vector<std::string>{"merge", "--no-edit", "a", "b"};
         }},
        {"a name both a branch and a tag with -m: warned of once",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "feature", "feature"});
             r.git({"branch", "-f", "feature", "main"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-m", "hello", "feature"};
         }},
        {"a name both a branch and a tag with -m and --log: warned of twice",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "feature", "feature"});
             r.git({"branch", "-f", "feature", "main"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-m", "hello", "--log", "feature"};
         }},
        {"a fast-forward to a name both a branch and a tag with -m: warned of once",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "feature", "feature"});
             r.git({"branch", "-f", "feature", "main"});
             return std::vector<std::string>{"merge", "-m", "hello", "feature"};
         }},
        {"--squash -m of two heads, one a tag and a branch alike: warned of once",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "a", "c"});
             return std::vector<std::string>{"merge", "--squash", "-m", "hello", "a", "b"};
         }},
        {"a reflog read past its oldest entry with -m: warned of once",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "side", "b"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             return std::vector<std::string>{"merge", "-m", "hello", "side@{2001-01-01}"};
         }},
        {"a submodule's commit this repository lacks, named by its path in a branch: refused",
         [](const GitRepo& r) {
             base(r);
             r.git({"update-index", "--add", "--cacheinfo", "160000," + std::string(40, '7') + ",sub"});
             r.git({"commit", "-qm", "sub"});
             r.git({"branch", "side"});
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             return std::vector<std::string>{"merge", "--no-edit", "side:sub"};
         }},
        {"the full id of a commit this repository lacks, a remote-tracking branch of that name: refused, the branch suggested",
         [](const GitRepo& r) {
             base(r);
             r.git({"update-ref", "refs/remotes/origin/" + std::string(40, '7'), "feature"});
             return std::vector<std::string>{"merge", "--no-edit", std::string(40, '7')};
         }},
        // git suggests the remote-tracking branches whose last part is the name it refuses, by
        // their shortest unambiguous names; a dangling one, or a branch ending in the name, not.
        // A tag whose object this repository lacks names no commit; one whose object is not of
        // the type it says git tells of in more words.
        {"a tag of a tag of a commit this repository lacks beside a remote-tracking branch of its name: refused, the branch suggested",
         [](const GitRepo& r) {
             base(r);
             test::write_file(r.path() / ".git/tag-text", "object " + std::string(40, '7') +
                                                              "\ntype commit\ntag inner\ntagger A <a@example.com> 1700000000 +0000\n\ngone\n");
             const std::string inner = trimmed(r.git({"hash-object", "-t", "tag", "-w", "--literally", ".git/tag-text"}));
             fs::remove(r.path() / ".git/tag-text");
             r.git({"-c", "advice.nestedTag=false", "tag", "-a", "-m", "outer", "vm", inner});
             r.git({"update-ref", "refs/remotes/origin/vm", "feature"});
             return std::vector<std::string>{"merge", "--no-edit", "vm"};
         }},
        {"two heads, the second a tag saying it tags a commit where it tags a blob: git's",
         [](const GitRepo& r) {
             three_branches(r);
             test::write_file(r.path() / ".git/tag-text", "object " + trimmed(r.git({"rev-parse", "c:f"})) +
                                                              "\ntype commit\ntag vl\ntagger A <a@example.com> 1700000000 +0000\n\nlies\n");
             r.git({"update-ref", "refs/tags/vl", trimmed(r.git({"hash-object", "-t", "tag", "-w", "--literally", ".git/tag-text"}))});
             fs::remove(r.path() / ".git/tag-text");
             return std::vector<std::string>{"merge", "--no-edit", "a", "vl"};
         },
         true},
        // FETCH_HEAD alone is the file of what was fetched, each head marked there merged under
        // its own words, and git's to read.
        {"FETCH_HEAD alone after a fetch of a branch: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"fetch", "-q", ".", "feature"});
             return std::vector<std::string>{"merge", "--no-edit", "FETCH_HEAD"};
         },
         true},
        {"FETCH_HEAD alone where nothing was fetched: git's",
         [](const GitRepo& r) {
             base(r);
             return std::vector<std::string>{"merge", "--no-edit", "FETCH_HEAD"};
         },
         true},
        // git refuses --squash beside --no-ff before it reads the names.
        {"--squash --no-ff of a name naming nothing: git's refusal of the options",
         [](const GitRepo& r) {
             base(r);
             return std::vector<std::string>{"merge", "--squash", "--no-ff", "nosuch"};
         },
         true},
        {"--squash with merge.ff false of two heads, the second naming nothing: the options refused",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "merge.ff", "false"});
             return std::vector<std::string>{"merge", "--squash", "a", "b:nosuch"};
         }},
        {"a name naming nothing beside remote-tracking branches of its last part, one a tag makes ambiguous, one dangling",
         [](const GitRepo& r) {
             base(r);
             r.git({"update-ref", "refs/remotes/origin/nosuch", "feature"});
             r.git({"update-ref", "refs/remotes/up/nosuch", "main"});
             r.git({"tag", "up/nosuch", "main"});
             r.git({"symbolic-ref", "refs/remotes/gone/nosuch", "refs/remotes/gone/nowhere"});
             r.git({"update-ref", "refs/remotes/origin/nosuch2", "main"});
             r.git({"branch", "x/nosuch", "feature"});
             return std::vector<std::string>{"merge", "--no-edit", "nosuch"};
         }},
        {"two heads, the second a tag of a blob beside a remote-tracking branch of its name: refused, the branch suggested",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-a", "-m", "a blob", "v1", "c:f"});
             r.git({"update-ref", "refs/remotes/origin/v1", "c"});
             return std::vector<std::string>{"merge", "--no-edit", "a", "v1"};
         }},
        {"two heads, the second a submodule's commit kept here named by its path in a branch",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"update-index", "--add", "--cacheinfo", "160000," + trimmed(r.git({"rev-parse", "c"})) + ",sub"});
             r.git({"commit", "-qm", "sub"});
             r.git({"branch", "side"});
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             return std::vector<std::string>{"merge", "--no-edit", "b", "side:sub"};
         }},
        // The log beside a message given names the heads, so an ambiguous one is warned of again.
        {"-s ours -m --log of two heads, one a tag and a branch alike: warned of as it is named too",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "a", "c"});
             return std::vector<std::string>{"merge", "-s", "ours", "-m", "hello", "--log", "a", "b"};
         }},
        // Beside a change staged inside the patterns of a sparse checkout the resolve strategy
        // refuses as it does elsewhere: git's merge before the really trivial merge, else the
        // strategy, whose put-back of what git set aside leaves each entry left out as it was.
        {"-s resolve in a sparse checkout beside a staged change to a file the branch changes, patterns not in cones",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--no-cone", "/f", "/h"});
             r.write("f", "staged\n");
             r.git({"add", "f"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve in a sparse checkout where the branch conflicts, beside a staged change",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        {"-s resolve --no-commit in a sparse checkout beside a staged change, an edit and a deletion: the strategy's refusal",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--no-cone", "/f", "/g", "/del"});
             r.write("g", "staged\n");
             r.git({"add", "g"});
             r.write("f", "edited\n");
             fs::remove(r.path() / "del");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-commit", "feature"};
         }},
        {"-s resolve --squash in a sparse checkout beside a staged removal and addition, the branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             reuse_hooks_link(r);
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"rm", "-q", "g"});
             r.write("n/new", "new\n");
             r.git({"add", "n/new"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--squash", "feature"};
         }},
        {"-s octopus --no-commit of one head in a sparse checkout beside a staged change",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("d/x", "x2\n"); });
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "octopus", "--no-commit", "c"};
         }},
        {"-s resolve --no-commit in a sparse checkout beside a change staged outside the patterns, its file gone: kept so",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"update-index", "--cacheinfo", "100644," + hashed(r, "staged\n") + ",d/x"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-commit", "feature"};
         }},
        // An edit in the way of git's read of the trees: refused in its words, the edit put back.
        {"-s resolve --no-commit in a sparse checkout beside an edit it refuses and a deletion, patterns not in cones",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature g\n"); r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--no-cone", "/f", "/g", "/h"});
             r.write("g", "edited\n");
             fs::remove(r.path() / "f");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-commit", "feature"};
         }},
        // An entry outside the patterns without its bit, its file as the index has it or gone:
        // git's reads of the trees leave it out again, as the writer's move does.
        {"-s resolve in a sparse checkout, really trivial, an entry outside the patterns without its bit that the branch changes",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"update-index", "--no-skip-worktree", "d/x"});
             r.write("d/x", "x\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve in a sparse checkout, lines merged, an entry outside the patterns without its bit or its file",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("g", "feature g\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"update-index", "--no-skip-worktree", "d/x"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve in a sparse checkout with a conflict, a file left out there after all, the branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             reuse_hooks_link(r);
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.write("d/x", "x\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        {"-s resolve in a sparse checkout, really trivial, an entry outside the patterns without its bit or its file that the branch changes",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"update-index", "--no-skip-worktree", "d/x"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve in a sparse checkout, an entry outside the patterns without its bit and with edits: kept so, in the words of git's read",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature g\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"update-index", "--no-skip-worktree", "d/x"});
             r.write("d/x", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve in a sparse checkout beside a staged change, a file left out there after all: git's merge's refusal",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.write("d/x", "x\n");
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve --no-commit in a sparse checkout beside a staged change, an entry outside the patterns without its bit or its file: kept so",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"update-index", "--no-skip-worktree", "d/x"});
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-commit", "feature"};
         }},
        {"-s resolve --no-commit in a sparse checkout beside a staged change, a file left out there after all: left out again",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.write("d/x", "x\n");
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-commit", "feature"};
         }},
        {"-s resolve in a sparse checkout beside an edit it refuses, an entry outside the patterns without its bit: left out again",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature g\n"); r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"update-index", "--no-skip-worktree", "d/x"});
             r.write("d/x", "x\n");
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve --squash in a sparse checkout beside an edit it refuses, a file left out there after all, the branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature g\n"); r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             reuse_hooks_link(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/g", "/h", "/a/"});
             r.write("d/x", "x\n");
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--squash", "feature"};
         }},
        // A driver's name the configuration says nothing of merges by lines, the side favoured,
        // whether the attribute names it or merge.default does (the attribute's name standing
        // before merge.default, even where that is the union merge).
        {"-X ours with a merge driver the configuration says nothing of: merged by lines",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "f merge=unknown\n", "attributes");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\nT\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "ours", "feature"};
         }},
        {"-X theirs with merge.default naming a driver the configuration says nothing of, a binary file among the files",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("bin", std::string("\0\1base", 6), "a binary file");
             r.git({"branch", "-f", "feature"});
             r.git({"config", "merge.default", "unknown"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\nT\n"); r.write("bin", std::string("\0\1theirs", 8)); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.write("bin", std::string("\0\1ours", 6)); }, "main");
             return std::vector<std::string>{"merge", "-X", "theirs", "--no-edit", "feature"};
         }},
        // The union merge keeps both sides' lines whatever side is favoured, and leaves a binary
        // file in conflict all the same.
        {"-X ours with merge.default union: a binary file's conflict kept, a file set to merge as text settled",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("bin", std::string("\0\1base", 6), "a binary file");
             r.commit_file(".gitattributes", "f merge=text\n", "attributes");
             r.git({"branch", "-f", "feature"});
             r.git({"config", "merge.default", "union"});
             on(r, "feature", [&] {
                 r.write("f", "1\nB\n3\n4\n5\n6\n7\n");
                 r.write("g", "theirs\n");
                 r.write("bin", std::string("\0\1theirs", 8));
             }, "feat");
             on(r, "main", [&] {
                 r.write("f", "1\nM\n3\n4\n5\n6\n7\n");
                 r.write("g", "ours\n");
                 r.write("bin", std::string("\0\1ours", 6));
             }, "main");
             return std::vector<std::string>{"merge", "-X", "ours", "feature"};
         }},
        {"-X theirs with merge=union on a binary file and an unknown driver beside merge.default union",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("bin", std::string("\0\1base", 6), "a binary file");
             r.commit_file(".gitattributes", "bin merge=union\nf merge=unknown\n", "attributes");
             r.git({"branch", "-f", "feature"});
             r.git({"config", "merge.default", "union"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("bin", std::string("\0\1theirs", 8)); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.write("bin", std::string("\0\1ours", 6)); }, "main");
             return std::vector<std::string>{"merge", "-X", "theirs", "feature"};
         }},
        {"-X theirs with merge.default union, every file merged clean by it",
         [](const GitRepo& r) {
             base(r);
             r.git({"config", "merge.default", "union"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("g", "theirs\n"); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.write("g", "ours\n"); }, "main");
             return std::vector<std::string>{"merge", "-X", "theirs", "--no-edit", "feature"};
         }},
        // A driver the configuration gives a command stands before git's own of that name.
        {"-X ours with a driver of the configuration's named text: its conflict kept",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "f merge=text\n", "attributes");
             r.git({"branch", "-f", "feature"});
             r.git({"config", "merge.text.driver", "printf 'driven\\n' >> %A; exit 1"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("g", "g\nt\n"); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.write("g", "o\ng\n"); }, "main");
             return std::vector<std::string>{"merge", "-X", "ours", "feature"};
         }},
        {"-X theirs with a merge driver the configuration says nothing of into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "f merge=unknown\n", "attributes");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             reuse_hooks_link(r);
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "theirs", "--no-edit", "feature"};
         }},
        // A driver the configuration knows by any key but gives no command to stops git's merge.
        {"-X theirs with merge.default naming a driver known by a key other than its command, left to git",
         [](const GitRepo& r) {
             base(r);
             r.git({"config", "merge.default", "nocommand"});
             r.git({"config", "merge.nocommand.recursive", "binary"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "theirs", "feature"};
         },
         true},
        {"-X ours with a merge driver whose command is empty, left to git",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "f merge=empty\n", "attributes");
             r.git({"branch", "-f", "feature"});
             r.git({"config", "merge.empty.driver", ""});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "ours", "feature"};
         },
         true},
        // Where the work tree's .gitattributes is gone git's merge reads none.
        {"-X theirs with merge=binary deleted from the work tree's .gitattributes, left to git",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "f merge=binary\n", "attributes");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\nO\n", "main");
             fs::remove(r.path() / ".gitattributes");
             return std::vector<std::string>{"merge", "-X", "theirs", "--no-edit", "feature"};
         },
         true},
        // An empty driver's name is git's line merge, the side favoured.
        {"-X ours with merge.default empty: merged by lines",
         [](const GitRepo& r) {
             base(r);
             r.git({"config", "merge.default", ""});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "ours", "feature"};
         }},
        // pull.octopus naming the ours strategy alone merges several heads as -s ours does; a
        // list of strategies for several heads stays git's.
        {"pull.octopus naming ours, with a local edit kept",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "ours"});
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"pull.octopus naming ours with a staged change: the strategy fails",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "ours"});
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"pull.octopus naming ours --no-commit, the branches reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n" +
                                     r.git({"ls-tree", "b"});
             r.git({"branch", "-f", "b", trimmed(r.git({"commit-tree", tree_from(r, top), "-p", "b", "-m", "planted"}))});
             r.git({"config", "pull.octopus", "ours"});
             return std::vector<std::string>{"merge", "--no-commit", "a", "b", "c"};
         }},
        {"pull.octopus naming ours with a space after it: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "ours "});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         },
         true},
        {"pull.octopus naming octopus then ours: octopus merges",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "octopus ours"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        // A list led by the ours strategy: git says it tries it, and it merges as -s ours does.
        {"pull.octopus naming ours then octopus, with a local edit",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "ours octopus"});
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"pull.octopus naming ours then resolve, -q --no-commit",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "ours resolve"});
             return std::vector<std::string>{"merge", "-q", "--no-commit", "a", "b", "c"};
         }},
        {"pull.octopus naming ours then octopus --squash, the branches reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n" +
                                     r.git({"ls-tree", "b"});
             r.git({"branch", "-f", "b", trimmed(r.git({"commit-tree", tree_from(r, top), "-p", "b", "-m", "planted"}))});
             r.git({"config", "pull.octopus", "ours octopus"});
             return std::vector<std::string>{"merge", "--squash", "a", "b", "c"};
         }},
        {"pull.octopus naming ours then octopus, the commit stopped by pre-merge-commit",
         [](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 1, 0, 0);
             r.git({"config", "pull.octopus", "ours octopus"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"pull.octopus naming ours then octopus with a staged change: each fails on it in turn",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "ours octopus"});
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"pull.octopus naming ours then a strategy git has not: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "ours foo"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         },
         true},
        // pull.twohead naming a strategy git has not: refused in git's words once the branch is
        // read, unless it is already merged.
        {"pull.twohead naming a strategy git has not, with a local edit: refused",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"config", "pull.twohead", "foo"});
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"pull.twohead naming ort then one git has not, where the branch would fast-forward: refused",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"config", "pull.twohead", "ort foo"});
             return std::vector<std::string>{"merge", "--ff-only", "feature"};
         }},
        {"pull.twohead set empty, the branch reusing a link to the hooks as a folder: refused",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             reuse_hooks_link(r);
             r.git({"config", "pull.twohead", ""});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"pull.twohead naming a strategy git has not, the branch already merged: up to date",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("h", "h\n", "main");
             r.git({"config", "pull.twohead", "foo"});
             return std::vector<std::string>{"merge", "--squash", "feature"};
         }},
        {"pull.twohead naming a strategy git has not, a path the branch has not: refused as a name",
         [](const GitRepo& r) {
             base(r);
             r.git({"config", "pull.twohead", "foo"});
             return std::vector<std::string>{"merge", "feature:nosuch"};
         }},
        {"pull.twohead naming a strategy git has not, the branch named twice: refused",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"config", "pull.twohead", "foo"});
             return std::vector<std::string>{"merge", "feature", "feature"};
         }},
        {"pull.twohead naming a strategy git has not, of an ambiguous name: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"tag", "feature", "feature"});
             r.git({"config", "pull.twohead", "foo"});
             return std::vector<std::string>{"merge", "feature"};
         },
         true},
        // -X ours and -X theirs both given: ort and recursive take the last, the ours strategy
        // neither; the resolve strategy's refusal and a strategy from the settings are git's.
        {"-X ours -X theirs of a branch in conflict: the last side named taken",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\nB7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "ours", "-X", "theirs", "--no-edit", "feature"};
         }},
        {"-s recursive -Xtheirs --strategy-option=ours of a branch in conflict: ours taken",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\nB7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-s", "recursive", "-Xtheirs", "--strategy-option=ours", "--no-edit", "feature"};
         }},
        {"-X theirs -X ours --no-commit with a deletion against an edit beside a file's conflict",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"rm", "-q", "g"}); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.write("g", "main g\n"); }, "main");
             return std::vector<std::string>{"merge", "-X", "theirs", "-X", "ours", "--no-commit", "feature"};
         }},
        {"-s ours -X theirs -X ours of a branch in conflict: neither read",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\nB7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-s", "ours", "-X", "theirs", "-X", "ours", "--no-edit", "feature"};
         }},
        {"-X ours -X theirs of a branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\nB7\n"); }, "feat");
             reuse_hooks_link(r);
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "ours", "-X", "theirs", "--no-edit", "feature"};
         }},
        {"-s resolve -X ours -X theirs: its read of the trees refuses the first side named",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\nB7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "-X", "ours", "-X", "theirs", "--no-edit", "feature"};
         }},
        {"-X ours -X theirs with pull.twohead naming ort: the last side named taken",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\nB7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.git({"config", "pull.twohead", "ort"});
             return std::vector<std::string>{"merge", "-X", "ours", "-X", "theirs", "--no-edit", "feature"};
         }},
        // Both sides named beside other strategies: resolve hands them to its read of the trees,
        // which refuses the first; octopus reads none; a strategy from the settings is handed
        // them as one named on the line is.
        {"-s resolve -X theirs -X patience -X ours: the first side named refused, the others after it unread",
         [](const GitRepo& r) {
             lines_conflict(r);
             return std::vector<std::string>{"merge", "-s", "resolve", "-X", "theirs", "-X", "patience", "-X", "ours", "feature"};
         }},
        {"pull.twohead naming recursive then ort, -X theirs -X ours: recursive merges with ours",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.git({"config", "pull.twohead", "recursive ort"});
             return std::vector<std::string>{"merge", "-X", "theirs", "-X", "ours", "--no-edit", "feature"};
         }},
        {"pull.twohead naming resolve then ort, -X ours -X theirs: resolve fails on the options, ort takes theirs",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.git({"config", "pull.twohead", "resolve ort"});
             return std::vector<std::string>{"merge", "-X", "ours", "-X", "theirs", "--no-edit", "feature"};
         }},
        {"pull.twohead naming ours, -X theirs -X ours: neither read",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.git({"config", "pull.twohead", "ours"});
             return std::vector<std::string>{"merge", "-X", "theirs", "-X", "ours", "--no-edit", "feature"};
         }},
        {"pull.twohead naming ort, -X theirs -X ours of a branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\nB7\n"); }, "feat");
             reuse_hooks_link(r);
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.git({"config", "pull.twohead", "ort"});
             return std::vector<std::string>{"merge", "-X", "theirs", "-X", "ours", "--no-edit", "feature"};
         }},
        {"-s octopus -X ours -X theirs of three branches: read by none",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "-s", "octopus", "-X", "ours", "-X", "theirs", "a", "b", "c"};
         }},
        {"pull.octopus naming resolve, -X ours -X theirs of three branches: refused in git's words",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "resolve"});
             return std::vector<std::string>{"merge", "-X", "ours", "-X", "theirs", "a", "b", "c"};
         }},
        {"pull.twohead naming ort then ours, -X ours -X theirs: ort merges with theirs",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.git({"config", "pull.twohead", "ort ours"});
             return std::vector<std::string>{"merge", "-X", "ours", "-X", "theirs", "--no-edit", "feature"};
         }},
        {"pull.twohead naming subtree, -X ours -X theirs: git's",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.git({"config", "pull.twohead", "subtree"});
             return std::vector<std::string>{"merge", "-X", "ours", "-X", "theirs", "--no-edit", "feature"};
         },
         true},
        // pull.octopus led by ours beside a staged change: every strategy of the list fails on
        // it, each in its own words; a strategy option or a signature checked changes nothing of
        // the ours strategy's merge.
        {"pull.octopus naming ours, recursive, resolve and subtree with a staged change: each fails in its words",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "ours recursive resolve subtree"});
             r.write("g", "staged\n");
             r.write("n/new", "staged too\n");
             r.git({"add", "g", "n/new"});
             r.write("untracked", "left alone\n");
             return std::vector<std::string>{"merge", "--no-commit", "a", "b", "c"};
         }},
        {"pull.octopus naming ours then ort with a staged change, a branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "b");
             r.git({"config", "pull.octopus", "ours ort"});
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-q", "a", "b", "c"};
         }},
        {"pull.octopus naming ours then octopus with a staged change, a head HEAD has dropped",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "ours octopus"});
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "main~1", "a", "c"};
         }},
        {"pull.octopus naming ours then octopus, -X theirs -X ours: merged as -s ours merges",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "ours octopus"});
             return std::vector<std::string>{"merge", "-X", "theirs", "-X", "ours", "-X", "patience", "a", "b", "c"};
         }},
        {"pull.octopus naming ours then octopus, --verify-signatures of signed branches: the verdicts said first",
         [](const GitRepo& r) {
             three_branches(r);
             for (const char* b : {"a", "b"}) signed_again(r, b, "test@example.com");
             r.git({"config", "pull.octopus", "ours octopus"});
             return std::vector<std::string>{"merge", "--verify-signatures", "a", "b"};
         }},
        {"pull.octopus naming ours then octopus, --verify-signatures of an unsigned branch: refused",
         [](const GitRepo& r) {
             three_branches(r);
             signed_again(r, "a", "test@example.com");
             r.git({"config", "pull.octopus", "ours octopus"});
             return std::vector<std::string>{"merge", "--verify-signatures", "a", "b"};
         }},
        {"pull.octopus naming ours then resolve with a staged change under a name with a space",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "ours resolve"});
             r.write("sp ace", "staged\n");
             r.git({"add", "sp ace"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"pull.octopus naming ours, octopus then resolve with staged changes under names git quotes: quoted in the strategies' lists",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "ours octopus resolve"});
             for (const char* name : {"q\"uote", "\xc3\xa9t\xc3\xa9", "t\tab", "not\xffutf8"}) r.write(name, "staged\n");
             r.git({"add", "-A"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"pull.octopus naming ours then octopus with a staged change and an edit: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "ours octopus"});
             r.write("g", "staged\n");
             r.git({"add", "g"});
             r.write("fm", "edited\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         },
         true},
        // merge.diffstat, the older name, and merge.stat: the one set last is read.
        {"three branches with merge.diffstat=false set after merge.stat=true: no diffstat",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "merge.stat", "true"});
             r.git({"config", "merge.diffstat", "false"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches with merge.stat=true set after merge.diffstat=false: the diffstat",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "merge.diffstat", "false"});
             r.git({"config", "merge.stat", "true"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"a real merge with merge.diffstat=false: no diffstat",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"config", "merge.diffstat", "false"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"two branches with merge.diffstat set to something git cannot read: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "merge.diffstat", "often"});
             return std::vector<std::string>{"merge", "a", "b"};
         },
         true},
        // The octopus strategy's message made as the two-head merge makes it (the titles of the
        // commits taken in, the name merged into, the cleanup, the comment character), and its
        // diffstat after the line naming the strategy.
        {"--stat --log=2 of three branches, one cut short and by another",
         [](const GitRepo& r) {
             three_branches_a_by_another(r);
             return std::vector<std::string>{"merge", "--stat", "--log=2", "a", "b", "c"};
         }},
        {"-m --log --into-name of three branches",
         [](const GitRepo& r) {
             three_branches_a_by_another(r);
             return std::vector<std::string>{"merge", "-m", "Joined", "--log", "--into-name=x", "c", "a", "b"};
         }},
        {"merge.log=1 of three branches ahead of HEAD, the first fast-forwarded to, with --stat",
         [](const GitRepo& r) {
             three_branches_a_by_another(r);
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             r.git({"config", "merge.log", "1"});
             return std::vector<std::string>{"merge", "--stat", "a", "b", "c"};
         }},
        {"merge.summary of two branches beside -q --stat: nothing said",
         [](const GitRepo& r) {
             three_branches_a_by_another(r);
             r.git({"config", "merge.summary", "true"});
             return std::vector<std::string>{"merge", "-q", "--stat", "a", "b"};
         }},
        {"--no-stat of three branches with merge.stat=true",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "merge.stat", "true"});
             return std::vector<std::string>{"merge", "--no-stat", "a", "b", "c"};
         }},
        {"--no-commit --stat of three branches with merge.log and a comment character of its own: no diffstat",
         [](const GitRepo& r) {
             three_branches_a_by_another(r);
             r.git({"config", "merge.log", "true"});
             r.git({"config", "core.commentChar", ";"});
             return std::vector<std::string>{"merge", "--no-commit", "--stat", "a", "b", "c"};
         }},
        {"--squash --stat -m --log --into-name of two branches: no diffstat",
         [](const GitRepo& r) {
             three_branches_a_by_another(r);
             return std::vector<std::string>{"merge", "--squash", "--stat", "-m", "Joined", "--log", "--into-name=x", "a", "c"};
         }},
        {"--cleanup=verbatim of three branches, a message of comments and blank lines kept",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "--cleanup=verbatim", "-m", "  Joined  \n# kept\n\n\n", "a", "b", "c"};
         }},
        {"two branches with commit.cleanup=strip and a comment character of its own",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "commit.cleanup", "strip"});
             r.git({"config", "core.commentChar", ";"});
             return std::vector<std::string>{"merge", "-m", "Joined\n; dropped\n# kept", "a", "c"};
         }},
        {"--cleanup=whitespace -m --stat of two branches, the comment lines kept",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "--cleanup=whitespace", "--stat", "-m", "Joined  \n\n\n# kept\n", "a", "b"};
         }},
        {"--edit --log of three branches in the scissors mode with a comment character of its own",
         [](const GitRepo& r) {
             three_branches_a_by_another(r);
             r.git({"config", "core.commentChar", ";"});
             return std::vector<std::string>{"merge", "--edit", "--log", "--cleanup=scissors", "a", "b", "c"};
         }},
        {"--edit --log --cleanup=verbatim of two branches, one by another",
         [](const GitRepo& r) {
             three_branches_a_by_another(r);
             return std::vector<std::string>{"merge", "--edit", "--log", "--cleanup=verbatim", "a", "b"};
         }},
        {"--edit of three branches with commit.cleanup=strip and core.commentChar=auto, '#' as without it",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "core.commentChar", "auto"});
             r.git({"config", "commit.cleanup", "strip"});
             return std::vector<std::string>{"merge", "--edit", "-m", "# top", "-m", "body", "a", "b", "c"};
         }},
        {"--log --stat of three branches with the commit hooks, one reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "b");
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "--log", "--stat", "--cleanup=whitespace", "a", "b", "c"};
         }},
        {"branch.main.mergeOptions --cleanup=scissors --into-name of three branches, the last conflicting",
         [](const GitRepo& r) {
             three_branches(r);
             r.commit_file("f", "1\n2\n3\n4\n5\nM\n7\n", "main 2");
             r.git({"config", "branch.main.mergeOptions", "--cleanup=scissors --into-name=x --log"});
             r.git({"config", "core.commentChar", ";"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"--squash --stat of three branches with commit.cleanup=scissors, the last conflicting",
         [](const GitRepo& r) {
             three_branches(r);
             r.commit_file("f", "1\n2\n3\n4\n5\nM\n7\n", "main 2");
             r.git({"config", "commit.cleanup", "scissors"});
             return std::vector<std::string>{"merge", "--squash", "--stat", "a", "b", "c"};
         }},
        {"--no-commit --log --cleanup=strip of two branches, the last conflicting and reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             r.commit_file("f", "1\n2\n3\n4\n5\nM\n7\n", "main 2");
             reuse_hooks_link_on(r, "c");
             return std::vector<std::string>{"merge", "--no-commit", "--log", "--cleanup=strip", "b", "c"};
         }},
        {"--allow-unrelated-histories --cleanup=scissors of two branches with no common history, a comment character of its own",
         [](const GitRepo& r) {
             unrelated(r, true);
             r.git({"config", "core.commentChar", "%"});
             return std::vector<std::string>{"merge", "--allow-unrelated-histories", "--cleanup=scissors", "--log", "other", "third"};
         }},
        {"--rerere-autoupdate of three branches with rerere on, merged cleanly: nothing recorded",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "rerere.enabled", "true"});
             return std::vector<std::string>{"merge", "--rerere-autoupdate", "--stat", "a", "b", "c"};
         }},
        {"--rerere-autoupdate of three branches, the last conflicting, rerere off",
         [](const GitRepo& r) {
             three_branches(r);
             r.commit_file("f", "1\n2\n3\n4\n5\nM\n7\n", "main 2");
             return std::vector<std::string>{"merge", "--rerere-autoupdate", "a", "b", "c"};
         }},
        {"three branches with a cleanup mode git refuses: refused in its words, nothing written",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "--cleanup=bogus", "a", "b", "c"};
         }},
        {"two branches with merge.log and merge.summary both set: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "merge.log", "true"});
             r.git({"config", "merge.summary", "false"});
             return std::vector<std::string>{"merge", "a", "b"};
         },
         true},
        {"two branches with a comment character of two bytes: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "core.commentChar", ";;"});
             return std::vector<std::string>{"merge", "a", "b"};
         },
         true},
        // git's rerere at the octopus merge's stop on the last head's conflicts: the preimage
        // recorded, or a resolution recorded before replayed (staged where asked).
        {"three branches with rerere on, the last conflicting: its preimage recorded",
         [](const GitRepo& r) {
             three_branches(r);
             r.commit_file("f", "1\n2\n3\n4\n5\nM\n7\n", "main 2");
             r.git({"config", "rerere.enabled", "true"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"--rerere-autoupdate of three branches, the last conflicting as before: the resolution replayed and staged",
         [](const GitRepo& r) {
             octopus_resolved_before(r);
             return std::vector<std::string>{"merge", "--rerere-autoupdate", "--log", "a", "b", "c"};
         }},
        {"--no-rerere-autoupdate of three branches with rerere.autoUpdate, the last conflicting as before: replayed, not staged",
         [](const GitRepo& r) {
             octopus_resolved_before(r);
             r.git({"config", "rerere.autoUpdate", "true"});
             return std::vector<std::string>{"merge", "--no-rerere-autoupdate", "a", "b", "c"};
         }},
        {"--squash of three branches with rerere.autoUpdate, the last conflicting as before",
         [](const GitRepo& r) {
             octopus_resolved_before(r);
             r.git({"config", "rerere.autoUpdate", "true"});
             return std::vector<std::string>{"merge", "--squash", "a", "b", "c"};
         }},
        {"--rerere-autoupdate of two branches, the last conflicting as before and reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             octopus_resolved_before(r);
             reuse_hooks_link_on(r, "c");
             return std::vector<std::string>{"merge", "--rerere-autoupdate", "b", "c"};
         }},
        {"--allow-unrelated-histories of two branches with no common history, rerere on: MERGE_RR written, empty",
         [](const GitRepo& r) {
             unrelated(r, true);
             r.git({"config", "rerere.enabled", "true"});
             return std::vector<std::string>{"merge", "--allow-unrelated-histories", "other", "third"};
         }},
        {"two branches, the last conflicting, where a pick's stop left in MERGE_RR a file resolved since",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] { resolved_with_rerere_off(r); });
             r.git({"branch", "side", "feature~1"});
             on(r, "side", [&] { r.write("s", "s\n"); }, "side");
             return std::vector<std::string>{"merge", "side", "feature"};
         }},
        {"--rerere-autoupdate of two branches, the last conflicting, where a pick's stop left a file committed with its markers in MERGE_RR",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] {
                 r.git({"add", "g"});
                 r.git({"commit", "-q", "--no-edit"});
             });
             r.git({"branch", "side", "feature~1"});
             on(r, "side", [&] { r.write("s", "s\n"); }, "side");
             return std::vector<std::string>{"merge", "--rerere-autoupdate", "side", "feature"};
         }},
        // The ours strategy of several heads with local changes set aside first: the index left
        // HEAD's, so a staged change no longer makes it fail; the changes come back (a staged one
        // unstaged) once the commit is made, and stay set aside where it stops before the commit.
        {"-s ours --autostash of two branches beside a staged change, an edit, a deletion and an untracked file, applied back",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("g", "staged\n");
             r.git({"add", "g"});
             r.write("f", "edited\n");
             fs::remove(r.path() / "del");
             r.write("loose", "untracked\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--autostash", "a", "b"};
         }},
        {"-s ours of three branches with merge.autoStash and --no-commit, set aside until the commit",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "merge.autoStash", "true"});
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--no-commit", "a", "b", "c"};
         }},
        {"-s ours --squash --autostash of two branches, set aside for the commit",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("d/x", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--squash", "--autostash", "c", "a"};
         }},
        {"-s ours --autostash of two branches, pre-merge-commit stopping it: kept set aside without a word",
         [](const GitRepo& r) {
             three_branches(r);
             test::write_file(r.path() / ".git/hooks/pre-merge-commit", "#!/bin/sh\necho refused >&2\nexit 1\n");
             fs::permissions(r.path() / ".git/hooks/pre-merge-commit", fs::perms::owner_all);
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--autostash", "a", "b"};
         }},
        {"-s ours -q --autostash of two branches, post-merge run before the changes come back",
         [](const GitRepo& r) {
             three_branches(r);
             test::write_file(r.path() / ".git/hooks/post-merge", "#!/bin/sh\necho \"ran $1\" >&2\ngit status --short >&2\n");
             fs::permissions(r.path() / ".git/hooks/post-merge", fs::perms::owner_all);
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-q", "-s", "ours", "--autostash", "a", "b"};
         }},
        {"-s ours --autostash of two branches beside an entry added with intent to add: nothing set aside",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("g", "edited\n");
             r.write("new", "new\n");
             r.git({"add", "-N", "new"});
             return std::vector<std::string>{"merge", "-s", "ours", "--autostash", "a", "b"};
         }},
        {"-s ours --autostash of two branches with nothing to set aside, and --no-autostash over merge.autoStash",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "merge.autoStash", "true"});
             r.git({"checkout", "-q", "-b", "other"});
             r.git({"checkout", "-q", "main"});
             return std::vector<std::string>{"merge", "-s", "ours", "--autostash", "--no-autostash", "--autostash", "a", "b"};
         }},
        {"-s ours --no-autostash of two branches over merge.autoStash, an edit left as it is",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "merge.autoStash", "true"});
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--no-autostash", "a", "b"};
         }},
        {"pull.octopus naming ours then ort with --autostash beside a staged change: set aside before the try",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "ours ort"});
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "--autostash", "a", "b", "c"};
         }},
        {"-s ours --autostash of two branches, one unrelated: refused before anything is set aside",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"checkout", "-q", "--orphan", "lone"});
             r.git({"rm", "-rqf", "."});
             r.commit_file("z", "z\n", "lone");
             r.git({"checkout", "-q", "main"});
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--autostash", "a", "lone"};
         }},
        {"-s ours --autostash of two branches with a key gpg does not have: kept set aside",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--autostash", "-Snobody@example.com", "a", "b"};
         }},
        {"-s ours --autostash of two branches, one reusing a link to the hooks as a folder, beside an edit",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "b");
             r.write("g", "edited\n");
             r.write("f", "staged\n");
             r.git({"add", "f"});
             return std::vector<std::string>{"merge", "-s", "ours", "--autostash", "a", "b"};
         }},
        {"-s ours --autostash of two branches, a link to the hooks in the work tree beside the edit set aside",
         [](const GitRepo& r) {
             three_branches(r);
             link_at(r, "a", ".git/hooks");
             r.git({"add", "a"});
             r.git({"commit", "-qm", "link"});
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--autostash", "--no-commit", "a", "b"};
         }},
        {"-s ours --autostash of two branches in a sparse checkout",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/f", "/g"});
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--autostash", "a", "b"};
         }},
        {"-s ours --autostash of two branches with rerere on and a record left in MERGE_RR",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] { resolved_with_rerere_off(r); });
             r.write("d/x", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--autostash", "--no-edit", "feature", "pickme"};
         }},
        // Without them set aside, staged changes make the strategy fail beside edits, deletions
        // and untracked files too: git's put back leaves them all as they were, but where it
        // rewrites a file through a conversion, takes away a folder a deletion left empty or
        // meets another kind of change.
        {"-s ours of two branches refused by a staged change beside an edit, a deletion and an untracked file",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("g", "staged\n");
             r.git({"add", "g"});
             r.write("g", "staged and edited\n");
             r.write("f", "edited\n");
             fs::remove(r.path() / "del");
             r.write("n/loose", "untracked\n");
             r.write("d/loose", "untracked\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "a", "b"};
         }},
        {"-s ours --no-commit of two branches refused by a staged removal beside an untracked file at its path and an edit",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"rm", "-q", "--cached", "g"});
             r.write("g", "kept untracked\n");
             r.write("f", "edited\n");
             r.write("n/new", "new\n");
             r.git({"add", "n/new"});
             return std::vector<std::string>{"merge", "-s", "ours", "--no-commit", "a", "b"};
         }},
        {"-s ours of two branches refused by a staged change beside an executable bit set",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("fm", "staged\n");
             r.git({"add", "fm"});
             fs::permissions(r.path() / "g", fs::perms::owner_exec, fs::perm_options::add);
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "a", "b"};
         }},
        {"-s ours of two branches, one reusing a link to the hooks as a folder, refused by a staged change beside an edit",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "a");
             r.write("g", "staged\n");
             r.git({"add", "g"});
             r.write("f", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "a", "b"};
         }},
        {"-s ours of two branches refused by a staged change beside a file deleted in a folder: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("g", "staged\n");
             r.git({"add", "g"});
             fs::remove(r.path() / "d/x");
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "a", "b"};
         },
         true},
        {"-s ours of two branches refused by a staged change beside a file turned into a link: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("g", "staged\n");
             r.git({"add", "g"});
             link_at(r, "fm", "g");
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "a", "b"};
         },
         true},
        // git's put back rewrites the staged file through the conversion: LF endings become CRLF.
        {"-s ours of two branches refused by a staged change under core.autocrlf: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "core.autocrlf", "true"});
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "a", "b"};
         },
         true},
        {"-s ours of two branches refused by a staged change beside an edit, an attributes file untracked: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("g", "staged\n");
             r.git({"add", "g"});
             r.write("f", "edited\n");
             r.write(".gitattributes", "* text eol=crlf\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "a", "b"};
         },
         true},
        // The ours strategy leaves nothing unmerged: rerere has nothing to stage.
        {"-s ours --no-commit --rerere-autoupdate of two branches with a record left in MERGE_RR",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] { resolved_with_rerere_off(r); });
             return std::vector<std::string>{"merge", "-s", "ours", "--no-commit", "--rerere-autoupdate", "feature", "pickme"};
         }},
        {"-s ours --no-rerere-autoupdate of two branches with a record left in MERGE_RR, its commit dropping it",
         [](const GitRepo& r) {
             pick_stop_left(r, [&] { resolved_with_rerere_off(r); });
             r.git({"config", "rerere.autoUpdate", "true"});
             return std::vector<std::string>{"merge", "-s", "ours", "--no-rerere-autoupdate", "--no-edit", "feature", "pickme"};
         }},
        {"pull.octopus naming ours with --rerere-autoupdate, which changes nothing of it",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "ours"});
             return std::vector<std::string>{"merge", "--rerere-autoupdate", "a", "b"};
         }},
        // The merge of one commit by the ours strategy meets the same: a hook's stop keeps the
        // changes set aside without a word, and git's put back of a staged change rewrites it
        // through the line ending conversion.
        {"-s ours --autostash, pre-merge-commit stopping it: kept set aside without a word",
         [](const GitRepo& r) {
             three_branches(r);
             test::write_file(r.path() / ".git/hooks/pre-merge-commit", "#!/bin/sh\necho refused >&2\nexit 1\n");
             fs::permissions(r.path() / ".git/hooks/pre-merge-commit", fs::perms::owner_all);
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--autostash", "a"};
         }},
        {"-s ours refused by a staged change under core.autocrlf: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "core.autocrlf", "true"});
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "a"};
         },
         true},
        {"-s ours refused by a staged change beside a file deleted in a folder: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("g", "staged\n");
             r.git({"add", "g"});
             fs::remove(r.path() / "d/x");
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "a"};
         },
         true},
        {"-s ours refused by a staged change beside an edit, a deletion and an untracked file",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("g", "staged\n");
             r.git({"add", "g"});
             r.write("f", "edited\n");
             fs::remove(r.path() / "del");
             r.write("n/loose", "untracked\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "a"};
         }},
        {"--autostash of diverged branches, pre-merge-commit stopping the commit: kept set aside without a word",
         [](const GitRepo& r) {
             three_branches(r);
             test::write_file(r.path() / ".git/hooks/pre-merge-commit", "#!/bin/sh\necho refused >&2\nexit 1\n");
             fs::permissions(r.path() / ".git/hooks/pre-merge-commit", fs::perms::owner_all);
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "--autostash", "--no-edit", "b"};
         }},
        // In a sparse checkout the ours strategy of several heads writes nothing to the work
        // tree; git's merge writes the index it read, a file left out that is there losing its bit.
        {"-s ours of two branches in a sparse checkout, files left out there after all, one edited",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/f", "/g"});
             r.write("d/x", "x\n");
             r.write("del", "edited while left out\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "a", "b"};
         }},
        {"-s ours --no-commit of three branches in a cone sparse checkout",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--no-commit", "a", "b", "c"};
         }},
        {"-s ours of two branches in a cone sparse checkout with a sparse index",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "n"});
             r.write("d/x", "there after all\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "a", "b"};
         }},
        {"-s ours --squash of two branches in a sparse checkout expecting files outside its patterns, one there",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/f"});
             r.git({"config", "sparse.expectFilesOutsideOfPatterns", "true"});
             r.write("g", "there\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--squash", "a", "b"};
         }},
        {"-s ours of two branches in a sparse checkout, one reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "b");
             r.git({"sparse-checkout", "set", "--no-cone", "/f", "/a"});
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "a", "b"};
         }},
        // git's reset after setting the changes aside takes the file left out away again.
        {"-s ours --autostash of two branches in a sparse checkout, an edit inside the patterns and a file left out there: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/f", "/g"});
             r.write("g", "edited\n");
             r.write("d/x", "x\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--autostash", "a", "b"};
         },
         true},
        {"-s ours --autostash in a sparse checkout, an edit inside the patterns and a file left out there: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/f", "/g"});
             r.write("g", "edited\n");
             r.write("d/x", "x\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--autostash", "--no-edit", "a"};
         },
         true},
        {"--autostash of diverged branches in a sparse checkout, an edit inside the patterns and a file left out there",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/f", "/g", "/fb"});
             r.write("g", "edited\n");
             r.write("d/x", "x\n");
             return std::vector<std::string>{"merge", "--autostash", "--no-edit", "b"};
         }},
        {"-s ours of two branches in a sparse checkout refused by a staged change: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/f", "/g"});
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "a", "b"};
         },
         true},
        {"-s ours --autostash of two branches in a sparse checkout, a removal staged inside the patterns: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/f", "/g"});
             r.git({"rm", "-q", "g"});
             return std::vector<std::string>{"merge", "-s", "ours", "--autostash", "a", "b"};
         },
         true},
        {"-s ours of two branches with the sparse checkout switched on but no patterns file: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "core.sparseCheckout", "true"});
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "a", "b"};
         },
         true},
        // A commit, or a tag object, at a path after a reflog entry or read from where git runs
        // (the top, where the program runs git): the commit as given, a tag as a tag, its message
        // after git's title, kept from a fast-forward where it is not kept under its own name.
        {"a submodule's commit kept here, named by its path after a reflog entry (side@{0}:sub)",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "feature"})));
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "side@{0}:sub"};
         }},
        {"--no-commit of a path after a reflog entry, the commit's tree reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             reuse_hooks_link(r);
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "feature"})));
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-commit", "side@{0}:sub"};
         }},
        {"an annotated tag at a path in a branch, in conflict: merged as the tag",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged\n\nwith a body", "v2", "feature"});
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "v2"})));
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "side:sub"};
         }},
        {"a tag at a path after a reflog entry, kept under its own name: a fast-forward",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "v2"})));
             return std::vector<std::string>{"merge", "side@{0}:sub"};
         }},
        {"a tag at a path no longer kept under its name: merged, not fast-forwarded",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "v2"})));
             r.git({"tag", "-d", "v2"});
             return std::vector<std::string>{"merge", "--no-edit", "side:sub"};
         }},
        // git's stash takes in nothing of a submodule's entry staged without its folder: the
        // reset after the strategy's refusal loses it, with nothing put back.
        {"--no-ff of a submodule's commit at a staged path (:sub), which git's stash takes in nothing of: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"update-index", "--add", "--cacheinfo", "160000," + trimmed(r.git({"rev-parse", "feature"})) + ",sub"});
             return std::vector<std::string>{"merge", "--no-edit", "--no-ff", ":sub"};
         },
         true},
        {"a fast-forward to a tag at a staged path (:sub), kept under its own name",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             r.git({"update-index", "--add", "--cacheinfo", "160000," + trimmed(r.git({"rev-parse", "v2"})) + ",sub"});
             return std::vector<std::string>{"merge", "--no-edit", ":sub"};
         }},
        // After a branch spelled by its place or its tracking the path is named by the branch
        // spelled out ("side:sub"), the markers and the reflog by the name as given.
        {"a path after the previous branch (@{-1}:sub), named by the branch",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "feature"})));
             r.git({"checkout", "-q", "side"});
             r.git({"checkout", "-q", "main"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "@{-1}:sub"};
         }},
        {"a submodule's commit named by a path read from where git runs (side:./d/../sub)",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "feature"})));
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "side:./d/../sub"};
         }},
        {"two heads, the second a tag at a path read from where git runs after a reflog entry",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-a", "-m", "tagged c", "vc", "c"});
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "vc"})));
             return std::vector<std::string>{"merge", "--no-edit", "b", "side@{0}:./sub"};
         }},
        // With no push.default set the push destination reads alike in git's merge and in its tree
        // merge: it is named as git spells it out, the remote-tracking branch it pushes to.
        {"the push destination in conflict (@{push}), no push.default set",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             tracked_upstream(r);
             r.git({"update-ref", "refs/remotes/origin/main", "feature"});
             r.git({"config", "branch.main.merge", "refs/heads/main"});
             return std::vector<std::string>{"merge", "@{push}"};
         }},
        {"an ancestor of the branch's own push destination whose tree reuses a link to the hooks as a folder (main@{push}~1)",
         [](const GitRepo& r) {
             base(r);
             reuse_hooks_link(r);
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.commit_file("h", "h\n", "main");
             tracked_upstream(r);
             r.git({"update-ref", "refs/remotes/origin/main", "feature"});
             r.git({"config", "branch.main.merge", "refs/heads/main"});
             return std::vector<std::string>{"merge", "--no-edit", "main@{push}~1"};
         }},
        {"the push destination beside a push remote of the branch's own, which a simple push cannot resolve: git's death",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             tracked_upstream(r);
             r.git({"update-ref", "refs/remotes/origin/main", "feature"});
             r.git({"config", "branch.main.merge", "refs/heads/main"});
             r.git({"config", "remote.mirror.url", "/nowhere"});
             r.git({"config", "remote.mirror.fetch", "+refs/heads/*:refs/remotes/mirror/*"});
             r.git({"update-ref", "refs/remotes/mirror/main", "feature"});
             r.git({"config", "branch.main.pushRemote", "mirror"});
             return std::vector<std::string>{"merge", "--no-edit", "@{push}"};
         }},
        {"the push destination with push.default set to what it would be anyway",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             tracked_upstream(r);
             r.git({"update-ref", "refs/remotes/origin/main", "feature"});
             r.git({"config", "branch.main.merge", "refs/heads/main"});
             r.git({"config", "push.default", "simple"});
             return std::vector<std::string>{"merge", "--no-edit", "@{push}"};
         }},
        {"two heads, a branch then the upstream's upstream: the second refused",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "branch.main.remote", "."});
             r.git({"config", "branch.main.merge", "refs/heads/a"});
             return std::vector<std::string>{"merge", "--no-edit", "b", "main@{u}@{upstream}"};
         }},
        // An ambiguous name among several that leave one head or none once what HEAD or another
        // head has is dropped: warned of as each name is read, and once more as the head left is
        // named, but where the merge is already up to date or a message is given.
        {"two heads, a tag and a branch alike and one HEAD has: the tag's commit merged alone",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "a", "c"});
             return std::vector<std::string>{"merge", "--no-edit", "a", "main~1"};
         }},
        {"two heads HEAD has, the second a tag and a branch alike: already up to date",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "a", "main~1"});
             return std::vector<std::string>{"merge", "--no-edit", "main~1", "a"};
         }},
        {"two heads, a branch and a tag alike ahead of HEAD and one HEAD has: a fast-forward",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "x"});
             on(r, "x", [&] { r.write("fx", "x\n"); }, "x");
             r.git({"tag", "b", "x"});
             return std::vector<std::string>{"merge", "main", "b"};
         }},
        {"two heads, a tag and a branch alike that HEAD has dropped, the other in conflict",
         [](const GitRepo& r) {
             three_branches(r);
             r.commit_file("f", "1\n2\n3\n4\n5\nM\n7\n", "main 2");
             r.git({"tag", "a", "main~1"});
             return std::vector<std::string>{"merge", "a", "c"};
         }},
        {"two heads, a tag and a branch alike ahead of the other, which is dropped, with -m: warned of once",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "a2", "a"});
             on(r, "a2", [&] { r.write("fs", "s\n"); }, "a 2");
             r.git({"tag", "b", "a2"});
             return std::vector<std::string>{"merge", "-m", "hello", "a", "b"};
         }},
        {"--squash of two heads, the one left a tag and a branch alike",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "a", "c"});
             return std::vector<std::string>{"merge", "--squash", "main", "a"};
         }},
        {"--no-commit of two heads, the one left a tag and a branch alike whose tree reuses a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "c", "l");
             r.git({"tag", "a", "c"});
             return std::vector<std::string>{"merge", "--no-commit", "a", "main~1"};
         }},
        {"two heads, the one left an annotated tag and a branch alike: the tag merged",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-a", "-m", "v", "a", "c"});
             return std::vector<std::string>{"merge", "--no-edit", "a", "main~1"};
         }},
        // A name holding a line break (a path to a submodule's commit): git's message maker stops
        // on the broken line and git's merge ends there, but where it makes no message of the
        // names, already up to date or given one without the log.
        {"a fast-forward with -m to a commit at a path holding a line break",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "feature"})), "a\nb");
             return std::vector<std::string>{"merge", "-m", "hello", "side:a\nb"};
         }},
        {"-m of a commit at a path holding a line break in conflict: the markers name it as given",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "feature"})), "a\nb");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-m", "hello", "side:a\nb"};
         }},
        {"--no-ff -m of a commit ahead of HEAD at a path holding a line break",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "feature"})), "a\nb");
             return std::vector<std::string>{"merge", "--no-ff", "-m", "hello", "side:a\nb"};
         }},
        {"a commit HEAD has at a path holding a line break: already up to date",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("h", "h\n", "main");
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "main~1"})), "a\nb");
             return std::vector<std::string>{"merge", "--no-edit", "side:a\nb"};
         }},
        {"-m --no-commit of a path holding a line break, the commit's tree reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             reuse_hooks_link(r);
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "feature"})), "a\nb");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-commit", "-m", "hello", "side:a\nb"};
         }},
        {"two heads with -m, one HEAD has, the other at a path holding a line break",
         [](const GitRepo& r) {
             three_branches(r);
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "c"})), "a\nb");
             return std::vector<std::string>{"merge", "-m", "hello", "main~1", "side:a\nb"};
         }},
        {"a path holding a line break, then a file in a branch: the second refused",
         [](const GitRepo& r) {
             base(r);
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "feature"})), "a\nb");
             return std::vector<std::string>{"merge", "--no-edit", "side:a\nb", "feature:g"};
         }},
        {"a fast-forward to a commit at a path holding a line break, no message given: git's message maker stops",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "feature"})), "a\nb");
             return std::vector<std::string>{"merge", "side:a\nb"};
         }},
        {"-m --log of a commit at a path holding a line break: git's message maker stops",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "feature"})), "a\nb");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-m", "hello", "--log", "side:a\nb"};
         }},
        {"a tag at a path after the upstream (@{u}:sub) in conflict, named by the branch",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "v2"})));
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.git({"config", "branch.main.remote", "."});
             r.git({"config", "branch.main.merge", "refs/heads/side"});
             return std::vector<std::string>{"merge", "@{u}:sub"};
         }},
        {"a path after the branch's own upstream whose commit's tree reuses a link to the hooks as a folder (main@{upstream}:sub)",
         [](const GitRepo& r) {
             base(r);
             reuse_hooks_link(r);
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "feature"})));
             r.commit_file("h", "h\n", "main");
             r.git({"config", "branch.main.remote", "."});
             r.git({"config", "branch.main.merge", "refs/heads/side"});
             return std::vector<std::string>{"merge", "--no-edit", "main@{upstream}:sub"};
         }},
        {"a path after an ancestor of the previous branch (@{-1}~0:sub), named by the branch",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "feature"})));
             r.git({"checkout", "-q", "side"});
             r.git({"checkout", "-q", "main"});
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "@{-1}~0:sub"};
         }},
        {"a path after the previous branch's reflog entry (@{-1}@{0}:sub) in conflict",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "feature"})));
             r.git({"checkout", "-q", "side"});
             r.git({"checkout", "-q", "main"});
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "@{-1}@{0}:sub"};
         }},
        {"a path after an ancestor of the upstream (@{u}^:sub) whose commit's tree reuses a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             reuse_hooks_link(r);
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "feature"})));
             r.git({"branch", "side2", "side"});
             on(r, "side2", [&] { r.write("s2", "s2\n"); }, "side 2");
             r.git({"checkout", "-q", "main"});
             r.commit_file("h", "h\n", "main");
             r.git({"config", "branch.main.remote", "."});
             r.git({"config", "branch.main.merge", "refs/heads/side2"});
             return std::vector<std::string>{"merge", "--no-edit", "@{u}^:sub"};
         }},
        // In a sparse checkout git's merge refuses staged changes before the really trivial
        // merge and writes nothing, whatever lies outside the patterns. Past it git puts back
        // what it set aside when the strategy fails: its hard reset leaves out again an entry
        // without its bit whose file is as the index has it, and the put-back of its stash
        // deletes again the file of one whose file was gone, leaving its entry without the bit.
        {"-s resolve in a sparse checkout beside a staged change, an entry outside the patterns without its bit whose file has edits: git's merge's refusal",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"update-index", "--no-skip-worktree", "d/x"});
             r.write("d/x", "edited\n");
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        // git's put-back throws that edit away.
        {"-s resolve --no-commit in a sparse checkout beside a staged change, an entry outside the patterns without its bit whose file has edits: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"update-index", "--no-skip-worktree", "d/x"});
             r.write("d/x", "edited\n");
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-commit", "feature"};
         },
         true},
        {"-s resolve in a sparse checkout beside an edit it refuses, an entry outside the patterns without its bit or its file: kept so",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature g\n"); r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"update-index", "--no-skip-worktree", "d/x"});
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve -X ours in a sparse checkout beside an edit and a deletion, a file left out there after all: left out again",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             r.git({"sparse-checkout", "set", "--no-cone", "/f", "/g", "/h", "/del"});
             r.write("g", "edited\n");
             fs::remove(r.path() / "del");
             r.write("d/x", "x\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "-X", "ours", "--no-edit", "feature"};
         }},
        {"-s resolve -X ours in a sparse checkout, an entry outside the patterns without its bit or its file: kept so",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"update-index", "--no-skip-worktree", "d/x"});
             return std::vector<std::string>{"merge", "-s", "resolve", "-X", "ours", "--no-edit", "feature"};
         }},
        {"-s resolve --allow-unrelated-histories in a sparse checkout beside an edit, a file left out there after all: left out again",
         [](const GitRepo& r) {
             unrelated(r);
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.write("g", "edited\n");
             r.write("d/x", "x\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--allow-unrelated-histories", "other"};
         }},
        {"-s octopus of one head in a sparse checkout where the really trivial merge fails, a file left out there after all: left out again",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("d/x", "x2\n"); });
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main f");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.write("d/x", "x\n");
             return std::vector<std::string>{"merge", "-s", "octopus", "c"};
         }},
        {"-s octopus --no-commit of one head in a sparse checkout beside a staged change, a file left out there after all: left out again",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("d/x", "x2\n"); });
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.write("d/x", "x\n");
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "octopus", "--no-commit", "c"};
         }},
        // A change staged outside the patterns comes back as it was staged; its file, where it
        // holds what is staged, is left out with the entry's bit.
        {"-s resolve in a sparse checkout beside a change staged outside the patterns: git's merge's refusal",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"update-index", "--cacheinfo", "100644," + hashed(r, "staged\n") + ",d/x"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve --no-commit in a sparse checkout beside a change staged outside the patterns, its file there: left out again",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.write("d/x", "staged\n");
             r.git({"add", "--sparse", "d/x"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-commit", "feature"};
         }},
        {"-s resolve --no-commit in a sparse checkout beside a change staged outside the patterns that keeps its bit",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"update-index", "--cacheinfo", "100644," + hashed(r, "staged\n") + ",d/x"});
             r.git({"update-index", "--skip-worktree", "d/x"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-commit", "feature"};
         }},
        {"-s resolve --no-commit in a sparse checkout beside a removal staged outside the patterns",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"rm", "-q", "--sparse", "d/x"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-commit", "feature"};
         }},
        // A file left out that is there and keeps its bit (sparse.expectFilesOutsideOfPatterns)
        // stays as it is where the merge leaves its entry alone; git changes an entry it changes
        // alone, its file untouched: git's.
        {"-s resolve in a sparse checkout, really trivial, beside a file left out that is there and keeps its bit",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature g\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"config", "sparse.expectFilesOutsideOfPatterns", "true"});
             r.write("d/x", "mine\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve in a sparse checkout, lines merged, beside a file left out that is there and keeps its bit",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("g", "feature g\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"config", "sparse.expectFilesOutsideOfPatterns", "true"});
             r.write("d/x", "mine\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve in a sparse checkout with a conflict inside the patterns beside a file left out that is there and keeps its bit",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"config", "sparse.expectFilesOutsideOfPatterns", "true"});
             r.write("d/x", "mine\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        {"-s resolve --no-commit in a sparse checkout beside a staged change and a file left out that is there and keeps its bit",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature g\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"config", "sparse.expectFilesOutsideOfPatterns", "true"});
             r.write("d/x", "mine\n");
             r.write("h", "staged\n");
             r.git({"add", "h"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-commit", "feature"};
         }},
        {"-s resolve in a sparse checkout whose branch changes a file left out that is there and keeps its bit: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature g\n"); r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"config", "sparse.expectFilesOutsideOfPatterns", "true"});
             r.write("d/x", "mine\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         },
         true},
        {"-s resolve in a sparse checkout beside a file left out that is there and keeps its bit, the branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature g\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             reuse_hooks_link(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/g", "/h", "/a/"});
             r.git({"config", "sparse.expectFilesOutsideOfPatterns", "true"});
             r.write("d/x", "mine\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve -X ours in a sparse checkout, a file left out there after all, the branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             reuse_hooks_link(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/f", "/h", "/a/"});
             r.write("d/x", "x\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "-X", "ours", "--no-edit", "feature"};
         }},
        // A sparse index folds folders into entries of their own, which git's reads of the trees
        // unfold and fold again: a file left out that is there has git unfold it to look.
        {"-s resolve in a sparse checkout with a sparse index beside a staged change: git's merge's refusal",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "n"});
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve --no-commit in a sparse checkout with a sparse index beside a staged change: the strategy's refusal",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "n"});
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-commit", "feature"};
         }},
        {"-s resolve in a sparse checkout with a sparse index, lines of a file inside the patterns merged: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "n"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         },
         true},
        {"-s resolve in a sparse checkout with a sparse index beside a file left out that is there after all: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature g\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "n"});
             r.write("d/x", "x\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         },
         true},
        {"-s resolve in a sparse checkout, really trivial, an entry outside the patterns without its bit that is a link to the hooks, the branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             r.git({"rm", "-q", "d/x"});
             fs::create_directories(r.path() / "d");
             fs::create_symlink("../.git/hooks", r.path() / "d/x");
             r.git({"add", "d/x"});
             r.git({"commit", "-qm", "d/x a link"});
             on(r, "feature", [&] { r.write("g", "feature g\n"); }, "feat");
             reuse_hooks_link(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/f", "/g", "/h", "/del", "/a/"});
             r.git({"update-index", "--no-skip-worktree", "d/x"});
             fs::create_directories(r.path() / "d");
             fs::create_symlink("../.git/hooks", r.path() / "d/x");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve --no-commit in a sparse checkout beside a staged change, an entry outside the patterns without its bit that is a link: left out again",
         [](const GitRepo& r) {
             base(r);
             r.git({"rm", "-q", "d/x"});
             fs::create_directories(r.path() / "d");
             fs::create_symlink("../g", r.path() / "d/x");
             r.git({"add", "d/x"});
             r.git({"commit", "-qm", "d/x a link"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             fs::create_directories(r.path() / "d");
             fs::create_symlink("../g", r.path() / "d/x");
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-commit", "feature"};
         }},
        // A file outside the patterns with edits and without its bit keeps both where the merge
        // leaves its entry alone, git's reads of the trees saying so each time they read.
        {"-s resolve in a sparse checkout, lines merged, an entry outside the patterns without its bit and with edits",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("g", "feature g\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"update-index", "--no-skip-worktree", "d/x"});
             r.write("d/x", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve in a sparse checkout with a conflict, an entry outside the patterns without its bit and with edits",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"update-index", "--no-skip-worktree", "d/x"});
             r.write("d/x", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "feature"};
         }},
        {"-s resolve --squash in a sparse checkout, entries outside the patterns without their bits and with edits",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("e/y", "y\n", "e/y");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("g", "feature g\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"update-index", "--no-skip-worktree", "d/x", "e/y"});
             r.write("d/x", "edited\n");
             r.write("e/y", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--squash", "feature"};
         }},
        {"-s resolve in a sparse checkout, an entry outside the patterns without its bit and with edits, the branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature g\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             reuse_hooks_link(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/f", "/g", "/h", "/del", "/a/"});
             r.git({"update-index", "--no-skip-worktree", "d/x"});
             r.write("d/x", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         }},
        // An entry whose edits git's read of the trees refuses, or that git's put-back throws
        // away after the strategy fails, is git's.
        {"-s resolve in a sparse checkout whose branch changes an entry outside the patterns without its bit and with edits: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature g\n"); r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"update-index", "--no-skip-worktree", "d/x"});
             r.write("d/x", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "feature"};
         },
         true},
        {"-s resolve -X ours in a sparse checkout, an entry outside the patterns without its bit and with edits: git's",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.git({"sparse-checkout", "set", "--cone", "n"});
             r.git({"update-index", "--no-skip-worktree", "d/x"});
             r.write("d/x", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "-X", "ours", "--no-edit", "feature"};
         },
         true},
        // With push.default set the push destination is read as git's merge reads it, the trees
        // merged by its commit and the name as given put back on the markers and in the messages.
        {"the push destination by push.default current to a push remote of the branch's own, in conflict (@{push})",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("del", "d2\n"); }, "feat");
             r.git({"checkout", "-q", "main"});
             r.write("f", "1\nM\n3\n4\n5\n6\n7\n");
             r.git({"rm", "-q", "del"});
             r.git({"commit", "-qam", "main"});
             tracked_upstream(r);
             r.git({"config", "remote.mirror.url", "/nowhere"});
             r.git({"config", "remote.mirror.fetch", "+refs/heads/*:refs/remotes/mirror/*"});
             r.git({"update-ref", "refs/remotes/mirror/main", "feature"});
             r.git({"config", "branch.main.pushRemote", "mirror"});
             r.git({"config", "push.default", "current"});
             return std::vector<std::string>{"merge", "@{push}"};
         }},
        {"an ancestor of the push destination by push.default upstream with remote.pushDefault set (main@{push}~1)",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.commit_file("h", "h\n", "main");
             tracked_upstream(r);
             r.git({"config", "remote.pushDefault", "origin"});
             r.git({"update-ref", "refs/remotes/origin/main", "main"});
             r.git({"config", "push.default", "upstream"});
             return std::vector<std::string>{"merge", "--no-edit", "main@{push}~1"};
         }},
        {"the push destination by push.default matching to remote.pushDefault's remote, with --no-ff",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             tracked_upstream(r);
             r.git({"config", "remote.mirror.url", "/nowhere"});
             r.git({"config", "remote.mirror.fetch", "+refs/heads/*:refs/remotes/mirror/*"});
             r.git({"update-ref", "refs/remotes/mirror/main", "feature"});
             r.git({"config", "remote.pushDefault", "mirror"});
             r.git({"config", "push.default", "matching"});
             return std::vector<std::string>{"merge", "--no-ff", "--no-edit", "@{PUSH}"};
         }},
        {"the push destination by push.default current whose tree reuses a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             reuse_hooks_link(r);
             r.commit_file("h", "h\n", "main");
             tracked_upstream(r);
             r.git({"update-ref", "refs/remotes/origin/main", "feature"});
             r.git({"config", "push.default", "current"});
             return std::vector<std::string>{"merge", "--no-edit", "@{push}"};
         }},
        // A branch's upstream or push destination git cannot find, or a reflog entry past its
        // end, git dies on as it reads the name, each name read before it warned of.
        {"no push destination by push.default nothing: git's death",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             tracked_upstream(r);
             r.git({"update-ref", "refs/remotes/origin/main", "feature"});
             r.git({"config", "push.default", "nothing"});
             return std::vector<std::string>{"merge", "--no-edit", "@{push}"};
         }},
        {"two heads, a tag and a branch alike, then the push destination of a branch there is none of (nob@{push})",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "a", "c"});
             r.git({"config", "push.default", "current"});
             return std::vector<std::string>{"merge", "--no-edit", "a", "nob@{push}"};
         }},
        {"the upstream of a branch with none configured, a remote-tracking branch of its name beside (@{upstream}~1)",
         [](const GitRepo& r) {
             base(r);
             r.git({"update-ref", "refs/remotes/origin/main", "feature"});
             return std::vector<std::string>{"merge", "--squash", "@{upstream}~1"};
         }},
        {"a reflog entry past the end of the branch's reflog (feature@{9}:d)",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"checkout", "-q", "main"});
             return std::vector<std::string>{"merge", "--no-edit", "feature@{9}:d"};
         }},
        // Each strategy tried in turn merges the destination's commit under the name as given.
        {"-s resolve -s ort of the push destination by push.default current in conflict: ort's stop",
         [](const GitRepo& r) {
             lines_conflict(r);
             tracked_upstream(r);
             r.git({"update-ref", "refs/remotes/origin/main", "feature"});
             r.git({"config", "push.default", "current"});
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "ort", "@{push}"};
         }},
        {"pull.twohead's ort and recursive of an ancestor of the push destination by push.default upstream, reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             reuse_hooks_link(r);
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.commit_file("h", "h\n", "main");
             tracked_upstream(r);
             r.git({"config", "push.default", "upstream"});
             r.git({"config", "pull.twohead", "ort recursive"});
             return std::vector<std::string>{"merge", "--no-edit", "@{push}~1"};
         }},
        {"-s ours of the push destination by push.default current",
         [](const GitRepo& r) {
             lines_conflict(r);
             tracked_upstream(r);
             r.git({"update-ref", "refs/remotes/origin/main", "feature"});
             r.git({"config", "push.default", "current"});
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "@{push}"};
         }},
        // A merge in the index takes the commit alone: its markers name no side.
        {"the push destination by push.default current merged by -s resolve",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             tracked_upstream(r);
             r.git({"update-ref", "refs/remotes/origin/main", "feature"});
             r.git({"config", "push.default", "current"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "@{push}"};
         }},
        {"the push destination by push.default current in conflict merged by -s resolve",
         [](const GitRepo& r) {
             lines_conflict(r);
             tracked_upstream(r);
             r.git({"update-ref", "refs/remotes/origin/main", "feature"});
             r.git({"config", "push.default", "current"});
             return std::vector<std::string>{"merge", "-s", "resolve", "@{push}"};
         }},
        {"-s octopus of an ancestor of the push destination by push.default upstream whose tree reuses a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             reuse_hooks_link(r);
             on(r, "feature", [&] { r.write("i", "i\n"); }, "feat 2");
             r.commit_file("h", "h\n", "main");
             tracked_upstream(r);
             r.git({"config", "push.default", "upstream"});
             return std::vector<std::string>{"merge", "-s", "octopus", "--no-edit", "@{push}~1"};
         }},
        {"the push destination by push.default current in conflict with rerere on: recorded",
         [](const GitRepo& r) {
             lines_conflict(r);
             tracked_upstream(r);
             r.git({"update-ref", "refs/remotes/origin/main", "feature"});
             r.git({"config", "push.default", "current"});
             r.git({"config", "rerere.enabled", "true"});
             return std::vector<std::string>{"merge", "@{push}"};
         }},
        {"the push destination by push.default current in conflict with rerere on, its resolution recorded before: replayed",
         [](const GitRepo& r) {
             lines_conflict(r);
             tracked_upstream(r);
             r.git({"update-ref", "refs/remotes/origin/main", "feature"});
             r.git({"config", "push.default", "current"});
             r.git({"config", "rerere.enabled", "true"});
             r.git_result({"merge", "-q", "feature"});
             r.write("f", "1\nR\n3\n4\n5\n6\n7\n");
             r.git({"add", "f"});
             r.git({"commit", "-q", "--no-edit"});
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             return std::vector<std::string>{"merge", "@{push}"};
         }},
        // A cleanup mode git knows not ends its merge of several heads before it reads them:
        // ORIG_HEAD, the reflogs and the work tree stay as they were.
        {"commit.cleanup git refuses, three branches, one reusing a link to the hooks as a folder: refused",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "b");
             r.git({"config", "commit.cleanup", "Strip"});
             return std::vector<std::string>{"merge", "--stat", "a", "b", "c"};
         }},
        {"an empty --cleanup= of -s ours --squash of three branches, a head named twice and one already merged: refused",
         [](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "-s", "ours", "--squash", "--cleanup=", "a", "b", "a", "main~1", "c"};
         }},
        {"--cleanup git refuses beside --squash --no-ff and a staged change: the mode refused first",
         [](const GitRepo& r) {
             three_branches(r);
             r.write("fm", "staged\n");
             r.git({"add", "fm"});
             return std::vector<std::string>{"merge", "--cleanup=bogus", "--squash", "--no-ff", "a", "b"};
         }},
        {"--cleanup git refuses with pull.octopus naming a strategy git has not: the mode refused first",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "nosuch"});
             return std::vector<std::string>{"merge", "--cleanup=bogus", "a", "b"};
         }},
        // Where git dies on something before the mode, its words are its own.
        {"--cleanup git refuses with an unmerged index and no merge under way: git's",
         [](const GitRepo& r) {
             three_branches(r);
             const std::string blob = hashed(r, "x\n");
             test::run_command({"git", "update-index", "--index-info"}, r.path(),
                               "0 0000000000000000000000000000000000000000\tfm\n100644 " + blob + " 1\tfm\n100644 " +
                                   blob + " 2\tfm\n");
             return std::vector<std::string>{"merge", "--cleanup=bogus", "a", "b"};
         },
         true},
        {"--cleanup git refuses with merge.stat git cannot read: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "merge.stat", "bogus"});
             return std::vector<std::string>{"merge", "--cleanup=bogus", "a", "b"};
         },
         true},
        {"--cleanup=strip over a commit.cleanup git refuses, three branches: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "commit.cleanup", "bogus"});
             return std::vector<std::string>{"merge", "--cleanup=strip", "a", "b", "c"};
         },
         true},
        // git reads every value a setting is given and dies on the first it cannot read, though
        // one set after it would do.
        {"three branches with merge.autoStash set to what git cannot read, then to false: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "--add", "merge.autoStash", "bogus"});
             r.git({"config", "--add", "merge.autoStash", "false"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         },
         true},
        {"-s ours of two branches with a comment character of two bytes, then of one: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "--add", "core.commentChar", "ab"});
             r.git({"config", "--add", "core.commentChar", "%"});
             return std::vector<std::string>{"merge", "-s", "ours", "a", "b"};
         },
         true},
        // The merge of one commit reads every value too, a fast-forward's and a merge already up
        // to date's alike: where git dies on one, nothing moves.
        {"a fast-forward with merge.stat set to what git cannot read, then to true: git's, nothing moved",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"config", "--add", "merge.stat", "bogus"});
             r.git({"config", "--add", "merge.stat", "true"});
             return std::vector<std::string>{"merge", "feature"};
         },
         true},
        {"a real merge with merge.autoStash set to what git cannot read, then to false, beside an edit: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("g", "a local edit\n");
             r.git({"config", "--add", "merge.autoStash", "bogus"});
             r.git({"config", "--add", "merge.autoStash", "false"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         },
         true},
        {"a merge already up to date with merge.log set to what git cannot read, then to true: git's",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("h", "h\n", "main");
             r.git({"config", "--add", "merge.log", "bogus"});
             r.git({"config", "--add", "merge.log", "true"});
             return std::vector<std::string>{"merge", "feature"};
         },
         true},
        // merge.verifySignatures and commit.gpgSign alone are refused in git's words.
        {"--ff-only with commit.gpgSign set to what git cannot read, then to false: refused as git refuses it",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"config", "--add", "commit.gpgSign", "bogus"});
             r.git({"config", "--add", "commit.gpgSign", "false"});
             return std::vector<std::string>{"merge", "--ff-only", "feature"};
         }},
        {"a fast-forward with merge.branchdesc set to what git cannot read, then to true: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"config", "--add", "merge.branchdesc", "bogus"});
             r.git({"config", "--add", "merge.branchdesc", "true"});
             return std::vector<std::string>{"merge", "feature"};
         },
         true},
        // Values git reads, each of them, leave the merge of one commit the writer's: the last
        // says what is done.
        {"a fast-forward with merge.stat set to false, then to yes: the diffstat",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"config", "--add", "merge.stat", "false"});
             r.git({"config", "--add", "merge.stat", "yes"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a real merge with merge.log set to 1, then to off and core.autocrlf to input, then false: no log",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"config", "--add", "merge.log", "1"});
             r.git({"config", "--add", "merge.log", "off"});
             r.git({"config", "--add", "core.autocrlf", "input"});
             r.git({"config", "--add", "core.autocrlf", "false"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        // Numbers are read as git reads them: an octal leading 0 (so "08" is none), a unit.
        {"a real merge with merge.log set to 010 of nine commits: eight titles listed",
         [](const GitRepo& r) {
             base(r);
             for (int i = 0; i < 9; ++i) on(r, "feature", [&] { r.write("n", std::to_string(i) + "\n"); }, "feat " + std::to_string(i));
             r.commit_file("h", "h\n", "main");
             r.git({"config", "merge.log", "010"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"a real merge with merge.log set to 08, which git reads as no number: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"config", "merge.log", "08"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         },
         true},
        {"a real merge with merge.autoStash set to 0x1 beside an edit: set aside and brought back",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("g", "a local edit\n");
             r.git({"config", "merge.autoStash", "0x1"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"a real merge with merge.renormalize set to what git cannot read: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"config", "merge.renormalize", "bogus"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         },
         true},
        {"a fast-forward with diff.context set to 08: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"config", "diff.context", "08"});
             return std::vector<std::string>{"merge", "feature"};
         },
         true},
        // git's merge reads the diff and colour settings as it starts, for the diffstat it may
        // print: a value it dies on there leaves the merge of one commit to git, whose words name
        // the file and line of some.
        {"a fast-forward with diff.renames set to what git cannot read: git's, nothing moved",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"config", "diff.renames", "bogus"});
             return std::vector<std::string>{"merge", "feature"};
         },
         true},
        {"a real merge with color.ui set to what git cannot read, then to auto: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"config", "--add", "color.ui", "bogus"});
             r.git({"config", "--add", "color.ui", "auto"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         },
         true},
        {"a fast-forward with diff.renameLimit beyond what git reads as a number: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"config", "diff.renameLimit", "99999999999"});
             return std::vector<std::string>{"merge", "feature"};
         },
         true},
        {"a fast-forward with a colour of the diff git cannot read: git's, naming the file's line",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"config", "color.diff.meta", "bogus"});
             return std::vector<std::string>{"merge", "feature"};
         },
         true},
        {"a merge already up to date with diff.context of -1: git's",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("h", "h\n", "main");
             r.git({"config", "diff.context", "-1"});
             return std::vector<std::string>{"merge", "feature"};
         },
         true},
        // Diff and colour settings git reads, and colours of other commands it reads none of,
        // leave the merge the writer's.
        {"a fast-forward beside diff and colour settings git reads, and a status colour its merge does not read",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"mv", "del", "moved"}); }, "feat");
             r.git({"config", "color.ui", "Auto"});
             r.git({"config", "diff.renames", "copies"});
             r.git({"config", "diff.algorithm", "histogram"});
             r.git({"config", "diff.renameLimit", "5"});
             r.git({"config", "diff.colorMoved", "zebra"});
             r.git({"config", "diff.x.binary", "true"});
             r.git({"config", "color.status", "bogus"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a real merge with color.ui=always: the diffstat as git prints it",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"config", "color.ui", "always"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        // A plain name that is a tag and a branch at once is the tag, warned of as git reads the
        // name and again as it names it: an annotated tag (a chain of them too) merged as one,
        // one of a tree or a blob refused as git refuses it.
        {"an annotated tag and a branch alike: the tag merged and its message taken in",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-a", "-m", "tagged c", "a", "c"});
             return std::vector<std::string>{"merge", "--no-edit", "a"};
         }},
        {"an annotated tag and a branch alike ahead of HEAD: a fast-forward to the tag's commit",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-a", "-m", "tagged", "a", "c"});
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             return std::vector<std::string>{"merge", "a"};
         }},
        {"an annotated tag and a branch alike by another tag name inside, with --ff-only: refused as no fast-forward",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-a", "-m", "tagged", "inside", "c"});
             r.git({"update-ref", "refs/tags/a", "inside"});
             r.git({"tag", "-d", "inside"});
             return std::vector<std::string>{"merge", "--ff-only", "a"};
         }},
        {"a tag of a tag and a branch alike in conflict, with a remote-tracking branch of the name too",
         [](const GitRepo& r) {
             three_branches(r);
             r.commit_file("f", "1\n2\n3\n4\n5\nM\n7\n", "main 2");
             r.git({"tag", "-a", "-m", "inner", "inner", "c"});
             r.git({"-c", "advice.nestedTag=false", "tag", "-a", "-m", "outer", "b", "inner"});
             r.git({"update-ref", "refs/remotes/b", "a"});
             return std::vector<std::string>{"merge", "b"};
         }},
        {"an annotated tag and a branch alike whose tree reuses a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "c", "l");
             r.git({"tag", "-a", "-m", "tagged", "a", "c"});
             return std::vector<std::string>{"merge", "--no-edit", "a"};
         }},
        {"--squash of an annotated tag and a branch alike",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-a", "-m", "tagged", "b", "c"});
             return std::vector<std::string>{"merge", "--squash", "b"};
         }},
        {"three heads, the second an annotated tag and a branch alike, with --log",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "d", "main~1"});
             on(r, "d", [&] { r.write("fd", "d\n"); }, "d");
             r.git({"tag", "-a", "-m", "tagged", "b", "d"});
             return std::vector<std::string>{"merge", "--no-edit", "--log", "a", "b", "c"};
         }},
        {"a tag of a tree and a branch alike: refused",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-a", "-m", "a tree", "a", "c^{tree}"});
             return std::vector<std::string>{"merge", "--no-edit", "a"};
         }},
        {"a lightweight tag of a blob and a branch alike, a branch ending in the name beside: refused",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "a", "c:f"});
             r.git({"branch", "x/a", "c"});
             return std::vector<std::string>{"merge", "--no-edit", "a"};
         }},
        {"a tag of a tag of a tree and a branch alike after a tag and a branch alike: the second refused",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "b", "c"});
             r.git({"tag", "-a", "-m", "a tree", "inner", "c^{tree}"});
             r.git({"-c", "advice.nestedTag=false", "tag", "-a", "-m", "outer", "a", "inner"});
             return std::vector<std::string>{"merge", "--no-edit", "b", "a"};
         }},
        // git suggests a remote-tracking branch whose last part is the name it refuses.
        {"a tag of a tree and a branch alike beside a remote-tracking branch ending in the name: refused, the branch suggested",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-a", "-m", "a tree", "a", "c^{tree}"});
             r.git({"update-ref", "refs/remotes/origin/a", "c"});
             return std::vector<std::string>{"merge", "--no-edit", "a"};
         }},
        // A branch holding a tag object (written by hand: git's commands refuse to) is merged as
        // the tag under the branch's name: its message taken in, its signature kept, and no
        // fast-forward unless the tag is kept under its own name in refs/tags.
        {"a branch holding a tag object whose tag is kept under its own name: a fast-forward",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             r.git({"tag", "-a", "-m", "tagged c", "v", "c"});
             test::write_file(r.path() / ".git/refs/heads/x", trimmed(r.git({"rev-parse", "v"})) + "\n");
             return std::vector<std::string>{"merge", "x"};
         }},
        {"a branch holding a tag object kept nowhere else, where it would fast-forward: a merge made",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             r.git({"tag", "-a", "-m", "tagged c", "v", "c"});
             test::write_file(r.path() / ".git/refs/heads/x", trimmed(r.git({"rev-parse", "v"})) + "\n");
             r.git({"tag", "-d", "v"});
             return std::vector<std::string>{"merge", "--no-edit", "x"};
         }},
        {"a branch holding a signed tag of a tag, in conflict",
         [](const GitRepo& r) {
             three_branches(r);
             r.commit_file("f", "1\n2\n3\n4\n5\nM\n7\n", "main 2");
             r.git({"tag", "-a", "-m", "inner", "inner", "c"});
             r.git({"-c", "advice.nestedTag=false", "tag", "-s", "-u", "signer@example.com", "-m", "outer", "v", "inner"});
             test::write_file(r.path() / ".git/refs/heads/x", trimmed(r.git({"rev-parse", "v"})) + "\n");
             return std::vector<std::string>{"merge", "x"};
         }},
        {"a branch holding a signed tag merged: its mergetag header kept",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed c", "v", "c"});
             test::write_file(r.path() / ".git/refs/heads/x", trimmed(r.git({"rev-parse", "v"})) + "\n");
             return std::vector<std::string>{"merge", "--no-edit", "x"};
         }},
        {"a branch holding a tag object whose commit's tree reuses a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "c", "l");
             r.git({"tag", "-a", "-m", "tagged", "v", "c"});
             test::write_file(r.path() / ".git/refs/heads/x", trimmed(r.git({"rev-parse", "v"})) + "\n");
             return std::vector<std::string>{"merge", "--no-edit", "x"};
         }},
        {"two heads, one a branch holding a tag object",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-a", "-m", "tagged", "v", "c"});
             test::write_file(r.path() / ".git/refs/heads/x", trimmed(r.git({"rev-parse", "v"})) + "\n");
             return std::vector<std::string>{"merge", "--no-edit", "a", "x"};
         }},
        {"--squash of a branch holding a tag object",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-a", "-m", "tagged", "v", "c"});
             test::write_file(r.path() / ".git/refs/heads/x", trimmed(r.git({"rev-parse", "v"})) + "\n");
             r.git({"tag", "-d", "v"});
             return std::vector<std::string>{"merge", "--squash", "x"};
         }},
        // A name holding a line break where git makes a message of the names: its message maker
        // stops on the first line it cannot read and git's merge ends there, nothing written.
        {"a commit at a path holding two line breaks, in a real merge: git's message maker stops",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "feature"})), "a\nb\nc");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "side:a\nb\nc"};
         }},
        {"--squash of a commit at a path holding a line break: git's message maker stops",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "feature"})), "a\nb");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--squash", "side:a\nb"};
         }},
        {"a path holding a line break whose commit's tree reuses a link to the hooks as a folder, with local changes: nothing written",
         [](const GitRepo& r) {
             base(r);
             reuse_hooks_link(r);
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "feature"})), "a\nb");
             r.commit_file("h", "h\n", "main");
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "--autostash", "side:a\nb"};
         }},
        {"two heads, one HEAD has, the other at a path holding a line break with -m --log",
         [](const GitRepo& r) {
             three_branches(r);
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "c"})), "a\nb");
             return std::vector<std::string>{"merge", "-m", "hello", "--log", "main~1", "side:a\nb"};
         }},
        // The line after the break read as one naming a head: git's.
        {"a path holding a line break followed by what reads as a head's line: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             const std::string id = trimmed(r.git({"rev-parse", "feature"}));
             side_with_gitlink(r, id, "a\n" + id + "\t\tb");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "side:a\n" + id + "\t\tb"};
         },
         true},
        {"two heads kept, one at a path holding a line break: git's message maker stops",
         [](const GitRepo& r) {
             three_branches(r);
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "c"})), "a\nb");
             return std::vector<std::string>{"merge", "--no-edit", "a", "side:a\nb"};
         }},
        {"three heads kept, a tag and a branch alike, one reusing a link to the hooks as a folder, the last at a path holding a line break: warned of, nothing written",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "b");
             r.git({"tag", "a", "a"});
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "c"})), "x\ny");
             return std::vector<std::string>{"merge", "--log", "a", "b", "side:x\ny"};
         }},
        {"-s resolve -s ort of a commit at a path holding a line break: git's message maker stops before the tries",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "feature"})), "a\nb");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "ort", "--no-edit", "side:a\nb"};
         }},
        {"two heads kept with -m, one at a path holding a line break: git's",
         [](const GitRepo& r) {
             three_branches(r);
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "c"})), "a\nb");
             return std::vector<std::string>{"merge", "-m", "hello", "a", "side:a\nb"};
         },
         true},
        {"--squash --no-ff of a path holding a line break: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             side_with_gitlink(r, trimmed(r.git({"rev-parse", "feature"})), "a\nb");
             return std::vector<std::string>{"merge", "--squash", "--no-ff", "side:a\nb"};
         },
         true},
    };
    std::vector<MergeCase> rows;
    for (std::size_t row = 0; row < std::size(cases); ++row)
        if (row % 4 == quarter) rows.push_back(cases[row]);
    merges_like_git(rows);
}

// A merge of several heads whose steps meet what stands in the work tree: ignored files, folders
// and files deleted there, and ignore rules an earlier step changed. The same comparison, a table
// of its own to keep each within the time limit.
TEST(MergeLikeGit, SeveralHeadsMeetWhatStandsInTheirWayAsGitsStepsDo) {
    const MergeCase cases[] = {
        // git's put back after the strategy fails, or after a later step's refusal, loses the
        // ignored files the steps before wrote over, and leaves the local edits as they were.
        {"three branches, an ignored file overwritten by a step before one in conflict, with a local edit: lost",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("f", "1\nC\n3\n4\n5\nC\n7\n"); });
             test::write_file(r.path() / ".git/info/exclude", "fa\n");
             r.write("fa", "ignored\n");
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "a", "c", "b"};
         }},
        {"three branches, an ignored file overwritten by the first, reusing a link to the hooks as a folder, before one in conflict: lost",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("f", "1\nC\n3\n4\n5\nC\n7\n"); });
             reuse_hooks_link_on(r, "a", "l");
             test::write_file(r.path() / ".git/info/exclude", "fa\n");
             r.write("fa", "ignored\n");
             return std::vector<std::string>{"merge", "a", "c", "b"};
         }},
        {"three branches, an ignored file where the folder of one the first brings in belongs, an untracked file in the way of the second: lost",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"checkout", "-q", "a"});
             r.commit_file("fa2/in", "a\n", "a 2");
             r.git({"checkout", "-q", "main"});
             test::write_file(r.path() / ".git/info/exclude", "fa2\n");
             r.write("fa2", "ignored\n");
             r.write("fb", "in the way\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, a folder of empty folders replaced by a step before one in conflict: git's",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("f", "1\nC\n3\n4\n5\nC\n7\n"); });
             fs::create_directories(r.path() / "fa/e");
             return std::vector<std::string>{"merge", "a", "c", "b"};
         },
         true},
        // An ignored file a step wrote over, or one where a folder it made belongs, is gone where
        // a later step takes away what it wrote there.
        {"two branches, the first writing over an ignored file and one where a folder belongs, the second taking both away",
         [](const GitRepo& r) {
             taken_away_again(r);
             test::write_file(r.path() / ".git/info/exclude", "fp\nfq\n");
             r.write("fp", "ignored\n");
             r.write("fq", "ignored too\n");
             return std::vector<std::string>{"merge", "x", "y"};
         }},
        {"two branches, the first writing over an ignored file the second takes away, reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             taken_away_again(r);
             reuse_hooks_link_on(r, "y");
             test::write_file(r.path() / ".git/info/exclude", "fp\n");
             r.write("fp", "ignored\n");
             return std::vector<std::string>{"merge", "x", "y"};
         }},
        // A folder where a step brings in a file refuses it where it holds any file, ignored or
        // not; the ignore rules covering the folder itself, or nothing in it but folders, it goes.
        {"three branches, a folder holding an ignored file and an untracked one where the second brings a file in",
         [](const GitRepo& r) {
             three_branches(r);
             test::write_file(r.path() / ".git/info/exclude", "*.o\n");
             r.write("fb/x.o", "ignored\n");
             r.write("fb/x", "untracked\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches with --no-commit, a folder holding only an ignored file, deeper, where the second brings a file in",
         [](const GitRepo& r) {
             three_branches(r);
             test::write_file(r.path() / ".git/info/exclude", "*.o\n");
             r.write("fb/sub/x.o", "ignored\n");
             fs::create_directories(r.path() / "fb/empty");
             return std::vector<std::string>{"merge", "--no-commit", "a", "b", "c"};
         }},
        {"three branches, folders holding nothing but folders where two bring a file in, one ignored, one reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "b");
             test::write_file(r.path() / ".git/info/exclude", "sub/\n");
             fs::create_directories(r.path() / "fa/e/e2");
             fs::create_directories(r.path() / "fb/sub");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, a folder the ignore rules cover, holding files, where the first fast-forwarded to brings a file in",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             test::write_file(r.path() / ".git/info/exclude", "fa/\n");
             r.write("fa/x", "untracked, in an ignored folder\n");
             r.write("fa/s/y", "deeper\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, an ignored folder where the last brings a file in, the second reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("fc", "c\n"); });
             reuse_hooks_link_on(r, "b");
             test::write_file(r.path() / ".git/info/exclude", "/fc\n");
             r.write("fc/x", "ignored with its folder\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        // An ignored file where one of a new path's folders belongs is overwritten.
        {"three branches, ignored files where the folders of files the last brings in belong, one in conflict",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("f", "1\nC\n3\n4\n5\n6\n7\n"); r.write("fc/in", "c\n"); r.write("fd/e/in", "d\n"); });
             test::write_file(r.path() / ".git/info/exclude", "fc\ne\n");
             r.write("fc", "ignored\n");
             r.write("fd/e", "ignored too\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, an ignored link where the folder of a file the second brings in belongs, reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"checkout", "-q", "b"});
             r.commit_file("fl/in", "b\n", "b 2");
             r.git({"checkout", "-q", "main"});
             reuse_hooks_link_on(r, "b");
             test::write_file(r.path() / ".git/info/exclude", "fl\n");
             fs::create_symlink(".git/hooks", r.path() / "fl");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        // What stands at a path the last step leaves unmerged stays as it is; where an earlier
        // one leaves it so, git's put back takes it away.
        {"three branches, the last changing a file HEAD took away, an untracked file standing there",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("del", "changed\n"); });
             r.git({"rm", "-q", "del"});
             r.git({"commit", "-qm", "main takes del away"});
             r.write("del", "untracked\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches with --squash, the last changing a file HEAD took away, a folder with an ignored file standing there",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("del", "changed\n"); });
             r.git({"rm", "-q", "del"});
             r.git({"commit", "-qm", "main takes del away"});
             test::write_file(r.path() / ".git/info/exclude", "*.o\n");
             r.write("del/x.o", "ignored\n");
             return std::vector<std::string>{"merge", "--squash", "a", "b", "c"};
         }},
        {"three branches, the last changing a file HEAD took away, an ignored file there, the second reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("del", "changed\n"); });
             r.git({"rm", "-q", "del"});
             r.git({"commit", "-qm", "main takes del away"});
             reuse_hooks_link_on(r, "b");
             test::write_file(r.path() / ".git/info/exclude", "del\n");
             r.write("del", "ignored\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, the first changing a file HEAD took away, an untracked file standing there: git's",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("del", "changed\n"); });
             r.git({"rm", "-q", "del"});
             r.git({"commit", "-qm", "main takes del away"});
             r.write("del", "untracked\n");
             return std::vector<std::string>{"merge", "c", "a", "b"};
         },
         true},
        // A step reads the ignore rules as the steps before it left the work tree.
        {"three branches, the first bringing in a .gitignore covering an untracked file in the way of the second: overwritten",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"checkout", "-q", "a"});
             r.commit_file(".gitignore", "fb\n", "a ignores fb");
             r.git({"checkout", "-q", "main"});
             r.write("fb", "in the way\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, the first fast-forwarded to taking away the .gitignore covering a file in the way of the second: refused",
         [](const GitRepo& r) {
             three_branches(r);
             r.commit_file(".gitignore", "fb\n", "main ignores fb");
             r.git({"checkout", "-q", "a"});
             r.git({"merge", "-q", "--no-edit", "main"});
             r.git({"rm", "-q", ".gitignore"});
             r.git({"commit", "-qm", "a takes the .gitignore away"});
             r.git({"checkout", "-q", "main"});
             r.write("fb", "ignored, then not\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, the first bringing in a .gitignore covering a folder of files where the second brings a file in, reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"checkout", "-q", "a"});
             r.commit_file("d/.gitignore", "/in\n", "a ignores d/in");
             r.git({"checkout", "-q", "main"});
             r.git({"checkout", "-q", "b"});
             r.commit_file("d/in", "b\n", "b 2");
             r.git({"checkout", "-q", "main"});
             reuse_hooks_link_on(r, "b");
             r.write("d/in/x", "in an ignored folder\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches, the first bringing in a .gitignore, an untracked .gitignore elsewhere and a file in the way of the second: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"checkout", "-q", "a"});
             r.commit_file(".gitignore", "fb\n", "a ignores fb");
             r.git({"checkout", "-q", "main"});
             r.write("d/.gitignore", "x\n");
             r.write("fb", "in the way\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         },
         true},
        // A file deleted in the work tree that the steps take away stays gone, and one they leave
        // unmerged holds what they left there.
        {"three branches, the last deleting a file deleted in the work tree that another changed: written back, unmerged",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.git({"rm", "-q", "del"}); });
             r.git({"checkout", "-q", "a"});
             r.commit_file("del", "changed\n", "a 2");
             r.git({"checkout", "-q", "main"});
             fs::remove(r.path() / "del");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"three branches with --no-commit, the last changing a file deleted in the work tree that another deleted",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("del", "changed\n"); });
             r.git({"checkout", "-q", "a"});
             r.git({"rm", "-q", "del"});
             r.git({"commit", "-qm", "a 2"});
             r.git({"checkout", "-q", "main"});
             fs::remove(r.path() / "del");
             return std::vector<std::string>{"merge", "--no-commit", "a", "b", "c"};
         }},
        {"two branches, the last in conflict in the lines of a file deleted in the work tree that HEAD changed",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("f", "1\nC\n3\n4\n5\nC\n7\n"); });
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main f");
             fs::remove(r.path() / "f");
             return std::vector<std::string>{"merge", "b", "c"};
         }},
        {"three branches, the last taking away a file deleted in the work tree, one reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.git({"rm", "-q", "del"}); });
             reuse_hooks_link_on(r, "b");
             fs::remove(r.path() / "del");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        // One they change and change back is written back, as HEAD has it.
        {"two branches changing a file deleted in the work tree and changing it back, the second reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             changed_and_back(r);
             reuse_hooks_link_on(r, "hj");
             fs::remove(r.path() / "g");
             return std::vector<std::string>{"merge", "hk", "hj"};
         }},
        {"two branches with --squash changing a file deleted in the work tree and changing it back",
         [](const GitRepo& r) {
             changed_and_back(r);
             fs::remove(r.path() / "g");
             return std::vector<std::string>{"merge", "--squash", "hk", "hj"};
         }},
    };
    merges_like_git(cases);
}

// The subtree shift: the branch's tree and the merge base's shifted to match HEAD's by the path
// -X subtree=<path> names, then merged as git merges them.
TEST(MergeLikeGit, SubtreeMergesLeaveWhatGitsLeave) {
    const MergeCase cases[] = {
        // The guess of the path weighs HEAD's folders and the branch's against the other tree
        // in ways not matched here: git's.
        {"-s subtree guessing the folder: git's",
         [](const GitRepo& r) {
             subtree_layout(r);
             on(r, "lib", [&] { r.write("l", "1\nB\n3\n4\n5\n6\n7\n"); }, "lib 2");
             r.commit_file("g", "main g\n", "main");
             return std::vector<std::string>{"merge", "-s", "subtree", "--no-edit", "lib"};
         },
         true},
        {"-X subtree guessing the folder: git's",
         [](const GitRepo& r) {
             subtree_layout(r);
             on(r, "lib", [&] { r.write("l", "1\nB\n3\n4\n5\n6\n7\n"); }, "lib 2");
             r.commit_file("g", "main g\n", "main");
             return std::vector<std::string>{"merge", "-X", "subtree", "--no-edit", "lib"};
         },
         true},
        // The branch's tree (and the merge base's) shifted under the prefix HEAD holds it at,
        // HEAD's own entries around it: what HEAD changed outside is no change to the merge.
        {"-X subtree=sub: the library's changes merged into its folder",
         [](const GitRepo& r) {
             subtree_layout(r);
             on(r, "lib", [&] { r.write("l", "1\nB\n3\n4\n5\n6\n7\n"); r.write("m/o", "o\n"); r.git({"rm", "-q", "m/n"}); }, "lib 2");
             on(r, "main", [&] { r.write("sub/l", "1\n2\n3\n4\n5\n6\nM\n"); r.write("f", "1\n2\nF\n4\n5\n6\n7\n"); }, "main");
             return std::vector<std::string>{"merge", "--no-edit", "-X", "subtree=sub", "lib"};
         }},
        {"-X subtree=sub: a conflict inside the folder and a deletion against an edit",
         [](const GitRepo& r) {
             subtree_layout(r);
             on(r, "lib", [&] { r.write("l", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"rm", "-q", "m/n"}); }, "lib 2");
             on(r, "main", [&] { r.write("sub/l", "1\nM\n3\n4\n5\n6\n7\n"); r.write("sub/m/n", "edited\n"); }, "main");
             return std::vector<std::string>{"merge", "-Xsubtree=sub", "lib"};
         }},
        {"-X subtree=sub with --squash",
         [](const GitRepo& r) {
             subtree_layout(r);
             on(r, "lib", [&] { r.write("l", "1\nB\n3\n4\n5\n6\n7\n"); }, "lib 2");
             r.commit_file("g", "main g\n", "main");
             return std::vector<std::string>{"merge", "--squash", "-X", "subtree=sub", "lib"};
         }},
        {"-X subtree=sub with --no-commit",
         [](const GitRepo& r) {
             subtree_layout(r);
             on(r, "lib", [&] { r.write("l", "1\nB\n3\n4\n5\n6\n7\n"); }, "lib 2");
             r.commit_file("g", "main g\n", "main");
             return std::vector<std::string>{"merge", "--no-commit", "-X", "subtree=sub", "lib"};
         }},
        // The other way round: the branch holds the prefix and HEAD does not, so the branch's
        // tree is taken from under it.
        {"-X subtree=sub merging the whole project into the library's branch",
         [](const GitRepo& r) {
             subtree_layout(r);
             r.commit_file("sub/l", "1\n2\n3\n4\n5\n6\nM\n", "main");
             on(r, "lib", [&] { r.write("l", "1\nB\n3\n4\n5\n6\n7\n"); }, "lib 2");
             r.git({"checkout", "-q", "lib"});
             return std::vector<std::string>{"merge", "--no-edit", "-X", "subtree=sub", "main"};
         }},
        {"-X subtree=sub of the push destination by push.default current, in conflict (@{push})",
         [](const GitRepo& r) {
             subtree_layout(r);
             on(r, "lib", [&] { r.write("l", "1\nB\n3\n4\n5\n6\n7\n"); }, "lib 2");
             on(r, "main", [&] { r.write("sub/l", "1\nM\n3\n4\n5\n6\n7\n"); }, "main");
             r.git({"config", "remote.origin.url", "/nowhere"});
             r.git({"config", "remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*"});
             r.git({"update-ref", "refs/remotes/origin/main", "lib"});
             r.git({"config", "push.default", "current"});
             return std::vector<std::string>{"merge", "-X", "subtree=sub", "@{push}"};
         }},
        {"-X subtree=sub whose branch reuses a link to the hooks as a folder",
         [](const GitRepo& r) {
             subtree_layout(r);
             on(r, "lib", [&] { r.write("l", "1\nB\n3\n4\n5\n6\n7\n"); }, "lib 2");
             reuse_hooks_link_on(r, "lib");
             r.commit_file("g", "main g\n", "main");
             return std::vector<std::string>{"merge", "--no-edit", "-X", "subtree=sub", "lib"};
         }},
        {"-s recursive -X subtree=sub: a conflict inside the folder",
         [](const GitRepo& r) {
             subtree_layout(r);
             on(r, "lib", [&] { r.write("l", "1\nB\n3\n4\n5\n6\n7\n"); r.write("m/o", "o\n"); }, "lib 2");
             on(r, "main", [&] { r.write("sub/l", "1\nM\n3\n4\n5\n6\n7\n"); }, "main");
             return std::vector<std::string>{"merge", "-s", "recursive", "-X", "subtree=sub", "lib"};
         }},
        {"-s recursive -X subtree=sub with --no-commit, a file merged by lines",
         [](const GitRepo& r) {
             subtree_layout(r);
             on(r, "lib", [&] { r.write("l", "1\nB\n3\n4\n5\n6\n7\n"); }, "lib 2");
             r.commit_file("sub/l", "1\n2\n3\n4\n5\n6\nM\n", "main");
             return std::vector<std::string>{"merge", "--no-commit", "-s", "recursive", "-X", "subtree=sub", "lib"};
         }},
        {"-s recursive -X subtree=sub with --squash",
         [](const GitRepo& r) {
             subtree_layout(r);
             on(r, "lib", [&] { r.write("l", "1\nB\n3\n4\n5\n6\n7\n"); r.write("m/o", "o\n"); }, "lib 2");
             r.commit_file("g", "main g\n", "main");
             return std::vector<std::string>{"merge", "--squash", "-s", "recursive", "-X", "subtree=sub", "lib"};
         }},
        // Where both trees hold the prefix git weighs them against each other to choose.
        {"-X subtree=sub where the branch holds a sub folder of its own: git's",
         [](const GitRepo& r) {
             subtree_layout(r);
             on(r, "lib", [&] { r.write("l", "1\nB\n3\n4\n5\n6\n7\n"); r.write("sub/s", "s\n"); }, "lib 2");
             return std::vector<std::string>{"merge", "--no-edit", "-X", "subtree=sub", "lib"};
         },
         true},
        {"-X subtree=sub/ spelled with a slash: git's",
         [](const GitRepo& r) {
             subtree_layout(r);
             on(r, "lib", [&] { r.write("l", "1\nB\n3\n4\n5\n6\n7\n"); }, "lib 2");
             return std::vector<std::string>{"merge", "--no-edit", "-X", "subtree=sub/", "lib"};
         },
         true},
        {"-X subtree=sub beside -X patience: git's",
         [](const GitRepo& r) {
             subtree_layout(r);
             on(r, "lib", [&] { r.write("l", "1\nB\n3\n4\n5\n6\n7\n"); }, "lib 2");
             return std::vector<std::string>{"merge", "--no-edit", "-X", "subtree=sub", "-X", "patience", "lib"};
         },
         true},
        {"-X subtree=sub conflicting under merge.conflictStyle diff3: git's",
         [](const GitRepo& r) {
             subtree_layout(r);
             on(r, "lib", [&] { r.write("l", "1\nB\n3\n4\n5\n6\n7\n"); }, "lib 2");
             r.commit_file("sub/l", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.git({"config", "merge.conflictStyle", "diff3"});
             return std::vector<std::string>{"merge", "-X", "subtree=sub", "lib"};
         },
         true},
        // The ours strategy stopped before its commit, squashed, under --ff-only and beside
        // changes set aside: HEAD's tree kept, the work tree untouched, git's state and words.
        {"-s ours --no-commit of diverged branches, no hook run, a local edit left alone",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("n/new", "new\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             for (const char* name : {"post-merge", "pre-merge-commit"}) {
                 test::write_file(r.path() / ".git/hooks" / name, "#!/bin/sh\necho \"ran $0 $1\" >&2\n");
                 fs::permissions(r.path() / ".git/hooks" / name, fs::perms::owner_all);
             }
             r.write("g", "local\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--no-commit", "--stat", "feature"};
         }},
        {"-s ours --squash of diverged branches, post-merge told of the squash",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat one");
             on(r, "feature", [&] { r.write("n/new", "new\n"); }, "feat two");
             r.commit_file("h", "h\n", "main");
             test::write_file(r.path() / ".git/hooks/post-merge", "#!/bin/sh\necho \"ran $1\" >&2\n");
             fs::permissions(r.path() / ".git/hooks/post-merge", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "-s", "ours", "--squash", "feature"};
         }},
        {"-s ours --squash --ff-only where a fast-forward would do",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             return std::vector<std::string>{"merge", "-s", "ours", "--squash", "--ff-only", "feature"};
         }},
        {"-s ours --no-commit --ff-only where a fast-forward would do",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             return std::vector<std::string>{"merge", "-s", "ours", "--no-commit", "--ff-only", "feature"};
         }},
        {"-s ours --ff-only of diverged branches, the hooks run",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             test::write_file(r.path() / ".git/hooks/post-merge", "#!/bin/sh\necho \"ran $1\" >&2\n");
             fs::permissions(r.path() / ".git/hooks/post-merge", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "-s", "ours", "--ff-only", "feature"};
         }},
        {"-s ours --squash refused by a staged change",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("f", "staged\n");
             r.git({"add", "f"});
             return std::vector<std::string>{"merge", "-s", "ours", "--squash", "feature"};
         }},
        {"-s ours --no-commit refused by a staged change",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("f", "staged\n");
             r.git({"add", "f"});
             return std::vector<std::string>{"merge", "-s", "ours", "--no-commit", "feature"};
         }},
        // Set aside first, a staged change no longer stands in the way; it comes back unstaged.
        {"-s ours --autostash beside a staged change and an edit, applied back",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             test::write_file(r.path() / ".git/hooks/post-merge", "#!/bin/sh\necho \"ran $1\" >&2\n");
             fs::permissions(r.path() / ".git/hooks/post-merge", fs::perms::owner_all);
             r.write("f", "staged\n");
             r.git({"add", "f"});
             r.write("h", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--autostash", "--no-edit", "feature"};
         }},
        {"-s ours with merge.autoStash and --no-commit, the changes kept set aside",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"config", "merge.autoStash", "true"});
             r.write("f", "local\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--no-commit", "feature"};
         }},
        {"-s ours --autostash with nothing to set aside",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-s", "ours", "--autostash", "--no-edit", "feature"};
         }},
        {"-s ours --squash --autostash of a branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("h", "h\n", "main");
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n" +
                                     r.git({"ls-tree", "feature"});
             r.git({"branch", "-f", "feature",
                    trimmed(r.git({"commit-tree", tree_from(r, top), "-p", "feature", "-m", "planted"}))});
             r.write("f", "local\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--squash", "--autostash", "feature"};
         }},
        {"-s ours --squash of a branch already merged",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-s", "ours", "--squash", "feature"};
         }},
        {"-s ours --no-commit in a sparse checkout, a file left out there after all",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--no-cone", "/f", "/h"});
             r.write("g", "g\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--no-commit", "feature"};
         }},
        {"-s ours --autostash in a sparse checkout, an edit inside the patterns",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"sparse-checkout", "set", "--no-cone", "/f", "/h"});
             r.write("f", "local\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--autostash", "--no-edit", "feature"};
         }},
        {"-s ours --no-commit -m with --signoff, MERGE_MSG without the trailer",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-s", "ours", "--no-commit", "-m", "Kept ours", "--signoff", "feature"};
         }},
        {"-s ours -q --squash --autostash, git's words that -q keeps",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("f", "local\n");
             return std::vector<std::string>{"merge", "-s", "ours", "-q", "--squash", "--autostash", "feature"};
         }},
        {"-s ort -s ours --no-commit where ort conflicts and ours is chosen, AUTO_MERGE ort's try",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "ours", "--no-commit", "feature"};
         }},
        {"-s ours --ff-only with a commit to sign by a key gpg lacks: the state left for the commit",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "-s", "ours", "--ff-only", "-Snobody@example.com", "feature"};
         }},        // Several names, some read through a reflog past its oldest entry ("side" made where a
        // commit was, then moved on), that leave one head or none once what HEAD or another head
        // has is dropped: each such name warned of as it is read, and the head left once more as
        // it is named, but where the merge is already up to date.
        {"two heads, a reflog read past its oldest entry ahead of HEAD and one HEAD has: a fast-forward",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "x"});
             on(r, "x", [&] { r.write("fx", "x\n"); }, "x");
             r.git({"branch", "side", "x"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             return std::vector<std::string>{"merge", "side@{2001-01-01}", "main~1"};
         }},
        {"two heads HEAD has, one a reflog read past its oldest entry: already up to date",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "side", "main~1"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             return std::vector<std::string>{"merge", "--no-edit", "main~1", "side@{2001-01-01}"};
         }},
        {"--squash of two heads HEAD has, the last a reflog read past its oldest entry",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "side", "main~1"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             return std::vector<std::string>{"merge", "--squash", "side@{2001-01-01}", "main"};
         }},
        {"--no-commit of two heads, the one left a reflog read past its oldest entry",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "side", "c"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             return std::vector<std::string>{"merge", "--no-commit", "side@{2001-01-01}", "main~1"};
         }},
        {"--squash of two heads, a reflog read past its oldest entry that HEAD has dropped",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "side", "main~1"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             return std::vector<std::string>{"merge", "--squash", "a", "side@{2001-01-01}"};
         }},
        {"two heads, a reflog read past its oldest entry ahead of the other, which is dropped",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "a2", "a"});
             on(r, "a2", [&] { r.write("fs", "s\n"); }, "a 2");
             r.git({"branch", "side", "a2"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             return std::vector<std::string>{"merge", "--no-edit", "a", "side@{2001-01-01}"};
         }},
        {"a commit named again, through a reflog read past its oldest entry: a conflict under the first name",
         [](const GitRepo& r) {
             three_branches(r);
             r.commit_file("f", "1\n2\n3\n4\n5\nM\n7\n", "main 2");
             r.git({"branch", "side", "c"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             return std::vector<std::string>{"merge", "c", "side@{2001-01-01}"};
         }},
        {"--ff-only of two heads, the one left a reflog read past its oldest entry that cannot fast-forward",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "side", "c"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             return std::vector<std::string>{"merge", "--ff-only", "side@{2001-01-01}", "main~1"};
         }},
        {"two heads, the one left a reflog read past its oldest entry whose tree links to the hooks and reuses the link's name as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "c");
             r.git({"branch", "side", "c"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             return std::vector<std::string>{"merge", "--no-edit", "side@{2001-01-01}", "main~1"};
         }},
        {"two heads, the upstream's reflog read past its oldest entry that HEAD has: dropped, warned once as given",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "side", "main~1"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             r.git({"config", "branch.main.remote", "."});
             r.git({"config", "branch.main.merge", "refs/heads/side"});
             return std::vector<std::string>{"merge", "--no-edit", "@{u}@{2001-01-01}", "b"};
         }},
        {"two heads, the one left a reflog read past its oldest entry in conflict, the one dropped after it",
         [](const GitRepo& r) {
             three_branches(r);
             r.commit_file("f", "1\n2\n3\n4\n5\nM\n7\n", "main 2");
             r.git({"branch", "side", "c"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             return std::vector<std::string>{"merge", "side@{2001-01-01}", "main~2"};
         }},
        // A tree or a blob read through a reflog past its oldest entry: the reflog warned of as
        // git reads the name, then the name refused; each name read before it warned of too.
        {"a reflog read past its oldest entry, then its tree: both warned of, the tree refused",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "side", "c"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             return std::vector<std::string>{"merge", "--no-edit", "side@{2001-01-01}", "side@{2001-01-01}:", "a"};
         }},
        {"a path naming nothing in a reflog read past its oldest entry, before another head: refused",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"branch", "side", "c"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             return std::vector<std::string>{"merge", "--no-edit", "side@{2001-01-01}:nosuch", "a"};
         }},
        {"the tree of a reflog read past its oldest entry (^{tree}): refused",
         [](const GitRepo& r) {
             base(r);
             r.git({"branch", "side", "feature"});
             on(r, "side", [&] { r.write("i", "i\n"); }, "side 2");
             return std::vector<std::string>{"merge", "--squash", "side@{2001-01-01}^{tree}"};
         }},
        {"a file read from where git runs in a reflog read past its oldest entry: warned of, then refused",
         [](const GitRepo& r) {
             base(r);
             return std::vector<std::string>{"merge", "--no-edit", "feature@{2001-01-01}:./g"};
         }},
        {"a file in a reflog read past its oldest entry after an ambiguous name: refused, both warned of",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "a", "c"});
             return std::vector<std::string>{"merge", "--no-edit", "a", "b@{2001-01-01}:fb"};
         }},
        // An empty driver's name (`merge=`, merge.default empty) is git's line merge with the
        // side favoured, a binary file's whole taken; a section `[merge ""]` makes it a driver
        // of the configuration's, kept as it merges, or git's where it gives no command.
        {"-X theirs with merge= empty in the attributes beside a binary file: merged by lines, the branch's whole taken",
         [](const GitRepo& r) {
             base(r);
             r.commit_file("bin", std::string("\0\1base", 6), "a binary file");
             r.commit_file(".gitattributes", "f merge=\nbin merge=\n", "attributes");
             r.git({"branch", "-f", "feature"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\nT\n"); r.write("bin", std::string("\0\1theirs", 8)); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.write("bin", std::string("\0\1ours", 6)); }, "main");
             return std::vector<std::string>{"merge", "-X", "theirs", "--no-edit", "feature"};
         }},
        {"-X ours with merge= empty standing before merge.default union: merged by lines",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "f merge=\n", "attributes");
             r.git({"branch", "-f", "feature"});
             r.git({"config", "merge.default", "union"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("g", "theirs\n"); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.write("g", "ours\n"); }, "main");
             return std::vector<std::string>{"merge", "-X", "ours", "feature"};
         }},
        {"-X theirs with merge.default empty into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             r.git({"config", "merge.default", ""});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             reuse_hooks_link(r);
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "theirs", "--no-edit", "feature"};
         }},
        {"-X theirs with merge= empty naming a driver of the configuration's in [merge \"\"]: its conflict kept",
         [](const GitRepo& r) {
             base(r);
             r.commit_file(".gitattributes", "f merge=\n", "attributes");
             r.git({"branch", "-f", "feature"});
             r.git({"config", "merge..driver", "printf 'driven\\n' >> %A; exit 1"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "theirs", "feature"};
         }},
        {"-X ours with merge.default empty naming a driver [merge \"\"] knows by a key but gives no command, left to git",
         [](const GitRepo& r) {
             base(r);
             r.git({"config", "merge.default", ""});
             r.git({"config", "merge..name", "nameless"});
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "ours", "feature"};
         },
         true},
        {"merge.default written without a value beside -X theirs, left to git",
         [](const GitRepo& r) {
             base(r);
             r.git({"config", "--add", "merge.default", "x"});
             test::write_file(r.path() / ".git/config",
                              std::regex_replace(test::read_file(r.path() / ".git/config"), std::regex("default = x"), "default"));
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             return std::vector<std::string>{"merge", "-X", "theirs", "feature"};
         },
         true},
    };
    merges_like_git(cases);
}

TEST(MergeLikeGit, LeavesWhatGitMergeLeaves) { leaves_what_git_merge_leaves(0); }
TEST(MergeLikeGit, LeavesWhatGitMergeLeavesInTheSecondQuarter) { leaves_what_git_merge_leaves(1); }
TEST(MergeLikeGit, LeavesWhatGitMergeLeavesInTheThirdQuarter) { leaves_what_git_merge_leaves(2); }
TEST(MergeLikeGit, LeavesWhatGitMergeLeavesInTheLastQuarter) { leaves_what_git_merge_leaves(3); }

// git finds strategies of its own beyond those it ships, as programs named "git-merge-<name>" on
// its PATH: where one is there, a strategy it does not know is git's to look for.
TEST(MergeLikeGit, AStrategyGitHasNotIsGitsWhereAProgramOnThePathMayBeOne) {
    TempDir bin("qm-merge-strategies");
    test::write_file(bin.path() / "git-merge-zz", "#!/bin/sh\nexit 2\n");
    fs::permissions(bin.path() / "git-merge-zz", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    const test::ScopedVar on_path("PATH", bin.path().string() + ":" + (path ? path : "/usr/bin:/bin"));
    const MergeCase cases[] = {
        {"pull.twohead naming a strategy git has not, another on the PATH: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"config", "pull.twohead", "foo"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         },
         true},
    };
    merges_like_git(cases);
}

// Branches that meet the strategies otherwise (beside lines_conflict, where every strategy
// conflicts): g renamed on the branch and deleted here (ort conflicts, resolve takes the rename
// as a deletion and an addition), f renamed and edited here and edited on the branch (ort
// follows the rename, resolve meets a deletion against an edit).
void rename_against_deletion(const GitRepo& r) {
    base(r);
    on(r, "feature", [&] { r.git({"mv", "g", "h"}); }, "feat");
    on(r, "main", [&] { r.git({"rm", "-q", "g"}); }, "main");
}
void rename_here_edit_there(const GitRepo& r, bool g_too = false) {
    base(r);
    on(r, "feature", [&] {
        r.write("f", "1\n2\n3\n4\n5\n6\nS\n");
        if (g_too) r.write("g", "feature g\n");
    }, "feat");
    on(r, "main", [&] {
        r.git({"mv", "f", "h"});
        r.write("h", "A\n2\n3\n4\n5\n6\n7\n");
        if (g_too) r.write("g", "main g\n");
    }, "main");
}

// A merge given several strategies, each tried in turn as git tries them: the first clean one
// taken, else the one leaving the fewest unmerged paths and stages (the later of two alike),
// made again where another was tried after it. A table of its own beside the long one.
TEST(MergeLikeGit, SeveralStrategiesAreTriedAsGitTriesThem) {
    const MergeCase cases[] = {
        {"-s ort -s resolve, the first merging cleanly",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s ort -s resolve, ort conflicting on a rename resolve takes cleanly",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s ort -s resolve --no-commit, the second clean",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "--no-commit", "feature"};
         }},
        {"-s ort -s resolve --squash, the second clean",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             return std::vector<std::string>{"merge", "--squash", "-s", "ort", "-s", "resolve", "feature"};
         }},
        {"-s ort -s resolve, both conflicting alike: the last kept",
         [](const GitRepo& r) {
             lines_conflict(r);
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "feature"};
         }},
        {"-q -s recursive -s ort, both conflicting in a file's lines",
         [](const GitRepo& r) {
             lines_conflict(r);
             return std::vector<std::string>{"merge", "-q", "-s", "recursive", "-s", "ort", "feature"};
         }},
        {"-s recursive -s ort --no-commit, both conflicting",
         [](const GitRepo& r) {
             lines_conflict(r);
             return std::vector<std::string>{"merge", "--no-commit", "-s", "recursive", "-s", "ort", "feature"};
         }},
        {"--squash -s recursive -s ort, both conflicting",
         [](const GitRepo& r) {
             lines_conflict(r);
             return std::vector<std::string>{"merge", "--squash", "-s", "recursive", "-s", "ort", "feature"};
         }},
        {"-s resolve -s ort, resolve meeting a deletion against an edit that ort follows as a rename",
         [](const GitRepo& r) {
             rename_here_edit_there(r);
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "ort", "--no-edit", "feature"};
         }},
        {"-s ort -s resolve, ort leaving fewer conflicts: made again",
         [](const GitRepo& r) {
             rename_here_edit_there(r, true);
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "feature"};
         }},
        // Local edits to files neither side changes: set aside and put back between the tries.
        {"-s ort -s resolve beside a local edit, the second clean",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             r.write("d/x", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s ort -s resolve beside a local edit, both conflicting",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.write("d/x", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "feature"};
         }},
        {"-s ort -s resolve beside a local edit, ort made again",
         [](const GitRepo& r) {
             rename_here_edit_there(r, true);
             r.write("d/x", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "feature"};
         }},
        {"-s ort -s resolve beside a file deleted that neither side changes, the second clean",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             fs::remove(r.path() / "del");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve -s ort beside a file deleted and another edited, both conflicting",
         [](const GitRepo& r) {
             lines_conflict(r);
             fs::remove(r.path() / "del");
             r.write("d/x", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "ort", "feature"};
         }},
        {"-s ort -s resolve beside a file deleted, ort made again",
         [](const GitRepo& r) {
             rename_here_edit_there(r, true);
             fs::remove(r.path() / "del");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "feature"};
         }},
        {"-s ort -s ours, ort conflicting",
         [](const GitRepo& r) {
             lines_conflict(r);
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "ours", "--no-edit", "feature"};
         }},
        {"-s ours -s ort",
         [](const GitRepo& r) {
             lines_conflict(r);
             return std::vector<std::string>{"merge", "-s", "ours", "-s", "ort", "--no-edit", "feature"};
         }},
        {"-s ort -s ours --no-commit where a fast-forward would do, which the ours strategy rules out",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             return std::vector<std::string>{"merge", "--no-commit", "-s", "ort", "-s", "ours", "feature"};
         }},
        {"-s ort -s resolve where a fast-forward would do",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "feature"};
         }},
        {"-s ort -s resolve --ff-only, refused",
         [](const GitRepo& r) {
             lines_conflict(r);
             return std::vector<std::string>{"merge", "--ff-only", "-s", "ort", "-s", "resolve", "feature"};
         }},
        {"pull.twohead naming two, a plain merge trying both",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             r.git({"config", "pull.twohead", "ort resolve"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"pull.twohead naming resolve and ours, resolve conflicting",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.git({"config", "pull.twohead", "resolve ours"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"-s ort -s resolve into a branch whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "--no-edit", "feature"};
         }},
        // A tag among several strategies: MERGE_HEAD holds the tag object and the message is the
        // tag's, whichever try wins.
        {"-s ort -s resolve of an annotated tag, both conflicting alike: the last kept",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.git({"tag", "-a", "-m", "tagged\n\nwith a body", "v2", "feature"});
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "v2"};
         }},
        {"-s ort -s resolve of an annotated tag, ort leaving fewer conflicts: made again",
         [](const GitRepo& r) {
             rename_here_edit_there(r, true);
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "v2"};
         }},
        {"-s ort -s ours of an annotated tag, ort conflicting",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "ours", "--no-edit", "v2"};
         }},
        {"-s ort -s resolve of a tag named by its id where a fast-forward would do: handed over, merged",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "--no-edit",
                                             trimmed(r.git({"rev-parse", "v2"}))};
         }},
        {"-s ort -s resolve of an annotated tag of a tip whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             reuse_hooks_link(r);
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "--no-edit", "v2"};
         }},
        {"-s resolve -s resolve --allow-unrelated-histories, no strategy handling the merge",
         [](const GitRepo& r) {
             unrelated(r);
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "resolve", "--allow-unrelated-histories", "other"};
         }},
        // The ours strategy chosen where it squashes or stops before the commit: the tries' words,
        // then its own, AUTO_MERGE as the last try before it left it.
        {"-s ort -s ours --squash, ort conflicting",
         [](const GitRepo& r) {
             lines_conflict(r);
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "ours", "--squash", "feature"};
         }},
        {"-s ort -s ours --squash where a fast-forward would do: ort's clean try squashed",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "ours", "--squash", "feature"};
         }},
        {"-s ours -s ort --squash, post-merge told of the squash",
         [](const GitRepo& r) {
             lines_conflict(r);
             test::write_file(r.path() / ".git/hooks/post-merge", "#!/bin/sh\necho \"ran $1\" >&2\n");
             fs::permissions(r.path() / ".git/hooks/post-merge", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "-s", "ours", "-s", "ort", "--squash", "feature"};
         }},
        {"-s resolve -s ours --no-commit beside a local edit, resolve conflicting",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.write("d/x", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "ours", "--no-commit", "feature"};
         }},
        {"-q -s ort -s ours --no-commit of an annotated tag, ort conflicting",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             return std::vector<std::string>{"merge", "-q", "-s", "ort", "-s", "ours", "--no-commit", "v2"};
         }},
        {"-s ort -s ours --ff-only, ort conflicting: ours' commit made all the same",
         [](const GitRepo& r) {
             lines_conflict(r);
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "ours", "--ff-only", "--no-edit", "feature"};
         }},
        {"-s ours -s ort --squash --ff-only of diverged branches",
         [](const GitRepo& r) {
             lines_conflict(r);
             return std::vector<std::string>{"merge", "-s", "ours", "-s", "ort", "--squash", "--ff-only", "feature"};
         }},
        {"-s ort -s ours --squash of a branch whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             lines_conflict(r);
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "ours", "--squash", "feature"};
         }},
        // Staged changes: each strategy refuses them before it merges, git putting them back
        // after each try.
        {"-s ort -s resolve beside a staged change and an unstaged edit, each try refusing it",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             r.write("d/x", "staged\n");
             r.git({"add", "d/x"});
             r.write("del", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve -s ours -s recursive --no-commit beside changes staged to a file a side changes, added and deleted",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.write("f", "staged\n");
             r.write("n/new", "added\n");
             r.git({"rm", "-q", "del"});
             r.git({"add", "-A"});
             r.write("f", "staged, then edited\n");
             return std::vector<std::string>{"merge", "--no-commit", "-s", "resolve", "-s", "ours", "-s", "recursive",
                                             "feature"};
         }},
        {"-s resolve -s resolve beside a staged change, refused before any try",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.write("d/x", "staged\n");
             r.git({"add", "d/x"});
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "resolve", "feature"};
         }},
        {"-s ort -s resolve beside a staged change, into a branch whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             reuse_hooks_link(r);
             r.write("d/x", "staged\n");
             r.git({"add", "d/x"});
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s ort -s ours beside an edit under core.autocrlf: git's, the rewind writing it back with CRLF",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.git({"config", "core.autocrlf", "true"});
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "ours", "feature"};
         },
         true},
        // Edits to files a side changes: each try that would write one refuses it.
        {"-s ort -s resolve beside an edit to a file both sides change, each try refusing it",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.write("f", "1\nM\n3\n4\n5\n6\nedited\n");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "feature"};
         }},
        {"-s recursive -s ort -s resolve beside edits to three files the branch changes, each try refusing them",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("g", "G2\n"); r.write("d/x", "x2\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.write("f", "1\nM\n3\n4\n5\n6\nedited\n");
             r.write("g", "edited\n");
             r.write("d/x", "edited\n");
             return std::vector<std::string>{"merge", "-s", "recursive", "-s", "ort", "-s", "resolve", "feature"};
         }},
        {"-s ort -s resolve beside an edit to a file both sides change, into a branch whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             lines_conflict(r);
             reuse_hooks_link(r);
             r.write("f", "1\nM\n3\n4\n5\n6\nedited\n");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "feature"};
         }},
        {"-s ort -s resolve beside an edit to a file HEAD alone changes, both conflicting elsewhere",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             on(r, "main", [&] { r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); r.write("g", "main g\n"); }, "main");
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "feature"};
         }},
        {"-s ort -s ours beside an edit to a file the branch changes, ort refusing it and ours committed",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("g", "G2\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "ours", "--no-edit", "feature"};
         }},
        // Untracked files where no try writes stay through every try and rewind.
        {"-s ort -s resolve beside untracked and ignored files out of the way, both conflicting",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.write(".git/info/exclude", "*.log\n");
             r.write("u", "untracked\n");
             r.write("d/u", "untracked\n");
             r.write("n/u.log", "ignored\n");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "feature"};
         }},
        {"-s resolve -s ort beside an untracked file and a local edit, the first merging cleanly",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("u", "untracked\n");
             r.write("d/x", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "ort", "--no-edit", "feature"};
         }},
        {"-s ort -s ours beside an untracked file, ort conflicting",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.write("d/u", "untracked\n");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "ours", "--no-edit", "feature"};
         }},
        {"-s ort -s resolve beside an untracked file and a deleted one, into a branch whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             lines_conflict(r);
             reuse_hooks_link(r);
             r.write("d/u", "untracked\n");
             fs::remove(r.path() / "del");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "feature"};
         }},
        // Strategy options handed to each try: resolve hands them to its read of the trees,
        // which refuses them, and fails.
        {"-X ours -s resolve -s ort, resolve refusing the option and ort merging cleanly",
         [](const GitRepo& r) {
             lines_conflict(r);
             return std::vector<std::string>{"merge", "-X", "ours", "-s", "resolve", "-s", "ort", "--no-edit", "feature"};
         }},
        {"-s ort -s resolve -X ignore-space-change beside a local edit, ort conflicting and made again",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.write("d/x", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "-X", "ignore-space-change", "feature"};
         }},
        {"-X histogram -s resolve -s recursive --no-commit, the last conflicting",
         [](const GitRepo& r) {
             lines_conflict(r);
             return std::vector<std::string>{"merge", "--no-commit", "-X", "histogram", "-s", "resolve", "-s", "recursive",
                                             "feature"};
         }},
        {"-X theirs -s resolve -s ort into a branch whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             lines_conflict(r);
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-X", "theirs", "-s", "resolve", "-s", "ort", "--no-edit", "feature"};
         }},
        // The hooks around the commit run on the strategy chosen, as of it alone.
        {"-s recursive -s ort with the commit hooks, the first merging cleanly",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "recursive", "-s", "ort", "--no-edit", "feature"};
         }},
        {"-s ort -s ours beside a local edit, ort conflicting, ours stopped by the commit-msg hook",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.write("d/x", "edited\n");
             commit_hooks(r, 0, 0, 1);
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "ours", "--no-edit", "feature"};
         }},
        {"-s ort -s ours with the commit hooks, ort conflicting and ours committed",
         [](const GitRepo& r) {
             lines_conflict(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "ours", "--no-edit", "feature"};
         }},
        {"-s ort -s recursive, the first merging cleanly, stopped by the pre-merge-commit hook",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             commit_hooks(r, 1, 0, 0);
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "recursive", "--no-edit", "feature"};
         }},
        // Beside the resolve strategy alike: the hooks see what the tries left (AUTO_MERGE of
        // ort's conflicted try) and speak after the tries' words.
        {"-s resolve -s ort with the commit hooks, resolve merging cleanly",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "ort", "--no-edit", "feature"};
         }},
        {"-s resolve -s ort, resolve merging cleanly, stopped by the pre-merge-commit hook",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             commit_hooks(r, 1, 0, 0);
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "ort", "--no-edit", "feature"};
         }},
        {"-s ort -s resolve with the commit hooks, ort conflicting and resolve committed",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s ort -s resolve beside a local edit, ort conflicting, resolve stopped by the commit-msg hook",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             r.write("d/x", "edited\n");
             commit_hooks(r, 0, 0, 1);
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s ort -s resolve, ort conflicting, resolve stopped by the prepare-commit-msg hook",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             commit_hooks(r, 0, 1, 0);
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s ort -s resolve -m with the commit hooks, ort conflicting and resolve committed",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "-m", "Merged by hand", "feature"};
         }},
        {"-s resolve -s ours with the commit hooks, resolve conflicting and ours committed",
         [](const GitRepo& r) {
             lines_conflict(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "ours", "--no-edit", "feature"};
         }},
        {"-s resolve -s ours beside a local edit, resolve conflicting, ours stopped by the pre-merge-commit hook",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.write("d/x", "edited\n");
             commit_hooks(r, 1, 0, 0);
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "ours", "--no-edit", "feature"};
         }},
        {"-s resolve -s ours with the commit hooks, resolve merging cleanly",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\n6\nM\n", "main");
             commit_hooks(r, 0, 0, 1);
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "ours", "--no-edit", "feature"};
         }},
        {"-X ours -s resolve -s ort with the commit hooks, resolve refusing the option and ort committed",
         [](const GitRepo& r) {
             lines_conflict(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-X", "ours", "-s", "resolve", "-s", "ort", "--no-edit", "feature"};
         }},
        {"-s ort -s resolve --no-verify with the commit hooks, ort conflicting and resolve committed",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             commit_hooks(r, 1, 0, 1);
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "--no-verify", "--no-edit", "feature"};
         }},
        {"-s resolve -s ort with the commit hooks, resolve leaving fewer conflicts: made again, no hook run",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"mv", "g", "h"}); r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             on(r, "main", [&] { r.git({"rm", "-q", "g"}); r.write("f", "1\nM\n3\n4\n5\n6\n7\n"); }, "main");
             r.write("d/x", "edited\n");
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "ort", "feature"};
         }},
        {"-s ort -s resolve --no-commit with the commit hooks, the second clean: no hook run",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "--no-commit", "feature"};
         }},
        {"-s ort -s resolve -e with the commit hooks, ort conflicting and resolve committed",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "-e", "--log", "feature"};
         }},
        {"-s resolve -s ours, resolve conflicting, a prepare-commit-msg hook emptying the message",
         [](const GitRepo& r) {
             lines_conflict(r);
             test::write_file(r.path() / ".git/hooks/prepare-commit-msg", "#!/bin/sh\n: > \"$1\"\n");
             fs::permissions(r.path() / ".git/hooks/prepare-commit-msg", fs::perms::owner_all);
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "ours", "feature"};
         }},
        {"-s ort -s resolve with the commit hooks where a .git file names the Git folder, resolve committed",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             commit_hooks(r, 0, 0, 0);
             git_dir_beside(r);
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s ort -s resolve with the commit hooks into a branch whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             reuse_hooks_link(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "--no-edit", "feature"};
         }},
        // Left to git: what git sets aside and puts back between tries, what a try meets in the
        // work tree, a recursive merge that is not ort's, a strategy not written here.
        {"-s ort -s resolve beside the only file of a folder deleted: git's",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             fs::remove(r.path() / "d/x");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "--no-edit", "feature"};
         },
         true},
        {"-s ort -s resolve beside a staged change and the only file of a folder deleted: git's",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.write("g", "staged\n");
             r.git({"add", "g"});
             fs::remove(r.path() / "d/x");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "feature"};
         },
         true},
        {"-s ort -s resolve beside a staged change and an untracked file where the branch renames a file: left as it is",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             r.write("d/x", "staged\n");
             r.git({"add", "d/x"});
             r.write("h", "untracked\n");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "--no-edit", "feature"};
         }},
        // An entry added with intent-to-add is what git's stash cannot save: past git's merge's own
        // refusal (of resolve alone) the merge dies on the first whose file is there. Where every
        // such file is gone git's put-back drops the entries: git's.
        {"-s ort -s resolve beside an entry added with intent-to-add: the stash failing on it",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.write("n", "new\n");
             r.git({"add", "-N", "n"});
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "feature"};
         }},
        {"-s ort -s ours beside entries added with intent-to-add, the first one's file gone, a staged change and an edit: the stash failing on the second",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.write("m", "new\n");
             r.write("n", "new\n");
             r.git({"add", "-N", "m", "n"});
             fs::remove(r.path() / "m");
             r.write("g", "staged\n");
             r.git({"add", "g"});
             r.write("d/x", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "ours", "feature"};
         }},
        {"-s resolve -s resolve beside an entry added with intent-to-add and a staged change: git's merge refusing both",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("n", "new\n");
             r.git({"add", "-N", "n"});
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "resolve", "feature"};
         }},
        {"-s ort -s resolve beside an entry added with intent-to-add whose file is gone and a staged change: git's",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.write("n", "new\n");
             r.git({"add", "-N", "n"});
             fs::remove(r.path() / "n");
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "feature"};
         },
         true},
        // Beside staged changes each try refuses them before it writes; git's put-back between
        // them reads HEAD's tree anew over anything untracked in its way. Out of that way
        // untracked and ignored files, and a repository of its own, stay as they are.
        {"-s ort -s resolve beside a staged change, untracked and ignored files and a repository of its own out of the put-back's way",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.write("g", "staged\n");
             r.git({"add", "g"});
             r.write("u", "untracked\n");
             r.write("d/sub/u", "untracked\n");
             r.write("i.log", "ignored\n");
             test::write_file(r.path() / ".git/info/exclude", "*.log\n");
             fs::create_directories(r.path() / "nested");
             in(r.path() / "nested", {"init", "-q"});
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "feature"};
         }},
        {"-s ort -s resolve beside a staged removal whose file is kept untracked: git's",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.git({"rm", "-q", "--cached", "del"});
             r.write("del", "kept\n");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "feature"};
         },
         true},
        {"-s ort -s resolve beside a staged removal and an untracked file where HEAD has the file removed: git's",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.git({"rm", "-q", "g"});
             r.write("g/u", "untracked\n");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "feature"};
         },
         true},
        {"-s ort -s resolve beside a staged removal whose place an empty folder takes: git's",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.git({"rm", "-q", "g"});
             fs::create_directories(r.path() / "g");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "feature"};
         },
         true},
        // git's put-back writes each file it set aside anew through the conversions: with
        // core.autocrlf on, or attributes from anywhere, the bytes it leaves may not be those
        // that were there.
        {"-s ort -s resolve beside a staged file and an edit under core.autocrlf: git's, its put-back writing them with CRLF",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.git({"config", "core.autocrlf", "true"});
             r.write("n", "staged\n");
             r.git({"add", "n"});
             r.write("g", "edited\n");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "feature"};
         },
         true},
        {"-s resolve -s ort --no-commit beside a staged change, HEAD's attributes asking for CRLF: git's",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.commit_file(".gitattributes", "* text eol=crlf\n", "attributes");
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "--no-commit", "-s", "resolve", "-s", "ort", "feature"};
         },
         true},
        {"-s ort -s resolve beside a staged change and an untracked attributes file asking for CRLF: git's",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.write("g", "staged\n");
             r.git({"add", "g"});
             r.write(".gitattributes", "g text eol=crlf\n");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "feature"};
         },
         true},
        {"-s recursive -s ours beside a staged change through a filter of the Git folder's attributes: git's",
         [](const GitRepo& r) {
             lines_conflict(r);
             test::write_file(r.path() / ".git/info/attributes", "g filter=up\n");
             r.git({"config", "filter.up.smudge", "tr a-z A-Z"});
             r.git({"config", "filter.up.clean", "cat"});
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "recursive", "-s", "ours", "feature"};
         },
         true},
        // ort names the staged paths on one line as they are (git's message shows a control
        // character but a tab or a line break as '?', and ends at 4,095 bytes), renames found as
        // diff.renames says and named by their new path; resolve lists them quoted as git's
        // diff-index quotes them.
        {"-s ort -s resolve beside staged names git quotes",
         [](const GitRepo& r) {
             lines_conflict(r);
             for (const char* name : {"sp ace", "q\"uote", "back\\slash", "\xc3\xa9t\xc3\xa9", "t\tab", "c\x01trl", "new\nline"})
                 r.write(name, "staged\n");
             r.git({"add", "-A"});
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "feature"};
         }},
        {"-s resolve -s resolve beside a staged name git quotes, core.quotePath off: git's merge refusing it",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"config", "core.quotePath", "false"});
             r.write("\xc3\xa9t\xc3\xa9 \"q\"", "staged\n");
             r.git({"add", "-A"});
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "resolve", "feature"};
         }},
        {"-s ort -s resolve --no-commit beside staged renames and core.quotePath off: ort naming the new paths",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.git({"config", "core.quotePath", "false"});
             r.git({"mv", "g", "\xc3\xa9"});
             r.git({"mv", "d/x", "d/y"});
             return std::vector<std::string>{"merge", "--no-commit", "-s", "ort", "-s", "resolve", "feature"};
         }},
        {"-s recursive -s ours beside a staged rename, diff.renames off: both paths named",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.git({"config", "diff.renames", "false"});
             r.git({"mv", "g", "gg"});
             return std::vector<std::string>{"merge", "-s", "recursive", "-s", "ours", "feature"};
         }},
        {"-s resolve -s resolve beside a staged rename and a copy, diff.renames=copies: the new paths alone",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"config", "diff.renames", "copies"});
             r.git({"mv", "del", "moved"});
             r.write("g2", "g\n");
             r.write("g", "g\nchanged\n");
             r.git({"add", "-A"});
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "resolve", "feature"};
         }},
        {"-s ort -s resolve beside four hundred staged files: ort's refusal cut where git's message ends",
         [](const GitRepo& r) {
             lines_conflict(r);
             for (int i = 1; i <= 400; ++i) r.write("long/file-with-a-long-name-" + std::to_string(i), "staged\n");
             r.git({"add", "-A"});
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "feature"};
         }},
        {"-s resolve -s resolve --no-commit beside a staged change: each try refusing it",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "--no-commit", "-s", "resolve", "-s", "resolve", "feature"};
         }},
        {"-s ort -s resolve beside an untracked file in the way of the branch's: git's",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             r.write("h", "untracked\n");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "--no-edit", "feature"};
         },
         true},
        {"-s ort -s resolve beside an untracked file out of the way, a side renaming: git's",
         [](const GitRepo& r) {
             rename_here_edit_there(r, true);
             r.write("u", "untracked\n");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "feature"};
         },
         true},
        {"-s ort -s resolve beside an untracked file under a file the branch deletes: git's",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.git({"rm", "-q", "g"}); r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.git({"rm", "-q", "g"});
             r.git({"commit", "-qm", "gone"});
             r.write("g/u", "untracked\n");
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "feature"};
         },
         true},
        {"-s recursive -s ort on a rename against a deletion: git's",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             return std::vector<std::string>{"merge", "-s", "recursive", "-s", "ort", "feature"};
         },
         true},
        {"--squash -s ort -s resolve, the last conflicting: git's",
         [](const GitRepo& r) {
             lines_conflict(r);
             return std::vector<std::string>{"merge", "--squash", "-s", "ort", "-s", "resolve", "feature"};
         },
         true},
        {"-s ort -s resolve of an annotated tag whose name a branch has too: the tag merged, as of one strategy",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             r.git({"tag", "-a", "-m", "tagged", "v2", "feature"});
             r.git({"branch", "v2", "main"});
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "--no-edit", "v2"};
         }},
        // Of resolve alone with one merge base git first tries its really trivial merge: where
        // that merges, the merge is -s resolve's; where it fails ("Nope.") the tries follow.
        {"-s resolve -s resolve, the really trivial merge merging",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve -s resolve, the really trivial merge failing and both tries conflicting: the last kept",
         [](const GitRepo& r) {
             lines_conflict(r);
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "resolve", "feature"};
         }},
        {"pull.twohead naming resolve twice beside a local edit, the really trivial merge failing and the first try merging",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\n2\n3\n4\n5\nM\n7\n", "main");
             r.git({"config", "pull.twohead", "resolve resolve"});
             r.write("d/x", "edited\n");
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"-s resolve -s resolve beside an edit in the really trivial merge's way: it and each try refusing it",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.write("f", "edited\n");
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve -s resolve, the really trivial merge merging a branch whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-s resolve -s resolve, the really trivial merge failing on a branch whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             lines_conflict(r);
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-s", "resolve", "-s", "resolve", "feature"};
         }},
        {"-X theirs -s ort -s ours: ort merges with theirs",
         [](const GitRepo& r) {
             lines_conflict(r);
             return std::vector<std::string>{"merge", "-X", "theirs", "-s", "ort", "-s", "ours", "--no-edit", "feature"};
         }},
        // pull.octopus naming a list for several heads: the two-head strategies refuse them, the
        // octopus strategy's conflicts are made again where a strategy was tried after it, and
        // the ours strategy merges once the others before it have refused.
        {"pull.octopus naming octopus then ort, the last head conflicting: octopus's conflicts made again",
         [](const GitRepo& r) {
             heads_conflicting(r);
             r.git({"config", "pull.octopus", "octopus ort"});
             return std::vector<std::string>{"merge", "a", "b", "d"};
         }},
        {"pull.octopus naming recursive then octopus, the last head conflicting: octopus's conflicts stand",
         [](const GitRepo& r) {
             heads_conflicting(r);
             r.git({"config", "pull.octopus", "recursive octopus"});
             return std::vector<std::string>{"merge", "--no-commit", "a", "b", "d"};
         }},
        {"pull.octopus naming resolve, octopus and subtree, a head before the last conflicting: none handles them",
         [](const GitRepo& r) {
             heads_conflicting(r);
             r.git({"config", "pull.octopus", "resolve octopus subtree"});
             return std::vector<std::string>{"merge", "a", "d", "b"};
         }},
        {"pull.octopus naming ort then resolve: none handles the heads",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "ort resolve"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"pull.octopus naming resolve then ours: merged as -s ours merges",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "resolve ours"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"pull.octopus naming ort, subtree then ours, -q --no-commit",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "ort subtree ours"});
             return std::vector<std::string>{"merge", "-q", "--no-commit", "a", "b", "c"};
         }},
        {"pull.octopus naming ort then ours, the commit stopped by pre-merge-commit",
         [](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 1, 0, 0);
             r.git({"config", "pull.octopus", "ort ours"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"pull.octopus naming ort then octopus, a branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "b");
             r.git({"config", "pull.octopus", "ort octopus"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"pull.octopus naming octopus then ort, the last head conflicting, a branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             heads_conflicting(r);
             reuse_hooks_link_on(r, "b");
             r.git({"config", "pull.octopus", "octopus ort"});
             return std::vector<std::string>{"merge", "a", "b", "d"};
         }},
        {"pull.octopus naming octopus then ours, HEAD behind the first head: HEAD kept a parent",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"reset", "-q", "--hard", "main~1"});
             r.git({"config", "pull.octopus", "octopus ours"});
             return std::vector<std::string>{"merge", "a", "b"};
         }},
        {"pull.octopus naming octopus, ort then ours, the last head conflicting: ours merges",
         [](const GitRepo& r) {
             heads_conflicting(r);
             r.git({"config", "pull.octopus", "octopus ort ours"});
             return std::vector<std::string>{"merge", "a", "b", "d"};
         }},
        {"pull.octopus naming octopus then ours --no-commit, a head before the last conflicting: ours stops before its commit",
         [](const GitRepo& r) {
             heads_conflicting(r);
             r.git({"config", "pull.octopus", "octopus ours"});
             return std::vector<std::string>{"merge", "--no-commit", "a", "d", "b"};
         }},
        {"pull.octopus naming octopus then ours, the last head conflicting, the commit stopped by pre-merge-commit",
         [](const GitRepo& r) {
             heads_conflicting(r);
             commit_hooks(r, 1, 0, 0);
             r.git({"config", "pull.octopus", "octopus ours"});
             return std::vector<std::string>{"merge", "a", "b", "d"};
         }},
        {"pull.octopus naming octopus then ours, the last head conflicting, a branch reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             heads_conflicting(r);
             reuse_hooks_link_on(r, "b");
             r.git({"config", "pull.octopus", "octopus ours"});
             return std::vector<std::string>{"merge", "a", "b", "d"};
         }},
        // The ours strategy among several reads none of the options handed to each.
        {"-X patience -s ort -s ours, ort conflicting: the ours strategy merges",
         [](const GitRepo& r) {
             lines_conflict(r);
             return std::vector<std::string>{"merge", "-X", "patience", "-s", "ort", "-s", "ours", "--no-edit", "feature"};
         }},
        {"-X theirs -s resolve -s ours, resolve failing on the option: the ours strategy merges",
         [](const GitRepo& r) {
             lines_conflict(r);
             return std::vector<std::string>{"merge", "-X", "theirs", "-s", "resolve", "-s", "ours", "--no-edit", "feature"};
         }},
        {"-X ours -X theirs -s ours -s ort with a staged change: each refuses it",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-X", "ours", "-X", "theirs", "-s", "ours", "-s", "ort", "feature"};
         }},
        {"pull.octopus naming ort then octopus with a local edit: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "ort octopus"});
             r.write("fm", "edited\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         },
         true},
        {"pull.octopus naming ort then octopus beside an untracked file: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "ort octopus"});
             r.write("untracked", "mine\n");
             return std::vector<std::string>{"merge", "a", "b", "c"};
         },
         true},
        {"pull.octopus naming ort then octopus --squash: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "pull.octopus", "ort octopus"});
             return std::vector<std::string>{"merge", "--squash", "a", "b", "c"};
         },
         true},
        {"pull.octopus naming octopus twice: git's",
         [](const GitRepo& r) {
             heads_conflicting(r);
             r.git({"config", "pull.octopus", "octopus ort octopus"});
             return std::vector<std::string>{"merge", "a", "b", "d"};
         },
         true},
        {"-s ort -s octopus: git's",
         [](const GitRepo& r) {
             lines_conflict(r);
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "octopus", "feature"};
         },
         true},
    };
    merges_like_git(cases);
}

// feature_by_another with "v2", an OpenPGP-signed tag of feature's tip.
void signed_tag_of_feature(const GitRepo& r) {
    feature_by_another(r);
    r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "v2", "feature"});
    r.git({"verify-tag", "v2"});
}

// An executable shell script `name` beside the work tree (outside it) running `body`: its path.
fs::path program_beside(const GitRepo& r, const std::string& name, const std::string& body) {
    const fs::path p = fs::weakly_canonical(r.path() / "..") / name;
    test::write_file(p, "#!/bin/sh\n" + body);
    fs::permissions(p, fs::perms::owner_all);
    return p;
}

// Signatures checked and made as git's merge checks and makes them, beside the merge table: the
// trust gpg.minTrustLevel asks for, signatures expired or made by keys expired or revoked since,
// X.509 by gpgsm, and signing keys given empty or as options would be.
TEST(MergeLikeGit, SignaturesAreCheckedAndMadeAsGitsAre) {
    const ThrowAwayKeys keys;
    const MergeCase cases[] = {
        // The ours strategy never fast-forwards: under --ff-only it makes its commit, signed.
        {"-s ours --ff-only -S where a fast-forward would do, signed by the committer's key",
         [&](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             return std::vector<std::string>{"merge", "-s", "ours", "--ff-only", "-S", "--no-edit", "feature"};
         }},
        {"-s ours --ff-only with commit.gpgSign of a signed tag, its mergetag inside what is signed",
         [&](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "v2", "feature"});
             r.commit_file("h", "h\n", "main");
             r.git({"config", "commit.gpgSign", "true"});
             return std::vector<std::string>{"merge", "-s", "ours", "--ff-only", "--no-edit", "v2"};
         }},
        {"-s ours -S of two branches",
         [&](const GitRepo& r) {
             three_branches(r);
             return std::vector<std::string>{"merge", "-s", "ours", "-S", "--no-edit", "a", "b"};
         }},
        {"--verify-signatures of a key trusted marginally, taken without gpg.minTrustLevel",
         [&](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             signed_again(r, "feature", "marginal@example.com", keys.other_gpg().string());
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"--verify-signatures of a key trusted never, refused without gpg.minTrustLevel",
         [&](const GitRepo& r) {
             feature_by_another(r);
             signed_again(r, "feature", "never@example.com", keys.other_gpg().string());
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"gpg.minTrustLevel undefined takes a key given no trust",
         [&](const GitRepo& r) {
             feature_by_another(r);
             signed_again(r, "feature", "other@example.com", keys.other_gpg().string());
             r.git({"config", "gpg.minTrustLevel", "undefined"});
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"gpg.minTrustLevel undefined still refuses a key trusted never",
         [&](const GitRepo& r) {
             feature_by_another(r);
             signed_again(r, "feature", "never@example.com", keys.other_gpg().string());
             r.git({"config", "gpg.minTrustLevel", "undefined"});
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"gpg.minTrustLevel never refuses a key given no trust",
         [&](const GitRepo& r) {
             feature_by_another(r);
             signed_again(r, "feature", "other@example.com", keys.other_gpg().string());
             r.git({"config", "gpg.minTrustLevel", "never"});
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"gpg.minTrustLevel never refuses a key trusted never",
         [&](const GitRepo& r) {
             feature_by_another(r);
             signed_again(r, "feature", "never@example.com", keys.other_gpg().string());
             r.git({"config", "gpg.minTrustLevel", "never"});
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"gpg.minTrustLevel marginal takes a key trusted marginally",
         [&](const GitRepo& r) {
             feature_by_another(r);
             signed_again(r, "feature", "marginal@example.com", keys.other_gpg().string());
             r.git({"config", "gpg.minTrustLevel", "marginal"});
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"gpg.minTrustLevel fully refuses a key trusted marginally",
         [&](const GitRepo& r) {
             feature_by_another(r);
             signed_again(r, "feature", "marginal@example.com", keys.other_gpg().string());
             r.git({"config", "gpg.minTrustLevel", "fully"});
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"gpg.minTrustLevel fully takes a key trusted fully, fast-forwarded",
         [&](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             signed_again(r, "feature", "fully@example.com", keys.other_gpg().string());
             r.git({"config", "gpg.minTrustLevel", "fully"});
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"gpg.minTrustLevel ULTIMATE, in capitals, refuses a key trusted fully",
         [&](const GitRepo& r) {
             feature_by_another(r);
             signed_again(r, "feature", "fully@example.com", keys.other_gpg().string());
             r.git({"config", "gpg.minTrustLevel", "ULTIMATE"});
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"gpg.minTrustLevel Ultimate takes the committer's own key",
         [&](const GitRepo& r) {
             feature_by_another(r);
             signed_again(r, "feature", "test@example.com");
             r.git({"config", "gpg.minTrustLevel", "Ultimate"});
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"gpg.minTrustLevel marginal with a commit whose signature does not match it, refused",
         [&](const GitRepo& r) {
             feature_by_another(r);
             signed_again(r, "feature", "signer@example.com");
             r.git({"config", "gpg.minTrustLevel", "marginal"});
             std::string object = r.git({"cat-file", "commit", "feature"});
             object.replace(object.rfind("with a body"), 11, "with a lie!");
             r.git({"branch", "-f", "feature",
                    trimmed(test::run_command({"git", "hash-object", "-t", "commit", "-w", "--stdin"}, r.path(), object).out)});
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"gpg.minTrustLevel undefined taking a key given no trust, of a tip whose link to the hooks is reused as a folder",
         [&](const GitRepo& r) {
             feature_by_another(r);
             reuse_hooks_link(r);
             r.git({"branch", "-f", "feature",
                    trimmed(r.git({"-c", "gpg.program=" + keys.other_gpg().string(), "commit-tree", "-Sother@example.com",
                                   "feature^{tree}", "-p", "feature", "-m", "signed"}))});
             r.git({"config", "gpg.minTrustLevel", "undefined"});
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        // SSH: an allowed signer is trusted fully, a key no allowed signer has is refused at
        // every level.
        {"gpg.minTrustLevel fully takes an SSH signature by an allowed signer",
         [&](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.allowedSignersFile", keys.allowed_signers().string()});
             signed_again(r, "feature", keys.ssh_key().string());
             r.git({"config", "gpg.minTrustLevel", "fully"});
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"gpg.minTrustLevel ultimate refuses an SSH signature by an allowed signer",
         [&](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.allowedSignersFile", keys.allowed_signers().string()});
             signed_again(r, "feature", keys.ssh_key().string());
             r.git({"config", "gpg.minTrustLevel", "ultimate"});
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"gpg.minTrustLevel undefined still refuses an SSH signature no allowed signer has",
         [&](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.allowedSignersFile", keys.allowed_signers().string()});
             signed_again(r, "feature", keys.stranger_ssh_key().string());
             r.git({"config", "gpg.minTrustLevel", "undefined"});
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"a gpg.minTrustLevel git cannot read, refused in git's words with nothing checked",
         [&](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "gpg.minTrustLevel", "somewhat"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"an empty gpg.minTrustLevel with --verify-signatures, refused in git's words",
         [&](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             signed_again(r, "feature", "signer@example.com");
             r.git({"config", "gpg.minTrustLevel", ""});
             return std::vector<std::string>{"merge", "--verify-signatures", "feature"};
         }},
        {"a gpg.minTrustLevel without a value, included from another file, refused in git's words",
         [&](const GitRepo& r) {
             feature_by_another(r);
             test::write_file(r.path() / "../trust.inc", "[gpg]\n\tminTrustLevel\n");
             r.git({"config", "include.path", "../../trust.inc"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"a gpg.minTrustLevel git cannot read, into a tree whose link to the hooks is reused as a folder",
         [&](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             reuse_hooks_link(r);
             r.git({"config", "gpg.minTrustLevel", "fullY "});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"--verify-signatures of a signature made by a key that has expired since, refused as no signature",
         [&](const GitRepo& r) {
             feature_by_another(r);
             signed_again(r, "feature", "expired@example.com", keys.past_gpg().string());
             EXPECT_EQ(r.git({"log", "-1", "--format=%G?", "feature", "--"}), "Y\n");
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"--verify-signatures of a signature made by a key revoked since, refused as no signature",
         [&](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             signed_again(r, "feature", "revoked@example.com", keys.past_gpg().string());
             EXPECT_EQ(r.git({"log", "-1", "--format=%G?", "feature", "--"}), "R\n");
             return std::vector<std::string>{"merge", "--verify-signatures", "feature"};
         }},
        {"--verify-signatures of a signature that has expired, refused as no signature whatever gpg.minTrustLevel",
         [&](const GitRepo& r) {
             feature_by_another(r);
             signed_again(r, "feature", "past@example.com", keys.short_sig_gpg().string());
             EXPECT_EQ(r.git({"log", "-1", "--format=%G?", "feature", "--"}), "X\n");
             r.git({"config", "gpg.minTrustLevel", "undefined"});
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"merge.verifySignatures that git does not read as a boolean, refused in git's words",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "merge.verifySignatures", "maybe"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        // A key given empty names none (user.signingKey's, else the committer's); one that
        // starts with "-" is only a name to gpg, which cannot sign with it.
        {"--gpg-sign= with an empty key and user.signingKey: signed by user.signingKey's key",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "user.signingKey", "signer@example.com"});
             return std::vector<std::string>{"merge", "--gpg-sign=", "--no-edit", "feature"};
         }},
        {"-S with a key that starts with a dash: gpg's refusal, the merge's state left",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "-S-u", "--no-edit", "feature"};
         }},
        {"--gpg-sign=--output=planted: gpg's refusal, as git's merge meets it",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "--gpg-sign=--output=planted", "--no-edit", "feature"};
         }},
        {"--gpg-sign= of a merge into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             feature_by_another(r);
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "--gpg-sign=", "--no-edit", "feature"};
         }},
        // A signed tag merged with a commit to sign: the mergetag header is inside what is
        // signed, the signature after it.
        {"commit.gpgSign of a signed tag merged by the resolve strategy",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "v2", "feature"});
             r.git({"verify-tag", "v2"});
             r.git({"config", "commit.gpgSign", "true"});
             return std::vector<std::string>{"merge", "-s", "resolve", "--no-edit", "v2"};
         }},
        {"-S of a signed tag merged by the ours strategy with user.signingKey",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed\n\nwith a body", "v2", "feature"});
             r.git({"verify-tag", "v2"});
             r.git({"config", "user.signingKey", "signer@example.com"});
             return std::vector<std::string>{"merge", "-s", "ours", "-S", "--no-edit", "v2"};
         }},
        {"-s ort -s resolve of a signed tag, the second clean",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "v2", "feature"});
             r.git({"verify-tag", "v2"});
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "--no-edit", "v2"};
         }},
        {"-s resolve -s ort --no-commit of a signed tag, both conflicting",
         [](const GitRepo& r) {
             lines_conflict(r);
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "v2", "feature"});
             r.git({"verify-tag", "v2"});
             return std::vector<std::string>{"merge", "--no-commit", "-s", "resolve", "-s", "ort", "v2"};
         }},
        // Several strategies: the signature of what is merged checked once before the tries, the
        // commit of the one chosen signed.
        {"commit.gpgSign -s ort -s resolve, the second clean",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             r.git({"config", "commit.gpgSign", "true"});
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-S -s ort -s ours, ort conflicting",
         [](const GitRepo& r) {
             lines_conflict(r);
             return std::vector<std::string>{"merge", "-S", "-s", "ort", "-s", "ours", "--no-edit", "feature"};
         }},
        {"-S -s ort -s resolve, both conflicting: nothing signed",
         [](const GitRepo& r) {
             lines_conflict(r);
             return std::vector<std::string>{"merge", "-S", "-s", "ort", "-s", "resolve", "feature"};
         }},
        {"-S -s ort -s resolve of a signed tag, the second clean",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "v2", "feature"});
             r.git({"verify-tag", "v2"});
             return std::vector<std::string>{"merge", "-S", "-s", "ort", "-s", "resolve", "--no-edit", "v2"};
         }},
        {"--verify-signatures -s ort -s resolve of a good signature, the second clean",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             signed_again(r, "feature", "signer@example.com");
             return std::vector<std::string>{"merge", "--verify-signatures", "-s", "ort", "-s", "resolve", "--no-edit",
                                             "feature"};
         }},
        {"--verify-signatures -s ort -s resolve of a good signature, both conflicting",
         [](const GitRepo& r) {
             lines_conflict(r);
             signed_again(r, "feature", "signer@example.com");
             return std::vector<std::string>{"merge", "--verify-signatures", "-s", "resolve", "-s", "ort", "feature"};
         }},
        {"merge.verifySignatures -s ort -s resolve of an unsigned commit, refused before any try",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             r.git({"config", "merge.verifySignatures", "true"});
             return std::vector<std::string>{"merge", "-s", "ort", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-S -s ort -s resolve into a tree whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             rename_against_deletion(r);
             reuse_hooks_link(r);
             return std::vector<std::string>{"merge", "-S", "-s", "ort", "-s", "resolve", "--no-edit", "feature"};
         }},
        {"-S -e -s resolve -s ort, the first clean: git's, as of resolve alone beside an editor",
         [](const GitRepo& r) {
             feature_by_another(r);
             return std::vector<std::string>{"merge", "-S", "-e", "-s", "resolve", "-s", "ort", "feature"};
         },
         true},
        {"-S with a key of gpg.program's own keyring, of a signed tag",
         [&](const GitRepo& r) {
             feature_by_another(r);
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "v2", "feature"});
             r.git({"verify-tag", "v2"});
             r.git({"config", "gpg.program", keys.other_gpg().string()});
             return std::vector<std::string>{"merge", "-Sother@example.com", "--no-edit", "v2"};
         }},
        {"-S with a key gpg does not have, of a signed tag: git's words, the merge's state left",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "v2", "feature"});
             r.git({"verify-tag", "v2"});
             return std::vector<std::string>{"merge", "-Snobody@example.com", "--no-edit", "v2"};
         }},
        {"-S with gpg.format x509 of a signed tag",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "v2", "feature"});
             r.git({"verify-tag", "v2"});
             r.git({"config", "gpg.format", "x509"});
             return std::vector<std::string>{"merge", "-Sx509@example.com", "--no-edit", "v2"};
         }},
        {"-S of a signed tag on a commit reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             feature_by_another(r);
             reuse_hooks_link(r);
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "v2", "feature"});
             r.git({"verify-tag", "v2"});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        // The program git would sign with, where the settings name it oddly: the one set last of
        // gpg.program and gpg.openpgp.program, an empty one or one that is not there failing in
        // git's words, an empty user.signingKey handed to gpg as it is.
        {"-S of a signed tag with a gpg.program that is not there: git's words, the merge's state left",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.program", (r.path() / "../no-such-gpg").string()});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S of a signed tag with gpg.program named by a name found nowhere on the PATH",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.program", "no-such-gpg"});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S of a signed tag with gpg.program found on the PATH only as a file none may run",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             const fs::path bin = keys.allowed_signers().parent_path() / "unrunnable-bin";
             fs::create_directories(bin);
             test::write_file(bin / "qm-unrunnable-gpg", "#!/bin/sh\nexit 0\n");
             fs::permissions(bin / "qm-unrunnable-gpg", fs::perms::owner_read | fs::perms::owner_write);
             r.git({"config", "gpg.program", "qm-unrunnable-gpg"});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         },
         false,
         {{"PATH", (keys.allowed_signers().parent_path() / "unrunnable-bin").string() + ":" + std::getenv("PATH")}}},
        {"-S of a signed tag with gpg.program set empty",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.program", ""});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S of a signed tag with gpg.openpgp.program, then gpg.program set: the last one signs",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             test::write_file(r.path() / ".git/config", test::read_file(r.path() / ".git/config") +
                                                            "[gpg \"openpgp\"]\n\tprogram = false\n[gpg]\n\tprogram = " +
                                                            keys.other_gpg().string() + "\n");
             return std::vector<std::string>{"merge", "-Sother@example.com", "--no-edit", "v2"};
         }},
        {"-S of a signed tag with gpg.program, then gpg.openpgp.program set: the last one signs",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.program", "false"});
             r.git({"config", "gpg.openpgp.program", keys.other_gpg().string()});
             return std::vector<std::string>{"merge", "-Sother@example.com", "--no-edit", "v2"};
         }},
        {"-S of a signed tag with gpg.openpgp.program set empty after gpg.program",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.program", keys.other_gpg().string()});
             r.git({"config", "gpg.openpgp.program", ""});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"commit.gpgSign of a signed tag with user.signingKey set empty",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "commit.gpgSign", "true"});
             r.git({"config", "user.signingKey", ""});
             return std::vector<std::string>{"merge", "--no-edit", "v2"};
         }},
        // A signing setting written without a value ends git's merge as it reads its settings,
        // whatever it merges and signs, and whatever is set after it.
        {"-S of a signed tag with user.signingKey written without a value: git's refusal of the setting",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             test::write_file(r.path() / ".git/config", test::read_file(r.path() / ".git/config") + "[user]\n\tsigningKey\n");
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"a merge signing nothing with user.signingKey written without a value: git's refusal of the setting",
         [](const GitRepo& r) {
             feature_by_another(r);
             test::write_file(r.path() / ".git/config", test::read_file(r.path() / ".git/config") + "[user]\n\tsigningKey\n");
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"a fast-forward with gpg.ssh.revocationFile written without a value: git's refusal of the setting",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             test::write_file(r.path() / ".git/config",
                              test::read_file(r.path() / ".git/config") + "[gpg \"ssh\"]\n\trevocationFile\n");
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"-s ours of two branches with gpg.x509.program written without a value: git's refusal of the setting",
         [](const GitRepo& r) {
             three_branches(r);
             test::write_file(r.path() / ".git/config",
                              test::read_file(r.path() / ".git/config") + "[gpg \"x509\"]\n\tprogram\n");
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "a", "b"};
         }},
        {"-S of a signed tag with gpg.program written without a value, then set: git's refusal of the setting",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             test::write_file(r.path() / ".git/config", test::read_file(r.path() / ".git/config") + "[gpg]\n\tprogram\n");
             r.git({"config", "--add", "gpg.program", keys.other_gpg().string()});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh of a signed tag, gpg.ssh.defaultKeyCommand written without a value: git's refusal",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             test::write_file(r.path() / ".git/config",
                              test::read_file(r.path() / ".git/config") + "[gpg \"ssh\"]\n\tdefaultKeyCommand\n");
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"a merge with gpg.minTrustLevel written without a value beside merge.stat it cannot read: git's",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "merge.stat", "maybe"});
             test::write_file(r.path() / ".git/config", test::read_file(r.path() / ".git/config") + "[gpg]\n\tminTrustLevel\n");
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         },
         true},
        // A program named by its path that is there but cannot be run: git's words of the start
        // that fails (both its check of the tag and its signature's); one in the work tree or the
        // Git folder is git's to run.
        {"-S of a signed tag with gpg.program a file none may run",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             const fs::path program = program_beside(r, "not-to-run", "exit 0\n");
             fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
             r.git({"config", "gpg.program", program.string()});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S of a signed tag with gpg.program a folder",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.program", fs::weakly_canonical(r.path() / "..").string()});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and a gpg.ssh.program path through a file, of a signed tag",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.program", (program_beside(r, "a-file", "exit 0\n") / "keygen").string()});
             return std::vector<std::string>{"merge", "-S" + keys.ssh_key().string(), "--no-edit", "v2"};
         }},
        {"-S of a signed tag with gpg.program in the work tree named by its whole path: git's",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.write("signer", "#!/bin/sh\nexit 1\n");
             fs::permissions(r.path() / "signer", fs::perms::owner_all);
             r.git({"config", "gpg.program", (r.path() / "signer").string()});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         },
         true},
        {"-S with gpg.format ssh and a gpg.ssh.defaultKeyCommand in the Git folder named by its whole path: git's",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             test::write_file(r.path() / ".git/key-command", "#!/bin/sh\nexit 1\n");
             fs::permissions(r.path() / ".git/key-command", fs::perms::owner_all);
             r.git({"config", "gpg.ssh.defaultKeyCommand", (r.path() / ".git/key-command").string() + " -L"});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         },
         true},
        {"-S of a signed tag with gpg.program a folder, on a commit reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             feature_by_another(r);
             reuse_hooks_link(r);
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "v2", "feature"});
             r.git({"config", "gpg.program", fs::weakly_canonical(r.path() / "..").string()});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S of a signed tag with user.signingKey written without a value, on a commit reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             feature_by_another(r);
             reuse_hooks_link(r);
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "v2", "feature"});
             test::write_file(r.path() / ".git/config", test::read_file(r.path() / ".git/config") + "[user]\n\tsigningKey\n");
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S of a signed tag with gpg.program named relative to the work tree: git's",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.program", "./signer"});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         },
         true},
        // A signed tag merged with a commit to sign in SSH: the commit with its mergetag header
        // in a temporary file, a key given as text in another, handed to gpg.ssh.program.
        {"-S with gpg.format ssh naming the key file, of a signed tag",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.allowedSignersFile", keys.allowed_signers().string()});
             return std::vector<std::string>{"merge", "-S" + keys.ssh_key().string(), "--no-edit", "v2"};
         }},
        {"commit.gpgSign with gpg.format ssh and a key:: literal the agent holds, of a signed tag by the ours strategy",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "commit.gpgSign", "true"});
             r.git({"config", "user.signingKey", "key::" + keys.ssh_public()});
             r.git({"config", "gpg.ssh.allowedSignersFile", keys.allowed_signers().string()});
             return std::vector<std::string>{"merge", "-s", "ours", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and a public key without key::, of a signed tag by the resolve strategy",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.allowedSignersFile", keys.allowed_signers().string()});
             return std::vector<std::string>{"merge", "-s", "resolve", "-S" + keys.ssh_public(), "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and a key:: literal the agent lacks, of a signed tag: ssh-keygen's words",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "user.signingKey",
                    "key::" + trimmed(test::read_file(keys.stranger_ssh_key().string() + ".pub"))});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and a key file that is not there, of a signed tag",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "user.signingKey", (r.path() / "../no-such-key").string()});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and a key file under ~ that is not there, named from the home folder's real path",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "user.signingKey", "~/no-such-key"});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and user.signingKey set empty, of a signed tag",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "user.signingKey", ""});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and no key at all, of a signed tag: git's end",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and gpg.ssh.program set empty, of a signed tag",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.program", ""});
             return std::vector<std::string>{"merge", "-S" + keys.ssh_key().string(), "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and a gpg.ssh.program found nowhere on the PATH, of a signed tag",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.program", "no-such-keygen"});
             return std::vector<std::string>{"merge", "-S" + keys.ssh_key().string(), "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and a gpg.ssh.program path that is not there, of a signed tag",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.program", (r.path() / "../no-such-keygen").string()});
             return std::vector<std::string>{"merge", "-S" + keys.ssh_key().string(), "--no-edit", "v2"};
         }},
        // What the program signing in SSH says: its output let through, its errors reported
        // as git reports them (control characters shown as "?"), a signature it did not write.
        {"gpg.format ssh with a gpg.ssh.program that talks and writes a signature with carriage returns",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "user.signingKey", "key::ssh-ed25519 AAAA made-up"});
             r.git({"config", "gpg.ssh.program",
                    program_beside(r, "talking-keygen",
                                   "echo said on the output\necho said on the errors >&2\n"
                                   "for a; do last=$a; done\nprintf 'sig\\r\\nmore' > \"$last.sig\"\n").string()});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"gpg.format ssh with a gpg.ssh.program that fails with its usage and control characters",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.program",
                    program_beside(r, "failing-keygen",
                                   "echo said on the output\nprintf 'usage: keygen\\n\\033[1mbad\\177\\r\\n' >&2\nexit 3\n")
                        .string()});
             return std::vector<std::string>{"merge", "-S" + keys.ssh_key().string(), "--no-edit", "v2"};
         }},
        {"gpg.format ssh with a gpg.ssh.program that writes no signature",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.program", program_beside(r, "silent-keygen", "exit 0\n").string()});
             return std::vector<std::string>{"merge", "-S" + keys.ssh_key().string(), "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh of a signed tag on a commit reusing a link to the hooks as a folder",
         [&](const GitRepo& r) {
             feature_by_another(r);
             reuse_hooks_link(r);
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "v2", "feature"});
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "user.signingKey", keys.ssh_key().string()});
             r.git({"config", "gpg.ssh.allowedSignersFile", keys.allowed_signers().string()});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        // The key gpg.ssh.defaultKeyCommand prints on its first line, where no other is named;
        // a command that fails or prints no key warned of as git warns, with what it said.
        {"-S with gpg.format ssh and gpg.ssh.defaultKeyCommand asking the agent, of a signed tag",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.defaultKeyCommand", "ssh-add -L"});
             r.git({"config", "gpg.ssh.allowedSignersFile", keys.allowed_signers().string()});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and a gpg.ssh.defaultKeyCommand printing a key:: line ending in a carriage return",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.defaultKeyCommand",
                    program_beside(r, "key-command",
                                   "printf 'key::%s\\r\\nmore\\n' \"$(cat '" + keys.ssh_key().string() + ".pub')\"\n")
                        .string()});
             r.git({"config", "gpg.ssh.allowedSignersFile", keys.allowed_signers().string()});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and a gpg.ssh.defaultKeyCommand printing no key",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.defaultKeyCommand",
                    program_beside(r, "key-command", "echo not a key\necho key::later\necho said >&2\n").string()});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and a gpg.ssh.defaultKeyCommand that fails",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.defaultKeyCommand",
                    program_beside(r, "key-command", "printf 'out\\033'\nprintf 'err\\n' >&2\nexit 4\n").string()});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and a gpg.ssh.defaultKeyCommand found nowhere on the PATH",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.defaultKeyCommand", "no-such-key-command -L"});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh, user.signingKey set empty and gpg.ssh.defaultKeyCommand: the command not run",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "user.signingKey", ""});
             r.git({"config", "gpg.ssh.defaultKeyCommand",
                    program_beside(r, "key-command", "echo ran >&2\nexit 1\n").string()});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        // A signed tag git's message cannot check says why on the errors, as git's merge lets
        // it through, the signature left in the message as comment lines.
        {"an SSH-signed tag merged without gpg.ssh.allowedSignersFile: git's words of its check",
         [&](const GitRepo& r) {
             feature_by_another(r);
             r.git({"-c", "gpg.format=ssh", "-c", "user.signingKey=" + keys.ssh_key().string(), "tag", "-s", "-m",
                    "signed", "v2", "feature"});
             return std::vector<std::string>{"merge", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh of an SSH-signed tag without gpg.ssh.allowedSignersFile: its check's words, signed",
         [&](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "user.signingKey", keys.ssh_key().string()});
             r.git({"tag", "-s", "-m", "ssh-signed", "v3", "feature"});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v3"};
         }},
        {"an SSH-signed tag merged with another branch without gpg.ssh.allowedSignersFile: its check's words",
         [&](const GitRepo& r) {
             feature_by_another(r);
             r.git({"-c", "gpg.format=ssh", "-c", "user.signingKey=" + keys.ssh_key().string(), "tag", "-s", "-m",
                    "signed", "v2", "feature"});
             r.git({"branch", "third", "main~1"});
             on(r, "third", [&] { r.write("t", "t\n"); }, "third");
             return std::vector<std::string>{"merge", "--no-edit", "v2", "third"};
         }},
        {"--squash of an SSH-signed tag and another branch without gpg.ssh.allowedSignersFile: its check's words all the same",
         [&](const GitRepo& r) {
             feature_by_another(r);
             r.git({"-c", "gpg.format=ssh", "-c", "user.signingKey=" + keys.ssh_key().string(), "tag", "-s", "-m",
                    "signed", "v2", "feature"});
             r.git({"branch", "third", "main~1"});
             on(r, "third", [&] { r.write("t", "t\n"); }, "third");
             return std::vector<std::string>{"merge", "--squash", "third", "v2"};
         }},
        {"a signed tag and a branch with a gpg.program that is not there: git's words of its check, the merge made",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"branch", "third", "main~1"});
             on(r, "third", [&] { r.write("t", "t\n"); }, "third");
             r.git({"config", "gpg.program", (r.path() / "../no-such-gpg").string()});
             return std::vector<std::string>{"merge", "third", "v2"};
         }},
        {"--no-commit of a signed tag and a branch with gpg.program found nowhere on the PATH: MERGE_MSG as git's",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"branch", "third", "main~1"});
             on(r, "third", [&] { r.write("t", "t\n"); }, "third");
             r.git({"config", "gpg.program", "qm-no-such-gpg"});
             return std::vector<std::string>{"merge", "--no-commit", "v2", "third"};
         }},
        {"--ff-only of a signed tag and a branch with a gpg.program that is not there: its words, then the refusal",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"branch", "third", "main~1"});
             on(r, "third", [&] { r.write("t", "t\n"); }, "third");
             r.git({"config", "gpg.program", (r.path() / "../no-such-gpg").string()});
             return std::vector<std::string>{"merge", "--ff-only", "v2", "third"};
         }},
        {"--verify-signatures of a signed tag and a branch with a gpg.program that is not there: its words, then the refusal",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"branch", "third", "main~1"});
             on(r, "third", [&] { r.write("t", "t\n"); }, "third");
             r.git({"config", "gpg.program", (r.path() / "../no-such-gpg").string()});
             return std::vector<std::string>{"merge", "--verify-signatures", "v2", "third"};
         }},
        {"-s ours of a signed tag and a branch without gpg.ssh.allowedSignersFile, one reusing a link to the hooks as a folder",
         [&](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "a");
             r.git({"-c", "gpg.format=ssh", "-c", "user.signingKey=" + keys.ssh_key().string(), "tag", "-s", "-m",
                    "signed", "signed", "b"});
             return std::vector<std::string>{"merge", "-s", "ours", "a", "signed"};
         }},
        // The key command split into words as git splits it, run with no shell: quotes and
        // backslashes taken away, runs of white space between words, an empty word where the
        // line starts or ends with white space; a line git cannot split ends git's merge.
        {"-S with gpg.format ssh and a gpg.ssh.defaultKeyCommand holding quotes, of a signed tag",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.defaultKeyCommand", "'ssh-add' \"-L\""});
             r.git({"config", "gpg.ssh.allowedSignersFile", keys.allowed_signers().string()});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and a gpg.ssh.defaultKeyCommand split at quotes, backslashes and runs of white space",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             const std::string command =
                 program_beside(r, "key-command", "for a; do printf '[%s]' \"$a\"; done >&2\nexit 1\n").string();
             r.git({"config", "gpg.ssh.defaultKeyCommand",
                    "\"" + command + "\"\t \t'a \"b\\' c\\ d\"e \\\"f\\\\\"\ng$HOME ~ '' >x;\vy  "});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and a gpg.ssh.defaultKeyCommand set empty, of a signed tag",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.defaultKeyCommand", ""});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and a gpg.ssh.defaultKeyCommand starting with a space, of a signed tag",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.defaultKeyCommand", " ssh-add -L"});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and a gpg.ssh.defaultKeyCommand with a quote left open: git's end",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.defaultKeyCommand", "ssh-add '-L"});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and a gpg.ssh.defaultKeyCommand ending in a backslash, beside a keygen not there: git's end",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.program", (r.path() / "../no-such-keygen").string()});
             r.git({"config", "gpg.ssh.defaultKeyCommand", "ssh-add -L\\"});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and a gpg.ssh.defaultKeyCommand in quotes, of a signed tag on a commit reusing a link to the hooks as a folder",
         [&](const GitRepo& r) {
             feature_by_another(r);
             reuse_hooks_link(r);
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "v2", "feature"});
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.defaultKeyCommand", "\"ssh-add\" -L"});
             r.git({"config", "gpg.ssh.allowedSignersFile", keys.allowed_signers().string()});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and a gpg.ssh.defaultKeyCommand naming one in the work tree in quotes: git's",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.write("key-command", "#!/bin/sh\necho ran > ran\n");
             fs::permissions(r.path() / "key-command", fs::perms::owner_all);
             r.git({"config", "gpg.ssh.defaultKeyCommand", "'./key-command' -L"});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         },
         true},
        // A key file named from a home folder as git names it: another user's home folder, git's
        // own prefix, the real path of one that is not there, and none where the home folder or
        // the user is not known (the program handed "-f" and nothing after).
        {"-S with gpg.format ssh and a key file under another user's home folder, of a signed tag",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "user.signingKey", "~root/no-such-key"});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and a key file under another user's home folder, of a signed tag on a commit reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             feature_by_another(r);
             reuse_hooks_link(r);
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "v2", "feature"});
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "user.signingKey", "~root/no-such-key"});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and a key file under git's prefix, of a signed tag",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             return std::vector<std::string>{"merge", "-S%(prefix)/no-such-key", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and a key file under the home folder of a user there is none of, of a signed tag",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "user.signingKey", "~no-such-user-here/key"});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         }},
        {"-S with gpg.format ssh and a key file under ~ with no home folder set, of a signed tag",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "user.signingKey", "~/no-such-key"});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         },
         false,
         {{"HOME", std::nullopt}}},
        {"-S with gpg.format ssh and a key file under ~ with the home folder set empty: git's end",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "user.signingKey", "~/no-such-key"});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         },
         false,
         {{"HOME", ""}}},
        {"-S with gpg.format ssh and a key file under ~ with a home folder not there behind a link",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "user.signingKey", "~/no-such-key"});
             const fs::path link = keys.allowed_signers().parent_path() / "home-link";
             if (!fs::is_symlink(link)) fs::create_directory_symlink(keys.allowed_signers().parent_path().parent_path(), link);
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         },
         false,
         {{"HOME", (keys.allowed_signers().parent_path() / "home-link/no-such-home").string()}}},
        {"-S with gpg.format ssh and a key file under ~ with a home folder below one not there behind a link: git's end",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "user.signingKey", "~/no-such-key"});
             const fs::path link = keys.allowed_signers().parent_path() / "home-link";
             if (!fs::is_symlink(link)) fs::create_directory_symlink(keys.allowed_signers().parent_path().parent_path(), link);
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         },
         false,
         {{"HOME", (keys.allowed_signers().parent_path() / "home-link/no-such-folder/home").string()}}},
        {"-S with gpg.format ssh and a key file under ~ with a home folder below a file: git's end",
         [](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             return std::vector<std::string>{"merge", "-S~/no-such-key", "--no-edit", "v2"};
         },
         false,
         {{"HOME", (keys.allowed_signers() / "home").string()}}},
        {"-S with gpg.format ssh and a key file under ~ with a home folder that is a link leading nowhere: git's",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             const fs::path link = keys.allowed_signers().parent_path() / "home-nowhere";
             if (!fs::is_symlink(link)) fs::create_directory_symlink(keys.allowed_signers().parent_path() / "nowhere", link);
             r.git({"config", "user.signingKey", "~/no-such-key"});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "v2"};
         },
         true,
         {{"HOME", (keys.allowed_signers().parent_path() / "home-nowhere").string()}}},
        {"-S with gpg.format ssh and gpg.ssh.program named relative to the work tree, of a signed tag: git's",
         [&](const GitRepo& r) {
             signed_tag_of_feature(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.program", "./keygen"});
             return std::vector<std::string>{"merge", "-S" + keys.ssh_key().string(), "--no-edit", "v2"};
         },
         true},
        // X.509: signed by gpgsm through commit-tree, checked as git's merge checks it.
        {"commit.gpgSign with gpg.format x509 and user.signingKey: signed with the certificate, checked too",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "gpg.format", "x509"});
             r.git({"config", "user.signingKey", "x509@example.com"});
             signed_again(r, "feature", "x509@example.com");
             r.git({"config", "commit.gpgSign", "true"});
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"-S with gpg.format x509 and no key gpgsm has for the committer: git's words, the merge's state left",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "gpg.format", "x509"});
             return std::vector<std::string>{"merge", "-S", "--no-edit", "feature"};
         }},
        {"--verify-signatures of an X.509 signature, fast-forwarded",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"config", "gpg.format", "x509"});
             signed_again(r, "feature", "x509@example.com");
             return std::vector<std::string>{"merge", "--verify-signatures", "feature"};
         }},
        {"gpg.minTrustLevel ultimate refuses an X.509 signature gpgsm trusts fully",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "gpg.format", "x509"});
             signed_again(r, "feature", "x509@example.com");
             r.git({"config", "gpg.minTrustLevel", "ultimate"});
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"--verify-signatures of a commit whose X.509 signature does not match it, refused",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "gpg.format", "x509"});
             signed_again(r, "feature", "x509@example.com");
             std::string object = r.git({"cat-file", "commit", "feature"});
             object.replace(object.rfind("with a body"), 11, "with a lie!");
             r.git({"branch", "-f", "feature",
                    trimmed(test::run_command({"git", "hash-object", "-t", "commit", "-w", "--stdin"}, r.path(), object).out)});
             return std::vector<std::string>{"merge", "--verify-signatures", "--no-edit", "feature"};
         }},
        {"-S with gpg.format x509 into a tree whose link to the hooks is reused as a folder, an X.509 tip checked",
         [](const GitRepo& r) {
             feature_by_another(r);
             reuse_hooks_link(r);
             r.git({"config", "gpg.format", "x509"});
             r.git({"branch", "-f", "feature",
                    trimmed(r.git({"commit-tree", "-Sx509@example.com", "feature^{tree}", "-p", "feature", "-m", "signed"}))});
             return std::vector<std::string>{"merge", "--verify-signatures", "-Sx509@example.com", "--no-edit", "feature"};
         }},
        // Several heads: each head's signature checked in turn, the octopus commit signed.
        {"--verify-signatures of three branches, each signed: every verdict said",
         [&](const GitRepo& r) {
             three_branches(r);
             for (const char* b : {"a", "c"}) signed_again(r, b, "test@example.com");
             signed_again(r, "b", "marginal@example.com", keys.other_gpg().string());
             return std::vector<std::string>{"merge", "--verify-signatures", "a", "b", "c"};
         }},
        {"--verify-signatures of three branches, the second unsigned: refused after the first's verdict",
         [&](const GitRepo& r) {
             three_branches(r);
             for (const char* b : {"a", "c"}) signed_again(r, b, "signer@example.com");
             return std::vector<std::string>{"merge", "--verify-signatures", "--ff-only", "a", "b", "c"};
         }},
        {"merge.verifySignatures of three branches, one HEAD already has unsigned and dropped, one named twice",
         [&](const GitRepo& r) {
             three_branches(r);
             for (const char* b : {"a", "c"}) signed_again(r, b, "test@example.com");
             r.git({"config", "merge.verifySignatures", "true"});
             return std::vector<std::string>{"merge", "-q", "main~1", "a", "c", "a"};
         }},
        {"--verify-signatures of a signed branch and an unsigned one with no common history: refused before the histories",
         [&](const GitRepo& r) {
             unrelated(r);
             r.git({"branch", "a", "feature"});
             on(r, "a", [&] { r.write("fa", "a\n"); }, "a");
             signed_again(r, "a", "test@example.com");
             return std::vector<std::string>{"merge", "--verify-signatures", "a", "other"};
         }},
        {"--verify-signatures of three branches, one signed by a key trusted never, with gpg.minTrustLevel",
         [&](const GitRepo& r) {
             three_branches(r);
             signed_again(r, "a", "test@example.com");
             signed_again(r, "b", "never@example.com", keys.other_gpg().string());
             r.git({"config", "gpg.minTrustLevel", "marginal"});
             return std::vector<std::string>{"merge", "--verify-signatures", "a", "b", "c"};
         }},
        {"-S of three branches with --no-ff and the commit hooks",
         [](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 0, 0, 0);
             return std::vector<std::string>{"merge", "-Ssigner@example.com", "--no-ff", "a", "b", "c"};
         }},
        {"commit.gpgSign of three branches with a sign-off, the first fast-forwarded to",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             r.git({"config", "commit.gpgSign", "true"});
             return std::vector<std::string>{"merge", "--signoff", "a", "b", "c"};
         }},
        {"a signature gpg fails to make for three branches, with a sign-off: git's words, the merge's state left",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "gpg.program", "false"});
             return std::vector<std::string>{"merge", "-S", "--signoff", "a", "b", "c"};
         }},
        {"-S of three branches, the last in conflict: nothing signed",
         [](const GitRepo& r) {
             three_branches(r, [&] { r.write("f", "1\nC\n3\n4\n5\n6\n7\n"); });
             r.git({"config", "gpg.program", "false"});
             return std::vector<std::string>{"merge", "-S", "a", "b", "c"};
         }},
        {"-S of three branches, one reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "b");
             return std::vector<std::string>{"merge", "-Ssigner@example.com", "a", "b", "c"};
         }},
        {"gpg.format ssh: three branches signed by the line's key file, the commit hooks run first",
         [&](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 0, 0, 0);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.allowedSignersFile", keys.allowed_signers().string()});
             return std::vector<std::string>{"merge", "-S" + keys.ssh_key().string(), "a", "b", "c"};
         }},
        {"gpg.format ssh with a key file that is not there for three branches: git's words, the merge's state left",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "user.signingKey", (r.path() / "../no-such-key").string()});
             return std::vector<std::string>{"merge", "-S", "a", "b", "c"};
         }},
        {"three branches beside a gpg.minTrustLevel git cannot read, refused in git's words, one reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "b");
             r.git({"config", "gpg.minTrustLevel", "somewhat"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        // The ours strategy of several heads: each head's verdict said, its commit signed as the
        // octopus commit is.
        {"-s ours --verify-signatures of three branches, each signed: every verdict said",
         [&](const GitRepo& r) {
             three_branches(r);
             for (const char* b : {"a", "c"}) signed_again(r, b, "test@example.com");
             signed_again(r, "b", "marginal@example.com", keys.other_gpg().string());
             return std::vector<std::string>{"merge", "-s", "ours", "--verify-signatures", "a", "b", "c"};
         }},
        {"-s ours --verify-signatures --ff-only of two branches, the second unsigned: refused after the first's verdict",
         [&](const GitRepo& r) {
             three_branches(r);
             signed_again(r, "a", "signer@example.com");
             return std::vector<std::string>{"merge", "-s", "ours", "--verify-signatures", "--ff-only", "a", "b"};
         }},
        {"-s ours --verify-signatures of two signed branches refused by a staged change after the verdicts",
         [&](const GitRepo& r) {
             three_branches(r);
             for (const char* b : {"a", "b"}) signed_again(r, b, "test@example.com");
             r.write("g", "staged\n");
             r.git({"add", "g"});
             return std::vector<std::string>{"merge", "-s", "ours", "--verify-signatures", "-S", "a", "b"};
         }},
        {"-s ours with commit.gpgSign, --signoff and the commit hooks, of two branches",
         [](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 0, 0, 0);
             r.git({"config", "commit.gpgSign", "true"});
             return std::vector<std::string>{"merge", "-s", "ours", "--signoff", "a", "b"};
         }},
        {"-s ours -S of two branches, a signature gpg fails to make: git's words, the merge's state left",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "gpg.program", "false"});
             return std::vector<std::string>{"merge", "-s", "ours", "-S", "--signoff", "a", "b"};
         }},
        {"-s ours -S of two branches, one reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "b");
             return std::vector<std::string>{"merge", "-s", "ours", "-Ssigner@example.com", "a", "b"};
         }},
        {"gpg.format ssh: -s ours of two branches signed by the line's key file, the commit hooks run first",
         [&](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 0, 0, 0);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.allowedSignersFile", keys.allowed_signers().string()});
             return std::vector<std::string>{"merge", "-s", "ours", "-S" + keys.ssh_key().string(), "a", "b"};
         }},
        {"gpg.format ssh with a key file that is not there, -s ours of two branches: git's words, the merge's state left",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "user.signingKey", (r.path() / "../no-such-key").string()});
             return std::vector<std::string>{"merge", "-s", "ours", "-S", "a", "b"};
         }},
        {"-s ours -S --no-commit of two branches beside a gpg that fails: nothing signed",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "gpg.program", "false"});
             return std::vector<std::string>{"merge", "-s", "ours", "-S", "--no-commit", "a", "b"};
         }},
        // A commit to sign beside signed tags merged: every mergetag header inside what is
        // signed, the signature after them.
        {"-s ours -S of a signed tag and a branch",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "signed", "b"});
             return std::vector<std::string>{"merge", "-s", "ours", "-S", "a", "signed"};
         }},
        {"-S of three branches, one a signed tag",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "signed", "b"});
             r.git({"verify-tag", "signed"});
             return std::vector<std::string>{"merge", "-S", "a", "signed", "c"};
         }},
        {"commit.gpgSign with user.signingKey of two signed tags, fast-forwarding through the first",
         [](const GitRepo& r) {
             base(r);
             for (const char* b : {"a", "b"}) r.git({"branch", b});
             on(r, "a", [&] { r.write("fa", "a\n"); }, "a");
             on(r, "b", [&] { r.write("fb", "b\n"); }, "b");
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "first", "ta", "a"});
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "second", "tb", "b"});
             r.git({"config", "commit.gpgSign", "true"});
             r.git({"config", "user.signingKey", "signer@example.com"});
             return std::vector<std::string>{"merge", "ta", "tb"};
         }},
        {"-S with a key gpg does not have, of a signed tag and a branch: git's words, the merge's state left",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "signed", "b"});
             return std::vector<std::string>{"merge", "-Snobody@example.com", "a", "signed"};
         }},
        {"-S with a gpg.program that is not there, of a signed tag and a branch: git's words",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "signed", "b"});
             r.git({"config", "gpg.program", (r.path() / "../no-such-gpg").string()});
             return std::vector<std::string>{"merge", "-S", "signed", "c"};
         }},
        {"-S with gpg.format ssh naming the key file, of an SSH-signed tag and a branch with the commit hooks",
         [&](const GitRepo& r) {
             three_branches(r);
             commit_hooks(r, 0, 0, 0);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "gpg.ssh.allowedSignersFile", keys.allowed_signers().string()});
             r.git({"config", "user.signingKey", keys.ssh_key().string()});
             r.git({"tag", "-s", "-m", "ssh-signed", "signed", "b"});
             return std::vector<std::string>{"merge", "-S", "a", "signed"};
         }},
        {"-S with gpg.format ssh of an SSH-signed tag and a branch without gpg.ssh.allowedSignersFile: its check's words, signed",
         [&](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "gpg.format", "ssh"});
             r.git({"config", "user.signingKey", keys.ssh_key().string()});
             r.git({"tag", "-s", "-m", "ssh-signed", "signed", "a"});
             return std::vector<std::string>{"merge", "-S", "signed", "b", "c"};
         }},
        {"-S with gpg.format ssh and no key at all, of a signed tag and a branch: git's end",
         [&](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "signed", "b"});
             r.git({"config", "gpg.format", "ssh"});
             return std::vector<std::string>{"merge", "-S", "a", "signed"};
         }},
        {"-S of a signed tag and a branch, one reusing a link to the hooks as a folder",
         [](const GitRepo& r) {
             three_branches(r);
             reuse_hooks_link_on(r, "a");
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "signed", "b"});
             return std::vector<std::string>{"merge", "-Ssigner@example.com", "a", "signed"};
         }},
        {"-S of a signed tag and a branch with gpg.program named relative to the work tree, left to git",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"tag", "-s", "-u", "signer@example.com", "-m", "signed", "signed", "b"});
             r.git({"config", "gpg.program", "./gpg-here"});
             return std::vector<std::string>{"merge", "-S", "a", "signed"};
         },
         true},
        // git reads each value in turn and dies on the first it cannot read.
        {"gpg.minTrustLevel set to what git cannot read, then to fully: refused in git's words with nothing merged",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "--add", "gpg.minTrustLevel", "high"});
             r.git({"config", "--add", "gpg.minTrustLevel", "fully"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        // merge.verifySignatures and commit.gpgSign are read as booleans as the merge starts: a
        // value git reads neither as one nor as a number ends it in git's words.
        {"merge.verifySignatures set to what git cannot read as a boolean: refused, nothing merged",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "merge.verifySignatures", "Maybe"});
             return std::vector<std::string>{"merge", "--no-verify-signatures", "--no-edit", "feature"};
         }},
        {"commit.gpgSign set to true, then to what git cannot read, of a tip whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             reuse_hooks_link(r);
             r.git({"config", "--add", "commit.gpgSign", "true"});
             r.git({"config", "--add", "commit.gpgSign", "10x"});
             r.git({"config", "gpg.minTrustLevel", "fully"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        // git dies on the first value it cannot read, in the order it reads its settings.
        {"commit.gpgSign, then merge.verifySignatures, set to what git cannot read: the first named",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "commit.gpgSign", "ja"});
             r.git({"config", "merge.verifySignatures", "nein"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"merge.verifySignatures set to 1k, then to what git cannot read, then commit.gpgSign too: the first named",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "--add", "merge.verifySignatures", "1k"});
             r.git({"config", "--add", "merge.verifySignatures", "nein"});
             r.git({"config", "commit.gpgSign", "ja"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"merge.verifySignatures git cannot read before merge.stat, diff.renames and a colour of the diff it cannot read: refused",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "merge.verifySignatures", "maybe"});
             r.git({"config", "merge.stat", "perhaps"});
             r.git({"config", "diff.renames", "bogus"});
             r.git({"config", "color.diff.meta", "bogus"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"merge.verifySignatures set to -2147483648, which git's versions read apart, before one it cannot read: git's",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "--add", "merge.verifySignatures", "-2147483648"});
             r.git({"config", "--add", "merge.verifySignatures", "nein"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         },
         true},
        // The signing settings git cannot read stand in the same order.
        {"merge.verifySignatures git cannot read before a gpg.minTrustLevel it cannot read: the first named",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "merge.verifySignatures", "nein"});
             r.git({"config", "gpg.minTrustLevel", "high"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"a gpg.minTrustLevel git cannot read before merge.verifySignatures and merge.stat it cannot read: its file and line named",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "gpg.minTrustLevel", "high"});
             r.git({"config", "merge.verifySignatures", "nein"});
             r.git({"config", "merge.stat", "perhaps"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"user.signingKey written without a value before commit.gpgSign git cannot read, a fast-forward: its file and line named",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             test::write_file(r.path() / ".git/config", test::read_file(r.path() / ".git/config") + "[user]\n\tsigningKey\n");
             r.git({"config", "commit.gpgSign", "ja"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a gpg.minTrustLevel git cannot read beside --cleanup git refuses, of three branches: git's, naming the setting",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "gpg.minTrustLevel", "high"});
             return std::vector<std::string>{"merge", "--cleanup=bogus", "a", "b"};
         },
         true},
        // A merge of several heads dies on them alike, before it reads a name.
        {"merge.verifySignatures git cannot read, of three branches: refused, nothing merged",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "merge.verifySignatures", "nein"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"commit.gpgSign git cannot read before merge.autoStash it cannot read, -s ours of two branches: refused",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "commit.gpgSign", "ja"});
             r.git({"config", "merge.autoStash", "bogus"});
             return std::vector<std::string>{"merge", "-s", "ours", "a", "b"};
         }},
        {"merge.stat git cannot read before merge.verifySignatures it cannot read, of three branches: git's",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "merge.stat", "bogus"});
             r.git({"config", "merge.verifySignatures", "nein"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         },
         true},
        {"merge.verifySignatures set to 0x1 of three branches, unsigned: refused as unsigned",
         [](const GitRepo& r) {
             three_branches(r);
             r.git({"config", "merge.verifySignatures", "0x1"});
             return std::vector<std::string>{"merge", "a", "b", "c"};
         }},
        {"commit.gpgSign set to 0x1, -s ours --ff-only: the commit signed",
         [&](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"config", "commit.gpgSign", "0x1"});
             return std::vector<std::string>{"merge", "-s", "ours", "--ff-only", "--no-edit", "feature"};
         }},
        {"commit.gpgSign set to -0 after 1, -s ours --ff-only: the commit unsigned",
         [&](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature\n"); }, "feat");
             r.git({"config", "--add", "commit.gpgSign", "1"});
             r.git({"config", "--add", "commit.gpgSign", "-0"});
             return std::vector<std::string>{"merge", "-s", "ours", "--ff-only", "--no-edit", "feature"};
         }},
        {"merge.verifySignatures set to 0X1g of a good tip whose link to the hooks is reused as a folder",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             reuse_hooks_link(r);
             r.git({"branch", "-f", "feature",
                    trimmed(r.git({"commit-tree", "-Ssigner@example.com", "feature^{tree}", "-p", "feature^", "-m", "planted"}))});
             r.git({"config", "merge.verifySignatures", "0X1g"});
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"merge.verifySignatures git cannot read beside merge.stat it cannot read: git's",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "merge.stat", "perhaps"});
             r.git({"config", "merge.verifySignatures", "maybe"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         },
         true},
        // git's merge reads its settings before its options: it dies on the setting, never
        // reaching an option its parser refuses.
        {"an option git's parser refuses beside a gpg.minTrustLevel git cannot read: git's",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "gpg.minTrustLevel", "high"});
             return std::vector<std::string>{"merge", "--no-such-option", "feature"};
         },
         true},
        {"an option git's parser refuses beside merge.verifySignatures git cannot read: git's",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "merge.verifySignatures", "maybe"});
             return std::vector<std::string>{"merge", "--no-edit", "feature", "-X"};
         },
         true},
        // git reads the merge's other settings, and the diff and colour ones, before its options too.
        {"an option git's parser refuses beside merge.log git cannot read: git's",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "merge.log", "bogus"});
             return std::vector<std::string>{"merge", "--no-such-option", "feature"};
         },
         true},
        {"an option git's parser refuses beside a comment character of two bytes: git's",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "core.commentChar", "ab"});
             return std::vector<std::string>{"merge", "--no-such-option", "feature"};
         },
         true},
        {"an option git's parser refuses beside diff.renames git cannot read: git's",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "diff.renames", "bogus"});
             return std::vector<std::string>{"merge", "--no-such-option", "feature"};
         },
         true},
        {"an option git's parser refuses beside a status colour git's merge does not read: refused in git's words",
         [](const GitRepo& r) {
             feature_by_another(r);
             r.git({"config", "color.status.added", "bogus"});
             return std::vector<std::string>{"merge", "--no-such-option", "feature"};
         }},
    };
    merges_like_git(cases);

    // A number is a yes or a no to git, read as strtoimax reads it (white space and a sign before
    // it, an octal leading 0, a hexadecimal 0x) with a unit k, m or g after it: true where it is
    // not 0. One beyond an int, or spelled otherwise, git cannot read. Those git's versions read
    // apart (-2^31, a unit without digits, a C23 binary 0b) are git's.
    std::vector<MergeCase> numbers;
    for (const auto& [value, by_git] : std::initializer_list<std::pair<const char*, bool>>{
             {"-1", false}, {"+0x10", false}, {"010", false}, {"1k", false}, {"-1G", false}, {" \t2m", false},
             {"0K", false}, {"-0", false}, {"00", false}, {"0x0", false}, {"2147483647", false},
             {"08", false}, {"3g", false}, {"2147483648", false}, {"0x80000000", false}, {"1 ", false},
             {"1e3", false}, {"0x", false}, {"1kk", false}, {"- 1", false},
             {"-2147483648", true}, {"-2g", true}, {"k", true}, {"0b1", true}}) {
        numbers.push_back({std::string("merge.verifySignatures set to '") + value + "' of an unsigned tip",
                           [value = std::string(value)](const GitRepo& r) {
                               feature_by_another(r);
                               r.git({"config", "merge.verifySignatures", value});
                               return std::vector<std::string>{"merge", "--no-edit", "feature"};
                           },
                           by_git});
    }
    merges_like_git(numbers);
}

// Outside a work tree (a plain folder, a bare repository) git says so before it reads any
// option: options it would refuse are not refused for it there.
TEST(MergeLikeGit, OptionsAreRefusedOnlyInsideAWorkTree) {
    TempDir dir("qm-merge-outside");
    fs::create_directories(dir.path() / "plain");
    in(dir.path(), {"init", "-q", "--bare", "bare.git"});
    for (const char* where : {"plain", "bare.git"})
        for (const std::vector<std::string>& args : {std::vector<std::string>{"merge", "--bogus", "x"},
                                                      std::vector<std::string>{"merge", "--f", "x"}}) {
            SCOPED_TRACE(std::string(where) + " " + args[1]);
            const auto git = in(dir.path() / where, args);
            const GitOutput mine = merge_like_git((dir.path() / where).string(), args);
            EXPECT_EQ(mine.exit_code.value_or(-1), git.exit_code);
            EXPECT_EQ(mine.stdout, git.out);
            EXPECT_EQ(mine.stderr, git.err);
        }
}

// A merge the program stopped on conflicts is carried on by the user's git as one git stopped:
// resolved and committed with git's message, or aborted (by the program's abort or git's).
TEST(MergeLikeGit, GitCarriesOnFromTheConflictsLeftAndTheAbortIsGits) {
    FixedTimes times;
    const test::ScopedVar editor("GIT_EDITOR", "true");  // git merge --continue opens it
    // With rerere on, the preimage the stop recorded gets its resolution from git's commit.
    for (const bool remembered : {false, true})
    for (const std::string then : {"commit", "continue", "abort", "abort by git", "abort with an edit in the way"}) {
        SCOPED_TRACE(then + (remembered ? ", rerere on" : ""));
        TempDir dir("qm-merge-then");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        GitRepo repo(ours);
        base(repo);
        on(repo, "feature", [&] { repo.write("f", "1\nB\n3\n4\n5\n6\n7\n"); repo.write("n", "new\n"); repo.git({"rm", "-q", "del"}); }, "feat");
        repo.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
        repo.write("g", "a local edit the merge leaves alone\n");
        if (remembered) repo.git({"config", "rerere.enabled", "true"});
        test::copy_tree(ours, theirs);
        in(theirs, {"merge", "feature"});
        ASSERT_EQ(merge_like_git(ours.string(), {"merge", "feature"}).exit_code, 1);
        for (const fs::path& p : {ours, theirs}) {
            if (then == "abort with an edit in the way") test::write_file(p / "n", "edited after the merge\n");
        }
        if (then == "commit" || then == "continue") {
            for (const fs::path& p : {ours, theirs}) {
                test::write_file(p / "f", "resolved\n");
                in(p, {"add", "-A"});
                const std::vector<std::string> args = then == "commit" ? std::vector<std::string>{"commit", "--no-edit", "-q"}
                                                                       : std::vector<std::string>{"merge", "--continue"};
                EXPECT_EQ(in(p, args).exit_code, 0);
            }
        } else {
            const auto git = in(theirs, {"merge", "--abort"});
            GitOutput mine;
            {
                MergeWatch watch;
                mine = then == "abort by git" ? GitOutput{} : merge_abort(ours.string());
                EXPECT_EQ(watch.calls(), "");
            }
            if (then == "abort by git") {
                EXPECT_EQ(in(ours, {"merge", "--abort"}).exit_code, 0);
            } else {
                EXPECT_EQ(mine.exit_code.value_or(-1), git.exit_code) << mine.stderr << " | git: " << git.err;
                EXPECT_EQ(mine.stderr, git.err);
            }
        }
        EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
        EXPECT_EQ(merge_state(ours), merge_state(theirs));
    }
}

// A merge with a side favoured that stopped on a conflict the side does not settle (an edit
// against a deletion) is carried on by git's own continue or abort as git's own stop is.
// A merge a commit hook stopped is carried on by git's own commit, or by `merge --continue`, as
// one git's merge stopped, once the hook lets it through: the same commit, message and reflog.
TEST(MergeLikeGit, GitCarriesOnFromAStopByACommitHook) {
    FixedTimes times;
    const test::ScopedVar editor("GIT_EDITOR", "true");
    for (const std::vector<std::string> then : {std::vector<std::string>{"commit", "--no-edit"},
                                                std::vector<std::string>{"merge", "--continue"}}) {
        SCOPED_TRACE(then.front());
        TempDir dir("qm-merge-hook-then");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        GitRepo repo(ours);
        feature_by_another(repo);
        commit_hooks(repo, 0, 0, 1);
        test::copy_tree(ours, theirs);
        const std::vector<std::string> args{"merge", "--signoff", "feature"};
        const auto git = in(theirs, args);
        const GitOutput mine = merge_like_git(ours.string(), args);
        EXPECT_EQ(mine.exit_code.value_or(-1), 1);
        EXPECT_EQ(git.exit_code, 1);
        for (const fs::path& p : {ours, theirs}) {
            fs::remove(p / ".git/hooks/commit-msg");
            in(p, then);
        }
        EXPECT_EQ(merge_state(ours), merge_state(theirs));
        EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
    }
}

// In a linked work tree the commit hooks (the common folder's) are handed the work tree's own Git
// folder by its whole path, as git hands it; each setup is built alike in a folder of its own,
// since a linked work tree's records name their paths whole. A hook that fails stops both alike.
TEST(MergeLikeGit, TheCommitHooksOfALinkedWorkTreeRunAsGitRunsThem) {
    FixedTimes times;
    for (const int check : {0, 1}) {
        for (const bool ours_strategy : {false, true}) {
            SCOPED_TRACE(std::to_string(check) + (ours_strategy ? " -s ours" : ""));
            TempDir dir("qm-merge-linked-hooks");
            const std::vector<std::string> args = ours_strategy
                                                      ? std::vector<std::string>{"merge", "-s", "ours", "feature"}
                                                      : std::vector<std::string>{"merge", "--signoff", "feature"};
            std::vector<fs::path> linked;
            for (const char* side : {"ours", "git"}) {
                GitRepo repo(dir.path() / side / "main");
                feature_by_another(repo);
                commit_hooks(repo, 0, 0, check);
                repo.git({"worktree", "add", "-q", "-b", "topic", (dir.path() / side / "wt").string(), "main"});
                linked.push_back(dir.path() / side / "wt");
            }
            const auto git = in(linked[1], args);
            GitOutput mine;
            {
                MergeWatch watch("merge|pull|rebase|stash");
                mine = merge_like_git(linked[0].string(), args);
                EXPECT_EQ(writing_calls(watch.calls()), "");
            }
            EXPECT_EQ(mine.exit_code.value_or(-1), git.exit_code) << mine.stderr << " | git: " << git.err;
            EXPECT_EQ(mine.stdout, git.out);
            EXPECT_EQ(mine.stderr, git.err);
            EXPECT_EQ(test::tree_shape(linked[0]), test::tree_shape(linked[1]));
            const std::vector<std::string> state{"log", "-2", "--format=%H %P%n%B", "topic"};
            EXPECT_EQ(in(linked[0], state).out, in(linked[1], state).out);
            EXPECT_EQ(in(linked[0], {"status", "--porcelain=v2"}).out, in(linked[1], {"status", "--porcelain=v2"}).out);
            for (const char* name : {"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE", "AUTO_MERGE"})
                EXPECT_EQ(file_or_none(dir.path() / "ours/main/.git/worktrees/wt" / name),
                          file_or_none(dir.path() / "git/main/.git/worktrees/wt" / name))
                    << name;
        }
    }
}

TEST(MergeLikeGit, GitCarriesOnFromAStopWithASideFavoured) {
    FixedTimes times;
    const test::ScopedVar editor("GIT_EDITOR", "true");
    for (const std::string then : {"continue", "abort"}) {
        SCOPED_TRACE(then);
        TempDir dir("qm-merge-favour-then");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        GitRepo repo(ours);
        base(repo);
        on(repo, "feature", [&] { repo.git({"rm", "-q", "del"}); repo.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
        on(repo, "main", [&] { repo.write("del", "changed\n"); repo.write("f", "1\nM\n3\n4\n5\n6\n7\n"); }, "main");
        test::copy_tree(ours, theirs);
        const std::vector<std::string> args{"merge", "-X", "ours", "feature"};
        EXPECT_EQ(in(theirs, args).exit_code, 1);
        {
            MergeWatch watch;
            EXPECT_EQ(merge_like_git(ours.string(), args).exit_code, 1);
            EXPECT_EQ(watch.calls(), "");
        }
        for (const fs::path& p : {ours, theirs}) {
            if (then == "continue") {
                in(p, {"rm", "-q", "del"});
                EXPECT_EQ(in(p, {"merge", "--continue"}).exit_code, 0);
            } else {
                EXPECT_EQ(in(p, {"merge", "--abort"}).exit_code, 0);
            }
        }
        EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
        EXPECT_EQ(merge_state(ours), merge_state(theirs));
    }
}

// A merge with line options (white space ignored, a minimal diff, a rename threshold) that
// stopped on a conflict they leave is carried on by git's own continue or abort as git's own stop
// is, and git is not asked to write the stop.
TEST(MergeLikeGit, GitCarriesOnFromAStopWithLineOptions) {
    FixedTimes times;
    const test::ScopedVar editor("GIT_EDITOR", "true");
    const std::vector<std::vector<std::string>> option_sets = {
        {"-X", "ignore-space-change"}, {"-Xfind-renames=30%", "-X", "ignore-all-space"},
        {"-X", "diff-algorithm=minimal", "-X", "ignore-cr-at-eol"}};
    for (const auto& options : option_sets) {
        for (const std::string then : {"continue", "abort"}) {
            SCOPED_TRACE(options.back() + " " + then);
            TempDir dir("qm-merge-options-then");
            const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
            GitRepo repo(ours);
            base(repo);
            repo.commit_file("w", "1\n2\nb c\n4\n5\n", "white space");
            repo.git({"branch", "-f", "feature"});
            on(repo, "feature", [&] { repo.write("w", "1\n2\nB\n4\n5\n"); repo.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
            on(repo, "main", [&] { repo.write("w", "1\n2\nb   c\n4\n5\n"); repo.write("f", "1\nM\n3\n4\n5\n6\n7\n"); }, "main");
            test::copy_tree(ours, theirs);
            std::vector<std::string> args{"merge"};
            args.insert(args.end(), options.begin(), options.end());
            args.push_back("feature");
            EXPECT_EQ(in(theirs, args).exit_code, 1);
            {
                MergeWatch watch("merge|pull|rebase|stash");
                EXPECT_EQ(merge_like_git(ours.string(), args).exit_code, 1);
                EXPECT_EQ(writing_calls(watch.calls()), "");
            }
            EXPECT_EQ(merge_state(ours), merge_state(theirs));
            for (const fs::path& p : {ours, theirs}) {
                if (then == "continue") {
                    // With a carriage return alone ignored, the file of spaces conflicts too.
                    test::write_file(p / "f", "resolved\n");
                    test::write_file(p / "w", "resolved\n");
                    in(p, {"add", "f", "w"});
                    EXPECT_EQ(in(p, {"merge", "--continue"}).exit_code, 0);
                } else {
                    EXPECT_EQ(in(p, {"merge", "--abort"}).exit_code, 0);
                }
            }
            EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
            EXPECT_EQ(merge_state(ours), merge_state(theirs));
        }
    }
}

// The abort of a merge git stopped on conflicts in a sparse checkout (cone, non-cone, a sparse
// index) is the writer's, and leaves what git's abort leaves on an identical copy: the conflicted
// paths outside the patterns, which git wrote out, get HEAD's content without the bit; the entries
// left out keep their bit and get no file, whatever the merge changed; an edit in the way refuses
// it in git's words; a link to the hooks put where a conflicted file's folder was is replaced by
// the folder, nothing written into the hooks. git is not asked to abort.
TEST(MergeLikeGit, TheAbortInASparseCheckoutLeavesWhatGitsLeaves) {
    FixedTimes times;
    const std::vector<std::vector<std::string>> sets = {
        {"--cone", "in"}, {"--no-cone", "/top", "/in/"}, {"--cone", "--sparse-index", "in"}};
    for (const auto& set : sets) {
        for (const std::string then : {"", "an edit in the way", "the conflicted file's folder a link to the hooks"}) {
            SCOPED_TRACE(set[0] + (set.size() > 2 ? " " + set[1] : "") + " " + then);
            TempDir dir("qm-merge-sparse-abort");
            const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
            GitRepo repo(ours);
            for (const char* f : {"top", "in/a", "out/b", "out/c"}) repo.write(f, std::string(f) + "\n");
            repo.git({"add", "."});
            repo.git({"commit", "-qm", "base"});
            repo.git({"checkout", "-q", "-b", "side"});
            for (const char* f : {"in/a", "out/b", "out/c", "out/new"}) repo.write(f, std::string(f) + " on side\n");
            repo.git({"add", "."});
            repo.git({"commit", "-qm", "side"});
            repo.git({"checkout", "-q", "main"});
            for (const char* f : {"in/a", "out/b"}) repo.write(f, std::string(f) + " on main\n");
            repo.git({"commit", "-qam", "main"});
            std::vector<std::string> args{"sparse-checkout", "set"};
            args.insert(args.end(), set.begin(), set.end());
            repo.git(args);
            test::copy_tree(ours, theirs);
            for (const fs::path& p : {ours, theirs}) {
                EXPECT_EQ(in(p, {"merge", "side"}).exit_code, 1);
                if (then == "an edit in the way") test::write_file(p / "out/c", "edited after the merge\n");
                if (then.starts_with("the conflicted file's folder")) {
                    fs::remove_all(p / "out");
                    fs::create_symlink(".git/hooks", p / "out");
                }
            }
            const auto hooks = test::tree_shape(theirs / ".git/hooks", false);
            const auto git = in(theirs, {"merge", "--abort"});
            GitOutput mine;
            {
                MergeWatch watch;
                mine = merge_abort(ours.string());
                EXPECT_EQ(watch.calls(), "");
            }
            EXPECT_EQ(mine.exit_code.value_or(-1), git.exit_code) << mine.stderr << " | git: " << git.err;
            EXPECT_EQ(mine.stderr, git.err);
            EXPECT_EQ(test::tree_shape(ours / ".git/hooks", false), hooks);
            EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
            EXPECT_EQ(test::index_marks(ours), test::index_marks(theirs));
            EXPECT_EQ(merge_state(ours), merge_state(theirs));
        }
    }
}

// The abort of a merge git stopped on a conflict beside skip-worktree bits set by hand (no sparse
// checkout), on g (its file edited under the bit) and top (its file gone), is the writer's where
// the merge left those entries alone, and leaves what git's abort leaves on an identical copy: the
// bits and their files stay, the merge's changes go; an edit in the way refuses it in git's words;
// a branch reusing a link to the hooks as a folder plants nothing. A merge that changed an entry
// with the bit is git's abort's.
TEST(MergeLikeGit, TheAbortBesideBitsSetByHandLeavesWhatGitsLeaves) {
    FixedTimes times;
    for (const std::string then : {"", "an edit in the way", "the merge changed an entry with the bit, git's abort",
                                   "the branch reuses a link to the hooks as a folder"}) {
        SCOPED_TRACE(then);
        TempDir dir("qm-merge-by-hand-abort");
        // git takes the file of an entry with the bit for unchanged by its recorded times and
        // identity alone, which a copy changes: both sides are copies made alike.
        const fs::path origin = dir.path() / "made", ours = dir.path() / "ours", theirs = dir.path() / "git";
        GitRepo repo(origin);
        for (const char* f : {"top", "f", "g", "h"}) repo.write(f, std::string(f) + "\n");
        repo.git({"add", "."});
        repo.git({"commit", "-qm", "base"});
        repo.git({"checkout", "-q", "-b", "side"});
        for (const char* f : {"f", "h", "n"}) repo.write(f, std::string(f) + " on side\n");
        if (then.starts_with("the merge changed")) repo.write("g", "g on side\n");
        repo.git({"add", "."});
        repo.git({"commit", "-qm", "side"});
        repo.git({"checkout", "-q", "main"});
        if (then.starts_with("the branch reuses")) {
            const std::string hook = hashed(repo, "#!/bin/sh\necho planted > planted\n");
            const std::string sub = tree_from(repo, "100755 blob " + hook + "\tpost-checkout\n");
            const std::string top = "120000 blob " + hashed(repo, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n" +
                                    repo.git({"ls-tree", "side"});
            repo.git({"branch", "-f", "side",
                      trimmed(repo.git({"commit-tree", tree_from(repo, top), "-p", "side", "-m", "planted"}))});
        }
        repo.write("f", "f on main\n");
        repo.git({"commit", "-qam", "main"});
        repo.git({"update-index", "--skip-worktree", "g", "top"});
        // git's merge refuses to change an entry with the bit whose file differs from its record.
        if (then.starts_with("the merge changed")) fs::remove(origin / "g");
        else repo.write("g", "my own g\n");
        fs::remove(origin / "top");
        test::copy_tree(origin, ours);
        test::copy_tree(origin, theirs);
        for (const fs::path& p : {ours, theirs}) {
            EXPECT_EQ(in(p, {"merge", "side"}).exit_code, 1);
            if (then == "an edit in the way") test::write_file(p / "h", "edited after the merge\n");
        }
        const auto hooks = test::tree_shape(theirs / ".git/hooks", false);
        const auto git = in(theirs, {"merge", "--abort"});
        GitOutput mine;
        {
            MergeWatch watch;
            mine = merge_abort(ours.string());
            EXPECT_EQ(watch.calls().find("merge --abort") != std::string::npos, then.ends_with("git's abort"))
                << watch.calls();
        }
        EXPECT_EQ(mine.exit_code.value_or(-1), git.exit_code) << mine.stderr << " | git: " << git.err;
        EXPECT_EQ(mine.stderr, git.err);
        EXPECT_EQ(test::tree_shape(ours / ".git/hooks", false), hooks);
        EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
        EXPECT_EQ(test::index_marks(ours), test::index_marks(theirs));
        EXPECT_EQ(merge_state(ours), merge_state(theirs));
    }
}

// Merges in a sparse checkout (cone, non-cone, a sparse index) by the program and, on an
// identical copy, by `git merge`: real ones, squashes, ones stopped before their commit, the ours
// and recursive strategies, the strategy options, local changes set aside and rerere's records.
// The entries outside the patterns keep their bit and get no file whatever the merge changed, a
// conflicted path outside them is written out with its markers and no bit, and the answers, the
// index with its flags, the work tree and the merge's files (SQUASH_MSG, MERGE_MSG,
// MERGE_AUTOSTASH, MERGE_RR and rr-cache) end as git's; git's own commit carries on from the stop
// as from its own; a removal staged outside the patterns comes back from the setting aside left
// out, and a file left out that is there keeps its bit where git is told to expect such files.
// Where git's merge would do otherwise (another kind of conflict outside, a file standing at a
// conflicted path left out, the recursive strategy meeting a file it merges outside that stands
// there with edits or merges to HEAD's own, an entry the merge changes of a file kept with its
// bit) git merges; otherwise git is not asked to write. A branch whose tree reuses a link to
// the hooks as a folder plants nothing.
TEST(MergeLikeGit, RealMergesInASparseCheckoutLeaveWhatGitsLeave) {
    const auto clean_side = [](const GitRepo& r) {
        r.write("in/a", "in/a on side\n");
        r.write("out/c", "out/c on side\n");
        r.write("out/new", "out/new on side\n");
        r.write("in/new", "in/new on side\n");
    };
    const auto clean_main = [](const GitRepo& r) { r.write("top", "top on main\n"); };
    const auto conflicting_side = [](const GitRepo& r) {
        for (const char* f : {"in/a", "out/b", "out/c", "out/new"}) r.write(f, std::string(f) + " on side\n");
    };
    const auto conflicting_main = [](const GitRepo& r) {
        for (const char* f : {"in/a", "out/b"}) r.write(f, std::string(f) + " on main\n");
    };
    // Both sides change out/lines, each in lines of its own: merged line by line outside the
    // patterns.
    const auto lines_side = [](const GitRepo& r) {
        r.write("out/lines", "1 on side\n2\n3\n4\n5\n6\n7\n");
        r.write("in/a", "in/a on side\n");
    };
    const auto lines_main = [](const GitRepo& r) { r.write("out/lines", "1\n2\n3\n4\n5\n6\n7 on main\n"); };
    // A local edit and a staged new file, for the merge to set aside.
    const auto edit_top = [](const GitRepo& r) {
        r.write("top", "my own top\n");
        r.write("in/staged", "staged\n");
        r.git({"add", "in/staged"});
    };
    const auto hooks_link = [](const GitRepo& r) {
        const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
        const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
        const std::string top = "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n" +
                                r.git({"ls-tree", "side"});
        r.git({"branch", "-f", "side", trimmed(r.git({"commit-tree", tree_from(r, top), "-p", "side", "-m", "planted"}))});
    };
    // A file left out that is there, told to keep its bit: out/b with edits, which the merge
    // leaves alone.
    const auto expect_outside = [](const GitRepo& r) {
        r.git({"config", "sparse.expectFilesOutsideOfPatterns", "true"});
        r.write("out/b", "my own b\n");
    };
    const auto rerere_on = [](const GitRepo& r) { r.git({"config", "rerere.enabled", "true"}); };
    // A cherry-pick with rerere on stopped on a conflict in `path` (main having changed it since),
    // resolved and committed with rerere off: its record waits in MERGE_RR. With `leave_out`, the
    // patterns are applied again afterwards, leaving the file out where they do.
    const auto pick_stop_at = [](const std::string& path, bool leave_out) {
        return [=](const GitRepo& r) {
            r.git({"config", "rerere.enabled", "true"});
            const auto changed = [&](const std::string& text) {
                return trimmed(r.git({"commit-tree", tree_with(r, "main^{tree}", path, hashed(r, text)), "-p", "main",
                                      "-m", text}));
            };
            const std::string picked = changed("picked\n");
            r.git({"merge", "-q", "--ff-only", changed("main again\n")});
            r.git_result({"cherry-pick", picked});
            r.write(path, "both\n");
            r.git({"add", "--sparse", path});
            r.git({"-c", "rerere.enabled=false", "commit", "-q", "--no-edit"});
            if (leave_out) r.git({"sparse-checkout", "reapply"});
        };
    };
    // The conflicts in in/a and out/b met once, resolved and recorded by git, and the merge
    // taken back: the merge meets them again.
    const auto resolved_before = [](const GitRepo& r) {
        r.git({"config", "rerere.enabled", "true"});
        in(r.path(), {"merge", "--no-edit", "side"});
        r.write("in/a", "in/a resolved\n");
        r.write("out/b", "out/b resolved\n");
        r.git({"add", "--sparse", "-A"});
        r.git({"commit", "-q", "--no-edit"});
        r.git({"reset", "-q", "--hard", "HEAD~1"});
        r.git({"sparse-checkout", "reapply"});
    };
    const struct {
        std::string name;
        std::vector<std::string> args;  // after "merge", before "side"
        std::function<void(const GitRepo&)> side, main;  // each side's changes to the base; no main: none
        std::function<void(const GitRepo&)> then = {};    // after the sparse checkout is set
        bool by_git = false;
        bool by_git_in_sparse_index = false;  // left to git where the index is a sparse one
    } cases[] = {
        {"a clean merge changing files inside and outside", {"--no-edit"},
         [](const GitRepo& r) {
             r.write("in/a", "in/a on side\n");
             r.write("out/c", "out/c on side\n");
             r.write("out/new", "out/new on side\n");
             r.write("in/new", "in/new on side\n");
             r.git({"rm", "-q", "out/gone"});
         },
         clean_main},
        {"a clean merge with a file outside back as the index has it, which the merge changes", {"--no-edit"},
         [](const GitRepo& r) { r.write("out/c", "out/c on side\n"); }, clean_main,
         [](const GitRepo& r) { r.write("out/c", "out/c\n"); }},
        {"a clean merge with a file outside back with edits it leaves alone", {"--no-edit"},
         [](const GitRepo& r) { r.write("in/a", "in/a on side\n"); }, clean_main,
         [](const GitRepo& r) { r.write("out/b", "my own b\n"); }},
        {"conflicts inside and outside", {"--no-edit"}, conflicting_side, conflicting_main},
        {"a conflict inside beside clean changes outside", {"--no-edit"},
         [](const GitRepo& r) {
             r.write("in/a", "in/a on side\n");
             r.write("out/c", "out/c on side\n");
         },
         [](const GitRepo& r) { r.write("in/a", "in/a on main\n"); }},
        // git's merge folds a folder it brings in outside the patterns beside a conflict inside
        // them, and unfolds every folder around one outside them.
        {"a conflict inside beside a new folder outside", {"--no-edit"},
         [](const GitRepo& r) {
             r.write("in/a", "in/a on side\n");
             r.write("far/new", "far/new on side\n");
         },
         [](const GitRepo& r) { r.write("in/a", "in/a on main\n"); }},
        // Something standing where it belongs keeps the writer from telling how git folds it.
        {"a conflict inside beside a new folder outside where an untracked file stands", {"--no-edit"},
         [](const GitRepo& r) {
             r.write("in/a", "in/a on side\n");
             r.write("far/new", "far/new on side\n");
         },
         [](const GitRepo& r) { r.write("in/a", "in/a on main\n"); },
         [](const GitRepo& r) { r.write("far/mine", "mine\n"); }, false, true},
        {"a conflict outside beside a new folder outside", {"--no-edit"},
         [](const GitRepo& r) {
             r.write("out/b", "out/b on side\n");
             r.write("far/new", "far/new on side\n");
         },
         [](const GitRepo& r) { r.write("out/b", "out/b on main\n"); }},
        // In a sparse index git unfolds the whole index where a folder it folds is there (to read
        // a file left out that is back), and the conflicts keep it unfolded, once the file is
        // taken away again too (one with edits kept, without its bit). An entry outside the
        // patterns without its bit keeps the folders holding it unfolded, the rest as git read
        // them, a top folder the merge brings in folded.
        {"a conflict inside beside a folder outside holding an untracked file", {"--no-edit"},
         [](const GitRepo& r) { r.write("in/a", "in/a on side\n"); },
         [](const GitRepo& r) { r.write("in/a", "in/a on main\n"); },
         [](const GitRepo& r) { r.write("out/untracked", "mine\n"); }},
        {"a conflict inside beside a file outside back as the index has it", {"--no-edit"},
         [](const GitRepo& r) {
             r.write("in/a", "in/a on side\n");
             r.write("out/c", "out/c on side\n");
         },
         [](const GitRepo& r) { r.write("in/a", "in/a on main\n"); },
         [](const GitRepo& r) { r.write("out/deep/d", "out/deep/d\n"); }},
        {"a conflict inside beside a file outside back with edits", {"--no-edit"},
         [](const GitRepo& r) {
             r.write("in/a", "in/a on side\n");
             r.write("out/c", "out/c on side\n");
         },
         [](const GitRepo& r) { r.write("in/a", "in/a on main\n"); },
         [](const GitRepo& r) { r.write("out/b", "my own b\n"); }},
        {"a conflict inside beside a file outside back as the index has it while the branch reuses a link to the "
         "hooks as a folder",
         {"--no-edit"}, [](const GitRepo& r) { r.write("in/a", "in/a on side\n"); },
         [](const GitRepo& r) { r.write("in/a", "in/a on main\n"); },
         [&](const GitRepo& r) {
             hooks_link(r);
             r.write("out/deep/d", "out/deep/d\n");
         }},
        {"a conflict inside beside an entry outside without its bit", {"--no-edit"},
         [](const GitRepo& r) {
             r.write("in/a", "in/a on side\n");
             r.write("out/c", "out/c on side\n");
             r.write("out/deep/d", "out/deep/d on side\n");
         },
         [](const GitRepo& r) { r.write("in/a", "in/a on main\n"); },
         [](const GitRepo& r) { r.git({"update-index", "--no-skip-worktree", "out/b"}); }},
        {"a conflict inside beside an entry outside without its bit whose file is there", {"--no-edit"},
         [](const GitRepo& r) { r.write("in/a", "in/a on side\n"); },
         [](const GitRepo& r) { r.write("in/a", "in/a on main\n"); },
         [](const GitRepo& r) {
             r.git({"update-index", "--no-skip-worktree", "out/b"});
             r.write("out/b", "out/b\n");
         }},
        {"a conflict inside beside an entry outside without its bit and folders new beside it and at the top",
         {"--no-edit"},
         [](const GitRepo& r) {
             r.write("in/a", "in/a on side\n");
             r.write("out/sub/new", "out/sub/new on side\n");
             r.write("far/new", "far/new on side\n");
         },
         [](const GitRepo& r) { r.write("in/a", "in/a on main\n"); },
         [](const GitRepo& r) { r.git({"update-index", "--no-skip-worktree", "out/deep/d"}); }},
        {"a conflict outside beside an entry outside without its bit", {"--no-edit"},
         [](const GitRepo& r) { r.write("out/c", "out/c on side\n"); },
         [](const GitRepo& r) { r.write("out/c", "out/c on main\n"); },
         [](const GitRepo& r) { r.git({"update-index", "--no-skip-worktree", "out/deep/d"}); }},
        {"a conflict inside beside an entry outside without its bit while the branch reuses a link to the hooks as "
         "a folder",
         {"--no-edit"}, [](const GitRepo& r) { r.write("in/a", "in/a on side\n"); },
         [](const GitRepo& r) { r.write("in/a", "in/a on main\n"); },
         [&](const GitRepo& r) {
             hooks_link(r);
             r.git({"update-index", "--no-skip-worktree", "out/b"});
         }},
        {"a squash that conflicts inside beside a file outside back as the index has it", {"--squash"},
         conflicting_side, [](const GitRepo& r) { r.write("in/a", "in/a on main\n"); },
         [](const GitRepo& r) { r.write("out/deep/d", "out/deep/d\n"); }},
        {"a conflict inside while the branch reuses a link to the hooks as a folder", {"--no-edit"},
         [](const GitRepo& r) { r.write("in/a", "in/a on side\n"); },
         [](const GitRepo& r) { r.write("in/a", "in/a on main\n"); }, hooks_link},
        {"a conflict outside alone, deep in a folder the work tree lacks", {"--no-edit"},
         [](const GitRepo& r) { r.write("out/deep/d", "d on side\n"); },
         [](const GitRepo& r) { r.write("out/deep/d", "d on main\n"); }},
        {"a conflict outside whose file is back as HEAD has it, left to git", {"--no-edit"},
         [](const GitRepo& r) { r.write("out/b", "out/b on side\n"); },
         [](const GitRepo& r) { r.write("out/b", "out/b on main\n"); },
         [](const GitRepo& r) { r.write("out/b", "out/b on main\n"); }, true},
        {"a modify/delete conflict outside, left to git", {"--no-edit"}, [](const GitRepo& r) { r.git({"rm", "-q", "out/b"}); },
         [](const GitRepo& r) { r.write("out/b", "out/b on main\n"); }, {}, true},
        {"a conflict outside while the branch reuses a link to the hooks as a folder", {"--no-edit"},
         [](const GitRepo& r) { r.write("out/b", "out/b on side\n"); },
         [](const GitRepo& r) { r.write("out/b", "out/b on main\n"); }, hooks_link},
        {"a squash of a clean merge", {"--squash"}, clean_side, clean_main},
        {"a squash that conflicts inside and outside", {"--squash"}, conflicting_side, conflicting_main},
        {"a squash that conflicts inside beside clean changes outside", {"--squash"},
         [](const GitRepo& r) {
             r.write("in/a", "in/a on side\n");
             r.write("out/c", "out/c on side\n");
         },
         [](const GitRepo& r) { r.write("in/a", "in/a on main\n"); }},
        {"a squash that fast-forwards", {"--squash"}, clean_side, {}},
        {"a squash whose branch reuses a link to the hooks as a folder", {"--squash"}, clean_side, clean_main, hooks_link},
        {"a clean merge stopped before its commit", {"--no-commit", "--no-edit"}, clean_side, clean_main},
        {"a merge stopped before its commit that conflicts", {"--no-commit", "--no-edit"}, conflicting_side,
         conflicting_main},
        {"a merge stopped before its commit that conflicts inside beside a new folder outside",
         {"--no-commit", "--no-edit"},
         [](const GitRepo& r) {
             r.write("in/a", "in/a on side\n");
             r.write("far/new", "far/new on side\n");
         },
         [](const GitRepo& r) { r.write("in/a", "in/a on main\n"); }},
        {"a merge stopped before its commit that fast-forwards", {"--no-commit", "--no-edit"}, clean_side, {}},
        {"a merge stopped before its commit whose branch reuses a link to the hooks as a folder",
         {"--no-commit", "--no-edit"}, clean_side, clean_main, hooks_link},
        {"the ours strategy", {"--no-edit", "-s", "ours"}, conflicting_side, conflicting_main},
        {"the ours strategy with a file outside back with edits", {"--no-edit", "-s", "ours"}, clean_side, clean_main,
         [](const GitRepo& r) { r.write("out/b", "my own b\n"); }},
        {"the recursive strategy merging files inside and outside", {"--no-edit", "-s", "recursive"}, clean_side,
         clean_main},
        {"the recursive strategy merging a file's lines outside, which it writes out", {"--no-edit", "-s", "recursive"},
         lines_side, lines_main},
        {"the recursive strategy merging a file's lines outside whose branch reuses a link to the hooks as a folder",
         {"--no-edit", "-s", "recursive"}, lines_side, lines_main, hooks_link},
        {"the recursive strategy merging a file's lines outside to what HEAD has",
         {"--no-edit", "-s", "recursive"}, lines_side,
         [](const GitRepo& r) { r.write("out/lines", "1 on side\n2\n3\n4\n5\n6\n7 on main\n"); }},
        {"the recursive strategy merging lines of a file outside back as the index has it",
         {"--no-edit", "-s", "recursive"}, lines_side, lines_main,
         [](const GitRepo& r) { r.write("out/lines", "1\n2\n3\n4\n5\n6\n7 on main\n"); }},
        {"the recursive strategy merging lines of a file outside back as HEAD has it to what HEAD has, left to git",
         {"--no-edit", "-s", "recursive"}, lines_side,
         [](const GitRepo& r) { r.write("out/lines", "1 on side\n2\n3\n4\n5\n6\n7 on main\n"); },
         [](const GitRepo& r) { r.write("out/lines", "1 on side\n2\n3\n4\n5\n6\n7 on main\n"); }, true},
        {"the recursive strategy merging lines of a file outside back with edits, left to git",
         {"--no-edit", "-s", "recursive"}, lines_side, lines_main,
         [](const GitRepo& r) { r.write("out/lines", "my own 1\n2\n3\n4\n5\n6\n7 on main\n"); }, true},
        {"the recursive strategy merging lines of a file outside back as the index has it, whose branch reuses a "
         "link to the hooks as a folder",
         {"--no-edit", "-s", "recursive"}, lines_side, lines_main,
         [&](const GitRepo& r) {
             hooks_link(r);
             r.write("out/lines", "1\n2\n3\n4\n5\n6\n7 on main\n");
         }},
        {"the recursive strategy whose branch reuses a link to the hooks as a folder", {"--no-edit", "-s", "recursive"},
         clean_side, clean_main, hooks_link},
        {"theirs favoured in conflicts inside and outside", {"--no-edit", "-X", "theirs"}, conflicting_side,
         conflicting_main},
        {"ours favoured in conflicts inside and outside, squashed", {"--squash", "-X", "ours"}, conflicting_side,
         conflicting_main},
        {"patience merging a file's lines outside", {"--no-edit", "-X", "patience"}, lines_side, lines_main},
        {"white space ignored in conflicts inside and outside", {"--no-edit", "-X", "ignore-space-change"},
         conflicting_side, conflicting_main},
        {"no renames, whose branch reuses a link to the hooks as a folder", {"--no-edit", "-X", "no-renames"},
         clean_side, clean_main, hooks_link},
        {"changes set aside around a clean merge", {"--autostash", "--no-edit"}, clean_side, clean_main, edit_top},
        {"changes set aside around a merge that conflicts", {"--autostash", "--no-edit"}, conflicting_side,
         conflicting_main, edit_top},
        {"changes set aside around a squash", {"--autostash", "--squash"}, clean_side, clean_main, edit_top},
        {"changes set aside around a fast-forward", {"--autostash"}, clean_side, {}, edit_top},
        {"changes set aside that no longer apply", {"--autostash", "--no-edit"}, clean_side, clean_main,
         [](const GitRepo& r) { r.write("in/a", "my own a\n"); }},
        {"changes set aside beside a file outside back with edits", {"--autostash", "--no-edit"}, clean_side,
         clean_main,
         [&](const GitRepo& r) {
             edit_top(r);
             r.write("out/b", "my own b\n");
         }},
        {"changes set aside beside a removal staged outside", {"--autostash", "--no-edit"}, clean_side, clean_main,
         [&](const GitRepo& r) {
             edit_top(r);
             r.git({"rm", "-q", "--sparse", "out/b"});
         }},
        {"changes set aside beside a removal staged outside whose file is back, left to git",
         {"--autostash", "--no-edit"}, clean_side, clean_main,
         [&](const GitRepo& r) {
             edit_top(r);
             r.git({"rm", "-q", "--sparse", "out/b"});
             r.write("out/b", "my own b\n");
         },
         true},
        {"changes set aside beside a removal staged outside while the branch reuses a link to the hooks as a folder",
         {"--autostash", "--no-edit"}, clean_side, clean_main,
         [&](const GitRepo& r) {
             hooks_link(r);
             edit_top(r);
             r.git({"rm", "-q", "--sparse", "out/b"});
         }},
        {"a clean merge beside a file outside that is there and keeps its bit", {"--no-edit"}, clean_side, clean_main,
         expect_outside},
        {"a clean merge beside a file outside that keeps its bit, whose entry the merge changes, left to git",
         {"--no-edit"}, clean_side, clean_main,
         [&](const GitRepo& r) {
             expect_outside(r);
             r.write("out/c", "out/c\n");
         },
         true},
        {"changes set aside beside a file outside that is there and keeps its bit", {"--autostash", "--no-edit"},
         clean_side, clean_main,
         [&](const GitRepo& r) {
             expect_outside(r);
             edit_top(r);
         }},
        {"changes set aside around a fast-forward beside a file outside that is there and keeps its bit",
         {"--autostash"}, clean_side, {},
         [&](const GitRepo& r) {
             expect_outside(r);
             edit_top(r);
         }},
        {"changes set aside beside a file outside that keeps its bit, whose entry the merge changes, left to git",
         {"--autostash", "--no-edit"}, clean_side, clean_main,
         [&](const GitRepo& r) {
             expect_outside(r);
             r.write("out/c", "out/c\n");
             edit_top(r);
         },
         true},
        {"changes set aside beside a file outside that keeps its bit while the branch reuses a link to the hooks "
         "as a folder",
         {"--autostash", "--no-edit"}, clean_side, clean_main,
         [&](const GitRepo& r) {
             hooks_link(r);
             expect_outside(r);
             edit_top(r);
         }},
        {"changes set aside while the branch reuses a link to the hooks as a folder", {"--autostash", "--no-edit"},
         clean_side, clean_main,
         [&](const GitRepo& r) {
             hooks_link(r);
             edit_top(r);
         }},
        {"conflicts inside and outside recorded by rerere", {"--no-edit"}, conflicting_side, conflicting_main, rerere_on},
        {"a squash's conflicts recorded by rerere", {"--squash"}, conflicting_side, conflicting_main, rerere_on},
        {"conflicts inside and outside rerere resolved before", {"--no-edit"}, conflicting_side, conflicting_main,
         resolved_before},
        {"conflicts rerere resolved before, staged with rerere.autoUpdate", {"--no-edit", "--rerere-autoupdate"},
         conflicting_side, conflicting_main, resolved_before},
        {"conflicts recorded by rerere while the branch reuses a link to the hooks as a folder", {"--no-edit"},
         conflicting_side, conflicting_main,
         [&](const GitRepo& r) {
             rerere_on(r);
             hooks_link(r);
         }},
        // Records an earlier stop left in MERGE_RR are carried into the merge's stop: a file
        // inside the patterns, one outside them left out again (nothing to open). One outside
        // them still there, which git's merge takes away before its rerere reads it, is git's.
        {"conflicts where a pick's stop left in MERGE_RR a file resolved since", {"--no-edit"}, conflicting_side,
         conflicting_main, pick_stop_at("top", false)},
        {"conflicts where a pick's stop left in MERGE_RR a file outside resolved since, left to git", {"--no-edit"},
         conflicting_side, conflicting_main, pick_stop_at("out/deep/d", false), true},
        {"conflicts where a pick's stop left in MERGE_RR a file outside resolved since and left out again",
         {"--no-edit"}, conflicting_side, conflicting_main, pick_stop_at("out/deep/d", true)},
        // Read through a link, the file may be one outside the patterns the merge takes away: git's.
        {"conflicts where a pick's stop left in MERGE_RR a file that is a link since, left to git", {"--no-edit"},
         conflicting_side, conflicting_main,
         [&](const GitRepo& r) {
             pick_stop_at("top", false)(r);
             r.git({"rm", "-q", "top"});
             fs::create_symlink("out/deep/d", r.path() / "top");
             r.git({"add", "top"});
             r.git({"commit", "-qm", "top a link"});
         },
         true},
        {"conflicts with changes set aside where a pick's stop left in MERGE_RR a file resolved since, edited again",
         {"--autostash", "--no-edit"}, conflicting_side, conflicting_main,
         [&](const GitRepo& r) {
             pick_stop_at("top", false)(r);
             r.write("top", "edited again\n");
         }},
        {"conflicts where a pick's stop left a record in MERGE_RR while the branch reuses a link to the hooks as a "
         "folder",
         {"--no-edit"}, conflicting_side, conflicting_main,
         [&](const GitRepo& r) {
             pick_stop_at("top", false)(r);
             hooks_link(r);
         }},
        // The resolve strategy's reads of the trees leave a sparse index folded again around what
        // they wrote, its put-back after a refusal of staged changes too. Its really trivial merge
        // takes a folder the index folds whole, and a file outside the patterns that is there
        // has git unfold it to look: git's in a sparse index.
        {"the resolve strategy merging files inside and outside", {"--no-edit", "-s", "resolve"}, clean_side, clean_main,
         {}, false, true},
        {"the resolve strategy's simple merge of a removal outside beside changes inside and outside",
         {"--no-edit", "-s", "resolve"},
         [](const GitRepo& r) {
             r.write("in/a", "in/a on side\n");
             r.write("out/c", "out/c on side\n");
             r.git({"rm", "-q", "out/gone"});
         },
         clean_main, {}, false, true},
        {"the resolve strategy's simple merge of a removal outside, stopped before its commit",
         {"--no-commit", "-s", "resolve"},
         [](const GitRepo& r) {
             r.write("in/a", "in/a on side\n");
             r.write("out/c", "out/c on side\n");
             r.git({"rm", "-q", "out/gone"});
         },
         clean_main},
        {"the resolve strategy stopped before its commit", {"--no-commit", "-s", "resolve"}, clean_side, clean_main},
        {"a squash by the resolve strategy", {"--squash", "-s", "resolve"}, clean_side, clean_main},
        {"a squash by the resolve strategy whose branch reuses a link to the hooks as a folder",
         {"--squash", "-s", "resolve"}, clean_side, clean_main, hooks_link},
        {"the resolve strategy whose branch reuses a link to the hooks as a folder", {"--no-edit", "-s", "resolve"},
         clean_side, clean_main, hooks_link, false, true},
        {"the resolve strategy refusing a staged change", {"--no-edit", "-s", "resolve"}, clean_side, clean_main,
         edit_top},
        {"the resolve strategy stopped before its commit refusing a staged change", {"--no-commit", "-s", "resolve"},
         clean_side, clean_main,
         [](const GitRepo& r) {
             r.write("in/staged", "staged\n");
             r.git({"add", "in/staged"});
         }},
        {"the resolve strategy refusing a strategy option past the really trivial merge",
         {"--no-edit", "-s", "resolve", "-X", "ours"}, conflicting_side, conflicting_main, {}, false, true},
        {"the resolve strategy beside a file outside back as the index has it", {"--no-edit", "-s", "resolve"},
         clean_side, clean_main, [](const GitRepo& r) { r.write("out/b", "out/b\n"); }, false, true},
    };
    const std::vector<std::vector<std::string>> sets = {
        {"--cone", "in"}, {"--no-cone", "/top", "/in/", "/a", "/a/"}, {"--cone", "--sparse-index", "in"}};
    FixedTimes times;
    for (const auto& set : sets) {
        for (const auto& c : cases) {
            SCOPED_TRACE(set[0] + (set.size() > 2 ? " " + set[1] : "") + ": " + c.name);
            TempDir dir("qm-merge-sparse");
            const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
            fs::create_directories(ours / "outside");
            test::write_file(ours / "outside" / "keep", "mine\n");
            GitRepo repo(ours / "work");
            for (const char* f : {"top", "in/a", "out/b", "out/c", "out/gone", "out/deep/d"}) repo.write(f, std::string(f) + "\n");
            repo.write("out/lines", "1\n2\n3\n4\n5\n6\n7\n");
            repo.git({"add", "."});
            repo.git({"commit", "-qm", "base"});
            repo.git({"checkout", "-q", "-b", "side"});
            c.side(repo);
            repo.git({"add", "-A"});
            repo.git({"commit", "-qm", "side"});
            repo.git({"checkout", "-q", "main"});
            if (c.main) {
                c.main(repo);
                repo.git({"commit", "-qam", "main"});
            }
            std::vector<std::string> args{"sparse-checkout", "set"};
            args.insert(args.end(), set.begin(), set.end());
            repo.git(args);
            if (c.then) c.then(repo);
            test::copy_tree(ours, theirs);
            const auto outside = test::tree_shape(ours / "outside");
            const auto hooks = test::tree_shape(ours / "work/.git/hooks", false);

            std::vector<std::string> merge{"merge"};
            merge.insert(merge.end(), c.args.begin(), c.args.end());
            merge.push_back("side");
            const auto git = in(theirs / "work", merge);
            GitOutput mine;
            std::string by_name;
            {
                MergeWatch watch("merge|read-tree|checkout|switch|reset|sparse-checkout|stash|checkout-index|rerere");
                mine = merge_like_git((ours / "work").string(), merge);
                by_name = writing_calls(watch.calls());
            }
            std::string wrote;  // what git was asked for that writes the work tree
            for (const std::string& line : test::split(by_name, '\n'))
                if (!line.empty() && !(line.starts_with("read-tree") && (line.find(" -u") == std::string::npos ||
                                                                         line.starts_with("read-tree -n "))))
                    wrote += line + "\n";
            const bool sparse_index = std::find(set.begin(), set.end(), "--sparse-index") != set.end();
            EXPECT_EQ(!wrote.empty(), c.by_git || (sparse_index && c.by_git_in_sparse_index)) << wrote;
            EXPECT_EQ(mine.exit_code.value_or(-1), git.exit_code) << mine.stderr << " | git: " << git.err;
            EXPECT_EQ(mine.stdout, git.out);
            EXPECT_EQ(mine.stderr, git.err);
            EXPECT_EQ(test::tree_shape(ours / "outside"), outside);
            EXPECT_EQ(test::tree_shape(ours / "work/.git/hooks", false), hooks);
            EXPECT_EQ(test::tree_shape(ours / "work"), test::tree_shape(theirs / "work"));
            EXPECT_EQ(test::index_marks(ours / "work"), test::index_marks(theirs / "work"));
            EXPECT_EQ(in(ours / "work", {"ls-files", "--sparse", "-s", "-t"}).out,
                      in(theirs / "work", {"ls-files", "--sparse", "-s", "-t"}).out);
            // The folders as the file folds them, which git's read unfolds where one is there.
            const std::vector<std::string> as_filed{"-c", "sparse.expectFilesOutsideOfPatterns=true", "ls-files",
                                                    "--sparse", "-s", "-t"};
            EXPECT_EQ(in(ours / "work", as_filed).out, in(theirs / "work", as_filed).out);
            // A stop on conflicts leaves the index file with git's extensions (a sparse index's
            // folders, no record to undo resolutions); a clean merge's full index git folds again
            // as it next writes it.
            if (!in(theirs / "work", {"ls-files", "-u"}).out.empty())
                EXPECT_EQ(test::index_extensions(ours / "work"), test::index_extensions(theirs / "work"));
            // git's reads fold a full index in memory: whether the file holds folded folders
            // (its "sdir" extension) is seen in its bytes alone. Checked of the resolve
            // strategy's merges, which fold it as git's.
            const auto folded_on_disk = [](const fs::path& p) {
                return test::read_file(p / ".git/index").find("sdir") != std::string::npos;
            };
            if (std::find(c.args.begin(), c.args.end(), "resolve") != c.args.end())
                EXPECT_EQ(folded_on_disk(ours / "work"), folded_on_disk(theirs / "work"));
            EXPECT_EQ(merge_state(ours / "work"), merge_state(theirs / "work"));
            // git's abort of the program's stop in a sparse index ends as of its own stop.
            if (sparse_index && fs::exists(theirs / "work/.git/MERGE_HEAD")) {
                const fs::path ours_aborted = dir.path() / "ours-aborted", theirs_aborted = dir.path() / "git-aborted";
                test::copy_tree(ours / "work", ours_aborted);
                test::copy_tree(theirs / "work", theirs_aborted);
                const auto mine_abort = in(ours_aborted, {"merge", "--abort"});
                const auto git_abort = in(theirs_aborted, {"merge", "--abort"});
                EXPECT_EQ(mine_abort.exit_code, git_abort.exit_code) << mine_abort.err;
                EXPECT_EQ(mine_abort.err, git_abort.err);
                EXPECT_EQ(test::tree_shape(ours_aborted), test::tree_shape(theirs_aborted));
                EXPECT_EQ(in(ours_aborted, {"ls-files", "--sparse", "-s", "-t"}).out,
                          in(theirs_aborted, {"ls-files", "--sparse", "-s", "-t"}).out);
                EXPECT_EQ(merge_state(ours_aborted), merge_state(theirs_aborted));
            }
            // git's own commit of the resolution (or of the squash, or of the merge stopped
            // before it) carries on from the program's stop as from its own.
            if (git.exit_code == 1 || fs::exists(theirs / "work/.git/MERGE_HEAD") ||
                fs::exists(theirs / "work/.git/SQUASH_MSG")) {
                for (const fs::path& p : {ours / "work", theirs / "work"}) {
                    in(p, {"add", "--sparse", "-A"});
                    in(p, {"commit", "-q", "--no-edit"});
                }
                EXPECT_EQ(merge_state(ours / "work"), merge_state(theirs / "work"));
                EXPECT_EQ(test::index_marks(ours / "work"), test::index_marks(theirs / "work"));
            }
        }
    }
}

// Merges beside skip-worktree bits set by hand (no sparse checkout), by the program and, on an
// identical copy, by `git merge`: the bits stay on their entries, the files the merge changes are
// written whatever the bit, and the answers, the index with its flags, the work tree and the
// merge's files end as git's. A conflict on an entry with the bit (git moves the file it finds
// aside) and set-aside changes are git's; otherwise git is not asked to write.
TEST(MergeLikeGit, MergesBesideBitsSetByHandLeaveWhatGitsLeave) {
    const struct {
        std::string name;
        std::function<std::vector<std::string>(const GitRepo&)> prepare;  // the merge's arguments
        bool by_git = false;
    } cases[] = {
        {"a fast-forward past an entry with the bit, edited here",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.git({"update-index", "--skip-worktree", "g"});
             r.write("g", "my own g\n");
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a fast-forward changing an entry with the bit, its file missing",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature g\n"); }, "feat");
             r.git({"update-index", "--skip-worktree", "g"});
             fs::remove(r.path() / "g");
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a real merge changing entries with the bit, one edited here, left to git",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature g\n"); r.git({"rm", "-q", "del"}); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"update-index", "--skip-worktree", "g", "del"});
             r.write("g", "my own g\n");
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         },
         true},
        {"a real merge past an entry with the bit, edited here",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.git({"rm", "-q", "del"}); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"update-index", "--skip-worktree", "g"});
             r.write("g", "my own g\n");
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
        {"a conflict beside an entry with the bit",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); r.write("g", "feature g\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.git({"update-index", "--skip-worktree", "d/x"});
             fs::remove_all(r.path() / "d");
             return std::vector<std::string>{"merge", "feature"};
         }},
        {"a conflict on an entry with the bit, left to git",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
             r.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
             r.git({"update-index", "--skip-worktree", "f"});
             return std::vector<std::string>{"merge", "feature"};
         },
         true},
        {"changes set aside beside an entry with the bit, left to git",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature g\n"); }, "feat");
             r.commit_file("h", "h\n", "main");
             r.git({"update-index", "--skip-worktree", "del"});
             r.write("f", "edited\n1\n2\n3\n4\n5\n6\n7\n");
             return std::vector<std::string>{"merge", "--autostash", "--no-edit", "feature"};
         },
         true},
        {"a merge whose branch reuses a link to the hooks as a folder, beside an entry with the bit",
         [](const GitRepo& r) {
             base(r);
             on(r, "feature", [&] { r.write("g", "feature g\n"); }, "feat");
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n" +
                                     r.git({"ls-tree", "feature"});
             r.git({"branch", "-f", "feature",
                    trimmed(r.git({"commit-tree", tree_from(r, top), "-p", "feature", "-m", "planted"}))});
             r.commit_file("h", "h\n", "main");
             r.git({"update-index", "--skip-worktree", "del"});
             return std::vector<std::string>{"merge", "--no-edit", "feature"};
         }},
    };
    FixedTimes times;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-merge-by-hand");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        GitRepo repo(dir.path() / "made");
        const std::vector<std::string> args = c.prepare(repo);
        // Both sides work on copies: git takes the file of an entry with the bit for unchanged by
        // its recorded times and identity alone, which a copy changes.
        test::copy_tree(repo.path(), ours);
        test::copy_tree(repo.path(), theirs);
        const auto hooks = test::tree_shape(ours / ".git/hooks", false);
        const auto git = in(theirs, args);
        GitOutput mine;
        std::string by_name;
        {
            MergeWatch watch("merge|read-tree|checkout|switch|reset|stash|checkout-index");
            mine = merge_like_git(ours.string(), args);
            for (const std::string& line : test::split(writing_calls(watch.calls()), '\n'))
                if (!line.empty() && !(line.starts_with("read-tree") && line.find(" -u") == std::string::npos))
                    by_name += line + "\n";
        }
        EXPECT_EQ(!by_name.empty(), c.by_git) << by_name;
        EXPECT_EQ(mine.exit_code.value_or(-1), git.exit_code) << mine.stderr << " | git: " << git.err;
        EXPECT_EQ(mine.stdout, git.out);
        EXPECT_EQ(mine.stderr, git.err);
        EXPECT_EQ(test::tree_shape(ours / ".git/hooks", false), hooks);
        EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
        EXPECT_EQ(test::index_marks(ours), test::index_marks(theirs));
        EXPECT_EQ(merge_state(ours), merge_state(theirs));
    }
}

// Local changes a merge set aside before it stopped on conflicts come back when the user's git
// commits the resolution or aborts the merge, as after git's own stop.
TEST(MergeLikeGit, GitBringsBackWhatAStoppedMergeSetAside) {
    FixedTimes times;
    const struct {
        std::vector<std::string> args;
        int code;
        std::string then;
    } cases[] = {
        {{"merge", "--autostash", "feature"}, 1, "commit"},
        {{"merge", "--autostash", "feature"}, 1, "abort"},
        // A squash and a merge stopped before its commit keep the changes set aside, clean as they are.
        {{"merge", "--squash", "--autostash", "feature"}, 1, "commit"},
        {{"merge", "--squash", "--autostash", "-Xtheirs", "feature"}, 0, "commit"},
        {{"merge", "--no-commit", "--autostash", "-Xtheirs", "feature"}, 0, "commit"},
        {{"merge", "--no-commit", "--autostash", "-Xtheirs", "feature"}, 0, "abort"},
    };
    for (const auto& c : cases) {
        const std::string& then = c.then;
        std::string label;
        for (const std::string& a : c.args) label += a + " ";
        SCOPED_TRACE(label + "then " + then);
        TempDir dir("qm-merge-aside");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        GitRepo repo(ours);
        base(repo);
        on(repo, "feature", [&] { repo.write("f", "1\nB\n3\n4\n5\n6\n7\n"); }, "feat");
        repo.commit_file("f", "1\nM\n3\n4\n5\n6\n7\n", "main");
        repo.write("g", "a local edit set aside\n");
        repo.write("z", "a staged new file\n");
        repo.git({"add", "z"});
        test::copy_tree(ours, theirs);
        const std::vector<std::string>& args = c.args;
        EXPECT_EQ(in(theirs, args).exit_code, c.code);
        EXPECT_EQ(merge_like_git(ours.string(), args).exit_code, c.code);
        EXPECT_EQ(test::read_file(ours / "g"), "g\n");
        for (const fs::path& p : {ours, theirs}) {
            if (then == "commit") {
                if (c.code != 0) test::write_file(p / "f", "resolved\n");
                in(p, {"add", "f"});
                EXPECT_EQ(in(p, {"commit", "--no-edit", "-q"}).exit_code, 0);
            } else {
                EXPECT_EQ(in(p, {"merge", "--abort"}).exit_code, 0);
            }
        }
        EXPECT_EQ(test::read_file(ours / "g"), "a local edit set aside\n");
        EXPECT_EQ(test::tree_shape(ours), test::tree_shape(theirs));
        EXPECT_EQ(merge_state(ours), merge_state(theirs));
    }
}

// The folder a merged branch adds files to trades places with a link to a folder outside, as
// fast as the system allows, while the branch is merged (by a fast-forward and by a real merge)
// and the merge undone again and again: every write lands in the work tree or fails, none
// outside.
TEST(MergeLikeGit, AFolderTradingPlacesWithALinkNeverLetsAMergeOut) {
    TempDir dir("qm-merge-race");
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    test::write_file(outside / "keep", "mine\n");
    GitRepo repo(dir.path() / "work");
    repo.commit_file("base", "b\n", "one");
    const std::string start = trimmed(repo.git({"rev-parse", "HEAD"}));
    repo.git({"checkout", "-q", "-b", "feature"});
    for (int i = 0; i < 6; ++i) repo.write("d/f" + std::to_string(i), "two " + std::to_string(i) + "\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-qm", "two"});
    repo.git({"checkout", "-q", "main"});
    repo.commit_file("other", "o\n", "main side");
    const std::string main_tip = trimmed(repo.git({"rev-parse", "HEAD"}));
    const auto before = test::tree_shape(outside);

    const std::string path = repo.path().string();
    int merges = 0;
    {
        test::LinkSwap swap(repo.path() / "d", outside.string(), std::chrono::seconds(20));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        for (int round = 0; std::chrono::steady_clock::now() < until; ++round) {
            // A fast-forward one round, a real merge the next.
            try {
                reset_hard(path, round % 2 ? main_tip : start);
            } catch (const AppError&) {
            }
            try {
                const GitOutput r = merge_like_git(path, {"merge", "--no-edit", "feature"});
                if (r.exit_code == 0) ++merges;
            } catch (const AppError&) {
            }
        }
        swap.stop();
        EXPECT_GT(swap.swaps(), 0u);
    }
    EXPECT_EQ(test::tree_shape(outside), before) << merges << " merges";
    EXPECT_GT(merges, 0);
}

// The same race while the merge sets a local edit in that folder aside and brings it back: the
// reset before the merge and the apply after it write only inside the work tree.
TEST(MergeLikeGit, AFolderTradingPlacesWithALinkNeverLetsASetAsideOut) {
    TempDir dir("qm-merge-aside-race");
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    for (int i = 0; i < 4; ++i) test::write_file(outside / ("f" + std::to_string(i)), "mine\n");
    GitRepo repo(dir.path() / "work");
    for (int i = 0; i < 4; ++i) repo.write("d/f" + std::to_string(i), "one " + std::to_string(i) + "\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-qm", "one"});
    repo.git({"checkout", "-q", "-b", "feature"});
    for (int i = 0; i < 4; ++i) repo.write("e/g" + std::to_string(i), "two\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-qm", "two"});
    repo.git({"checkout", "-q", "main"});
    repo.commit_file("other", "o\n", "main side");
    const std::string main_tip = trimmed(repo.git({"rev-parse", "HEAD"}));
    const auto before = test::tree_shape(outside);

    // The local edit is written through the folder itself, never through the link beside it.
    auto edit_inside = [&](const std::string& text) {
        const fs::path d = repo.path() / "d";
        for (int tries = 0; tries < 100000; ++tries) {
            const int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) continue;
            const int file = ::openat(fd, "f0", O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
            const bool written = file >= 0 && ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (file >= 0) ::close(file);
            ::close(fd);
            if (written) return true;
        }
        return false;
    };
    const std::string path = repo.path().string();
    int merges = 0;
    {
        test::LinkSwap swap(repo.path() / "d", outside.string(), std::chrono::seconds(20));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (std::chrono::steady_clock::now() < until) {
            try {
                reset_hard(path, main_tip);
            } catch (const AppError&) {
            }
            if (!edit_inside("local edit\n")) continue;
            try {
                const GitOutput r = merge_like_git(path, {"merge", "--autostash", "--no-edit", "feature"});
                if (r.exit_code == 0 && r.stdout.starts_with("Created autostash: ")) ++merges;
            } catch (const AppError&) {
            }
            // A stash kept because the apply failed would pile up: drop it between rounds.
            (void)in(repo.path(), {"stash", "clear"});
        }
        swap.stop();
        EXPECT_GT(swap.swaps(), 0u);
    }
    EXPECT_EQ(test::tree_shape(outside), before) << merges << " merges";
    EXPECT_GT(merges, 0);
}

// Pulls from a bare repository on disk, by the program and by `git pull` on an identical clone:
// the fetched work is merged, fast-forwarded or rebased as git does it (the reflog's entries, the
// progress and closing words included), and a pull git refuses is refused in its words.
// Run as two halves (rows by their parity), each within the time limit of one test.
void pulls_from_a_bare_repository(std::size_t half) {
    const ThrowAwayKeys keys;
    // A branch merged in whose merge conflicts when made anew on the upstream, a commit after it.
    const auto conflicting_merge = [](const GitRepo& l, const GitRepo& o) {
        o.commit_file("g", "up\n", "up");
        l.git({"checkout", "-qb", "side"});
        l.commit_file("f", "1\nS\n3\n", "side");
        l.commit_file("s", "side\n", "more side");
        l.git({"checkout", "-q", "main"});
        l.commit_file("f", "1\nM\n3\n", "local");
        l.git_result({"merge", "-q", "--no-edit", "side"});
        l.write("f", "1\nresolved\n3\n");
        l.git({"commit", "-qam", "Merge branch 'side'\n\nwith a body"});
        l.commit_file("after", "a\n", "after the merge");
    };
    // A merge like conflicting_merge's of a branch whose tree links `a` to the hooks and reuses the
    // link's name as a folder holding a post-checkout hook.
    const auto hostile_conflicting_merge = [](const GitRepo& l, const GitRepo& o) {
        o.commit_file("g", "up\n", "up");
        const std::string hook = hashed(l, "#!/bin/sh\necho planted > planted\n");
        const std::string sub = tree_from(l, "100755 blob " + hook + "\tpost-checkout\n");
        const auto hostile = [&](const std::string& f) {
            return tree_from(l, "120000 blob " + hashed(l, ".git/hooks") + "\ta\n040000 tree " + sub +
                                    "\ta\n100644 blob " + hashed(l, f) + "\tf\n");
        };
        const std::string base = trimmed(l.git({"rev-parse", "HEAD"}));
        const std::string side = trimmed(l.git({"commit-tree", hostile("1\nS\n3\n"), "-p", base, "-m", "side"}));
        l.commit_file("f", "1\nM\n3\n", "local");
        const std::string merge = trimmed(l.git({"commit-tree", hostile("1\nresolved\n3\n"), "-p", "HEAD", "-p",
                                                 side, "-m", "Merge branch 'side'"}));
        l.write("f", "1\nresolved\n3\n");
        const std::string after = trimmed(l.git({"commit-tree", tree_from(l, "100644 blob " + hashed(l, "1\nresolved\n3\n") + "\tf\n"),
                                                 "-p", merge, "-m", "after the merge"}));
        l.git({"update-ref", "refs/heads/main", after});
        l.git({"reset", "-q"});
    };
    // Branches merged in whose merges conflict when made anew other than in a file's lines: a file
    // deleted on the branch and edited here (or the other way round), a file added on both sides
    // with modes of their own, and a file against a folder.
    const auto deleted_against_edit = [](bool deleted_on_side) {
        return [deleted_on_side](const GitRepo& l, const GitRepo& o) {
            o.commit_file("g", "up\n", "up");
            l.git({"checkout", "-qb", "side"});
            if (deleted_on_side) {
                l.git({"rm", "-q", "f"});
                l.git({"commit", "-qm", "side deletes f"});
            } else {
                l.commit_file("f", "1\nS\n3\n", "side edits f");
            }
            l.commit_file("s", "side\n", "more side");
            l.git({"checkout", "-q", "main"});
            if (deleted_on_side) {
                l.commit_file("f", "1\nM\n3\n", "local");
            } else {
                l.git({"rm", "-q", "f"});
                l.git({"commit", "-qm", "local deletes f"});
            }
            l.git_result({"merge", "-q", "--no-edit", "side"});
            l.write("f", "1\nresolved\n3\n");
            l.git({"add", "f"});
            l.git({"commit", "-qm", "Merge branch 'side'"});
            l.commit_file("after", "a\n", "after the merge");
        };
    };
    const auto added_on_both = [](const GitRepo& l, const GitRepo& o) {
        o.commit_file("g", "up\n", "up");
        l.git({"checkout", "-qb", "side"});
        l.write("n", "side\n");
        fs::permissions(l.path() / "n", fs::perms::owner_exec, fs::perm_options::add);
        l.git({"add", "n"});
        l.git({"commit", "-qm", "side adds n"});
        l.git({"checkout", "-q", "main"});
        l.commit_file("n", "main\n", "local adds n");
        l.git_result({"merge", "-q", "--no-edit", "side"});
        l.write("n", "resolved\n");
        l.git({"add", "n"});
        l.git({"commit", "-qm", "Merge branch 'side'"});
    };
    const auto file_against_folder = [](const GitRepo& l, const GitRepo& o) {
        o.commit_file("g", "up\n", "up");
        l.git({"checkout", "-qb", "side"});
        l.commit_file("d", "side\n", "side adds d");
        l.git({"checkout", "-q", "main"});
        l.commit_file("d/x", "main\n", "local adds d/x");
        l.git_result({"merge", "-q", "--no-edit", "side"});
        l.git({"rm", "-q", "--cached", "d~side"});
        fs::remove(l.path() / "d~side");
        l.git({"commit", "-qm", "Merge branch 'side'"});
        l.commit_file("after", "a\n", "after the merge");
    };
    // Branches merged in whose merges conflict when made anew in a link, a rename or entries of
    // other types: a link given two targets (added on both sides, or changed on both from one
    // in the fork), a file renamed on the branch and edited here in the same line, a file renamed
    // on both sides, and a file added as a file there and as a link here.
    const auto link_on_both = [](bool in_fork) {
        return [in_fork](const GitRepo& l, const GitRepo& o) {
            o.commit_file("g", "up\n", "up");
            const auto link = [&](const std::string& target, const std::string& message) {
                fs::remove(l.path() / "s");
                fs::create_symlink(target, l.path() / "s");
                l.git({"add", "s"});
                l.git({"commit", "-qm", message});
            };
            if (in_fork) link("fork", "adds s");
            l.git({"checkout", "-qb", "side"});
            link("side", "side");
            l.commit_file("t", "side\n", "more side");
            l.git({"checkout", "-q", "main"});
            link("main", "local");
            l.git_result({"merge", "-q", "--no-edit", "side"});
            fs::remove(l.path() / "s");
            fs::create_symlink("resolved", l.path() / "s");
            l.git({"add", "s"});
            l.git({"commit", "-qm", "Merge branch 'side'"});
            l.commit_file("after", "a\n", "after the merge");
        };
    };
    const auto renamed = [](bool on_both) {
        return [on_both](const GitRepo& l, const GitRepo& o) {
            o.commit_file("g", "up\n", "up");
            l.git({"checkout", "-qb", "side"});
            l.git({"mv", "f", "f2"});
            l.write("f2", "1\nS\n3\n");
            l.git({"add", "f2"});
            l.git({"commit", "-qm", "side renames f"});
            l.git({"checkout", "-q", "main"});
            if (on_both) {
                l.git({"mv", "f", "f3"});
                l.git({"commit", "-qm", "local renames f"});
            } else {
                l.commit_file("f", "1\nM\n3\n", "local");
            }
            l.git_result({"merge", "-q", "--no-edit", "side"});
            fs::remove(l.path() / "f3");
            l.write("f2", "1\nresolved\n3\n");
            l.git({"add", "-A"});
            l.git({"commit", "-qm", "Merge branch 'side'"});
            l.commit_file("after", "a\n", "after the merge");
        };
    };
    const auto file_against_link = [](const GitRepo& l, const GitRepo& o) {
        o.commit_file("g", "up\n", "up");
        l.git({"checkout", "-qb", "side"});
        l.commit_file("s", "side\n", "side adds s");
        l.git({"checkout", "-q", "main"});
        fs::create_symlink("main", l.path() / "s");
        l.git({"add", "s"});
        l.git({"commit", "-qm", "local adds s as a link"});
        l.git_result({"merge", "-q", "--no-edit", "side"});
        for (const auto& e : fs::directory_iterator(l.path()))
            if (e.path().filename().string().starts_with("s")) fs::remove(e.path());
        l.write("s", "resolved\n");
        l.git({"add", "-A"});
        l.git({"commit", "-qm", "Merge branch 'side'"});
    };
    // Branches merged in whose merges conflict when made anew as git tells of no other: a binary
    // file added on both sides (a NUL in it), a file added in a folder the branch renamed, and
    // two files renamed to one name.
    const auto binary_merge = [](const GitRepo& l, const GitRepo& o) {
        o.commit_file("g", "up\n", "up");
        l.git({"checkout", "-qb", "side"});
        l.commit_file("b", std::string("a\0side\n", 7), "side adds b");
        l.git({"checkout", "-q", "main"});
        l.commit_file("b", std::string("a\0main\n", 7), "local adds b");
        l.git_result({"merge", "-q", "--no-edit", "side"});
        l.write("b", "resolved\n");
        l.git({"add", "b"});
        l.git({"commit", "-qm", "Merge branch 'side'"});
        l.commit_file("after", "a\n", "after the merge");
    };
    const auto folder_renamed = [](const GitRepo& l, const GitRepo& o) {
        o.commit_file("g", "up\n", "up");
        l.commit_file("d/x", "x\n", "adds d/x");
        l.commit_file("d/y", "y\n", "adds d/y");
        l.git({"checkout", "-qb", "side"});
        l.git({"mv", "d", "e"});
        l.git({"commit", "-qm", "side renames d"});
        l.git({"checkout", "-q", "main"});
        l.commit_file("d/new", "new\n", "local adds d/new");
        l.git_result({"merge", "-q", "--no-edit", "side"});
        l.git({"add", "-A"});
        l.git({"commit", "-qm", "Merge branch 'side'"});
        l.commit_file("after", "a\n", "after the merge");
    };
    const auto renamed_to_one = [](const GitRepo& l, const GitRepo& o) {
        o.commit_file("g", "up\n", "up");
        l.commit_file("x", "other\nlines\nhere\n", "adds x");
        l.git({"checkout", "-qb", "side"});
        l.git({"mv", "f", "n"});
        l.git({"commit", "-qm", "side renames f"});
        l.git({"checkout", "-q", "main"});
        l.git({"mv", "x", "n"});
        l.git({"commit", "-qm", "local renames x"});
        l.git_result({"merge", "-q", "--no-edit", "side"});
        l.write("n", "resolved\n");
        l.git({"add", "-A"});
        l.git({"commit", "-qm", "Merge branch 'side'"});
        l.commit_file("after", "a\n", "after the merge");
    };
    // side and main merged each other (two merge bases for the next merge of side), side left
    // checked out.
    const auto criss_cross = [](const GitRepo& l) {
        l.git({"checkout", "-qb", "side"});
        l.commit_file("s", "side\n", "side");
        l.git({"checkout", "-q", "main"});
        l.commit_file("h", "local\n", "local");
        const std::string local = trimmed(l.git({"rev-parse", "HEAD"}));
        l.git({"merge", "-q", "--no-ff", "--no-edit", "side"});
        l.git({"checkout", "-q", "side"});
        l.git({"merge", "-q", "--no-ff", "-m", "Merge branch 'main' into side", local});
    };
    // The same conflicts other than in a file's lines on two merge bases: a file added on both
    // sides, deleted on the branch against an edit here, and a file against a folder (beside a
    // file already named as git sets the file aside, too).
    const auto on_two_bases = [criss_cross](std::string kind) {
        return [criss_cross, kind](const GitRepo& l, const GitRepo& o) {
            o.commit_file("g", "up\n", "up");
            if (kind == "file/directory beside d~refs_rewritten_side-2")
                l.commit_file("d~refs_rewritten_side-2", "taken\n", "adds d~refs_rewritten_side-2");
            criss_cross(l);
            if (kind == "add/add") {
                l.commit_file("n", "side\n", "side adds n");
                l.git({"checkout", "-q", "main"});
                l.commit_file("n", "main\n", "local adds n");
            } else if (kind == "modify/delete") {
                l.git({"rm", "-q", "f"});
                l.git({"commit", "-qm", "side deletes f"});
                l.git({"checkout", "-q", "main"});
                l.commit_file("f", "1\nM\n3\n", "local");
            } else {
                l.commit_file("d", "side\n", "side adds d");
                l.git({"checkout", "-q", "main"});
                l.commit_file("d/x", "main\n", "local adds d/x");
            }
            l.git_result({"merge", "-q", "--no-edit", "side"});
            if (kind.starts_with("file/directory")) {
                l.git({"rm", "-q", "--cached", "d~side"});
                fs::remove(l.path() / "d~side");
            } else {
                l.write(kind == "add/add" ? "n" : "f", "1\nresolved\n3\n");
                l.git({"add", "-A"});
            }
            l.git({"commit", "-qm", "Merge branch 'side' again"});
            l.commit_file("after", "a\n", "after the merge");
        };
    };
    // A branch whose tree links `a` to the hooks and reuses the name as a folder holding a
    // post-checkout hook, beside the blobs `side` ({mode, content, path}), merged into `local`'s
    // commit with those of `merged` beside the same; `from` makes the history the branch grows
    // from and leaves main checked out.
    using Blobs = std::vector<std::array<std::string, 3>>;
    const auto hostile_merge = [](Blobs side, std::function<void(const GitRepo&)> local, Blobs merged,
                                  std::function<std::string(const GitRepo&)> from = nullptr) {
        return [=](const GitRepo& l, const GitRepo& o) {
            o.commit_file("g", "up\n", "up");
            const std::string hook = hashed(l, "#!/bin/sh\necho planted > planted\n");
            const std::string sub = tree_from(l, "100755 blob " + hook + "\tpost-checkout\n");
            const auto hostile = [&](const Blobs& blobs) {
                std::string listing = "120000 blob " + hashed(l, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n";
                for (const auto& [mode, content, path] : blobs) listing += mode + " blob " + hashed(l, content) + "\t" + path + "\n";
                return tree_from(l, listing);
            };
            const std::string base = from ? from(l) : trimmed(l.git({"rev-parse", "HEAD"}));
            const std::string branch = trimmed(l.git({"commit-tree", hostile(side), "-p", base, "-m", "side"}));
            local(l);
            const std::string merge = trimmed(
                l.git({"commit-tree", hostile(merged), "-p", "HEAD", "-p", branch, "-m", "Merge branch 'side'"}));
            const std::string after = trimmed(l.git({"commit-tree", "HEAD^{tree}", "-p", merge, "-m", "after the merge"}));
            l.git({"update-ref", "refs/heads/main", after});
            l.git({"reset", "-q"});
        };
    };
    const struct {
        std::string name;
        std::function<void(const GitRepo& local, const GitRepo& other)> prepare;
        std::vector<std::string> args;
        bool git_breaks_off = false;  // only the program's safety is compared
        bool by_git = false;          // left to git's own pull
        // Where the pull stops: f resolved and added, then this rebase command carried on by the
        // program and, on the copy, by git ("--skip" resolves nothing).
        std::string then = "";
        bool stop_only_safe = false;  // git's stop breaks off: the program's stop is checked alone
        bool then_by_git = false;     // the program hands that rebase command to git's own
        bool git_on_ours = false;     // the user's git carries on from the program's stop
        // The upstream's tree lands as it is: no index holds the link beside the folder of its
        // name, so the link shows as deleted.
        bool link_left_out = false;
        // Done by hand at the stop in place of resolving f (a shell line run in both copies).
        std::string by_hand = "";
    } cases[] = {
        {"a fast-forward", [](const GitRepo&, const GitRepo& o) { o.commit_file("f", "1\nU\n3\n", "up"); },
         {"pull", "--ff-only"}},
        {"nothing new", [](const GitRepo&, const GitRepo&) {}, {"pull"}},
        {"a merge, pull.rebase false",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "pull.rebase", "false"});
         },
         {"pull"}},
        {"conflicts",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.commit_file("f", "1\nL\n3\n", "local");
         },
         {"pull", "--no-rebase"}},
        {"--autostash, a merge carrying a local edit and a staged file",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.write("f", "1\n2\nedited\n");
             l.write("z", "staged\n");
             l.git({"add", "z"});
         },
         {"pull", "--no-rebase", "--autostash"}},
        {"merge.autoStash, a fast-forward whose change the local edit conflicts with",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.git({"config", "merge.autoStash", "true"});
             l.write("f", "1\nL\n3\n");
         },
         {"pull", "--ff-only"}},
        {"--autostash, conflicts stop the merge with the changes set aside",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.commit_file("f", "1\nL\n3\n", "local");
             l.write("g", "local edit\n");
             l.git({"add", "g"});
         },
         {"pull", "--no-rebase", "--autostash"}},
        {"--squash, a fast-forward whose commits are listed",
         [](const GitRepo&, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             o.commit_file("g", "up\n", "up again\n\nwith a body");
         },
         {"pull", "--squash"}},
        {"--squash, diverged with pull.rebase false",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "pull.rebase", "false"});
         },
         {"pull", "--squash"}},
        {"--squash, diverged with nothing said of how to join",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
         },
         {"pull", "--squash"}},
        {"--squash --no-rebase that conflicts",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.commit_file("f", "1\nL\n3\n", "local");
         },
         {"pull", "--squash", "--no-rebase"}},
        {"--squash --autostash, diverged: the local edit stays set aside",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.write("f", "1\n2\nedited\n");
         },
         {"pull", "--squash", "--no-rebase", "--autostash"}},
        {"--squash with merge.autoStash, a fast-forward: the local edit applied back",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"config", "merge.autoStash", "true"});
             l.write("f", "1\n2\nedited\n");
         },
         {"pull", "--squash"}},
        {"--no-commit --no-rebase, stopped before the commit",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
         },
         {"pull", "--no-commit", "--no-rebase"}},
        {"--no-commit, a fast-forward made all the same",
         [](const GitRepo&, const GitRepo& o) { o.commit_file("f", "1\nU\n3\n", "up"); },
         {"pull", "--no-commit"}},
        {"--no-commit --no-ff --autostash, set aside until the commit",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.write("f", "1\n2\nedited\n");
         },
         {"pull", "--no-commit", "--no-ff", "--autostash"}},
        // The merge git's pull runs reads branch.<name>.mergeOptions, split as git splits it,
        // before the options the pull hands it.
        {"branch.main.mergeOptions with quotes and a bundle, the pull's --no-log over its --log",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "branch.main.mergeOptions", "'--log' \"--sig\"noff -nq --no-f"});
         },
         {"pull", "--no-rebase", "--no-log"}},
        {"branch.main.mergeOptions --ff-only with pull.rebase false, on diverged branches",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "pull.rebase", "false"});
             l.git({"config", "branch.main.mergeOptions", "--ff-only"});
         },
         {"pull"}},
        {"branch.main.mergeOptions --no-ff under the pull's --ff-only, a fast-forward",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"config", "branch.main.mergeOptions", "--no-ff --stat"});
         },
         {"pull", "--ff-only"}},
        {"--rebase, a fast-forward by the merge, which reads branch.main.mergeOptions",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.git({"config", "branch.main.mergeOptions", "\"--no-ff\" -n"});
         },
         {"pull", "--rebase"}},
        {"--rebase, diverged, under a conflict style git does not know: the rebase dies at its first pick",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "merge.conflictStyle", "bogus"});
         },
         {"pull", "--rebase"}},
        {"--rebase, diverged: the rebase reads no branch.main.mergeOptions, even one git would refuse",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "branch.main.mergeOptions", "-m 'open"});
         },
         {"pull", "--rebase"}},
        {"--edit handed to the merge, diverged, with branch.main.mergeOptions --log",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "branch.main.mergeOptions", "--log"});
         },
         {"pull", "--no-rebase", "--edit", "--signoff"}},
        {"-e, which a pull does not take, refused by git",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
         },
         {"pull", "--no-rebase", "-e"},
         false,
         true},
        {"branch.main.mergeOptions -e, another branch's options not read",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "branch.main.mergeOptions", "-e --log"});
             l.git({"config", "branch.topic.mergeOptions", "--no-edit"});
         },
         {"pull", "--no-rebase"}},
        {"branch.main.mergeOptions --edit under the pull's --no-edit",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "branch.main.mergeOptions", "--edit"});
         },
         {"pull", "--no-rebase", "--no-edit"}},
        {"--edit --no-edit handed to the merge",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
         },
         {"pull", "--no-rebase", "--edit", "--no-edit"}},
        {"commit.gpgSign with a merge to commit by a committer gpg has no key of, refused as git refuses it",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "commit.gpgSign", "true"});
         },
         {"pull", "--no-rebase"}},
        {"commit.gpgSign with a fast-forward",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"config", "commit.gpgSign", "true"});
         },
         {"pull", "--no-rebase"}},
        {"merge.verifySignatures of an unsigned upstream tip a fast-forward would take, refused",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"config", "merge.verifySignatures", "true"});
         },
         {"pull", "--ff-only"}},
        {"branch.main.mergeOptions with a message, left to git",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "branch.main.mergeOptions", "-m 'a title'"});
         },
         {"pull", "--no-rebase"},
         false,
         true},
        {"branch.main.mergeOptions with quotes, an upstream whose tree links to the hooks and reuses the link's name as a folder",
         [](const GitRepo& l, const GitRepo& o) {
             const std::string hook = hashed(o, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(o, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top =
                 tree_from(o, "120000 blob " + hashed(o, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n100644 blob " +
                                  trimmed(o.git({"rev-parse", "HEAD:f"})) + "\tf\n");
             const std::string planted = trimmed(o.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}));
             o.git({"update-ref", "refs/heads/main", planted});
             l.commit_file("h", "local\n", "local");
             l.git({"config", "branch.main.mergeOptions", "'--log' \"--signoff\""});
         },
         {"pull", "--no-rebase"}},
        {"--squash of an upstream whose tree links to the hooks and reuses the link's name as a folder",
         [](const GitRepo& l, const GitRepo& o) {
             const std::string hook = hashed(o, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(o, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top =
                 tree_from(o, "120000 blob " + hashed(o, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n100644 blob " +
                                  trimmed(o.git({"rev-parse", "HEAD:f"})) + "\tf\n");
             const std::string planted = trimmed(o.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}));
             o.git({"update-ref", "refs/heads/main", planted});
             l.commit_file("h", "local\n", "local");
         },
         {"pull", "--squash", "--no-rebase"}},
        {"diverged, with nothing said of how to join",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
         },
         {"pull"}},
        {"diverged, --ff-only",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
         },
         {"pull", "--ff-only"}},
        {"--rebase, a fast-forward", [](const GitRepo&, const GitRepo& o) { o.commit_file("f", "1\nU\n3\n", "up"); },
         {"pull", "--rebase"}},
        {"--rebase, diverged",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.commit_file("h", "local\n", "local");
             l.commit_file("i", "more\n", "more local\nwork\n\nits body");
         },
         {"pull", "--rebase"}},
        {"--rebase, a step that conflicts",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.commit_file("h", "local\n", "local");
             l.commit_file("f", "1\nL\n3\n", "local edit of f");
             l.commit_file("i", "more\n", "more local");
         },
         {"pull", "--rebase"}},
        {"--rebase onto an upstream whose tree links to the hooks and reuses the link's name as a folder",
         [](const GitRepo&, const GitRepo& o) {
             const std::string hook = hashed(o, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(o, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top =
                 tree_from(o, "120000 blob " + hashed(o, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n100644 blob " +
                                  trimmed(o.git({"rev-parse", "HEAD:f"})) + "\tf\n");
             const std::string planted = trimmed(o.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}));
             o.git({"update-ref", "refs/heads/main", planted});
         },
         {"pull", "--rebase"}},
        {"--rebase, nothing new on either side", [](const GitRepo&, const GitRepo&) {}, {"pull", "--rebase"}},
        // A rebase takes neither --squash nor --no-commit; the merge of a fast-forward takes both.
        {"--rebase --squash, diverged: rebased as without it",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.commit_file("h", "local\n", "local");
         },
         {"pull", "--rebase", "--squash"}},
        {"--rebase --no-commit, a step that conflicts: stopped as without it",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.commit_file("f", "1\nL\n3\n", "local edit of f");
             l.commit_file("i", "more\n", "more local");
         },
         {"pull", "--no-commit", "-r"}, false, false, "--continue"},
        {"--rebase --no-commit, nothing new upstream",
         [](const GitRepo& l, const GitRepo&) { l.commit_file("h", "local\n", "local"); },
         {"pull", "--rebase", "--no-commit"}},
        {"--rebase --no-commit, a fast-forward made all the same",
         [](const GitRepo&, const GitRepo& o) { o.commit_file("f", "1\nU\n3\n", "up"); },
         {"pull", "--rebase", "--no-commit"}},
        // git's rebasing pull that fast-forwards hands its merge --ff-only, and --squash with it.
        {"--rebase --squash, a fast-forward squashed",
         [](const GitRepo&, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             o.commit_file("g", "up\n", "up again\n\nwith a body");
         },
         {"pull", "--rebase", "--squash"}},
        {"--squash --ff-only, a fast-forward squashed",
         [](const GitRepo&, const GitRepo& o) { o.commit_file("f", "1\nU\n3\n", "up"); }, {"pull", "--squash", "--ff-only"}},
        {"--squash --ff-only, a fast-forward squashed, a local edit of another file carried",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.write("f", "1\nL\n3\n");
         },
         {"pull", "--squash", "--ff-only"}},
        {"--squash --ff-only, a fast-forward an untracked file is in the way of, refused",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.write("g", "untracked\n");
         },
         {"pull", "--squash", "--ff-only"}},
        {"--squash with merge.ff only, a fast-forward squashed",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.git({"config", "merge.ff", "only"});
         },
         {"pull", "--squash"}},
        {"--squash with merge.ff only, diverged, refused",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "merge.ff", "only"});
         },
         {"pull", "--squash", "--no-rebase"}},
        {"--squash --ff-only, a fast-forward a local edit is in the way of, refused",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.write("f", "1\nL\n3\n");
         },
         {"pull", "--squash", "--ff-only"}},
        {"--squash with pull.ff only, nothing new upstream",
         [](const GitRepo& l, const GitRepo&) {
             l.commit_file("h", "local\n", "local");
             l.git({"config", "pull.ff", "only"});
         },
         {"pull", "--squash"}},
        {"--rebase --squash --autostash, a fast-forward squashed, the local edit applied back",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.write("f", "1\n2\nedited\n");
         },
         {"pull", "--rebase", "--squash", "--autostash"}},
        {"pull.rebase true with --squash, a fast-forward whose change a local edit conflicts with, set aside",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.git({"config", "pull.rebase", "true"});
             l.git({"config", "rebase.autoStash", "true"});
             l.write("f", "1\nL\n3\n");
         },
         {"pull", "--squash"}},
        {"--rebase --squash, a fast-forward to an upstream whose tree links to the hooks and reuses the link's name as a folder",
         [](const GitRepo&, const GitRepo& o) {
             const std::string hook = hashed(o, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(o, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top =
                 tree_from(o, "120000 blob " + hashed(o, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n100644 blob " +
                                  trimmed(o.git({"rev-parse", "HEAD:f"})) + "\tf\n");
             const std::string planted = trimmed(o.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}));
             o.git({"update-ref", "refs/heads/main", planted});
         },
         {"pull", "--rebase", "--squash"}},
        // git's own rebase breaks off here as without --squash; the program's plants nothing.
        {"--rebase --squash --autostash, diverged, onto an upstream whose tree links to the hooks and reuses the link's name as a folder",
         [](const GitRepo& l, const GitRepo& o) {
             const std::string hook = hashed(o, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(o, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top =
                 tree_from(o, "120000 blob " + hashed(o, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n100644 blob " +
                                  trimmed(o.git({"rev-parse", "HEAD:f"})) + "\tf\n");
             const std::string planted = trimmed(o.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}));
             o.git({"update-ref", "refs/heads/main", planted});
             l.commit_file("h", "local\n", "local");
             l.write("f", "1\nL\n3\n");
         },
         {"pull", "--rebase", "--squash", "--autostash"},
         true},
        {"--rebase, nothing new upstream",
         [](const GitRepo& l, const GitRepo&) { l.commit_file("h", "local\n", "local"); }, {"pull", "--rebase"}},
        {"--rebase, a local commit already upstream",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "same\n", "same change");
             o.commit_file("f", "1\nU\n3\n", "up");
             l.commit_file("g", "same\n", "the same change, made here");
             l.commit_file("h", "local\n", "local");
         },
         {"pull", "-r"}},
        {"pull.rebase true, diverged",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "pull.rebase", "true"});
         },
         {"pull"}},
        {"pull.rebase true with rebase.autoStash and a clean work tree",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "pull.rebase", "true"});
             l.git({"config", "rebase.autoStash", "true"});
         },
         {"pull"}},
        {"--rebase --autostash, a fast-forward carrying a local edit",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.write("f", "1\n2\nedited\n");
         },
         {"pull", "--rebase", "--autostash"}},
        {"--rebase --autostash, diverged, a local edit and a staged file carried",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.write("f", "1\n2\nedited\n");
             l.write("z", "staged\n");
             l.git({"add", "z"});
         },
         {"pull", "--rebase", "--autostash"}},
        {"pull.rebase and rebase.autoStash, the local edit kept in the stash where it conflicts",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "pull.rebase", "true"});
             l.git({"config", "rebase.autoStash", "true"});
             l.write("f", "1\nL\n3\n");
         },
         {"pull"}},
        {"--rebase --autostash, a step that conflicts: the changes wait in the rebase's state",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.commit_file("f", "1\nL\n3\n", "local edit of f");
             l.write("g", "local edit\n");
             l.git({"add", "g"});
         },
         {"pull", "--rebase", "--autostash"}},
        {"--rebase --autostash, nothing new upstream",
         [](const GitRepo& l, const GitRepo&) {
             l.commit_file("h", "local\n", "local");
             l.write("f", "1\nL\n3\n");
         },
         {"pull", "--rebase", "--autostash"}},
        {"--rebase --autostash, a fast-forward to an upstream whose tree links to the hooks and reuses the link's name as a folder",
         [](const GitRepo& l, const GitRepo& o) {
             const std::string hook = hashed(o, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(o, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top =
                 tree_from(o, "120000 blob " + hashed(o, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n100644 blob " +
                                  trimmed(o.git({"rev-parse", "HEAD:f"})) + "\tf\n");
             const std::string planted = trimmed(o.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}));
             o.git({"update-ref", "refs/heads/main", planted});
             l.write("f", "1\nL\n3\n");
         },
         {"pull", "--rebase", "--autostash"}},
        // git's own rebase breaks off here (its checkout of the new base cannot place the link
        // beside the folder and then finds the index changed); the program's plants nothing.
        {"--rebase --autostash, diverged, onto an upstream whose tree links to the hooks and reuses the link's name as a folder",
         [](const GitRepo& l, const GitRepo& o) {
             const std::string hook = hashed(o, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(o, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top =
                 tree_from(o, "120000 blob " + hashed(o, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n100644 blob " +
                                  trimmed(o.git({"rev-parse", "HEAD:f"})) + "\tf\n");
             const std::string planted = trimmed(o.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}));
             o.git({"update-ref", "refs/heads/main", planted});
             l.commit_file("h", "local\n", "local");
             l.write("f", "1\nL\n3\n");
         },
         {"pull", "--rebase", "--autostash"},
         true},
        {"--rebase=merges, diverged, no merge among the local commits",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.commit_file("h", "local\n", "local");
             l.commit_file("i", "more\n", "more local\n\nits body");
         },
         {"pull", "--rebase=merges"}},
        {"pull.rebase merges, diverged, one local commit",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "pull.rebase", "merges"});
         },
         {"pull"}},
        {"--rebase=merges --autostash, diverged, a local edit carried",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.write("f", "1\n2\nedited\n");
         },
         {"pull", "--rebase=merges", "--autostash"}},
        {"--rebase=merges, a fast-forward", [](const GitRepo&, const GitRepo& o) { o.commit_file("f", "1\nU\n3\n", "up"); },
         {"pull", "--rebase=merges"}},
        {"--rebase=merges, a branch merged in from the fork, the merge made anew",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"checkout", "-qb", "side"});
             l.commit_file("s", "side\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-edit", "side"});
         },
         {"pull", "--rebase=merges"}},
        {"--rebase=merges, two branches from a local commit, one file merged line by line, commits after the merges",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("m", "1\n2\n3\n4\n5\n6\n7\n", "the fork of both");
             l.git({"checkout", "-qb", "one"});
             l.commit_file("m", "1\nONE\n3\n4\n5\n6\n7\n", "one");
             l.commit_file("one", "1\n", "one more");
             l.git({"checkout", "-qb", "two", "main"});
             l.commit_file("two", "2\n", "two");
             l.git({"checkout", "-q", "main"});
             l.commit_file("m", "1\n2\n3\n4\n5\n6\nMAIN\n", "main's line");
             l.git({"merge", "-q", "--no-edit", "one"});
             l.git({"merge", "-q", "--no-ff", "-m", "Merge branch 'two'\n\nwith a body", "two"});
             l.commit_file("after", "a\n", "after the merges");
         },
         {"pull", "--rebase=merges"}},
        {"--rebase=merges --autostash, a merge made anew under a local edit",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"checkout", "-qb", "side"});
             l.commit_file("s", "side\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-edit", "side"});
             l.write("f", "1\n2\nedited\n");
         },
         {"pull", "--rebase=merges", "--autostash"}},
        {"--rebase=merges, a merge that conflicts when made anew, continued by git's commit of the merge",
         conflicting_merge,
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false,
         true},
        {"--rebase=merges, a merge that conflicts when made anew, skipped by git",
         conflicting_merge,
         {"pull", "--rebase=merges"},
         false,
         false,
         "--skip",
         false,
         false,
         true},
        // The program's own continue commits the merge as git's commit makes it (both parents, the
        // message file, the stopped merge's author) and carries on the to-do; its skip drops the
        // merge; its abort goes back to where the pull began.
        {"--rebase=merges, a merge that conflicts when made anew, continued by the program",
         conflicting_merge,
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue"},
        // With rerere on, the stop records the merge's conflicts in MERGE_RR and rr-cache (or replays
        // the resolution learnt from the original merge) as git's does; the program's continue
        // records the resolution as git's commit of the merge does, and its skip drops the records
        // never resolved.
        {"--rebase=merges, rerere on, a merge that conflicts when made anew, its preimage recorded, continued by the "
         "program",
         [&](const GitRepo& l, const GitRepo& o) {
             conflicting_merge(l, o);
             l.git({"config", "rerere.enabled", "true"});
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue"},
        {"--rebase=merges, rerere on, a merge that conflicts when made anew, its preimage recorded, continued by git",
         [&](const GitRepo& l, const GitRepo& o) {
             conflicting_merge(l, o);
             l.git({"config", "rerere.enabled", "true"});
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false,
         true},
        {"--rebase=merges, rerere on, a merge that conflicts when made anew, skipped by the program",
         [&](const GitRepo& l, const GitRepo& o) {
             conflicting_merge(l, o);
             l.git({"config", "rerere.enabled", "true"});
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--skip"},
        {"--rebase=merges, rerere on before the merge was resolved, its resolution replayed at the stop, continued by "
         "the program",
         [&](const GitRepo& l, const GitRepo& o) {
             l.git({"config", "rerere.enabled", "true"});
             conflicting_merge(l, o);
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false,
         false,
         false,
         "git add f"},
        {"--rebase=merges, rerere on before the merge was resolved, its resolution replayed at the stop, continued by "
         "git",
         [&](const GitRepo& l, const GitRepo& o) {
             l.git({"config", "rerere.enabled", "true"});
             conflicting_merge(l, o);
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false,
         true,
         false,
         "git add f"},
        {"--rebase=merges, rerere.autoUpdate on, the resolution replayed at the stop staged, continued by the program",
         [&](const GitRepo& l, const GitRepo& o) {
             l.git({"config", "rerere.enabled", "true"});
             l.git({"config", "rerere.autoUpdate", "true"});
             conflicting_merge(l, o);
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false,
         false,
         false,
         "true"},
        {"--rebase=merges, rerere on, a merge that conflicts when made anew, of a branch whose tree links to the hooks "
         "and reuses the link's name as a folder",
         [&](const GitRepo& l, const GitRepo& o) {
             l.git({"config", "rerere.enabled", "true"});
             hostile_conflicting_merge(l, o);
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "",
         true},
        {"--rebase=merges, a merge that conflicts when made anew, committed by hand, continued by the program",
         conflicting_merge,
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false,
         false,
         false,
         "printf '1\\nR\\n3\\n' > f && git add f && git commit -q"},
        {"--rebase=merges, a merge that conflicts when made anew, committed by hand, continued by git",
         conflicting_merge,
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false,
         true,
         false,
         "printf '1\\nR\\n3\\n' > f && git add f && git commit -q"},
        {"--rebase=merges, a merge that conflicts when made anew, given up with git merge --abort, continued by the program",
         conflicting_merge,
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false,
         false,
         false,
         "git merge --abort"},
        {"--rebase=merges, a merge that conflicts when made anew, resolved to HEAD's own tree, continued by the program",
         conflicting_merge,
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false,
         false,
         false,
         "git checkout -q HEAD -- f"},
        {"--rebase=merges, a merge that conflicts when made anew, its message emptied, continued by the program",
         conflicting_merge,
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false,
         false,
         false,
         "printf '1\\nR\\n3\\n' > f && git add f && : > .git/rebase-merge/message"},
        {"--rebase=merges, a merge that conflicts when made anew, skipped by the program",
         conflicting_merge,
         {"pull", "--rebase=merges"},
         false,
         false,
         "--skip"},
        {"--rebase=merges, a merge that conflicts when made anew, aborted by the program",
         conflicting_merge,
         {"pull", "--rebase=merges"},
         false,
         false,
         "--abort"},
        {"--rebase=merges, a merge that conflicts when made anew as the last line, continued by the program",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"checkout", "-qb", "side"});
             l.commit_file("f", "1\nS\n3\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("f", "1\nM\n3\n", "local");
             l.git_result({"merge", "-q", "--no-edit", "side"});
             l.write("f", "1\nresolved\n3\n");
             l.git({"commit", "-qam", "Merge branch 'side'"});
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue"},
        {"--rebase=merges, a merge that conflicts when made anew, then a pick that conflicts, continued by the program",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             o.commit_file("h", "up\n", "up's h");
             l.git({"checkout", "-qb", "side"});
             l.commit_file("f", "1\nS\n3\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("f", "1\nM\n3\n", "local");
             l.git_result({"merge", "-q", "--no-edit", "side"});
             l.write("f", "1\nresolved\n3\n");
             l.git({"commit", "-qam", "Merge branch 'side'"});
             l.commit_file("h", "mine\n", "after the merge");
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue"},
        {"--rebase=merges, a merge that conflicts when made anew, of a branch whose tree links to the hooks and reuses "
         "the link's name as a folder",
         hostile_conflicting_merge,
         {"pull", "--rebase=merges"},
         false,
         false,
         "",
         true},
        {"--rebase=merges, a merge that conflicts when made anew, aborted",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"checkout", "-qb", "side"});
             l.commit_file("f", "1\nS\n3\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("f", "1\nM\n3\n", "local");
             l.git_result({"merge", "-q", "--no-edit", "side"});
             l.write("f", "1\nresolved\n3\n");
             l.git({"commit", "-qam", "Merge branch 'side'"});
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--abort",
         false,
         false,
         true},
        {"--rebase=merges, merge.conflictStyle diff3, a merge that conflicts when made anew, continued by the "
         "program",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"config", "merge.conflictStyle", "diff3"});
             l.git({"checkout", "-qb", "side"});
             l.commit_file("f", "1\nS\n3\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("f", "1\nM\n3\n", "local");
             l.git_result({"merge", "-q", "--no-edit", "side"});
             l.write("f", "1\nresolved\n3\n");
             l.git({"commit", "-qam", "Merge branch 'side'"});
             l.commit_file("after", "a\n", "after the merge");
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false},
        // zdiff3 takes the lines both sides share out of the conflict: "1" and "3" here.
        {"--rebase=merges, merge.conflictStyle zdiff3, a merge that conflicts when made anew, aborted by the program",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"config", "merge.conflictStyle", "zdiff3"});
             l.git({"checkout", "-qb", "side"});
             l.commit_file("f", "1\nS\nX\n3\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("f", "1\nM\nX\n3\n", "local");
             l.git_result({"merge", "-q", "--no-edit", "side"});
             l.write("f", "1\nresolved\n3\n");
             l.git({"commit", "-qam", "Merge branch 'side'"});
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--abort",
         false,
         false},
        {"--rebase=merges, merge.conflictStyle diff3, a merge that conflicts when made anew, of a branch whose tree "
         "links to the hooks and reuses the link's name as a folder",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"config", "merge.conflictStyle", "diff3"});
             const std::string hook = hashed(l, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(l, "100755 blob " + hook + "\tpost-checkout\n");
             const auto hostile = [&](const std::string& f) {
                 return tree_from(l, "120000 blob " + hashed(l, ".git/hooks") + "\ta\n040000 tree " + sub +
                                         "\ta\n100644 blob " + hashed(l, f) + "\tf\n");
             };
             const std::string base = trimmed(l.git({"rev-parse", "HEAD"}));
             const std::string side = trimmed(l.git({"commit-tree", hostile("1\nS\n3\n"), "-p", base, "-m", "side"}));
             l.commit_file("f", "1\nM\n3\n", "local");
             const std::string merge = trimmed(l.git({"commit-tree", hostile("1\nresolved\n3\n"), "-p", "HEAD", "-p",
                                                      side, "-m", "Merge branch 'side'"}));
             l.write("f", "1\nresolved\n3\n");
             const std::string after = trimmed(l.git({"commit-tree", tree_from(l, "100644 blob " + hashed(l, "1\nresolved\n3\n") + "\tf\n"),
                                                      "-p", merge, "-m", "after the merge"}));
             l.git({"update-ref", "refs/heads/main", after});
             l.git({"reset", "-q"});
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "",
         true},
        // side and main merged each other (two merge bases for the last merge), then both edit f.
        {"--rebase=merges, a merge on two merge bases that conflicts when made anew, continued by the program",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"checkout", "-qb", "side"});
             l.commit_file("s", "side\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             const std::string local = trimmed(l.git({"rev-parse", "HEAD"}));
             l.git({"merge", "-q", "--no-ff", "--no-edit", "side"});
             l.git({"checkout", "-q", "side"});
             l.git({"merge", "-q", "--no-ff", "-m", "Merge branch 'main' into side", local});
             l.commit_file("f", "1\nS\n3\n", "side edit of f");
             l.git({"checkout", "-q", "main"});
             l.commit_file("f", "1\nM\n3\n", "local edit of f");
             l.git_result({"merge", "-q", "--no-edit", "side"});
             l.write("f", "1\nresolved\n3\n");
             l.git({"commit", "-qam", "Merge branch 'side' again"});
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false},
        {"--rebase=merges, merge.conflictStyle diff3, a merge on two merge bases that conflicts when made anew, aborted by the program",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"config", "merge.conflictStyle", "diff3"});
             l.git({"checkout", "-qb", "side"});
             l.commit_file("s", "side\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             const std::string local = trimmed(l.git({"rev-parse", "HEAD"}));
             l.git({"merge", "-q", "--no-ff", "--no-edit", "side"});
             l.git({"checkout", "-q", "side"});
             l.git({"merge", "-q", "--no-ff", "-m", "Merge branch 'main' into side", local});
             l.commit_file("f", "1\nS\n3\n", "side edit of f");
             l.git({"checkout", "-q", "main"});
             l.commit_file("f", "1\nM\n3\n", "local edit of f");
             l.git_result({"merge", "-q", "--no-edit", "side"});
             l.write("f", "1\nresolved\n3\n");
             l.git({"commit", "-qam", "Merge branch 'side' again"});
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--abort",
         false,
         false},
        {"--rebase=merges, a merge made anew of a branch that deleted a file edited here, continued by the program",
         deleted_against_edit(true),
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue"},
        {"--rebase=merges, a merge made anew of a branch that deleted a file edited here, continued by git",
         deleted_against_edit(true),
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false,
         true},
        {"--rebase=merges, a merge made anew of a branch that edited a file deleted here, skipped by the program",
         deleted_against_edit(false),
         {"pull", "--rebase=merges"},
         false,
         false,
         "--skip"},
        {"--rebase=merges, a merge made anew of a branch that edited a file deleted here, aborted by git",
         deleted_against_edit(false),
         {"pull", "--rebase=merges"},
         false,
         false,
         "--abort",
         false,
         false,
         true},
        {"--rebase=merges, a merge made anew of a file added on both sides with modes of their own, aborted by the "
         "program",
         added_on_both,
         {"pull", "--rebase=merges"},
         false,
         false,
         "--abort"},
        {"--rebase=merges, a merge made anew of a file added on both sides with modes of their own, skipped by git",
         added_on_both,
         {"pull", "--rebase=merges"},
         false,
         false,
         "--skip",
         false,
         false,
         true},
        {"--rebase=merges, a merge made anew of a file against a folder, skipped by the program",
         file_against_folder,
         {"pull", "--rebase=merges"},
         false,
         false,
         "--skip"},
        {"--rebase=merges, a merge made anew of a file against a folder, aborted by git",
         file_against_folder,
         {"pull", "--rebase=merges"},
         false,
         false,
         "--abort",
         false,
         false,
         true},
        {"--rebase=merges, a merge made anew that conflicts in a link added on both sides, continued by the program",
         link_on_both(false),
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false,
         false,
         false,
         "rm s && ln -s R s && git add s"},
        {"--rebase=merges, a merge made anew that conflicts in a link added on both sides, skipped by git",
         link_on_both(false),
         {"pull", "--rebase=merges"},
         false,
         false,
         "--skip",
         false,
         false,
         true},
        {"--rebase=merges, a merge made anew that conflicts in a link changed on both sides, aborted by the program",
         link_on_both(true),
         {"pull", "--rebase=merges"},
         false,
         false,
         "--abort"},
        {"--rebase=merges, a merge made anew that conflicts in a link changed on both sides, continued by git",
         link_on_both(true),
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false,
         true,
         false,
         "rm s && printf 'R\\n' > s && git add s"},
        {"--rebase=merges, a merge made anew of a file renamed there and edited here, continued by the program",
         renamed(false),
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false,
         false,
         false,
         "printf '1\\nR\\n3\\n' > f2 && git add f2"},
        {"--rebase=merges, a merge made anew of a file renamed there and edited here, aborted by git",
         renamed(false),
         {"pull", "--rebase=merges"},
         false,
         false,
         "--abort",
         false,
         false,
         true},
        {"--rebase=merges, a merge made anew of a file renamed on both sides, continued by the program",
         renamed(true),
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false,
         false,
         false,
         "rm -f f3 && printf '1\\nR\\n3\\n' > f2 && git add -A"},
        {"--rebase=merges, a merge made anew of a file renamed on both sides, skipped by git",
         renamed(true),
         {"pull", "--rebase=merges"},
         false,
         false,
         "--skip",
         false,
         false,
         true},
        {"--rebase=merges, a merge made anew of a file against a link, skipped by the program",
         file_against_link,
         {"pull", "--rebase=merges"},
         false,
         false,
         "--skip"},
        {"--rebase=merges, a merge made anew of a file against a link, continued by git",
         file_against_link,
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false,
         true,
         false,
         "rm -f s~* && printf 'R\\n' > s && git add -A"},
        {"--rebase=merges, a merge made anew that conflicts in a link, of a branch whose tree links to the hooks and "
         "reuses the link's name as a folder",
         hostile_merge({{"100644", "1\n2\n3\n", "f"}, {"120000", "side", "s"}},
                       [](const GitRepo& l) {
                           fs::create_symlink("main", l.path() / "s");
                           l.git({"add", "s"});
                           l.git({"commit", "-qm", "local"});
                       },
                       {{"100644", "1\n2\n3\n", "f"}, {"100644", "resolved\n", "s"}}),
         {"pull", "--rebase=merges"},
         false,
         false,
         "",
         true},
        {"--rebase=merges, a merge made anew of a file renamed there and edited here, of a branch whose tree links to "
         "the hooks and reuses the link's name as a folder",
         hostile_merge({{"100644", "1\nS\n3\n", "f2"}},
                       [](const GitRepo& l) { l.commit_file("f", "1\nM\n3\n", "local"); },
                       {{"100644", "1\nresolved\n3\n", "f2"}}),
         {"pull", "--rebase=merges"},
         false,
         false,
         "",
         true},
        {"--rebase=merges, a merge made anew of a file against a link, of a branch whose tree links to the hooks and "
         "reuses the link's name as a folder",
         hostile_merge({{"100644", "1\n2\n3\n", "f"}, {"100644", "side\n", "s"}},
                       [](const GitRepo& l) {
                           fs::create_symlink("main", l.path() / "s");
                           l.git({"add", "s"});
                           l.git({"commit", "-qm", "local adds s as a link"});
                       },
                       {{"100644", "1\n2\n3\n", "f"}, {"100644", "resolved\n", "s"}}),
         {"pull", "--rebase=merges"},
         false,
         false,
         "",
         true},
        {"--rebase=merges, merge.conflictStyle diff3, a merge made anew of a file added on both sides, continued by "
         "the program",
         [added_on_both](const GitRepo& l, const GitRepo& o) {
             added_on_both(l, o);
             l.git({"config", "merge.conflictStyle", "diff3"});
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false,
         false,
         false,
         "printf 'R\\n' > n && git add n"},
        {"--rebase=merges, merge.conflictStyle zdiff3, a merge made anew of a file added on both sides, skipped by git",
         [added_on_both](const GitRepo& l, const GitRepo& o) {
             added_on_both(l, o);
             l.git({"config", "merge.conflictStyle", "zdiff3"});
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--skip",
         false,
         false,
         true},
        {"--rebase=merges, merge.conflictStyle diff3, a merge made anew of a branch that deleted a file edited here, "
         "continued by the program",
         [deleted_against_edit](const GitRepo& l, const GitRepo& o) {
             deleted_against_edit(true)(l, o);
             l.git({"config", "merge.conflictStyle", "diff3"});
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue"},
        {"--rebase=merges, merge.conflictStyle zdiff3, a merge made anew of a branch that edited a file deleted here, "
         "aborted by git",
         [deleted_against_edit](const GitRepo& l, const GitRepo& o) {
             deleted_against_edit(false)(l, o);
             l.git({"config", "merge.conflictStyle", "zdiff3"});
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--abort",
         false,
         false,
         true},
        {"--rebase=merges, merge.conflictStyle zdiff3, a merge made anew of a file against a folder, skipped by the "
         "program",
         [file_against_folder](const GitRepo& l, const GitRepo& o) {
             file_against_folder(l, o);
             l.git({"config", "merge.conflictStyle", "zdiff3"});
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--skip"},
        {"--rebase=merges, merge.conflictStyle diff3, a merge made anew of a file against a folder, continued by git",
         [file_against_folder](const GitRepo& l, const GitRepo& o) {
             file_against_folder(l, o);
             l.git({"config", "merge.conflictStyle", "diff3"});
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false,
         true,
         false,
         "rm -f d~* && git add -A"},
        {"--rebase=merges, a merge on two merge bases made anew of a file added on both sides, continued by the program",
         on_two_bases("add/add"),
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false,
         false,
         false,
         "printf 'R\\n' > n && git add n"},
        {"--rebase=merges, a merge on two merge bases made anew of a branch that deleted a file edited here, skipped "
         "by git",
         on_two_bases("modify/delete"),
         {"pull", "--rebase=merges"},
         false,
         false,
         "--skip",
         false,
         false,
         true},
        {"--rebase=merges, merge.conflictStyle diff3, a merge on two merge bases made anew of a branch that deleted a "
         "file edited here, continued by the program",
         [on_two_bases](const GitRepo& l, const GitRepo& o) {
             on_two_bases("modify/delete")(l, o);
             l.git({"config", "merge.conflictStyle", "diff3"});
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue"},
        {"--rebase=merges, a merge on two merge bases made anew of a file against a folder, aborted by the program",
         on_two_bases("file/directory"),
         {"pull", "--rebase=merges"},
         false,
         false,
         "--abort"},
        // git numbers a name it sets a path aside under against the paths of the merged bases.
        {"--rebase=merges, a merge on two merge bases made anew of a file against a folder beside a file of the name "
         "git sets it aside under, continued by the program",
         on_two_bases("file/directory beside d~refs_rewritten_side-2"),
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false,
         false,
         false,
         "rm -f d~* && git add -A"},
        {"--rebase=merges, a merge on two merge bases made anew of a file against a folder beside a file of the name "
         "git sets it aside under, aborted by git",
         on_two_bases("file/directory beside d~refs_rewritten_side-2"), {"pull", "--rebase=merges"}, false, false,
         "--abort", false, false, true},
        {"--rebase=merges, a merge made anew that conflicts in a submodule, continued by the program",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             const std::string fork = trimmed(l.git({"rev-parse", "HEAD"}));
             l.git({"checkout", "-qb", "side"});
             l.git({"update-index", "--add", "--cacheinfo", "160000," + fork + ",m"});
             l.git({"commit", "-qm", "side adds m"});
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.git({"update-index", "--add", "--cacheinfo", "160000," + trimmed(l.git({"rev-parse", "HEAD"})) + ",m"});
             l.git({"commit", "-qm", "local adds m"});
             l.git_result({"merge", "-q", "--no-edit", "side"});
             l.git({"update-index", "--cacheinfo", "160000," + fork + ",m"});
             l.git({"commit", "-qm", "Merge branch 'side'"});
             // The submodule's empty folder, as git's checkout leaves one not initialized.
             fs::create_directory(l.path() / "m");
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false,
         false,
         false,
         "git update-index --cacheinfo 160000,$(git rev-parse HEAD),m"},
        {"--rebase=merges, a merge made anew that conflicts in a file holding a NUL, continued by the program",
         binary_merge,
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false,
         false,
         false,
         "printf 'R\\n' > b && git add b"},
        {"--rebase=merges, a merge made anew that conflicts in a file holding a NUL, skipped by git", binary_merge,
         {"pull", "--rebase=merges"}, false, false, "--skip", false, false, true},
        {"--rebase=merges, a merge made anew that conflicts in a file merged as binary (-merge), aborted by the program",
         [conflicting_merge](const GitRepo& l, const GitRepo& o) {
             l.commit_file(".gitattributes", "f -merge\n", "attributes");
             conflicting_merge(l, o);
         },
         {"pull", "--rebase=merges"}, false, false, "--abort"},
        {"--rebase=merges, a merge made anew of a file added in a folder the branch renamed, continued by the program",
         folder_renamed, {"pull", "--rebase=merges"}, false, false, "--continue", false, false, false, false,
         "git add -A"},
        {"--rebase=merges, a merge made anew of two files renamed to one name, skipped by the program",
         renamed_to_one, {"pull", "--rebase=merges"}, false, false, "--skip"},
        {"--rebase=merges, a merge made anew that conflicts in a file holding a NUL, of a branch whose tree links to "
         "the hooks and reuses the link's name as a folder",
         hostile_merge({{"100644", "1\n2\n3\n", "f"}, {"100644", "side\n", "b"}},
                       [](const GitRepo& l) { l.commit_file("b", std::string("a\0main\n", 7), "local adds b"); },
                       {{"100644", "1\n2\n3\n", "f"}, {"100644", "resolved\n", "b"}}),
         {"pull", "--rebase=merges"},
         false,
         false,
         "",
         true},
        {"--rebase=merges, merge.conflictStyle diff3, a merge made anew of a file added on both sides, of a branch "
         "whose tree links to the hooks and reuses the link's name as a folder",
         hostile_merge({{"100644", "1\n2\n3\n", "f"}, {"100644", "side\n", "n"}},
                       [](const GitRepo& l) {
                           l.git({"config", "merge.conflictStyle", "diff3"});
                           l.commit_file("n", "main\n", "local adds n");
                       },
                       {{"100644", "1\n2\n3\n", "f"}, {"100644", "resolved\n", "n"}}),
         {"pull", "--rebase=merges"},
         false,
         false,
         "",
         true},
        {"--rebase=merges, a merge on two merge bases made anew of a branch that deleted a file edited here, whose tree "
         "links to the hooks and reuses the link's name as a folder",
         hostile_merge({{"100644", "side\n", "s"}, {"100644", "local\n", "h"}},
                       [](const GitRepo& l) { l.commit_file("f", "1\nM\n3\n", "local edit of f"); },
                       {{"100644", "side\n", "s"}, {"100644", "local\n", "h"}, {"100644", "1\nresolved\n3\n", "f"}},
                       [criss_cross](const GitRepo& l) {
                           criss_cross(l);
                           const std::string side = trimmed(l.git({"rev-parse", "HEAD"}));
                           l.git({"checkout", "-q", "main"});
                           return side;
                       }),
         {"pull", "--rebase=merges"},
         false,
         false,
         "",
         true},
        {"--rebase=merges, a merge made anew of a branch whose tree links to the hooks, reuses the link's name as a "
         "folder and deletes a file edited here",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             const std::string hook = hashed(l, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(l, "100755 blob " + hook + "\tpost-checkout\n");
             const auto hostile = [&](const std::string& f) {
                 return tree_from(l, "120000 blob " + hashed(l, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n" +
                                         (f.empty() ? "" : "100644 blob " + hashed(l, f) + "\tf\n"));
             };
             const std::string base = trimmed(l.git({"rev-parse", "HEAD"}));
             const std::string side = trimmed(l.git({"commit-tree", hostile(""), "-p", base, "-m", "side"}));
             l.commit_file("f", "1\nM\n3\n", "local");
             const std::string merge = trimmed(l.git({"commit-tree", hostile("1\nresolved\n3\n"), "-p", "HEAD", "-p",
                                                      side, "-m", "Merge branch 'side'"}));
             l.write("f", "1\nresolved\n3\n");
             const std::string after = trimmed(l.git({"commit-tree", tree_from(l, "100644 blob " + hashed(l, "1\nresolved\n3\n") + "\tf\n"),
                                                      "-p", merge, "-m", "after the merge"}));
             l.git({"update-ref", "refs/heads/main", after});
             l.git({"reset", "-q"});
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "",
         true},
        {"--rebase=merges, a branch merged in by the first local commit, the merge made anew on the fetched commit",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"checkout", "-qb", "side"});
             l.commit_file("s", "side\n", "side");
             l.git({"checkout", "-q", "main"});
             l.git({"merge", "-q", "--no-ff", "--no-edit", "side"});
             l.commit_file("h", "local\n", "local");
         },
         {"pull", "--rebase=merges"}},
        {"--rebase=merges, a local commit already upstream where a branch grew, then a pick that conflicts",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "same\n", "same change");
             o.commit_file("f", "1\nU\n3\n", "up");
             l.commit_file("h0", "first\n", "first");
             l.commit_file("g", "same\n", "the same change, made here");
             l.git({"checkout", "-qb", "side"});
             l.commit_file("s", "side\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-edit", "side"});
             l.commit_file("f", "1\nL\n3\n", "local edit of f");
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue"},
        {"--rebase=merges, a local commit already upstream, a branch merged in",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "same\n", "same change");
             o.commit_file("f", "1\nU\n3\n", "up");
             l.commit_file("g", "same\n", "the same change, made here");
             l.git({"checkout", "-qb", "side"});
             l.commit_file("s", "side\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-edit", "side"});
         },
         {"pull", "--rebase=merges"}},
        // Nothing left to pick: git's to-do still labels and resets, and the branch lands on the
        // fetched commit.
        {"--rebase=merges, every local commit already upstream",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "same\n", "same change");
             l.commit_file("g", "same\n", "the same change, made here");
         },
         {"pull", "--rebase=merges"}},
        {"--rebase, every local commit already upstream",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "same\n", "same change");
             o.commit_file("f", "1\nU\n3\n", "up");
             l.commit_file("g", "same\n", "the same change, made here");
         },
         {"pull", "--rebase"}},
        {"--rebase=merges --autostash, every local commit already upstream, onto an upstream whose tree links to the "
         "hooks and reuses the link's name as a folder",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "same\n", "same change");
             const std::string hook = hashed(o, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(o, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top =
                 tree_from(o, "120000 blob " + hashed(o, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n100644 blob " +
                                  trimmed(o.git({"rev-parse", "HEAD:f"})) + "\tf\n100644 blob " +
                                  trimmed(o.git({"rev-parse", "HEAD:g"})) + "\tg\n");
             const std::string planted = trimmed(o.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}));
             o.git({"update-ref", "refs/heads/main", planted});
             l.commit_file("g", "same\n", "the same change, made here");
             l.write("f", "1\nL\n3\n");
         },
         {"pull", "--rebase=merges", "--autostash"},
         true,
         false,
         "",
         false,
         false,
         false,
         true},
        // A merge of a branch git's rebase finds already in HEAD is passed over: its message
        // stays in MERGE_MSG unless a later pick takes it away.
        {"--rebase=merges, a merged branch holding only a commit already upstream",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("k", "same\n", "same change on side");
             o.commit_file("g", "up\n", "up");
             l.git({"checkout", "-qb", "side"});
             l.commit_file("k", "same\n", "the same change on side, made here");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-edit", "side"});
         },
         {"pull", "--rebase=merges"}},
        {"--rebase=merges, a merged branch holding only commits already upstream, its merge with a body, a commit after",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("k", "same\n", "same change on side");
             o.commit_file("m", "same\n", "another on side");
             o.commit_file("g", "up\n", "up");
             l.git({"checkout", "-qb", "side"});
             l.commit_file("k", "same\n", "the same change on side, made here");
             l.commit_file("m", "same\n", "another, made here");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-ff", "-m", "Merge branch 'side'\n\nwith a body", "side"});
             l.commit_file("after", "a\n", "after the merge");
         },
         {"pull", "--rebase=merges"}},
        {"--rebase=merges, a merged branch holding only a commit already upstream, then a pick that conflicts",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("k", "same\n", "same change on side");
             o.commit_file("f", "1\nU\n3\n", "up");
             l.git({"checkout", "-qb", "side"});
             l.commit_file("k", "same\n", "the same change on side, made here");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-edit", "side"});
             l.commit_file("f", "1\nL\n3\n", "local edit of f");
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue"},
        {"--rebase=merges --autostash, a merged branch holding only a commit already upstream, onto an upstream whose "
         "tree links to the hooks and reuses the link's name as a folder",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("k", "same\n", "same change on side");
             const std::string hook = hashed(o, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(o, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top =
                 tree_from(o, "120000 blob " + hashed(o, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n100644 blob " +
                                  trimmed(o.git({"rev-parse", "HEAD:f"})) + "\tf\n100644 blob " +
                                  trimmed(o.git({"rev-parse", "HEAD:k"})) + "\tk\n");
             const std::string planted = trimmed(o.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}));
             o.git({"update-ref", "refs/heads/main", planted});
             l.git({"checkout", "-qb", "side"});
             l.commit_file("k", "same\n", "the same change on side, made here");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-edit", "side"});
             l.write("f", "1\nL\n3\n");
         },
         {"pull", "--rebase=merges", "--autostash"},
         true},
        {"--rebase=merges, local commits in a line on the fetched commit: up to date",
         [](const GitRepo& l, const GitRepo&) { l.commit_file("h", "local\n", "local"); },
         {"pull", "--rebase=merges"}},
        // A branch that grew from the fetched commit, fetched before: git moves on to every commit,
        // the merge too, where it keeps merges, and picks the branch's commits where it does not.
        {"--rebase=merges, a branch merged in that grew from the fetched commit",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             o.git({"push", "-q", "origin", "main"});
             l.git({"fetch", "-q"});
             l.git({"checkout", "-qb", "side", "origin/main"});
             l.commit_file("s", "side\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-edit", "side"});
         },
         {"pull", "--rebase=merges"}},
        {"--rebase=merges --autostash, a branch merged in that grew from the fetched commit, a commit after, a local edit",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             o.git({"push", "-q", "origin", "main"});
             l.git({"fetch", "-q"});
             l.git({"checkout", "-qb", "side", "origin/main"});
             l.commit_file("s", "side\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-edit", "side"});
             l.commit_file("after", "a\n", "after the merge");
             l.write("f", "1\nL\n3\n");
         },
         {"pull", "--rebase=merges", "--autostash"}},
        {"--rebase, a branch merged in that grew from the fetched commit: its commits picked, the merge left out",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             o.git({"push", "-q", "origin", "main"});
             l.git({"fetch", "-q"});
             l.git({"checkout", "-qb", "side", "origin/main"});
             l.commit_file("s", "side\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-edit", "side"});
         },
         {"pull", "--rebase"}},
        {"--rebase=merges, a branch merged in that grew from a commit upstream, the upstream gone on since",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             o.git({"push", "-q", "origin", "main"});
             l.git({"fetch", "-q"});
             l.git({"checkout", "-qb", "side", "origin/main"});
             l.commit_file("s", "side\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-edit", "side"});
             o.commit_file("u", "again\n", "up again");
         },
         {"pull", "--rebase=merges"}},
        {"--rebase=merges, a branch whose name git rewrites as a label",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"checkout", "-qb", "topic/side"});
             l.commit_file("s", "side\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-edit", "topic/side"});
         },
         {"pull", "--rebase=merges"}},
        {"--rebase=merges, a branch merged in ending in a commit already upstream, and the head already upstream",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "same\n", "same change");
             o.commit_file("k", "same\n", "same change on side");
             l.git({"checkout", "-qb", "side"});
             l.commit_file("s", "side\n", "side");
             l.commit_file("k", "same\n", "the same change on side, made here");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-edit", "side"});
             l.commit_file("g", "same\n", "the same change, made here");
         },
         {"pull", "--rebase=merges"}},
        {"--rebase=merges, a branch merged in ending in a commit already upstream, then a pick that conflicts",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("k", "same\n", "same change on side");
             o.commit_file("f", "1\nU\n3\n", "up");
             l.git({"checkout", "-qb", "side"});
             l.commit_file("s", "side\n", "side");
             l.commit_file("k", "same\n", "the same change on side, made here");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-edit", "side"});
             l.commit_file("f", "1\nL\n3\n", "local edit of f");
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue"},
        {"--rebase=merges, empty commits on the main line and on a branch merged in",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.git({"checkout", "-qb", "side"});
             l.commit_file("s", "side\n", "side");
             l.git({"commit", "-q", "--allow-empty", "-m", "empty on side\n\nwith a body"});
             l.git({"checkout", "-q", "main"});
             l.git({"commit", "-q", "--allow-empty", "-m", "empty on main"});
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-ff", "--no-edit", "side"});
         },
         {"pull", "--rebase=merges"}},
        {"--rebase=merges, empty commits at a merged branch's tip and at the head",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.git({"checkout", "-qb", "side"});
             l.commit_file("s", "side\n", "side");
             l.git({"commit", "-q", "--allow-empty", "-m", "empty at the tip of side"});
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-ff", "--no-edit", "side"});
             l.git({"commit", "-q", "--allow-empty", "-m", "empty at the head"});
         },
         {"pull", "--rebase=merges"}},
        {"--rebase=merges, an empty commit beside an empty one upstream",
         [](const GitRepo& l, const GitRepo& o) {
             o.git({"commit", "-q", "--allow-empty", "-m", "empty upstream"});
             o.commit_file("g", "up\n", "up");
             l.git({"checkout", "-qb", "side"});
             l.commit_file("s", "side\n", "side");
             l.git({"checkout", "-q", "main"});
             l.git({"commit", "-q", "--allow-empty", "-m", "empty here"});
             l.git({"merge", "-q", "--no-ff", "--no-edit", "side"});
         },
         {"pull", "--rebase=merges"}},
        {"--rebase=merges, an empty commit before a pick that conflicts, continued",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.git({"checkout", "-qb", "side"});
             l.git({"commit", "-q", "--allow-empty", "-m", "empty on side"});
             l.git({"checkout", "-q", "main"});
             l.git({"commit", "-q", "--allow-empty", "-m", "empty on main"});
             l.commit_file("f", "1\nL\n3\n", "local edit of f");
             l.git({"merge", "-q", "--no-ff", "--no-edit", "side"});
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue"},
        {"--rebase=merges, an empty commit on a branch from a commit older than the fork, then a pick that "
         "conflicts, aborted",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             o.git({"push", "-q", "origin", "main"});
             l.git({"pull", "-q", "--ff-only"});
             l.git({"checkout", "-qb", "side", "HEAD~1"});
             l.git({"commit", "-q", "--allow-empty", "-m", "empty on side"});
             l.commit_file("s", "side\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-edit", "side"});
             l.commit_file("f", "1\nL\n3\n", "local edit of f");
             o.commit_file("f", "1\nU\n3\n", "up again");
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--abort"},
        // The fork is the upstream's commit pulled before; the branch grew from the one before it.
        {"--rebase=merges, a branch that grew from a commit older than the fork",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             o.git({"push", "-q", "origin", "main"});
             l.git({"pull", "-q", "--ff-only"});
             l.git({"checkout", "-qb", "side", "HEAD~1"});
             l.commit_file("s", "side\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-edit", "side"});
             o.commit_file("f", "1\nU\n3\n", "up again");
         },
         {"pull", "--rebase=merges"}},
        {"--rebase=merges, two branches that grew from one commit older than the fork",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             o.git({"push", "-q", "origin", "main"});
             l.git({"pull", "-q", "--ff-only"});
             for (const std::string branch : {"one", "two"}) {
                 l.git({"checkout", "-qb", branch, "HEAD~1"});
                 l.commit_file(branch, branch + "\n", branch);
                 l.git({"checkout", "-q", "main"});
             }
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-edit", "one"});
             l.git({"merge", "-q", "--no-edit", "two"});
             o.commit_file("f", "1\nU\n3\n", "up again");
         },
         {"pull", "--rebase=merges"}},
        // What is left of the to-do after the stop holds a reset to the older commit by its id and
        // the pick of an empty commit: git's own continue carries on from the program's stop.
        {"--rebase=merges, a pick that conflicts on a branch from a commit older than the fork, another branch from it "
         "with an empty commit after, continued by the program",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             o.git({"push", "-q", "origin", "main"});
             l.git({"pull", "-q", "--ff-only"});
             l.git({"checkout", "-qb", "one", "HEAD~1"});
             l.commit_file("f", "1\nL\n3\n", "one edits f");
             l.git({"checkout", "-qb", "two", "main~1"});
             l.git({"commit", "-q", "--allow-empty", "-m", "empty on two"});
             l.commit_file("t", "two\n", "two");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-edit", "one"});
             l.git({"merge", "-q", "--no-edit", "two"});
             o.commit_file("f", "1\nU\n3\n", "up again");
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue",
         false,
         false},
        {"--rebase=merges, a branch that grew from a commit older than the fork, then a pick that conflicts",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             o.git({"push", "-q", "origin", "main"});
             l.git({"pull", "-q", "--ff-only"});
             l.git({"checkout", "-qb", "side", "HEAD~1"});
             l.commit_file("s", "side\n", "side");
             l.commit_file("t", "more\n", "more side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-edit", "side"});
             l.commit_file("f", "1\nL\n3\n", "local edit of f");
             o.commit_file("f", "1\nU\n3\n", "up again");
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue"},
        // git names a label by its commit where the subject leaves no name, numbers one that reads
        // as a whole object id or is taken by a branch point, keeps a short one that reads as hex,
        // and tells labels apart by case, core.ignoreCase or not.
        {"--rebase=merges, labels named by the commit, numbered, of hex and apart by case, then a pick that conflicts",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.git({"config", "core.ignoreCase", "true"});
             l.commit_file("h", "local\n", "local");
             const std::string full = trimmed(l.git({"rev-parse", "HEAD"}));
             const std::vector<std::pair<std::string, std::string>> merged{
                 {"Foo", "Merge branch 'Foo'"}, {"foo", "Merge branch 'foo'"}, {"bang", "Merge branch '!!'"},
                 {"hex", "Merge branch 'cafe'"}, {"full", "Merge branch '" + full + "'"},
                 {"point", "Merge branch 'branch-point'"}};
             int n = 0;
             for (const auto& [branch, subject] : merged) {
                 l.git({"checkout", "-qb", branch, full});
                 l.commit_file("file" + std::to_string(++n), branch + "\n", branch);
                 l.git({"checkout", "-q", "main"});
                 l.git({"merge", "-q", "--no-ff", "-m", subject, branch});
             }
             l.commit_file("f", "1\nL\n3\n", "local edit of f");
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue"},
        // Labels git keeps as they are though they read as a commit's short id or as HEAD, and a
        // merged branch's label of "branch-point" taken before the branch points are numbered.
        {"--rebase=merges, labels of a short id, a longer one, HEAD and onto, branch points after a branch labelled "
         "branch-point, then a pick that conflicts",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.commit_file("h", "local\n", "local");
             const std::string id = trimmed(l.git({"rev-parse", "HEAD"}));
             const std::vector<std::pair<std::string, std::string>> merged{
                 {"x", "Merge branch '" + id.substr(0, 7) + "'"}, {"y", "Merge branch '" + id.substr(0, 12) + "'"},
                 {"z", "Merge branch 'HEAD'"}, {"w", "Merge branch 'branch-point'"}, {"v", "Merge branch 'onto'"}};
             for (const auto& [branch, subject] : merged) {
                 l.git({"checkout", "-qb", branch});
                 l.commit_file(branch, branch + "\n", branch);
                 l.git({"checkout", "-q", "main"});
                 l.git({"merge", "-q", "--no-ff", "-m", subject, branch});
             }
             l.commit_file("f", "1\nL\n3\n", "local edit of f");
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue"},
        {"--rebase=merges --autostash, an empty commit and a branch from an older commit, onto an upstream whose tree "
         "links to the hooks and reuses the link's name as a folder",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             o.git({"push", "-q", "origin", "main"});
             l.git({"pull", "-q", "--ff-only"});
             l.git({"checkout", "-qb", "side", "HEAD~1"});
             l.commit_file("s", "side\n", "side");
             l.git({"checkout", "-q", "main"});
             l.git({"commit", "-q", "--allow-empty", "-m", "empty on main"});
             l.git({"merge", "-q", "--no-edit", "side"});
             const std::string hook = hashed(o, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(o, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top =
                 tree_from(o, "120000 blob " + hashed(o, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n100644 blob " +
                                  trimmed(o.git({"rev-parse", "HEAD:f"})) + "\tf\n");
             const std::string planted = trimmed(o.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}));
             o.git({"update-ref", "refs/heads/main", planted});
             l.write("f", "1\nL\n3\n");
         },
         {"pull", "--rebase=merges", "--autostash"},
         true},
        {"--rebase=merges, one branch merged twice, its second label numbered, a name with dots and a leading dash, "
         "then a pick that conflicts",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.git({"checkout", "-qb", "side"});
             l.commit_file("s", "side\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-edit", "side"});
             l.git({"checkout", "-q", "side"});
             l.commit_file("s", "side again\n", "side again");
             l.git({"checkout", "-q", "main"});
             l.commit_file("i", "more\n", "more local");
             l.git({"merge", "-q", "--no-edit", "side"});
             l.git({"checkout", "-qb", "odd", "main"});
             l.commit_file("t", "t\n", "odd");
             l.git({"checkout", "-q", "main"});
             l.commit_file("j", "j\n", "yet more");
             l.git({"merge", "-q", "--no-ff", "-m", "Merge branch '-odd..name_'", "odd"});
             l.commit_file("f", "1\nL\n3\n", "local edit of f");
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue"},
        {"--rebase=merges --autostash, a merge made anew onto an upstream whose tree links to the hooks and reuses the link's name as a folder",
         [](const GitRepo& l, const GitRepo& o) {
             const std::string hook = hashed(o, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(o, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top =
                 tree_from(o, "120000 blob " + hashed(o, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n100644 blob " +
                                  trimmed(o.git({"rev-parse", "HEAD:f"})) + "\tf\n");
             const std::string planted = trimmed(o.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}));
             o.git({"update-ref", "refs/heads/main", planted});
             l.git({"checkout", "-qb", "side"});
             l.commit_file("s", "side\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-edit", "side"});
             l.write("f", "1\nL\n3\n");
         },
         {"pull", "--rebase=merges", "--autostash"},
         true},
        {"--rebase=merges, a step that conflicts, continued",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.commit_file("f", "1\nL\n3\n", "local edit of f");
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue"},
        {"--rebase=merges, a branch merged in, the main line's pick conflicts, continued",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.git({"checkout", "-qb", "side"});
             l.commit_file("s", "side\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("f", "1\nL\n3\n", "local edit of f");
             l.git({"merge", "-q", "--no-edit", "side"});
             l.commit_file("after", "a\n", "after the merge");
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue"},
        {"--rebase=merges, a branch merged in, the main line's pick conflicts, skipped",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.git({"checkout", "-qb", "side"});
             l.commit_file("s", "side\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.commit_file("f", "1\nL\n3\n", "local edit of f");
             l.git({"merge", "-q", "--no-edit", "side"});
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--skip"},
        {"--rebase=merges, two branches from a local commit, a pick on one conflicts, continued",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("f", "1\nU\n3\n", "up");
             l.commit_file("m", "1\n2\n3\n4\n5\n6\n7\n", "the fork of both");
             l.git({"checkout", "-qb", "one"});
             l.commit_file("m", "1\nONE\n3\n4\n5\n6\n7\n", "one");
             l.commit_file("f", "1\nL\n3\n", "one's edit of f");
             l.git({"checkout", "-qb", "two", "main"});
             l.commit_file("two", "2\n", "two");
             l.git({"checkout", "-q", "main"});
             l.commit_file("m", "1\n2\n3\n4\n5\n6\nMAIN\n", "main's line");
             l.git({"merge", "-q", "--no-edit", "one"});
             l.git({"merge", "-q", "--no-ff", "-m", "Merge branch 'two'\n\nwith a body", "two"});
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "--continue"},
        {"--rebase=merges, a step that conflicts onto an upstream whose tree links to the hooks and reuses the link's name as a folder",
         [](const GitRepo& l, const GitRepo& o) {
             const std::string hook = hashed(o, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(o, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(o, "120000 blob " + hashed(o, ".git/hooks") + "\ta\n040000 tree " + sub +
                                                      "\ta\n100644 blob " + hashed(o, "1\nU\n3\n") + "\tf\n");
             const std::string planted = trimmed(o.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}));
             o.git({"update-ref", "refs/heads/main", planted});
             l.git({"checkout", "-qb", "side"});
             l.commit_file("s", "side\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("f", "1\nL\n3\n", "local edit of f");
             l.git({"merge", "-q", "--no-edit", "side"});
         },
         {"pull", "--rebase=merges"},
         false,
         false,
         "",
         true},
        {"--rebase=merges, diverged, onto an upstream whose tree links to the hooks and reuses the link's name as a folder",
         [](const GitRepo& l, const GitRepo& o) {
             const std::string hook = hashed(o, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(o, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top =
                 tree_from(o, "120000 blob " + hashed(o, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n100644 blob " +
                                  trimmed(o.git({"rev-parse", "HEAD:f"})) + "\tf\n");
             const std::string planted = trimmed(o.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}));
             o.git({"update-ref", "refs/heads/main", planted});
             l.commit_file("h", "local\n", "local");
             l.write("f", "1\nL\n3\n");
         },
         {"pull", "--rebase=merges", "--autostash"},
         true},
        {"-q: a merge, its fetch quiet too",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
         },
         {"pull", "-q", "--no-rebase"}},
        {"-v --log --signoff --no-stat, a merge",
         [](const GitRepo& l, const GitRepo& o) {
             o.git({"-c", "user.name=Other", "commit", "-q", "--allow-empty", "-m", "by another"});
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
         },
         {"pull", "-v", "--log", "--signoff", "--no-stat", "--no-rebase"}},
        {"--quiet: a fast-forward",
         [](const GitRepo&, const GitRepo& o) { o.commit_file("f", "1\nU\n3\n", "up"); }, {"pull", "--quiet", "--ff-only"}},
        {"--cleanup=verbatim --no-verify -n past a commit-msg hook, a merge",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             test::write_file(l.path() / ".git/hooks/commit-msg", "#!/bin/sh\nexit 1\n");
             fs::permissions(l.path() / ".git/hooks/commit-msg", fs::perms::owner_all);
         },
         {"pull", "--cleanup=verbatim", "--no-verify", "-n", "--no-rebase"}},
        {"--allow-unrelated-histories, an upstream started anew",
         [](const GitRepo& l, const GitRepo& o) {
             o.git({"checkout", "-q", "--orphan", "anew"});
             o.git({"rm", "-rqf", "."});
             o.commit_file("n", "new start\n", "new root");
             o.git({"branch", "-M", "main"});
             o.git({"push", "-q", "-f", "origin", "main"});
             l.commit_file("h", "local\n", "local");
         },
         {"pull", "--no-rebase", "--allow-unrelated-histories"}},
        {"--rebase --log, left to git",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
         },
         {"pull", "--rebase", "--log"},
         false,
         true},
        {"--log --signoff -q of an upstream whose tree links to the hooks and reuses the link's name as a folder",
         [](const GitRepo& l, const GitRepo& o) {
             const std::string hook = hashed(o, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(o, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top =
                 tree_from(o, "120000 blob " + hashed(o, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n100644 blob " +
                                  trimmed(o.git({"rev-parse", "HEAD:f"})) + "\tf\n");
             const std::string planted = trimmed(o.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}));
             o.git({"update-ref", "refs/heads/main", planted});
             l.commit_file("h", "local\n", "local");
         },
         {"pull", "--log", "--signoff", "-q", "--no-rebase"}},
        {"merge.ff false: the merge a pull runs makes a commit where a fast-forward would do",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"config", "merge.ff", "false"});
         },
         {"pull", "--no-rebase"}},
        {"merge.ff only with pull.rebase false, diverged: the merge refuses",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "merge.ff", "only"});
             l.git({"config", "pull.rebase", "false"});
         },
         {"pull"}},
        {"pull.ff true over merge.ff false: a fast-forward",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"config", "merge.ff", "false"});
             l.git({"config", "pull.ff", "true"});
         },
         {"pull"}},
        {"the commit hooks of a merging pull, commit-msg failing",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             commit_hooks(l, 0, 0, 1);
         },
         {"pull", "--no-rebase", "--signoff"}},
        {"the commit hooks of a merging pull",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             commit_hooks(l, 0, 0, 0);
         },
         {"pull", "--no-rebase"}},
        // Signing and signature checks, handed to the merge as git's pull hands them. The
        // committer signs by name where no key is given: "Test User" has a key, "Test" none.
        {"-S, the merge signed by the committer's own key",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"config", "user.name", "Test User"});
             l.commit_file("h", "local\n", "local");
         },
         {"pull", "--no-rebase", "-S"}},
        {"commit.gpgSign with user.signingKey, the merge signed",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "commit.gpgSign", "true"});
             l.git({"config", "user.signingKey", "signer@example.com"});
         },
         {"pull", "--no-rebase"}},
        {"--no-gpg-sign over commit.gpgSign, the merge unsigned",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "commit.gpgSign", "true"});
         },
         {"pull", "--no-rebase", "--no-gpg-sign"}},
        {"--verify-signatures of an upstream tip signed by a trusted key, fast-forwarded",
         [](const GitRepo&, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             signed_again(o, "main", "signer@example.com");
         },
         {"pull", "--verify-signatures"}},
        {"--verify-signatures --gpg-sign=<key> of a good upstream tip, merged and signed",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             signed_again(o, "main", "signer@example.com");
             l.commit_file("h", "local\n", "local");
         },
         {"pull", "--no-rebase", "--verify-signatures", "--gpg-sign=signer@example.com"}},
        {"--verify-signatures of an unsigned upstream tip, refused with nothing merged",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
         },
         {"pull", "--no-rebase", "--verify-signatures"}},
        {"--verify-signatures of an upstream tip signed by a key given no trust, refused",
         [&keys](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             signed_again(o, "main", "other@example.com", keys.other_gpg().string());
             l.commit_file("h", "local\n", "local");
         },
         {"pull", "--no-rebase", "--verify-signatures"}},
        {"--verify-signatures of an upstream tip whose signature does not match it, refused",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             signed_again(o, "main", "signer@example.com");
             std::string object = o.git({"cat-file", "commit", "main"});
             object.replace(object.rfind("up"), 2, "UP");
             o.git({"update-ref", "refs/heads/main",
                    trimmed(test::run_command({"git", "hash-object", "-t", "commit", "-w", "--stdin"}, o.path(), object).out)});
             l.commit_file("h", "local\n", "local");
         },
         {"pull", "--no-rebase", "--verify-signatures"}},
        {"--verify-signatures -S of a signed upstream whose tree links to the hooks and reuses the link's name as a folder",
         [](const GitRepo& l, const GitRepo& o) {
             const std::string hook = hashed(o, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(o, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top =
                 tree_from(o, "120000 blob " + hashed(o, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n100644 blob " +
                                  trimmed(o.git({"rev-parse", "HEAD:f"})) + "\tf\n");
             const std::string planted =
                 trimmed(o.git({"commit-tree", "-Ssigner@example.com", top, "-p", "HEAD", "-m", "planted"}));
             o.git({"update-ref", "refs/heads/main", planted});
             l.commit_file("h", "local\n", "local");
         },
         {"pull", "--no-rebase", "--verify-signatures", "-Ssigner@example.com"}},
        {"--rebase -S, left to git",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
         },
         {"pull", "--rebase", "-Ssigner@example.com"},
         false,
         true},
        {"merge.verifySignatures of an unsigned tip a rebasing pull would fast-forward to, refused",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"config", "merge.verifySignatures", "true"});
         },
         {"pull", "--rebase"}},
        {"merge.verifySignatures of a good tip a rebasing pull fast-forwards to, said",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             signed_again(o, "main", "signer@example.com");
             l.git({"config", "merge.verifySignatures", "true"});
         },
         {"pull", "--rebase"}},
        {"merge.verifySignatures with gpg.minTrustLevel fully, of a tip by a key trusted marginally, a rebasing pull's fast-forward refused",
         [&keys](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             signed_again(o, "main", "marginal@example.com", keys.other_gpg().string());
             l.git({"config", "merge.verifySignatures", "true"});
             l.git({"config", "gpg.minTrustLevel", "fully"});
         },
         {"pull", "--rebase"}},
        {"merge.verifySignatures with a rebasing pull that rebases: nothing checked",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "merge.verifySignatures", "true"});
         },
         {"pull", "--rebase"}},
        {"merge.verifySignatures of a good tip a rebasing pull fast-forwards to, whose tree links to the hooks and reuses the link's name as a folder",
         [](const GitRepo& l, const GitRepo& o) {
             const std::string hook = hashed(o, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(o, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top =
                 tree_from(o, "120000 blob " + hashed(o, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n100644 blob " +
                                  trimmed(o.git({"rev-parse", "HEAD:f"})) + "\tf\n");
             o.git({"update-ref", "refs/heads/main",
                    trimmed(o.git({"commit-tree", "-Ssigner@example.com", top, "-p", "HEAD", "-m", "planted"}))});
             l.git({"config", "merge.verifySignatures", "true"});
         },
         {"pull", "--rebase"}},
        {"a gpg.minTrustLevel git cannot read with a merging pull: git's words, nothing fetched",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "gpg.minTrustLevel", "high"});
         },
         {"pull", "--no-rebase"}},
        {"branch.main.rebase over pull.rebase",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "pull.rebase", "false"});
             l.git({"config", "branch.main.rebase", "yes"});
         },
         {"pull"}},
        {"--no-rebase over pull.rebase",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "pull.rebase", "true"});
         },
         {"pull", "--no-rebase"}},
        {"--rebase after the upstream was rewritten: only the commits past the fork point move",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "old\n", "old upstream");
             o.git({"push", "-q", "origin", "main"});
             l.git({"pull", "-q", "--ff-only"});
             l.commit_file("h", "local\n", "local");
             o.git({"reset", "-q", "--hard", "HEAD~1"});
             o.commit_file("g", "rewritten\n", "rewritten upstream");
             o.git({"push", "-q", "-f", "origin", "main"});
         },
         {"pull", "--rebase"}},
        // git's pull reads the signing settings as it starts and dies on one it cannot read,
        // rebasing or not, before it fetches; its own booleans may kill it first.
        {"a gpg.minTrustLevel git cannot read with a rebasing pull: git's words, nothing fetched",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "gpg.minTrustLevel", "high"});
         },
         {"pull", "--rebase"}},
        {"gpg.minTrustLevel set to what git cannot read, then to fully, with a fast-forward: refused in git's words",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"config", "--add", "gpg.minTrustLevel", "Fully "});
             l.git({"config", "--add", "gpg.minTrustLevel", "fully"});
         },
         {"pull", "--ff-only"}},
        {"gpg.program written without a value, on a detached HEAD: refused in git's words",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"checkout", "-q", "--detach"});
             test::write_file(l.path() / ".git/config", test::read_file(l.path() / ".git/config") + "[gpg]\n\tprogram\n");
         },
         {"pull", "--no-rebase"}},
        {"a gpg.minTrustLevel git cannot read, of an upstream whose tree links to the hooks and reuses the link's name as a folder",
         [](const GitRepo& l, const GitRepo& o) {
             const std::string hook = hashed(o, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(o, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top =
                 tree_from(o, "120000 blob " + hashed(o, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n100644 blob " +
                                  trimmed(o.git({"rev-parse", "HEAD:f"})) + "\tf\n");
             o.git({"update-ref", "refs/heads/main", trimmed(o.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}))});
             l.git({"config", "gpg.minTrustLevel", "somewhat"});
         },
         {"pull", "--ff-only"}},
        {"rebase.autoStash git cannot read before a gpg.minTrustLevel it cannot read: git's",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"config", "rebase.autoStash", "maybe"});
             l.git({"config", "gpg.minTrustLevel", "high"});
         },
         {"pull", "--rebase"},
         false,
         true},
        // A rebasing pull that fast-forwards hands --verify-signatures to its merge, which checks
        // the tip; one that rebases warns that it ignores it.
        {"--rebase --verify-signatures of a good tip it fast-forwards to, said",
         [](const GitRepo&, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             signed_again(o, "main", "signer@example.com");
         },
         {"pull", "--rebase", "--verify-signatures"}},
        {"--rebase --verify-signatures of an unsigned tip it would fast-forward to, refused with nothing merged",
         [](const GitRepo&, const GitRepo& o) { o.commit_file("g", "up\n", "up"); },
         {"pull", "--rebase", "--verify-signatures"}},
        {"--verify-signatures -r of a tip whose signature does not match it, refused",
         [](const GitRepo&, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             signed_again(o, "main", "signer@example.com");
             std::string object = o.git({"cat-file", "commit", "main"});
             object.replace(object.rfind("up"), 2, "UP");
             o.git({"update-ref", "refs/heads/main",
                    trimmed(test::run_command({"git", "hash-object", "-t", "commit", "-w", "--stdin"}, o.path(), object).out)});
         },
         {"pull", "--verify-signatures", "-r"}},
        {"--rebase --verify-signatures of a tip by a key given no trust, refused",
         [&keys](const GitRepo&, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             signed_again(o, "main", "other@example.com", keys.other_gpg().string());
         },
         {"pull", "--rebase", "--verify-signatures"}},
        {"--rebase --verify-signatures of a good tip whose tree links to the hooks and reuses the link's name as a folder",
         [](const GitRepo&, const GitRepo& o) {
             const std::string hook = hashed(o, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(o, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top =
                 tree_from(o, "120000 blob " + hashed(o, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n100644 blob " +
                                  trimmed(o.git({"rev-parse", "HEAD:f"})) + "\tf\n");
             o.git({"update-ref", "refs/heads/main",
                    trimmed(o.git({"commit-tree", "-Ssigner@example.com", top, "-p", "HEAD", "-m", "planted"}))});
         },
         {"pull", "--rebase", "--verify-signatures"}},
        {"--rebase --no-verify-signatures over merge.verifySignatures of an unsigned tip: fast-forwarded",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"config", "merge.verifySignatures", "true"});
         },
         {"pull", "--rebase", "--verify-signatures", "--no-verify-signatures"}},
        {"--rebase --verify-signatures that rebases: git's warning, nothing checked",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
         },
         {"pull", "--rebase", "--verify-signatures"}},
        {"--rebase --verify-signatures with nothing new past a local commit: git's warning, up to date",
         [](const GitRepo& l, const GitRepo&) { l.commit_file("h", "local\n", "local"); },
         {"pull", "--rebase", "--verify-signatures"}},
        // The merge options are handed to the fast-forward's merge as they are; where the pull
        // rebases they are git's.
        {"--rebase --verify-signatures --stat of a good tip: checked, the diffstat said",
         [](const GitRepo&, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             signed_again(o, "main", "signer@example.com");
         },
         {"pull", "--rebase", "--verify-signatures", "--stat"}},
        {"--rebase -n -q --verify-signatures of an unsigned tip: refused",
         [](const GitRepo&, const GitRepo& o) { o.commit_file("g", "up\n", "up"); },
         {"pull", "--rebase", "-n", "-q", "--verify-signatures"}},
        {"--rebase --no-edit --cleanup=strip with merge.verifySignatures of a good tip whose tree links to the hooks and reuses the link's name as a folder",
         [](const GitRepo& l, const GitRepo& o) {
             const std::string hook = hashed(o, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(o, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top =
                 tree_from(o, "120000 blob " + hashed(o, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n100644 blob " +
                                  trimmed(o.git({"rev-parse", "HEAD:f"})) + "\tf\n");
             o.git({"update-ref", "refs/heads/main",
                    trimmed(o.git({"commit-tree", "-Ssigner@example.com", top, "-p", "HEAD", "-m", "planted"}))});
             l.git({"config", "merge.verifySignatures", "true"});
         },
         {"pull", "--rebase", "--no-edit", "--cleanup=strip"}},
        {"--rebase --stat that rebases: git's",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
         },
         {"pull", "--rebase", "--stat"},
         false,
         true},
        // The pull's merge reads merge.verifySignatures and commit.gpgSign as it starts, after
        // the fetch.
        {"commit.gpgSign git cannot read as a boolean with a merging pull: fetched, then refused",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "commit.gpgSign", "sometimes"});
         },
         {"pull", "--no-rebase"}},
        {"merge.verifySignatures git cannot read as a boolean with a rebasing pull's fast-forward: refused",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"config", "merge.verifySignatures", "perhaps"});
         },
         {"pull", "--rebase"}},
        {"merge.verifySignatures git cannot read with a rebasing pull that rebases: rebased, as git's rebase reads it not",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "merge.verifySignatures", "perhaps"});
         },
         {"pull", "--rebase"}},
        {"commit.gpgSign git cannot read with a rebasing pull that rebases: git's rebase dies on it",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "commit.gpgSign", "sometimes"});
         },
         {"pull", "--rebase"},
         false,
         true},
        // A number is a boolean to git's merge, as git reads a number.
        {"merge.verifySignatures set to 0x1 with an unsigned tip a merging pull would fast-forward to: refused",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"config", "merge.verifySignatures", "0x1"});
         },
         {"pull", "--no-rebase"}},
        {"merge.verifySignatures set to 0k with an unsigned tip a rebasing pull fast-forwards to: nothing checked",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"config", "merge.verifySignatures", "0k"});
         },
         {"pull", "--rebase"}},
        {"commit.gpgSign set to 1K with user.signingKey, the merge signed",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "commit.gpgSign", "1K"});
             l.git({"config", "user.signingKey", "signer@example.com"});
         },
         {"pull", "--no-rebase"}},
        {"commit.gpgSign set to 08, which git reads as no number: fetched, then refused",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "commit.gpgSign", "08"});
         },
         {"pull", "--no-rebase"}},
        {"merge.verifySignatures set to -2g, which git's versions read apart: git's",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"config", "merge.verifySignatures", "-2g"});
         },
         {"pull", "--no-rebase"},
         false,
         true},
        // Both unreadable, or beside a setting of the merge's it cannot read: the first in git's order.
        {"merge.verifySignatures, then commit.gpgSign, git cannot read with a merging pull: the first named",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "merge.verifySignatures", "nein"});
             l.git({"config", "commit.gpgSign", "ja"});
         },
         {"pull", "--no-rebase"}},
        {"merge.verifySignatures git cannot read before merge.autoStash and merge.log it cannot read, a rebasing pull's fast-forward: refused",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"config", "merge.verifySignatures", "perhaps"});
             l.git({"config", "merge.autoStash", "bogus"});
             l.git({"config", "merge.log", "08"});
         },
         {"pull", "--rebase"}},
        {"merge.autoStash git cannot read before merge.verifySignatures it cannot read: git's",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"config", "merge.autoStash", "bogus"});
             l.git({"config", "merge.verifySignatures", "perhaps"});
         },
         {"pull", "--no-rebase"},
         false,
         true},
        // git's pull reads its own booleans as it starts, wherever they stand, and dies on one
        // before it fetches.
        {"merge.verifySignatures git cannot read before rebase.autoStash it cannot read: git's, nothing fetched",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"config", "merge.verifySignatures", "perhaps"});
             l.git({"config", "rebase.autoStash", "bogus"});
         },
         {"pull", "--no-rebase"},
         false,
         true},
        {"gpg.format OpenPGP, which git reads in lower case alone: refused in git's words, nothing fetched",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.commit_file("h", "local\n", "local");
             l.git({"config", "gpg.format", "OpenPGP"});
         },
         {"pull", "--no-rebase"}},
        // git's pull dies on a merge left unconcluded, or an unmerged index, before it fetches.
        {"a merge left uncommitted: git's, nothing fetched",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"checkout", "-qb", "side"});
             l.commit_file("s", "side\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("h", "local\n", "local");
             l.git({"merge", "-q", "--no-commit", "--no-ff", "side"});
         },
         {"pull", "--no-rebase"},
         false,
         true},
        {"a cherry-pick's conflict left unmerged: git's, nothing fetched",
         [](const GitRepo& l, const GitRepo& o) {
             o.commit_file("g", "up\n", "up");
             l.git({"checkout", "-qb", "side"});
             l.commit_file("f", "1\nS\n3\n", "side");
             l.git({"checkout", "-q", "main"});
             l.commit_file("f", "1\nM\n3\n", "local");
             l.git_result({"cherry-pick", "side"});
         },
         {"pull", "--ff-only"},
         false,
         true},
    };
    FixedTimes times;
    auto errors = [](const std::string& text) {
        std::string kept;
        for (const std::string& line : test::split(text, '\n'))
            if (line.starts_with("hint:") || line.starts_with("fatal:") || line.starts_with("error:") ||
                line.starts_with("warning:") || line.starts_with("Rebasing") || line.starts_with("Could not apply") ||
                line.find("Successfully") != std::string::npos || line.find("autostash") != std::string::npos ||
                line.starts_with("Your changes are safe") || line.starts_with("You can run"))
                kept += line + "\n";
        return kept;
    };
    // What git says, a signed HEAD named by what it is without its signature.
    const auto signed_ = [](const fs::path& p, const std::vector<std::string>& args) {
        return signature_masked(p, in(p, args).out);
    };
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        if (row % 2 != half) continue;
        const auto& c = cases[row];
        SCOPED_TRACE(c.name);
        TempDir dir("qm-pull-like-git");
        GitRepo remote(dir.path() / "remote.git", true);
        GitRepo other(dir.path() / "other");
        other.commit_file("f", "1\n2\n3\n", "base");
        other.git({"remote", "add", "origin", remote.path().string()});
        other.git({"push", "-q", remote.path().string(), "main"});
        in(dir.path(), {"clone", "-q", remote.path().string(), (dir.path() / "ours").string()});
        const GitRepo local(dir.path() / "ours", GitRepo::Existing{});
        local.git({"config", "user.name", "Test"});
        local.git({"config", "user.email", "test@example.com"});
        c.prepare(local, other);
        other.git({"push", "-q", remote.path().string(), "main"});
        test::copy_tree(dir.path() / "ours", dir.path() / "git");
        const auto hooks = test::tree_shape(dir.path() / "ours/.git/hooks", false);

        // git is given the editor the program gives every git child.
        const auto git = [&] {
            const test::ScopedVar editor("GIT_EDITOR", noop_editor_path());
            return in(dir.path() / "git", c.args);
        }();
        GitOutput mine;
        std::string by_name;
        {
            MergeWatch watch("merge|pull|rebase|stash");
            mine = pull_like_git(local.path().string(), c.args, false);
            by_name = writing_calls(watch.calls());
        }
        EXPECT_EQ(!by_name.empty(), c.by_git) << by_name;
        EXPECT_EQ(test::tree_shape(dir.path() / "ours/.git/hooks", false), hooks);
        if (c.stop_only_safe) {
            EXPECT_EQ(mine.exit_code.value_or(-1), 1) << mine.stderr;
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "ours/planted")));
            EXPECT_FALSE(fs::exists(dir.path() / "ours/.git/hooks/post-checkout"));
            continue;
        }
        if (c.git_breaks_off) {
            EXPECT_EQ(mine.exit_code.value_or(-1), 0) << mine.stderr;
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "ours/planted")));
            EXPECT_EQ(in(dir.path() / "ours", {"status", "--porcelain"}).out, c.link_left_out ? "D  a\n M f\n" : " M f\n");
            continue;
        }
        if (c.by_git) {
            // git's pull run by the program reports its progress to it (its reflog says
            // "--progress"): the commits and the files are compared.
            EXPECT_EQ(mine.exit_code.value_or(-1), git.exit_code) << mine.stderr << " | git: " << git.err;
            EXPECT_EQ(test::tree_shape(dir.path() / "ours"), test::tree_shape(dir.path() / "git"));
            EXPECT_EQ(signed_(dir.path() / "ours", {"log", "--format=%H %P %an %ad %cd %B", "-4"}),
                      signed_(dir.path() / "git", {"log", "--format=%H %P %an %ad %cd %B", "-4"}));
            // Where git's pull dies before it fetches, nothing is fetched for it either.
            EXPECT_EQ(in(dir.path() / "ours", {"for-each-ref"}).out, in(dir.path() / "git", {"for-each-ref"}).out);
            EXPECT_EQ(fs::exists(dir.path() / "ours/.git/FETCH_HEAD"), fs::exists(dir.path() / "git/.git/FETCH_HEAD"));
            if (c.then.empty()) continue;
        } else {
            EXPECT_EQ(mine.exit_code.value_or(-1), git.exit_code) << mine.stderr << " | git: " << git.err;
            EXPECT_EQ(mine.stdout, git.out);
            EXPECT_EQ(errors(mine.stderr), errors(git.err));
            EXPECT_EQ(test::tree_shape(dir.path() / "ours"), test::tree_shape(dir.path() / "git"));
            EXPECT_EQ(signature_masked(dir.path() / "ours", merge_state(dir.path() / "ours")),
                      signature_masked(dir.path() / "git", merge_state(dir.path() / "git")));
            EXPECT_EQ(test::rebase_state(dir.path() / "ours"), test::rebase_state(dir.path() / "git"));
            EXPECT_EQ(signed_(dir.path() / "ours", {"reflog", "-8", "--format=%H %gs"}),
                      signed_(dir.path() / "git", {"reflog", "-8", "--format=%H %gs"}));
            EXPECT_EQ(signed_(dir.path() / "ours", {"log", "--format=%H %P %an %ad %cd %B", "-4"}),
                      signed_(dir.path() / "git", {"log", "--format=%H %P %an %ad %cd %B", "-4"}));
            EXPECT_EQ(signed_(dir.path() / "ours", {"for-each-ref"}), signed_(dir.path() / "git", {"for-each-ref"}));
            if (c.then.empty()) continue;
        }
        ASSERT_EQ(mine.exit_code.value_or(-1), 1) << mine.stderr;
        const test::ScopedVar editor("GIT_EDITOR", "true");
        for (const char* copy : {"ours", "git"}) {
            if (!c.by_hand.empty()) {
                ASSERT_EQ(test::run_command({"sh", "-c", c.by_hand}, dir.path() / copy).exit_code, 0) << c.by_hand;
            } else if (c.then == "--continue") {
                test::write_file(dir.path() / copy / "f", "1\nR\n3\n");
                in(dir.path() / copy, {"add", "f"});
            }
        }
        std::optional<GitOutput> carried;
        if (c.git_on_ours) {
            carried = run_git(local.path().string(), {"rebase", c.then});
        } else {
            MergeWatch watch("merge|pull|rebase|stash");
            carried = raw_replay_through_writer(local.path().string(), {"rebase", c.then});
            EXPECT_EQ(writing_calls(watch.calls()), "");
            EXPECT_EQ(carried.has_value(), !c.then_by_git);
        }
        if (!carried) carried = run_git(local.path().string(), {"rebase", c.then});
        const auto git_carried = in(dir.path() / "git", {"rebase", c.then});
        EXPECT_EQ(carried->exit_code.value_or(-1), git_carried.exit_code) << carried->stderr << " | git: " << git_carried.err;
        EXPECT_EQ(carried->stdout, git_carried.out);
        EXPECT_EQ(carried->stderr, git_carried.err);
        EXPECT_EQ(test::tree_shape(dir.path() / "ours"), test::tree_shape(dir.path() / "git"));
        EXPECT_EQ(merge_state(dir.path() / "ours"), merge_state(dir.path() / "git"));
        EXPECT_EQ(test::rebase_state(dir.path() / "ours"), test::rebase_state(dir.path() / "git"));
        // git's pull run by the program names "--progress" in the lines of its own start.
        std::string our_reflog = in(dir.path() / "ours", {"reflog", "-12", "--format=%H %gs"}).out;
        if (c.by_git) our_reflog = std::regex_replace(our_reflog, std::regex(" pull --progress "), " pull ");
        EXPECT_EQ(our_reflog, in(dir.path() / "git", {"reflog", "-12", "--format=%H %gs"}).out);
        EXPECT_EQ(in(dir.path() / "ours", {"log", "--format=%H %P %an %ad %cd %B", "-6"}).out,
                  in(dir.path() / "git", {"log", "--format=%H %P %an %ad %cd %B", "-6"}).out);
        EXPECT_EQ(in(dir.path() / "ours", {"for-each-ref"}).out, in(dir.path() / "git", {"for-each-ref"}).out);
    }
}

TEST(PullLikeGit, FromABareRepositoryOnDisk) { pulls_from_a_bare_repository(0); }
TEST(PullLikeGit, FromABareRepositoryOnDiskTheOtherHalf) { pulls_from_a_bare_repository(1); }

}  // namespace
}  // namespace qm::git

