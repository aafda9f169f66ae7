/*
 * Runs pushes so that git sends what the push gate judged. The caller's arguments are parsed and
 * sorted, a dry run reports what git would update, and each reported update becomes a target for
 * the gate. After approval a second push is built from those updates instead of the caller's
 * refspecs, with sources given as object names. The upstream is set here afterwards, because "-u"
 * is not passed on to git. The wrappers at the end only build argument lists for this path or
 * repackage its output.
 */
#include "features/security/gate/push_path.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/security/gate/push_gate.hpp"
#include "git/push_target.hpp"
#include "git/repo_reads.hpp"

namespace qm::security {
namespace {

// ---- reading the argument list ----------------------------------------------------------------

enum class Role { Selecting, Passing, DryRun, SetUpstream, Repo, Recurse, Refused };
// Required takes the value after "=" or, failing that, the next argument.
enum class Value { None, Required, Optional };  // Optional: only as "--name=value"

// The role decides where an option ends up. Selecting options shape which refs are updated and go
// to the dry run only, since the real push names its refs itself. Passing options go to the real
// push only, Recurse goes to both, and DryRun, SetUpstream and Repo become state of the parse.
// Refused throws.
struct PushOption {
    std::string_view name;
    Role role;
    Value value = Value::None;
};

// Every option `git push` knows, each negation as an entry of its own, so that an abbreviation
// is matched the way git matches it.
constexpr std::array<PushOption, 46> kOptions{{
    {"all", Role::Selecting},
    {"no-all", Role::Selecting},
    {"mirror", Role::Selecting},
    {"no-mirror", Role::Selecting},
    {"delete", Role::Selecting},
    {"no-delete", Role::Selecting},
    {"tags", Role::Selecting},
    {"no-tags", Role::Selecting},
    {"force", Role::Selecting},
    {"no-force", Role::Selecting},
    {"force-with-lease", Role::Selecting, Value::Optional},
    {"no-force-with-lease", Role::Selecting},
    {"force-if-includes", Role::Selecting},
    {"no-force-if-includes", Role::Selecting},
    {"prune", Role::Selecting},
    {"no-prune", Role::Selecting},
    {"follow-tags", Role::Selecting},
    {"no-follow-tags", Role::Selecting},
    {"verbose", Role::Passing},
    {"no-verbose", Role::Passing},
    {"quiet", Role::Passing},
    {"no-quiet", Role::Passing},
    {"thin", Role::Passing},
    {"no-thin", Role::Passing},
    {"progress", Role::Passing},
    {"no-progress", Role::Passing},
    {"no-verify", Role::Passing},
    {"verify", Role::Passing},
    {"atomic", Role::Passing},
    {"no-atomic", Role::Passing},
    {"signed", Role::Passing, Value::Optional},
    {"no-signed", Role::Passing},
    {"push-option", Role::Passing, Value::Required},
    {"no-push-option", Role::Passing},
    {"ipv4", Role::Passing},
    {"ipv6", Role::Passing},
    {"porcelain", Role::Passing},
    {"no-porcelain", Role::Passing},
    {"dry-run", Role::DryRun},
    {"no-dry-run", Role::DryRun},
    {"set-upstream", Role::SetUpstream},
    {"no-set-upstream", Role::SetUpstream},
    {"repo", Role::Repo, Value::Required},
    {"recurse-submodules", Role::Recurse, Value::Required},
    {"receive-pack", Role::Refused, Value::Required},
    {"exec", Role::Refused, Value::Required},
}};

// Ties a letter to its long name, so both spellings get the same role and value rule from
// kOptions.
struct ShortOption {
    char letter;
    std::string_view name;
};

// Every name here must also stand in kOptions, because option_named looks it up without a check.
constexpr std::array<ShortOption, 9> kShortOptions{{
    {'v', "verbose"},
    {'q', "quiet"},
    {'d', "delete"},
    {'n', "dry-run"},
    {'f', "force"},
    {'u', "set-upstream"},
    {'4', "ipv4"},
    {'6', "ipv6"},
    {'o', "push-option"},
}};

// Never returns, which callers rely on: read_long uses the option pointer right after its null
// check.
[[noreturn]] void refuse(std::string_view arg) {
    throw AppError::invalid(fmt::format("the git option {} is not allowed here", arg));
}

// Only for names known to be in kOptions; for another name the search would end at end(), which
// must not be dereferenced.
const PushOption& option_named(std::string_view name) {
    return *std::find_if(kOptions.begin(), kOptions.end(), [&](const PushOption& s) { return s.name == name; });
}

// The option a long name (or an unambiguous beginning of one) means; none when git would not
// know it or find it ambiguous.
const PushOption* long_option(std::string_view name) {
    if (name.empty()) return nullptr;
    const PushOption* found = nullptr;
    for (const auto& option : kOptions) {
        // An exact name wins over longer ones that begin with it: "force" is not ambiguous beside
        // "force-with-lease".
        if (option.name == name) return &option;
        if (option.name.starts_with(name)) {
            // A second match makes the beginning ambiguous. "force-w" finds only
            // "force-with-lease", while "no-ver" fits both "no-verbose" and "no-verify" and yields
            // none.
            if (found) return nullptr;
            found = &option;
        }
    }
    return found;
}

// Sorts one argument list into PushArgs. It serves a single read(), which moves the result out.
class ArgReader {
public:
    explicit ArgReader(const std::vector<std::string>& args) : args_(args) {}

    PushArgs read() {
        bool options_done = false;
        std::vector<std::string> positional;
        // The leading "push" is optional and skipped only in first place; later it is an ordinary
        // argument.
        std::size_t i = !args_.empty() && args_.front() == "push" ? 1 : 0;
        for (; i < args_.size(); ++i) {
            const std::string& a = args_[i];
            // An empty string and a lone "-" count as positional, as does everything after "--".
            // Options may still follow positional arguments.
            if (options_done || a.size() < 2 || a[0] != '-') {
                positional.push_back(a);
            } else if (a == "--" || a == "--end-of-options") {
                options_done = true;
            } else if (a[1] == '-') {
                // The readers return the last index they used and the loop steps past it: for
                // "--repo origin main", read_long(0) returns 1 and reading goes on at 2.
                i = read_long(i);
            } else {
                i = read_short(i);
            }
        }
        // The first positional argument is the remote, even when --repo was given; the rest are
        // refspecs. Refspecs therefore never exist without a remote.
        if (!positional.empty()) {
            out_.remote = positional.front();
            out_.refspecs.assign(positional.begin() + 1, positional.end());
        } else if (repo_option_) {
            out_.remote = repo_option_;
        }
        return std::move(out_);
    }

private:
    // Reads the long option at `i`; returns the index of the last argument it used.
    std::size_t read_long(std::size_t i) {
        const std::string& a = args_[i];
        std::string_view body = std::string_view(a).substr(2);
        std::size_t eq = body.find('=');
        // Without "=", `eq` is npos and the whole body is the name. Only the first "=" splits, so
        // a value may contain more of them.
        const PushOption* option = long_option(body.substr(0, eq));
        if (!option) refuse(a);
        std::optional<std::string> value;
        if (eq != std::string_view::npos) {
            if (option->value == Value::None) refuse(a);
            value = std::string(body.substr(eq + 1));
        } else if (option->value == Value::Required) {
            if (i + 1 >= args_.size()) refuse(a);
            value = args_[++i];
        }
        apply(*option, value, a);
        return i;
    }

    // Reads a cluster of short options ("-fu", "-oVALUE", "-o VALUE").
    std::size_t read_short(std::size_t i) {
        // `a` stays bound to the cluster even when `i` moves on to a value, so a refusal names the
        // argument as it was written.
        const std::string& a = args_[i];
        for (std::size_t k = 1; k < a.size(); ++k) {
            auto it = std::find_if(kShortOptions.begin(), kShortOptions.end(),
                                   [&](const ShortOption& s) { return s.letter == a[k]; });
            if (it == kShortOptions.end()) refuse(a);
            const PushOption& option = option_named(it->name);
            // An option with a value ends the cluster. "-foci" applies force and then push-option
            // with "ci"; "-fo ci" does the same with the next argument.
            if (option.value == Value::Required) {
                std::optional<std::string> value;
                if (k + 1 < a.size()) value = a.substr(k + 1);
                else if (i + 1 < args_.size()) value = args_[++i];
                else refuse(a);
                apply(option, value, a);
                break;
            }
            apply(option, std::nullopt, a);
        }
        return i;
    }

    // Files the option under its full name: "--force-w=main" is stored as
    // "--force-with-lease=main". offline_targets depends on this when it compares the stored
    // texts.
    void apply(const PushOption& option, const std::optional<std::string>& value, std::string_view given) {
        std::string canonical = "--" + std::string(option.name);
        if (value) canonical += "=" + *value;
        switch (option.role) {
        case Role::Selecting: out_.selecting.push_back(std::move(canonical)); break;
        case Role::Passing: out_.passing.push_back(std::move(canonical)); break;
        // The last of several wins: "--dry-run --no-dry-run" leaves false. The upstream switch and
        // --repo work the same way.
        case Role::DryRun: out_.dry_run = option.name == "dry-run"; break;
        case Role::SetUpstream: out_.set_upstream = option.name == "set-upstream"; break;
        case Role::Repo: repo_option_ = value; break;
        case Role::Recurse:
            // "on-demand" and "only" would push the submodules' repositories past the gate.
            if (*value != "check" && *value != "no") refuse(given);
            // Reached only with "check" or "no"; a later option replaces an earlier one.
            out_.recurse = canonical;
            break;
        case Role::Refused: refuse(given);
        }
    }

    // A reference, so the argument list must outlive the reader.
    const std::vector<std::string>& args_;
    PushArgs out_;
    std::optional<std::string> repo_option_;
};

// ---- the dry run's report ------------------------------------------------------------------------

std::optional<std::string> object_name(std::string_view text) {
    // Accepts full lowercase hex names only, 40 digits for SHA-1 or 64 for SHA-256; a shortened
    // name gives nothing.
    if (text.size() < 40 || !std::all_of(text.begin(), text.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        }))
        return std::nullopt;
    return std::string(text);
}

// "<old>..<new>" or "<old>...<new> (forced update)".
void read_summary(std::string_view summary, PushUpdate& update) {
    // Cuts at the first space, which drops " (forced update)". A summary such as "[new branch]"
    // becomes "[new", has no dots and leaves both ids empty.
    summary = summary.substr(0, summary.find(' '));
    std::size_t dots = summary.find("..");
    if (dots == std::string_view::npos) return;
    update.old_id = object_name(summary.substr(0, dots));
    std::size_t rest = dots + 2;
    // Steps over the third dot of a forced update. With a 40-digit old name, `dots` is 40, `rest`
    // starts at 42 and moves to 43.
    if (rest < summary.size() && summary[rest] == '.') ++rest;
    update.new_id = object_name(summary.substr(rest));
}

// ---- judging --------------------------------------------------------------------------------------

// The remote git pushes to when none is named.
std::string default_remote(const std::optional<git::RepoReader>& reader) {
    // Follows git's own order: the branch's pushRemote, remote.pushDefault, the branch's remote,
    // then "origin". A detached HEAD has no branch, so only the second and the last can apply.
    if (!reader) return "origin";
    std::optional<std::string> branch = reader->head_shorthand();
    if (branch == "HEAD") branch.reset();
    if (branch)
        if (auto r = reader->config_string("branch." + *branch + ".pushRemote")) return *r;
    if (auto r = reader->config_string("remote.pushDefault")) return *r;
    if (branch)
        if (auto r = reader->config_string("branch." + *branch + ".remote")) return *r;
    return "origin";
}

// Git's flags for a fast-forward, a forced update, a new ref and a deletion. "=" (already up to
// date) and "!" (rejected) write nothing.
bool sends(const PushUpdate& u) { return u.flag == ' ' || u.flag == '+' || u.flag == '*' || u.flag == '-'; }

// Except for a deletion, `new_id` must be set before the call, since it is dereferenced here;
// gated_push sees to that.
security::PushTarget target_for(const PushUpdate& u, BranchForce branch_force, const std::string& remote) {
    security::PushTarget t;
    constexpr std::string_view heads = "refs/heads/";
    // "refs/heads/feature/x" gives "feature/x"; a tag or other ref leaves the branch empty.
    if (u.to.starts_with(heads)) t.branch = u.to.substr(heads.size());
    // A forced update of any ref counts as a force-push; so does deleting a branch (its commits
    // may be lost to everyone else). Deleting a tag needs no force in git and is judged as a
    // plain push, as the tag commands have always been.
    t.force = u.flag == '+' || (u.flag == '-' && t.branch) || (branch_force == BranchForce::Always && t.branch);
    // What goes to the remote: the objects of the new value it does not hold (a deletion sends
    // none).
    t.outgoing = security::OutgoingRange{u.flag == '-' ? std::string() : *u.new_id, remote};
    return t;
}

// What the push would write as far as the repository alone tells, for judging a push before it
// waits in the offline queue (no remote can be asked then): each named refspec's destination, or
// the current branch; forced as the options or a "+" say.
std::vector<security::PushTarget> offline_targets(const std::string& repo, const PushArgs& p, BranchForce branch_force) {
    bool force = branch_force == BranchForce::Always;
    // The prefix also catches --force-with-lease and --force-if-includes. "--no-force" does not
    // begin with it, so it neither sets nor clears the flag.
    for (const std::string& o : p.selecting)
        if (o.starts_with("--force") || o == "--delete" || o == "--mirror" || o == "--all") force = true;
    std::vector<security::PushTarget> targets;
    // Taken by copy because the text is cut down to its destination: "+dev:refs/heads/main"
    // becomes "main" with force set.
    for (std::string refspec : p.refspecs) {
        bool forced = force;
        if (refspec.starts_with('+')) {
            forced = true;
            refspec.erase(0, 1);
        }
        if (auto colon = refspec.find(':'); colon != std::string::npos) refspec.erase(0, colon + 1);
        security::PushTarget t{.force = forced};
        // 11 is the length of "refs/heads/". Names under other "refs/" folders get no branch,
        // while a bare name is read as one.
        if (refspec.starts_with("refs/heads/")) t.branch = refspec.substr(11);
        else if (!refspec.starts_with("refs/") && !refspec.empty()) t.branch = refspec;
        targets.push_back(std::move(t));
    }
    // `outgoing` stays unset in all these targets, so the gate falls back on the default range.
    // With a detached HEAD the single target has no branch either.
    if (p.refspecs.empty()) {
        security::PushTarget t{.force = force};
        if (auto reader = git::RepoReader::open_if_repository(repo))
            if (auto branch = reader->head_shorthand(); branch && *branch != "HEAD") t.branch = *branch;
        targets.push_back(std::move(t));
    }
    return targets;
}

// Labels the output with the caller's arguments, so the dry run's or the rebuilt command line does
// not show.
git::GitOutput answer(git::GitOutput out, const std::vector<std::string>& args) {
    out.command = git::command_label(args);
    return out;
}

}  // namespace

PushArgs read_push_args(const std::vector<std::string>& args) { return ArgReader(args).read(); }

std::vector<PushUpdate> read_porcelain(std::string_view text) {
    std::vector<PushUpdate> updates;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Moves on before any `continue`, so a skipped line cannot stall the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // An update line is a flag, a tab, "from:to", a tab and a summary. Lines such as "To ..."
        // and "Done" have no tab in second place and are skipped.
        if (line.size() < 3 || line[1] != '\t') continue;
        std::string_view rest = line.substr(2);
        std::size_t tab = rest.find('\t');
        if (tab == std::string_view::npos) continue;
        std::string_view refs = rest.substr(0, tab);
        // A deletion has nothing before the colon, which leaves `from` empty.
        std::size_t colon = refs.rfind(':');
        if (colon == std::string_view::npos) continue;
        PushUpdate u;
        u.flag = line[0];
        u.from = std::string(refs.substr(0, colon));
        u.to = std::string(refs.substr(colon + 1));
        read_summary(rest.substr(tab + 1), u);
        updates.push_back(std::move(u));
    }
    return updates;
}

// Nothing is written to the remote until guard_push_targets returns without throwing. `updates` is
// the shared record: the dry run fills it, the judging completes its ids, and the real command and
// the upstream step read it.
git::GitOutput gated_push(const std::string& repo, const std::vector<std::string>& args, bool offline_gate,
                          BranchForce branch_force) {
    PushArgs p = read_push_args(args);
    if (offline_gate)
        git::hold_if_offline(repo, args, [&] { security::guard_push_targets(repo, offline_targets(repo, p, branch_force)); });

    // What git would push. The dry run reads full object names and runs no pre-push hook (the
    // real push runs it).
    std::vector<std::string> dry{"push", "--recurse-submodules=no"};
    // Comes after the default "no", and git lets the last one win, so the caller's "check" takes
    // effect.
    if (p.recurse) dry.push_back(*p.recurse);
    dry.insert(dry.end(), p.selecting.begin(), p.selecting.end());
    // "--" closes the options, so a remote or refspec beginning with "-" is not read as one.
    dry.insert(dry.end(), {"--dry-run", "--porcelain", "--no-verify", "--"});
    if (p.remote) dry.push_back(*p.remote);
    dry.insert(dry.end(), p.refspecs.begin(), p.refspecs.end());
    // Turning abbreviation off matters to the parser: object_name rejects shortened names, and the
    // old values would be lost.
    git::GitOutput trial = git::spawn_git(repo, dry, {.config = {{"core.abbrev", "no"}}, .judged_push = true});
    std::vector<PushUpdate> updates = read_porcelain(trial.stdout);
    bool rejected = std::any_of(updates.begin(), updates.end(), [](const PushUpdate& u) { return u.flag == '!'; });
    // A failed, rejected or requested dry run ends here with git's own report, before the gate is
    // asked. One "!" among several updates stops them all.
    if (trial.exit_code != 0 || rejected || p.dry_run) return answer(std::move(trial), args);

    const std::optional<git::RepoReader> reader = git::RepoReader::open_if_repository(repo);
    const std::string remote = p.remote ? *p.remote : default_remote(reader);
    std::vector<security::PushTarget> targets;
    for (PushUpdate& u : updates) {
        if (!sends(u)) continue;
        // New refs carry no ids in their summary, so the source is resolved locally. `u` is a
        // reference: the id found here is the one judged and later the one pushed.
        if (u.flag != '-' && !u.new_id) {
            if (reader) u.new_id = reader->object_id(u.from);
            if (!u.new_id) throw AppError::other(fmt::format("the push source {} could not be read", u.from));
        }
        targets.push_back(target_for(u, branch_force, remote));
    }
    // Walks all updates, including those already up to date, so "-u" still works on a branch that
    // needs no sending. Deletions, non-branch destinations and sources that are no local branch
    // are passed over.
    auto set_upstreams = [&](git::GitOutput& out) {
        if (!p.set_upstream) return;
        for (const PushUpdate& u : updates) {
            if (u.flag == '-' || u.flag == '!' || !u.to.starts_with("refs/heads/") || !reader) continue;
            auto branch = reader->local_branch_named(u.from);
            if (!branch) continue;
            git::set_branch_upstream(repo, *branch, remote, u.to);
            out.stdout += fmt::format("branch '{}' set up to track '{}/{}'.\n", *branch, remote, u.to.substr(11));
        }
    };

    // Even a push with nothing to send is judged (as one push without a branch): a locked or
    // read-only repository answers with its refusal, not with "up to date".
    if (targets.empty()) {
        security::guard_push_targets(repo, {security::PushTarget{.outgoing = security::OutgoingRange{"", remote}}});
        git::GitOutput nothing{.stdout = {}, .stderr = "Everything up-to-date\n", .exit_code = 0};
        set_upstreams(nothing);
        return answer(std::move(nothing), args);
    }
    // A refusal leaves as an exception, so the real push below is never built.
    security::guard_push_targets(repo, targets);

    // Exactly what was judged: every source pinned to the object judged, every destination to
    // the value the dry run saw (empty: it must still not exist).
    std::vector<std::string> real{"push", "--recurse-submodules=no", "--no-follow-tags"};
    if (p.recurse) real.push_back(*p.recurse);
    real.insert(real.end(), p.passing.begin(), p.passing.end());
    // Kept apart because the loop still adds lease options to `real`, and those must come before
    // the "--".
    std::vector<std::string> refspecs;
    for (const PushUpdate& u : updates) {
        if (!sends(u)) continue;
        if (u.flag == '-') {
            refspecs.push_back(":" + u.to);
            continue;
        }
        // The lease names the ref and the value it must still have on the remote. If someone
        // pushed in between, git rejects the update. It also permits a forced update without a "+"
        // in the refspec.
        real.push_back(fmt::format("--force-with-lease={}:{}", u.to, u.flag == '*' ? "" : u.old_id.value_or("")));
        refspecs.push_back(*u.new_id + ":" + u.to);
    }
    real.push_back("--");
    real.push_back(remote);
    // Each source is an object name, so a local branch that moves after the judging does not
    // change what is sent.
    real.insert(real.end(), refspecs.begin(), refspecs.end());
    git::RunOptions options{.judged_push = true};
    // A mirror remote refuses explicit refspecs; they name every ref the mirror push would.
    if (reader && reader->has_remote(remote)) options.config.emplace_back("remote." + remote + ".mirror", "false");
    git::GitOutput run = git::spawn_git(repo, real, options);
    // Only after success: a failed push must not leave a branch tracking something that was not
    // pushed.
    if (run.exit_code == 0) set_upstreams(run);
    return answer(std::move(run), args);
}

std::vector<std::string> with_first_push_upstream(const std::string& repo, std::vector<std::string> args) {
    // Only a branch without an upstream gets additions, turning "push --force-with-lease" into,
    // say, "push --force-with-lease -u origin main". Both names become positional arguments, so
    // `args` must not contain any yet.
    if (auto target = git::push_target_without_upstream(repo)) {
        args.push_back("-u");
        args.push_back(target->first);
        args.push_back(target->second);
    }
    return args;
}

git::GitOutput branch_push(const std::string& repo, const std::string& branch, bool set_upstream) {
    std::size_t first = 0;
    while (first < branch.size()) {
        const std::size_t n = utf8::white_space_at(branch, first);
        if (n == 0) break;
        first += n;
    }
    // is_plain_ref_name would refuse the dash as well; testing it first gives it a message of its
    // own.
    if (first < branch.size() && branch[first] == '-') throw AppError::invalid("the branch cannot start with -");
    if (!security::is_plain_ref_name(branch))
        throw AppError::invalid("the branch must be a plain branch name, not a refspec");
    std::vector<std::string> args{"push"};
    if (set_upstream) args.push_back("-u");
    args.push_back("origin");
    args.push_back(branch);
    return gated_push(repo, args);
}

git::GitOutput smart_push_run(const std::string& repo) { return gated_push(repo, with_first_push_upstream(repo, {"push"})); }

git::SmartPushResult smart_push_result(const std::string& repo, git::GitOutput run) {
    git::SmartPushResult result;
    result.ok = run.exit_code == 0;
    if (!result.ok) {
        // Reads stderr before it is moved into the result below; swapping the two would search a
        // moved-from string.
        result.detection_reason = git::detect_protected_branch_rejection(run.stderr);
        result.protected_branch_detected = result.detection_reason.has_value();
    }
    result.current_branch = git::head_shorthand(repo);
    result.stdout = std::move(run.stdout);
    result.stderr = std::move(run.stderr);
    result.exit_code = run.exit_code;
    return result;
}

git::GitOutput repository_push(const std::string& repo, bool force) {
    std::vector<std::string> args{"push"};
    // Uses a lease instead of plain force: the dry run already fails if the remote branch differs
    // from the local tracking ref, and the real push is then pinned to the value that was seen.
    if (force) args.push_back("--force-with-lease");
    return gated_push(repo, with_first_push_upstream(repo, std::move(args)));
}

}  // namespace qm::security
