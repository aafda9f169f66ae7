/*
 * Gives each route body a plain struct and, next to it, a constexpr record_fields overload that
 * ties JSON key names to the struct's members. read_body asks records::from_json for the struct
 * and gets it filled or an error, so a handler works on typed values and not on raw JSON. In the
 * lists req marks a key that must be present, opt one held in a std::optional, and def one that
 * may be left out; their order is also the order of the array form. The structs hold data only:
 * how flags combine or whether a path exists is not decided here.
 */
#pragma once
// The request bodies of the bridge's routes, one record per body, read by read_body
// (features/bridge/body_reader.hpp) before a route's handler runs. A key the record does not know
// is skipped; a key given twice, a missing required key or a value of the wrong type refuses the
// body. A body may also be a JSON array of the values in key order, ending early where the
// remaining keys have defaults (an optional key's default is none).
//
// Bodies that are also a command's argument are declared once, with that command's feature:
// AiSearchNlReq, AiQnaReq, AiStandupReq, AiEodReq, AiWeeklyReq, AiSemanticSearchReq,
// AiSemanticRefreshReq (features/ai/assist_request_records.hpp), ActivityFeedReq and StandupReq
// (features/productivity/feed_request_records.hpp), MultiCloneReq
// (features/repo/clone/multi_clone_records.hpp), TemplateWriteReq and UnifiedListOptions
// (features/forge/list_request_records.hpp), RunRequest (features/sync/run_request_records.hpp),
// the workspace requests (features/workspace/requests.hpp, records.hpp), the integration and
// routing requests with their commands, and RunBatchBody with the batch operation.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/config/app_config.hpp"
#include "core/records/fields.hpp"
#include "features/forge/list_request_records.hpp"
#include "features/forge/mr_records.hpp"
#include "features/sync/run_report_records.hpp"
#include "git/model/merge.hpp"

namespace qm::bridge {

// The smallest form, one required string. An object without it gets 422, while ["/r", "x"] gets
// 400, because the surplus element counts as trailing characters.
struct PathBody {
    std::string path;

    bool operator==(const PathBody&) const = default;
};

// The parameter is unnamed and never read: its type alone picks the overload, so a null pointer
// will do as the argument. Standing in the struct's own namespace lets argument-dependent lookup
// find it.
constexpr auto record_fields(const PathBody*) {
    using namespace records;
    using R = PathBody;
    // The key is a literal separate from the member, so renaming the member leaves the JSON alone,
    // while changing the literal changes what clients must send.
    return record<R>("PathBody", req("path", &R::path))
        .settings_rules();
}

// Takes the same JSON as PathBody but is a distinct type, so either one can gain keys without
// changing what the other accepts.
struct OpenRepoBody {
    std::string path;

    bool operator==(const OpenRepoBody&) const = default;
};

constexpr auto record_fields(const OpenRepoBody*) {
    using namespace records;
    using R = OpenRepoBody;
    return record<R>("OpenRepoBody", req("path", &R::path))
        .settings_rules();
}

struct OpenTabBody {
    // Free text at this point, so an unknown tab name has to be dealt with after reading.
    std::string tab;

    bool operator==(const OpenTabBody&) const = default;
};

constexpr auto record_fields(const OpenTabBody*) {
    using namespace records;
    using R = OpenTabBody;
    return record<R>("OpenTabBody", req("tab", &R::tab))
        .settings_rules();
}

struct SetFilterBody {
    // The key must be present, but an empty string satisfies it; leaving the key out is not a way
    // to clear the filter.
    std::string filter;

    bool operator==(const SetFilterBody&) const = default;
};

constexpr auto record_fields(const SetFilterBody*) {
    using namespace records;
    using R = SetFilterBody;
    return record<R>("SetFilterBody", req("filter", &R::filter))
        .settings_rules();
}

// Carries no path in spite of its name. A body of {"path": "/r"} is refused, since path is skipped
// as unknown and extra is then missing.
struct PathOnlyBody {
    std::string extra;

    bool operator==(const PathOnlyBody&) const = default;
};

constexpr auto record_fields(const PathOnlyBody*) {
    using namespace records;
    using R = PathOnlyBody;
    return record<R>("PathOnlyBody", req("extra", &R::extra))
        .settings_rules();
}

struct StageBody {
    std::string path;
    // An empty array satisfies the required key, so a handler can be given a path with no files.
    std::vector<std::string> files;

    bool operator==(const StageBody&) const = default;
};

constexpr auto record_fields(const StageBody*) {
    using namespace records;
    using R = StageBody;
    // Both slots are needed in array form, with the files nested: ["/r", ["a.txt", "b.txt"]].
    return record<R>("StageBody", req("path", &R::path),
                                  req("files", &R::files))
        .settings_rules();
}

// Matches StageBody key for key, so a body meant for one reads without complaint as the other;
// only the route tells them apart.
struct DiscardBody {
    std::string path;
    std::vector<std::string> files;

    bool operator==(const DiscardBody&) const = default;
};

constexpr auto record_fields(const DiscardBody*) {
    using namespace records;
    using R = DiscardBody;
    return record<R>("DiscardBody", req("path", &R::path),
                                    req("files", &R::files))
        .settings_rules();
}

struct CommitBody {
    std::string path;
    // Must be a JSON string: {"path": "/r", "message": 5} is a wrong type and gets 422.
    std::string message;

    bool operator==(const CommitBody&) const = default;
};

constexpr auto record_fields(const CommitBody*) {
    using namespace records;
    using R = CommitBody;
    return record<R>("CommitBody", req("path", &R::path),
                                   req("message", &R::message))
        .settings_rules();
}

// The two flags are independent here. A body with both true reads normally, so the handler has to
// settle what the pair means.
struct PullBody {
    std::string path;
    bool ff_only = false;
    bool rebase = false;

    bool operator==(const PullBody&) const = default;
};

constexpr auto record_fields(const PullBody*) {
    using namespace records;
    using R = PullBody;
    // By position, ["/r", true] sets ff_only and leaves rebase false. Swapping the two def entries
    // would give the same array the other meaning without an error.
    return record<R>("PullBody", req("path", &R::path),
                                 def("ff_only", &R::ff_only),
                                 def("rebase", &R::rebase))
        .settings_rules();
}

struct PushBody {
    std::string path;
    // Stays false unless the client sends it, so a body with only a path asks for an unforced
    // push.
    bool force = false;

    bool operator==(const PushBody&) const = default;
};

constexpr auto record_fields(const PushBody*) {
    using namespace records;
    using R = PushBody;
    return record<R>("PushBody", req("path", &R::path),
                                 def("force", &R::force))
        .settings_rules();
}

struct SwitchBranchBody {
    std::string path;
    std::string branch;
    bool create_if_missing = false;

    bool operator==(const SwitchBranchBody&) const = default;
};

constexpr auto record_fields(const SwitchBranchBody*) {
    using namespace records;
    using R = SwitchBranchBody;
    // The default key stands last because an array may stop early only before keys that can be
    // left out: ["/r", "main"] is complete, with create_if_missing false.
    return record<R>("SwitchBranchBody", req("path", &R::path),
                                         req("branch", &R::branch),
                                         def("create_if_missing", &R::create_if_missing))
        .settings_rules();
}

struct OpBody {
    std::string path;
    // A string and not an enum, so an unknown operation gets through reading and is left for the
    // handler to refuse.
    std::string op;

    bool operator==(const OpBody&) const = default;
};

constexpr auto record_fields(const OpBody*) {
    using namespace records;
    using R = OpBody;
    return record<R>("OpBody", req("path", &R::path),
                               req("op", &R::op))
        .settings_rules();
}

struct CloneBody {
    std::string url;
    std::string destination;
    // None when the key is absent, which stays distinct from an empty string sent by the client.
    std::optional<std::string> branch;
    bool shallow = false;

    bool operator==(const CloneBody&) const = default;
};

constexpr auto record_fields(const CloneBody*) {
    using namespace records;
    using R = CloneBody;
    // ["u", "/d"] is enough and leaves branch none and shallow false. Reaching shallow by position
    // means filling the branch slot first; an object can name shallow on its own.
    return record<R>("CloneBody", req("url", &R::url),
                                  req("destination", &R::destination),
                                  opt("branch", &R::branch),
                                  def("shallow", &R::shallow))
        .settings_rules();
}

struct InitBody {
    std::string destination;
    // Absence reaches the handler as none, which leaves the choice of a branch name to it.
    std::optional<std::string> initial_branch;

    bool operator==(const InitBody&) const = default;
};

constexpr auto record_fields(const InitBody*) {
    using namespace records;
    using R = InitBody;
    return record<R>("InitBody", req("destination", &R::destination),
                                 opt("initial_branch", &R::initial_branch))
        .settings_rules();
}

struct AutostartSetBody {
    // The initializer only covers a struct built in code. The key is required below, so {} is
    // refused and not read as a request to turn autostart off.
    bool enabled = false;

    bool operator==(const AutostartSetBody&) const = default;
};

constexpr auto record_fields(const AutostartSetBody*) {
    using namespace records;
    using R = AutostartSetBody;
    return record<R>("AutostartSetBody", req("enabled", &R::enabled))
        .settings_rules();
}

struct GitCredAddBody {
    std::string url;
    std::string username;
    // Left out, it becomes the empty string, so the handler cannot tell a missing password from an
    // empty one.
    std::string password;

    bool operator==(const GitCredAddBody&) const = default;
};

constexpr auto record_fields(const GitCredAddBody*) {
    using namespace records;
    using R = GitCredAddBody;
    // username is required when adding, although GitCredRemoveBody lets it be left out.
    return record<R>("GitCredAddBody", req("url", &R::url),
                                       req("username", &R::username),
                                       def("password", &R::password))
        .settings_rules();
}

struct GitCredRemoveBody {
    std::string url;
    // A plain string with a default, not a std::optional: a body with only url arrives with an
    // empty username, just like one that sends "".
    std::string username;

    bool operator==(const GitCredRemoveBody&) const = default;
};

constexpr auto record_fields(const GitCredRemoveBody*) {
    using namespace records;
    using R = GitCredRemoveBody;
    return record<R>("GitCredRemoveBody", req("url", &R::url),
                                          def("username", &R::username))
        .settings_rules();
}

struct BlameBody {
    std::string path;
    std::string file;
    // Code that needs a revision must bring its own fallback for none.
    std::optional<std::string> revspec;

    bool operator==(const BlameBody&) const = default;
};

constexpr auto record_fields(const BlameBody*) {
    using namespace records;
    using R = BlameBody;
    return record<R>("BlameBody", req("path", &R::path),
                                  req("file", &R::file),
                                  opt("revspec", &R::revspec))
        .settings_rules();
}

struct FileHistoryBody {
    std::string path;
    std::string file;
    // Unsigned, so it cannot hold a negative number. Zero does fit and is not the same as none:
    // one is a limit the client sent, the other no limit sent.
    std::optional<std::uint32_t> limit;

    bool operator==(const FileHistoryBody&) const = default;
};

constexpr auto record_fields(const FileHistoryBody*) {
    using namespace records;
    using R = FileHistoryBody;
    return record<R>("FileHistoryBody", req("path", &R::path),
                                        req("file", &R::file),
                                        opt("limit", &R::limit))
        .settings_rules();
}

// Like BlameBody with the revision made mandatory: ["/r", "a.c"] reads as a BlameBody but is
// refused here.
struct FileAtRevBody {
    std::string path;
    std::string file;
    std::string revspec;

    bool operator==(const FileAtRevBody&) const = default;
};

constexpr auto record_fields(const FileAtRevBody*) {
    using namespace records;
    using R = FileAtRevBody;
    return record<R>("FileAtRevBody", req("path", &R::path),
                                      req("file", &R::file),
                                      req("revspec", &R::revspec))
        .settings_rules();
}

// Laid out like FileAtRevBody with the third key renamed. As arrays of three strings the two are
// interchangeable; as objects they are not, since revspec would be skipped here and commit found
// missing.
struct FileDiffAtCommitBody {
    std::string path;
    std::string file;
    std::string commit;

    bool operator==(const FileDiffAtCommitBody&) const = default;
};

constexpr auto record_fields(const FileDiffAtCommitBody*) {
    using namespace records;
    using R = FileDiffAtCommitBody;
    return record<R>("FileDiffAtCommitBody", req("path", &R::path),
                                             req("file", &R::file),
                                             req("commit", &R::commit))
        .settings_rules();
}

struct BrowseDirBody {
    std::string path;
    // Empty when left out, so {"path": "/r"} is a valid body and the handler has to give the empty
    // string a meaning.
    std::string rel;

    bool operator==(const BrowseDirBody&) const = default;
};

constexpr auto record_fields(const BrowseDirBody*) {
    using namespace records;
    using R = BrowseDirBody;
    return record<R>("BrowseDirBody", req("path", &R::path),
                                      def("rel", &R::rel))
        .settings_rules();
}

// Has the members of BrowseDirBody, but rel is required, so the path-only body accepted there gets
// 422 here.
struct ViewFileBody {
    std::string path;
    std::string rel;

    bool operator==(const ViewFileBody&) const = default;
};

constexpr auto record_fields(const ViewFileBody*) {
    using namespace records;
    using R = ViewFileBody;
    return record<R>("ViewFileBody", req("path", &R::path),
                                     req("rel", &R::rel))
        .settings_rules();
}

// Differs from PushBody in naming the branch and in having no force key: a force sent here is
// skipped as unknown, not refused, and has no effect.
struct PushBranchBody {
    std::string path;
    std::string branch;
    bool set_upstream = false;

    bool operator==(const PushBranchBody&) const = default;
};

constexpr auto record_fields(const PushBranchBody*) {
    using namespace records;
    using R = PushBranchBody;
    return record<R>("PushBranchBody", req("path", &R::path),
                                       req("branch", &R::branch),
                                       def("set_upstream", &R::set_upstream))
        .settings_rules();
}

// The body names the branch but not its upstream, which the handler therefore has to find by
// itself.
struct ResetToUpstreamBody {
    std::string path;
    std::string branch;

    bool operator==(const ResetToUpstreamBody&) const = default;
};

constexpr auto record_fields(const ResetToUpstreamBody*) {
    using namespace records;
    using R = ResetToUpstreamBody;
    return record<R>("ResetToUpstreamBody", req("path", &R::path),
                                            req("branch", &R::branch))
        .settings_rules();
}

// No start point can be given. A key for one would be skipped without notice, so the client would
// not learn that it had no effect.
struct CreateBranchBody {
    std::string path;
    std::string name;

    bool operator==(const CreateBranchBody&) const = default;
};

constexpr auto record_fields(const CreateBranchBody*) {
    using namespace records;
    using R = CreateBranchBody;
    return record<R>("CreateBranchBody", req("path", &R::path),
                                         req("name", &R::name))
        .settings_rules();
}

// Its keys open RebaseRunBody in the same order, so the first two array slots mean the same in
// both.
struct RebasePlanBody {
    std::string path;
    std::string base;

    bool operator==(const RebasePlanBody&) const = default;
};

constexpr auto record_fields(const RebasePlanBody*) {
    using namespace records;
    using R = RebasePlanBody;
    return record<R>("RebasePlanBody", req("path", &R::path),
                                       req("base", &R::base))
        .settings_rules();
}

struct RebaseRunBody {
    std::string path;
    std::string base;
    // The vector keeps the steps in the order sent. A failure in the second step is reported under
    // plan[1], since positions count from zero.
    std::vector<git::RebaseStep> plan;

    // Comparing members in turn needs == on git::RebaseStep too, so a change to that type can
    // break this line.
    bool operator==(const RebaseRunBody&) const = default;
};

constexpr auto record_fields(const RebaseRunBody*) {
    using namespace records;
    using R = RebaseRunBody;
    return record<R>("RebaseRunBody", req("path", &R::path),
                                      req("base", &R::base),
                                      req("plan", &R::plan))
        .settings_rules();
}

struct StashPushBody {
    std::string path;
    std::optional<std::string> message;
    bool include_untracked = false;

    bool operator==(const StashPushBody&) const = default;
};

constexpr auto record_fields(const StashPushBody*) {
    using namespace records;
    using R = StashPushBody;
    // message sits between the path and the flag, so an array that reaches include_untracked must
    // have something in the message slot, whereas an object may leave message out.
    return record<R>("StashPushBody", req("path", &R::path),
                                      opt("message", &R::message),
                                      def("include_untracked", &R::include_untracked))
        .settings_rules();
}

struct StashIndexBody {
    std::string path;
    // Zero is also an index a client can send, so the required key matters: with def, a forgotten
    // index would quietly become 0.
    std::uint32_t index = 0;

    bool operator==(const StashIndexBody&) const = default;
};

constexpr auto record_fields(const StashIndexBody*) {
    using namespace records;
    using R = StashIndexBody;
    return record<R>("StashIndexBody", req("path", &R::path),
                                       req("index", &R::index))
        .settings_rules();
}

// Extends StashIndexBody by one flag. ["/r", 2] reads into either record with index 2, and here
// restore_index stays false.
struct StashApplyBody {
    std::string path;
    std::uint32_t index = 0;
    bool restore_index = false;

    bool operator==(const StashApplyBody&) const = default;
};

constexpr auto record_fields(const StashApplyBody*) {
    using namespace records;
    using R = StashApplyBody;
    return record<R>("StashApplyBody", req("path", &R::path),
                                       req("index", &R::index),
                                       def("restore_index", &R::restore_index))
        .settings_rules();
}

struct StashToBranchBody {
    std::string path;
    std::uint32_t index = 0;
    std::string branch;

    bool operator==(const StashToBranchBody&) const = default;
};

constexpr auto record_fields(const StashToBranchBody*) {
    using namespace records;
    using R = StashToBranchBody;
    // The number stands between two strings, as in ["/r", 2, "fix"]. An array with the last two
    // swapped fails on type and does not mix up the values.
    return record<R>("StashToBranchBody", req("path", &R::path),
                                          req("index", &R::index),
                                          req("branch", &R::branch))
        .settings_rules();
}

// Both members are strings, so an array with the two in the wrong order still reads; the types
// cannot catch that mistake.
struct ConflictFileBody {
    std::string path;
    std::string file;

    bool operator==(const ConflictFileBody&) const = default;
};

constexpr auto record_fields(const ConflictFileBody*) {
    using namespace records;
    using R = ConflictFileBody;
    return record<R>("ConflictFileBody", req("path", &R::path),
                                         req("file", &R::file))
        .settings_rules();
}

struct ConflictResolveBody {
    std::string path;
    std::string file;
    // Text with no enum behind it, so a value the handler does not know still gets past reading.
    std::string source;

    bool operator==(const ConflictResolveBody&) const = default;
};

constexpr auto record_fields(const ConflictResolveBody*) {
    using namespace records;
    using R = ConflictResolveBody;
    return record<R>("ConflictResolveBody", req("path", &R::path),
                                            req("file", &R::file),
                                            req("source", &R::source))
        .settings_rules();
}

struct ConflictResolveContentBody {
    std::string path;
    std::string file;
    // The text travels inside the JSON, so it counts towards the server's length limit; a body
    // over that limit is answered with 413 before this record is read.
    std::string content;

    bool operator==(const ConflictResolveContentBody&) const = default;
};

constexpr auto record_fields(const ConflictResolveContentBody*) {
    using namespace records;
    using R = ConflictResolveContentBody;
    // Sending "" as content is legal and differs from leaving the key out, which refuses the body.
    return record<R>("ConflictResolveContentBody", req("path", &R::path),
                                                   req("file", &R::file),
                                                   req("content", &R::content))
        .settings_rules();
}

struct LfsFetchBody {
    std::string path;
    // The key has no alias, so refSpec would be skipped as unknown and leave this none without an
    // error.
    std::optional<std::string> ref_spec;

    bool operator==(const LfsFetchBody&) const = default;
};

constexpr auto record_fields(const LfsFetchBody*) {
    using namespace records;
    using R = LfsFetchBody;
    return record<R>("LfsFetchBody", req("path", &R::path),
                                     opt("ref_spec", &R::ref_spec))
        .settings_rules();
}

struct LfsPruneBody {
    std::string path;
    // False when absent, so a dry run has to be asked for by name.
    bool dry_run = false;

    bool operator==(const LfsPruneBody&) const = default;
};

constexpr auto record_fields(const LfsPruneBody*) {
    using namespace records;
    using R = LfsPruneBody;
    return record<R>("LfsPruneBody", req("path", &R::path),
                                     def("dry_run", &R::dry_run))
        .settings_rules();
}

// Takes one pattern as a string. An array in its place is a wrong type; LfsMigrateBody is the
// record that takes several.
struct LfsPatternBody {
    std::string path;
    std::string pattern;

    bool operator==(const LfsPatternBody&) const = default;
};

constexpr auto record_fields(const LfsPatternBody*) {
    using namespace records;
    using R = LfsPatternBody;
    return record<R>("LfsPatternBody", req("path", &R::path),
                                       req("pattern", &R::pattern))
        .settings_rules();
}

struct LfsMigrateBody {
    std::string path;
    // Required, though an empty array will do, so the handler has to decide what no patterns
    // means.
    std::vector<std::string> patterns;
    std::optional<std::string> ref_spec;

    bool operator==(const LfsMigrateBody&) const = default;
};

constexpr auto record_fields(const LfsMigrateBody*) {
    using namespace records;
    using R = LfsMigrateBody;
    // ["/r", ["*.bin"]] is complete and leaves ref_spec none. A bare string in the second slot is
    // refused, even for a single pattern.
    return record<R>("LfsMigrateBody", req("path", &R::path),
                                       req("patterns", &R::patterns),
                                       opt("ref_spec", &R::ref_spec))
        .settings_rules();
}

struct ForgeHostAddBody {
    std::string host;
    // gitlab is the starting value of a struct built in code, not a fallback for clients: a body
    // without kind is refused.
    state::ForgeKind kind = state::ForgeKind::gitlab;
    // May be absent, so the handler must cope with a host that comes without a token.
    std::optional<std::string> token;

    bool operator==(const ForgeHostAddBody&) const = default;
};

constexpr auto record_fields(const ForgeHostAddBody*) {
    using namespace records;
    using R = ForgeHostAddBody;
    return record<R>("ForgeHostAddBody", req("host", &R::host),
                                         req("kind", &R::kind),
                                         opt("token", &R::token))
        .settings_rules();
}

// The kind is not part of the request, so the host string alone has to identify the entry.
struct ForgeHostRemoveBody {
    std::string host;

    bool operator==(const ForgeHostRemoveBody&) const = default;
};

constexpr auto record_fields(const ForgeHostRemoveBody*) {
    using namespace records;
    using R = ForgeHostRemoveBody;
    return record<R>("ForgeHostRemoveBody", req("host", &R::host))
        .settings_rules();
}

// Carries no guess at the kind, and a kind sent along is skipped, so the answer cannot be steered
// by the client through this record.
struct ForgeKindDetectBody {
    std::string host;

    bool operator==(const ForgeKindDetectBody&) const = default;
};

constexpr auto record_fields(const ForgeKindDetectBody*) {
    using namespace records;
    using R = ForgeKindDetectBody;
    return record<R>("ForgeKindDetectBody", req("host", &R::host))
        .settings_rules();
}

// The JSON equals that of ForgeKindDetectBody, but the distinct type gives it its own
// record_fields overload and record name.
struct ForgejoDetectBody {
    std::string host;

    bool operator==(const ForgejoDetectBody&) const = default;
};

constexpr auto record_fields(const ForgejoDetectBody*) {
    using namespace records;
    using R = ForgejoDetectBody;
    return record<R>("ForgejoDetectBody", req("host", &R::host))
        .settings_rules();
}

struct RemoteSchemeBody {
    std::string remote_url;

    bool operator==(const RemoteSchemeBody&) const = default;
};

constexpr auto record_fields(const RemoteSchemeBody*) {
    using namespace records;
    using R = RemoteSchemeBody;
    // Both spellings fill the same member, so {"remote_url": "x"} and {"remoteUrl": "x"} read
    // alike. The other keys in this header have no alias, and there a camel-case spelling is
    // skipped as unknown.
    return record<R>("RemoteSchemeBody", req("remote_url", &R::remote_url).alias("remoteUrl"))
        .settings_rules();
}

struct UnifiedListBody {
    // The options sit one level down, so option keys placed at the top of the body are skipped and
    // this stays none.
    std::optional<forge::UnifiedListOptions> opts;

    bool operator==(const UnifiedListBody&) const = default;
};

constexpr auto record_fields(const UnifiedListBody*) {
    using namespace records;
    using R = UnifiedListBody;
    // With nothing required, {} and [] both read and leave opts none. A request with no body text
    // at all is still refused, because the syntax check wants one JSON document.
    return record<R>("UnifiedListBody", opt("opts", &R::opts))
        .settings_rules();
}

struct CreateMrBody {
    std::string path;
    std::string source_branch;
    std::string target_branch;
    std::string title;
    // Has a default, so a missing description and an empty one look alike to the handler.
    std::string description;
    bool draft = false;

    bool operator==(const CreateMrBody&) const = default;
};

constexpr auto record_fields(const CreateMrBody*) {
    using namespace records;
    using R = CreateMrBody;
    // Source comes before target. Both are strings, so reversing the entries would turn array-form
    // requests round without an error. Four elements are the minimum, with description fifth and
    // draft sixth.
    return record<R>("CreateMrBody", req("path", &R::path),
                                     req("source_branch", &R::source_branch),
                                     req("target_branch", &R::target_branch),
                                     req("title", &R::title),
                                     def("description", &R::description),
                                     def("draft", &R::draft))
        .settings_rules();
}

struct AiTutorBody {
    // Held as plain text; reading neither parses nor runs it.
    std::string command;

    bool operator==(const AiTutorBody&) const = default;
};

constexpr auto record_fields(const AiTutorBody*) {
    using namespace records;
    using R = AiTutorBody;
    return record<R>("AiTutorBody", req("command", &R::command))
        .settings_rules();
}

// The AiCommit records open with repo, provider and model in this order, so the first three array
// slots mean the same in each of them.
struct AiCommitGenerateBody {
    std::string repo;
    std::string provider;
    std::optional<std::string> model;
    std::optional<std::string> style;
    std::optional<std::string> custom_rule;
    bool include_co_authors = false;
    std::optional<std::string> issue_context;

    bool operator==(const AiCommitGenerateBody&) const = default;
};

constexpr auto record_fields(const AiCommitGenerateBody*) {
    using namespace records;
    using R = AiCommitGenerateBody;
    // ["/r", "p"] is enough: the other five keys become none or, for include_co_authors, false.
    // issue_context follows the flag, so an array has to fill the flag's slot to reach it.
    return record<R>("AiCommitGenerateBody", req("repo", &R::repo),
                                             req("provider", &R::provider),
                                             opt("model", &R::model),
                                             opt("style", &R::style),
                                             opt("custom_rule", &R::custom_rule),
                                             def("include_co_authors", &R::include_co_authors),
                                             opt("issue_context", &R::issue_context))
        .settings_rules();
}

// Has the keys of AiCommitGenerateBody without include_co_authors and issue_context. Either one
// sent here in an object is skipped, with no hint to the client.
struct AiCommitVariantsBody {
    std::string repo;
    std::string provider;
    std::optional<std::string> model;
    std::optional<std::string> style;
    std::optional<std::string> custom_rule;

    bool operator==(const AiCommitVariantsBody&) const = default;
};

constexpr auto record_fields(const AiCommitVariantsBody*) {
    using namespace records;
    using R = AiCommitVariantsBody;
    return record<R>("AiCommitVariantsBody", req("repo", &R::repo),
                                             req("provider", &R::provider),
                                             opt("model", &R::model),
                                             opt("style", &R::style),
                                             opt("custom_rule", &R::custom_rule))
        .settings_rules();
}

// Repeats the keys and order of AiCommitVariantsBody. Nothing ties the two together, so a change
// meant for both has to be made twice.
struct AiCommitSplitBody {
    std::string repo;
    std::string provider;
    std::optional<std::string> model;
    std::optional<std::string> style;
    std::optional<std::string> custom_rule;

    bool operator==(const AiCommitSplitBody&) const = default;
};

constexpr auto record_fields(const AiCommitSplitBody*) {
    using namespace records;
    using R = AiCommitSplitBody;
    return record<R>("AiCommitSplitBody", req("repo", &R::repo),
                                          req("provider", &R::provider),
                                          opt("model", &R::model),
                                          opt("style", &R::style),
                                          opt("custom_rule", &R::custom_rule))
        .settings_rules();
}

struct AiCommitInlineBody {
    std::string repo;
    std::string provider;
    std::optional<std::string> model;
    // Takes the fourth slot, where AiCommitVariantsBody has style. An array written for that
    // record would put its style text in here.
    std::optional<std::string> partial;
    std::optional<std::string> style;
    std::optional<std::string> custom_rule;

    bool operator==(const AiCommitInlineBody&) const = default;
};

constexpr auto record_fields(const AiCommitInlineBody*) {
    using namespace records;
    using R = AiCommitInlineBody;
    return record<R>("AiCommitInlineBody", req("repo", &R::repo),
                                           req("provider", &R::provider),
                                           opt("model", &R::model),
                                           opt("partial", &R::partial),
                                           opt("style", &R::style),
                                           opt("custom_rule", &R::custom_rule))
        .settings_rules();
}

// Has no style or custom_rule. An object that carries them still reads, since unknown keys are
// skipped, but an array with more than three elements is refused with 400.
struct AiCommitSmartStageBody {
    std::string repo;
    std::string provider;
    std::optional<std::string> model;

    bool operator==(const AiCommitSmartStageBody&) const = default;
};

constexpr auto record_fields(const AiCommitSmartStageBody*) {
    using namespace records;
    using R = AiCommitSmartStageBody;
    return record<R>("AiCommitSmartStageBody", req("repo", &R::repo),
                                               req("provider", &R::provider),
                                               opt("model", &R::model))
        .settings_rules();
}

struct AiCommitLintBody {
    // Optional here, unlike in the other AiCommit records, so the handler must be able to work
    // without a repository.
    std::optional<std::string> repo;
    std::string provider;
    std::optional<std::string> model;
    std::optional<std::string> style;
    std::optional<std::string> custom_rule;
    std::string message;

    bool operator==(const AiCommitLintBody&) const = default;
};

constexpr auto record_fields(const AiCommitLintBody*) {
    using namespace records;
    using R = AiCommitLintBody;
    // message is required and last, so the array form needs all six slots although four of the
    // keys before it are optional. As an object, provider and message are enough.
    return record<R>("AiCommitLintBody", opt("repo", &R::repo),
                                         req("provider", &R::provider),
                                         opt("model", &R::model),
                                         opt("style", &R::style),
                                         opt("custom_rule", &R::custom_rule),
                                         req("message", &R::message))
        .settings_rules();
}

struct AiCommitRewordBody {
    std::string repo;
    std::string provider;
    std::optional<std::string> model;
    std::optional<std::string> style;
    std::optional<std::string> custom_rule;
    // Kept as text with no check of length or digits, so a malformed value gets past reading.
    std::string oid;

    bool operator==(const AiCommitRewordBody&) const = default;
};

constexpr auto record_fields(const AiCommitRewordBody*) {
    using namespace records;
    using R = AiCommitRewordBody;
    return record<R>("AiCommitRewordBody", req("repo", &R::repo),
                                           req("provider", &R::provider),
                                           opt("model", &R::model),
                                           opt("style", &R::style),
                                           opt("custom_rule", &R::custom_rule),
                                           req("oid", &R::oid))
        .settings_rules();
}

struct AiCommitBulkRewordBody {
    std::string repo;
    std::string provider;
    std::optional<std::string> model;
    std::optional<std::string> style;
    std::optional<std::string> custom_rule;
    // The key differs from the oid of AiCommitRewordBody: a body with oid is refused here because
    // oids is missing. The vector keeps the order sent and any repeats, so dropping duplicates is
    // left to the handler.
    std::vector<std::string> oids;

    bool operator==(const AiCommitBulkRewordBody&) const = default;
};

constexpr auto record_fields(const AiCommitBulkRewordBody*) {
    using namespace records;
    using R = AiCommitBulkRewordBody;
    return record<R>("AiCommitBulkRewordBody", req("repo", &R::repo),
                                               req("provider", &R::provider),
                                               opt("model", &R::model),
                                               opt("style", &R::style),
                                               opt("custom_rule", &R::custom_rule),
                                               req("oids", &R::oids))
        .settings_rules();
}

struct AiCommitFromIssueBody {
    std::string repo;
    std::string provider;
    std::optional<std::string> model;
    std::optional<std::string> style;
    std::optional<std::string> custom_rule;
    // A string even where the id is numeric: "42" reads, while a bare 42 is a wrong type.
    std::string issue_id;
    std::string issue_title;
    std::string issue_description;

    bool operator==(const AiCommitFromIssueBody&) const = default;
};

constexpr auto record_fields(const AiCommitFromIssueBody*) {
    using namespace records;
    using R = AiCommitFromIssueBody;
    // The three issue keys are required and last, so the array form takes eight elements. An issue
    // without a description needs "" sent for it, because leaving the key out refuses the body.
    return record<R>("AiCommitFromIssueBody", req("repo", &R::repo),
                                              req("provider", &R::provider),
                                              opt("model", &R::model),
                                              opt("style", &R::style),
                                              opt("custom_rule", &R::custom_rule),
                                              req("issue_id", &R::issue_id),
                                              req("issue_title", &R::issue_title),
                                              req("issue_description", &R::issue_description))
        .settings_rules();
}

struct TagCreateBody {
    std::string path;
    std::string name;
    // None when the client names no target, which leaves the choice of one to the handler.
    std::optional<std::string> oid_or_revspec;
    std::optional<std::string> message;
    // Not tied to message: a body may send a message with this false, or set this with no message,
    // and both read.
    bool annotated = false;
    bool force = false;

    bool operator==(const TagCreateBody&) const = default;
};

constexpr auto record_fields(const TagCreateBody*) {
    using namespace records;
    using R = TagCreateBody;
    // ["/r", "v1"] is the shortest array. force is the sixth slot, so setting it by position means
    // filling the three slots after name first.
    return record<R>("TagCreateBody", req("path", &R::path),
                                      req("name", &R::name),
                                      opt("oid_or_revspec", &R::oid_or_revspec),
                                      opt("message", &R::message),
                                      def("annotated", &R::annotated),
                                      def("force", &R::force))
        .settings_rules();
}

struct TagNameBody {
    // Shared by routes that need no more than a repository path and a tag name; it does not say
    // what is to be done with the tag.
    std::string path;
    std::string name;

    bool operator==(const TagNameBody&) const = default;
};

constexpr auto record_fields(const TagNameBody*) {
    using namespace records;
    using R = TagNameBody;
    return record<R>("TagNameBody", req("path", &R::path),
                                    req("name", &R::name))
        .settings_rules();
}

struct SubmoduleUpdateBody {
    std::string path;
    std::string name;
    // Independent of recursive: {"path": "/r", "name": "m", "recursive": true} leaves init false,
    // and the handler sees exactly that.
    bool init = false;
    bool recursive = false;

    bool operator==(const SubmoduleUpdateBody&) const = default;
};

constexpr auto record_fields(const SubmoduleUpdateBody*) {
    using namespace records;
    using R = SubmoduleUpdateBody;
    return record<R>("SubmoduleUpdateBody", req("path", &R::path),
                                            req("name", &R::name),
                                            def("init", &R::init),
                                            def("recursive", &R::recursive))
        .settings_rules();
}

// The part that SubmoduleUpdateBody and SubmoduleDeinitBody have in common. Their flags are
// skipped when sent here in an object.
struct SubmoduleNameBody {
    std::string path;
    std::string name;

    bool operator==(const SubmoduleNameBody&) const = default;
};

constexpr auto record_fields(const SubmoduleNameBody*) {
    using namespace records;
    using R = SubmoduleNameBody;
    return record<R>("SubmoduleNameBody", req("path", &R::path),
                                          req("name", &R::name))
        .settings_rules();
}

struct SubmoduleDeinitBody {
    std::string path;
    std::string name;
    bool force = false;

    bool operator==(const SubmoduleDeinitBody&) const = default;
};

constexpr auto record_fields(const SubmoduleDeinitBody*) {
    using namespace records;
    using R = SubmoduleDeinitBody;
    // The third slot is force here but init in SubmoduleUpdateBody, so ["/r", "m", true] means
    // different things in the two records.
    return record<R>("SubmoduleDeinitBody", req("path", &R::path),
                                            req("name", &R::name),
                                            def("force", &R::force))
        .settings_rules();
}

struct SubmoduleAddBody {
    std::string path;
    std::string url;
    std::string target_path;
    std::optional<std::string> branch;

    bool operator==(const SubmoduleAddBody&) const = default;
};

constexpr auto record_fields(const SubmoduleAddBody*) {
    using namespace records;
    using R = SubmoduleAddBody;
    // The two paths are not neighbours: path is first and target_path third, after the url. All
    // three are strings, so an array in the wrong order would still read.
    return record<R>("SubmoduleAddBody", req("path", &R::path),
                                         req("url", &R::url),
                                         req("target_path", &R::target_path),
                                         opt("branch", &R::branch))
        .settings_rules();
}

struct SubmoduleSetBranchBody {
    std::string path;
    std::string name;
    // Required, so leaving it out cannot stand for clearing the branch; the nearest a client can
    // send is an empty string.
    std::string branch;

    bool operator==(const SubmoduleSetBranchBody&) const = default;
};

constexpr auto record_fields(const SubmoduleSetBranchBody*) {
    using namespace records;
    using R = SubmoduleSetBranchBody;
    return record<R>("SubmoduleSetBranchBody", req("path", &R::path),
                                               req("name", &R::name),
                                               req("branch", &R::branch))
        .settings_rules();
}

// Has no repository path: the two strings are the whole request, and neither is checked against
// known providers on reading.
struct SecretsPullBody {
    std::string provider_id;
    std::string locator;

    bool operator==(const SecretsPullBody&) const = default;
};

constexpr auto record_fields(const SecretsPullBody*) {
    using namespace records;
    using R = SecretsPullBody;
    return record<R>("SecretsPullBody", req("provider_id", &R::provider_id),
                                        req("locator", &R::locator))
        .settings_rules();
}

struct RegistryDetectBody {
    // The key is repo_path, where other records here use path or repo. {"path": "/r"} is therefore
    // refused for the missing key.
    std::string repo_path;

    bool operator==(const RegistryDetectBody&) const = default;
};

constexpr auto record_fields(const RegistryDetectBody*) {
    using namespace records;
    using R = RegistryDetectBody;
    return record<R>("RegistryDetectBody", req("repo_path", &R::repo_path))
        .settings_rules();
}

struct AiRepoBody {
    // The key is repo, as in the AiCommit records, and a path key does not stand in for it.
    std::string repo;

    bool operator==(const AiRepoBody&) const = default;
};

constexpr auto record_fields(const AiRepoBody*) {
    using namespace records;
    using R = AiRepoBody;
    return record<R>("AiRepoBody", req("repo", &R::repo))
        .settings_rules();
}

struct DropDetectBody {
    // One string, so structured data would have to be encoded inside it; a JSON object in its
    // place is a wrong type.
    std::string payload;

    bool operator==(const DropDetectBody&) const = default;
};

constexpr auto record_fields(const DropDetectBody*) {
    using namespace records;
    using R = DropDetectBody;
    return record<R>("DropDetectBody", req("payload", &R::payload))
        .settings_rules();
}

// {"repo": "/r"} fits both this record and AiRepoBody, yet the types do not convert into each
// other, so a handler written for one cannot be passed the other.
struct RunScriptsDetectBody {
    std::string repo;

    bool operator==(const RunScriptsDetectBody&) const = default;
};

constexpr auto record_fields(const RunScriptsDetectBody*) {
    using namespace records;
    using R = RunScriptsDetectBody;
    return record<R>("RunScriptsDetectBody", req("repo", &R::repo))
        .settings_rules();
}

// Refers to a destination by id alone, in contrast to SyncDestinationBody, which carries the whole
// configuration.
struct SyncDestinationIdBody {
    std::string id;

    bool operator==(const SyncDestinationIdBody&) const = default;
};

constexpr auto record_fields(const SyncDestinationIdBody*) {
    using namespace records;
    using R = SyncDestinationIdBody;
    return record<R>("SyncDestinationIdBody", req("id", &R::id))
        .settings_rules();
}

struct SyncDestinationBody {
    // A nested record, so its keys belong under dest and a failure in its kind is reported as
    // dest.kind. A flat body with those keys at the top is refused because dest is missing.
    sync::DestinationConfig dest;

    bool operator==(const SyncDestinationBody&) const = default;
};

constexpr auto record_fields(const SyncDestinationBody*) {
    using namespace records;
    using R = SyncDestinationBody;
    return record<R>("SyncDestinationBody", req("dest", &R::dest))
        .settings_rules();
}

struct MrNumberBody {
    std::string path;
    // Signed 64-bit, so zero and negative numbers fit the type and the handler must expect them.
    // As the key is required, a 0 here was sent by the client and is not left over from the
    // initializer.
    std::int64_t number = 0;

    bool operator==(const MrNumberBody&) const = default;
};

constexpr auto record_fields(const MrNumberBody*) {
    using namespace records;
    using R = MrNumberBody;
    return record<R>("MrNumberBody", req("path", &R::path),
                                     req("number", &R::number))
        .settings_rules();
}

struct PostMrCommentBody {
    std::string path;
    std::int64_t number = 0;
    // The comment text, not the request body as a whole; a wrong type here is reported under the
    // path body.
    std::string body;

    bool operator==(const PostMrCommentBody&) const = default;
};

constexpr auto record_fields(const PostMrCommentBody*) {
    using namespace records;
    using R = PostMrCommentBody;
    return record<R>("PostMrCommentBody", req("path", &R::path),
                                          req("number", &R::number),
                                          req("body", &R::body))
        .settings_rules();
}

struct MergeMrBody {
    std::string path;
    std::int64_t number = 0;
    // merge is an initializer, not a fallback for clients: the body must name a method or it is
    // refused.
    forge::MergeMethod method = forge::MergeMethod::merge;
    // False when absent, so removing the source has to be asked for.
    bool delete_source = false;

    bool operator==(const MergeMrBody&) const = default;
};

constexpr auto record_fields(const MergeMrBody*) {
    using namespace records;
    using R = MergeMrBody;
    return record<R>("MergeMrBody", req("path", &R::path),
                                    req("number", &R::number),
                                    req("method", &R::method),
                                    def("delete_source", &R::delete_source))
        .settings_rules();
}

struct TagPushBody {
    std::string path;
    std::string remote;
    std::string name;

    bool operator==(const TagPushBody&) const = default;
};

constexpr auto record_fields(const TagPushBody*) {
    using namespace records;
    using R = TagPushBody;
    // remote stands between path and name, so the tag name is the third slot here but the second
    // in TagCreateBody and TagNameBody.
    return record<R>("TagPushBody", req("path", &R::path),
                                    req("remote", &R::remote),
                                    req("name", &R::name))
        .settings_rules();
}

struct SecuritySecretsScanRepoBody {
    std::string path;
    // None means the client sent no cap, while 0 is a value it chose; the handler has to keep the
    // two apart. The type holds at most 4294967295.
    std::optional<std::uint32_t> max_files;

    bool operator==(const SecuritySecretsScanRepoBody&) const = default;
};

constexpr auto record_fields(const SecuritySecretsScanRepoBody*) {
    using namespace records;
    using R = SecuritySecretsScanRepoBody;
    // ["/r"] is a complete array, since the cap is last and may be left out.
    return record<R>("SecuritySecretsScanRepoBody", req("path", &R::path),
                                                    opt("max_files", &R::max_files))
        .settings_rules();
}
}  // namespace qm::bridge
