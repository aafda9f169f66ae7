/*
 * Computes three repository reports straight from disk and git: a large-file scan, a health score
 * and an activity trend. The scan recurses through folder descriptors, adding to one shared record
 * that is sorted and cut to the limit only after the walk ends. The score sums six independent
 * dimensions whose maxima (20, 20, 20, 15, 15, 10) add up to 100, and missing inputs earn a
 * middling score instead of failing. The trend walks commits newest first, grouping them by time
 * bucket and by author in ordered maps. The report counters these walks build stop at their
 * maximum instead of wrapping.
 */
#include "features/analytics/repo_reports.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/handle.hpp"
#include "core/platform/judged_read.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/analytics/history_indexer.hpp"
#include "git/history_index.hpp"

namespace qm::analytics {
namespace fs = std::filesystem;
namespace {

constexpr std::int64_t kDay = 86400;

// Tests the room left before adding, so the sum cannot wrap: with a = 4294967290 the room is 5, so
// b = 10 gives UINT32_MAX. Taking b as 64 bits keeps a large count from being cut before the test.
std::uint32_t sat_add(std::uint32_t a, std::uint64_t b) {
    return b > UINT32_MAX - a ? UINT32_MAX : static_cast<std::uint32_t>(a + b);
}

// ---- large files ----

constexpr std::array<std::string_view, 18> kSkippedFolders = {
    "tmp",    "dist",   "venv",   ".tmp",   ".git",        "build",        ".next",         ".nuxt",
    ".venv",  "target", "vendor", ".cache", ".turbo",      "__pycache__",  ".pnpm-store",   "node_modules",
    ".parcel-cache", "bower_components"};

// The match is exact and case-sensitive: "build" is skipped, "Build" is walked.
bool skipped_folder(std::string_view name) {
    return std::ranges::find(kSkippedFolders, name) != kSkippedFolders.end();
}

constexpr std::size_t kBinaryBlock = 8192;

// Whether the file `name` of the held folder `dir` begins with a NUL in its first block: opened
// from the folder's own descriptor, never through a link, and never waiting on a FIFO.
bool starts_binary(int dir, const char* name) {
    auto fd = files::open_regular_file_at(dir, name, O_NOFOLLOW);
    if (!fd) return false;
    char buf[kBinaryBlock];
    // A single read decides. An empty file or a failed read counts as not binary, and a NUL beyond
    // the bytes returned goes unseen.
    const ssize_t n = ::read(fd->get(), buf, sizeof buf);
    return n > 0 && std::memchr(buf, '\0', static_cast<std::size_t>(n)) != nullptr;
}

// The file name's extension without the dot, lower-cased: none without a dot or when the only
// dot starts the name (".gitignore"), "" for a name ending in a dot.
std::optional<std::string> extension_of(std::string_view name) {
    // The last dot counts: "a.tar.gz" gives "gz".
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    std::string_view ext = name.substr(dot + 1);
    // An extension that is not valid UTF-8 is reported as none, which also makes the LFS pattern
    // fall back to the file's path.
    if (!utf8::is_valid(ext)) return std::nullopt;
    return utf8::ascii_lower(ext);
}

// State shared by the whole recursion. The report's counters cover every file looked at, while
// `entries` holds all of them until large_files_scan trims the list, so the counters can exceed
// the number of entries returned.
struct Scan {
    LargeFilesReport report;
    std::vector<LargeFileEntry> entries;
    std::string root;
};

// Lists the open folder `fd` (taken over) whose path below the root is `rel`. Each entry is looked
// at, and each folder entered, from the listed folder's own descriptor without following a link:
// a folder swapped for a link since it was listed is neither entered nor read through.
void walk_folder(Scan& scan, int fd, const std::string& rel) {
    // fdopendir owns the descriptor only when it succeeds, so the failure branch has to close it
    // itself.
    platform::Dir dir(::fdopendir(fd));
    if (!dir) {
        ::close(fd);
        return;
    }
    // Borrowed from the stream: it must not be closed separately and is valid only while `dir` is
    // open.
    const int at = ::dirfd(dir.get());
    // A read error ends the loop just as the end of the folder does, keeping what was listed so
    // far. `e` stays valid during the recursion because each level reads its own stream.
    while (dirent* e = ::readdir(dir.get())) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string child_rel = rel.empty() ? std::string(name) : rel + "/" + std::string(name);
        struct stat st{};
        // A link is described as itself, not its target, so it is neither a folder nor a regular
        // file below and drops out. An entry that vanished since the listing is skipped.
        if (::fstatat(at, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (skipped_folder(name)) continue;
            // This folder's stream stays open while the child is walked, so each level of depth
            // holds a descriptor. When the open fails, only that subtree is left out.
            const int child = ::openat(at, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (child >= 0) walk_folder(scan, child, child_rel);
            continue;
        }
        if (!S_ISREG(st.st_mode)) continue;
        LargeFileEntry entry;
        // Only the reported text is converted; the recursion passes on the raw bytes of
        // `child_rel`, and files are opened by their raw names.
        entry.rel_path = utf8::lossy(child_rel);
        std::ranges::replace(entry.rel_path, '\\', '/');
        entry.size_bytes = static_cast<std::uint64_t>(st.st_size);
        entry.extension = extension_of(name);
        entry.is_binary = starts_binary(at, e->d_name);
        entry.modified_ts = st.st_mtime > 0 ? static_cast<std::int64_t>(st.st_mtime) : 0;
        // Inclusive: a file of exactly the threshold is suggested. The threshold must therefore be
        // final before the walk starts.
        entry.suggest_lfs = entry.size_bytes >= scan.report.threshold_bytes;
        LargeFilesReport& r = scan.report;
        r.scanned_files = sat_add(r.scanned_files, 1);
        if (entry.is_binary) r.binary_count = sat_add(r.binary_count, 1);
        if (entry.suggest_lfs) {
            r.over_threshold_count = sat_add(r.over_threshold_count, 1);
            // "art/logo.psd" suggests "*.psd"; a file with no extension, or a name ending in a
            // dot, suggests its own path.
            entry.suggested_lfs_pattern =
                entry.extension && !entry.extension->empty() ? "*." + *entry.extension : entry.rel_path;
        }
        // Compares against the remaining room, since adding first could wrap and hide the
        // overflow.
        r.total_size_bytes = entry.size_bytes > UINT64_MAX - r.total_size_bytes ? UINT64_MAX
                                                                                  : r.total_size_bytes + entry.size_bytes;
        scan.entries.push_back(std::move(entry));
    }
}

// ---- health ----

bool is_doc_path(const std::string& path) {
    // Lower-casing first makes every test ignore ASCII case. "src/Docs/a.png" counts through
    // "/docs/", "mydocs/a.png" does not, and "readme" matches anywhere in the path.
    const std::string p = utf8::ascii_lower(path);
    return p.ends_with(".md") || p.find("readme") != std::string::npos || p.find("/docs/") != std::string::npos ||
           p.starts_with("docs/") || p.ends_with(".rst") || p.ends_with(".txt");
}

// Takes the maximum before the score, while HealthDimension stores the score first; the braces
// swap them back, so keep both orders in mind when editing either.
HealthDimension dimension(const char* id, const char* label, std::uint32_t max, std::uint32_t score, std::string note) {
    return {id, label, score, max, std::move(note)};
}

HealthDimension build_dimension(const std::optional<std::string>& status) {
    if (!status || status->empty()) return dimension("build", "Build status", 20, 10, "no CI data");
    const std::string lower = utf8::ascii_lower(*status);
    if (lower == "ok" || lower == "passed" || lower == "success") return dimension("build", "Build status", 20, 20, "CI passing");
    if (lower == "error" || lower == "failed" || lower == "failure") return dimension("build", "Build status", 20, 0, "CI failing");
    // These states and unknown ones both score half; they differ only in the note, which keeps the
    // caller's spelling here and is lower-cased for the rest.
    if (lower == "queued" || lower == "pending" || lower == "running" || lower == "in_progress")
        return dimension("build", "Build status", 20, 10, fmt::format("CI {}", *status));
    return dimension("build", "Build status", 20, 10, fmt::format("CI {}", lower));
}

HealthDimension coverage_dimension(const std::optional<float>& coverage) {
    if (!coverage) return dimension("coverage", "Test coverage", 20, 10, "no coverage report");
    const float clamped = std::clamp(*coverage, 0.0f, 100.0f);
    // 72.4% gives 14.48, rounded to 14 of 20, with the note "72% coverage". Clamping beforehand
    // keeps 130% at 20.
    const float score = std::min(std::round(clamped / 100.0f * 20.0f), 20.0f);
    return dimension("coverage", "Test coverage", 20, static_cast<std::uint32_t>(score),
                     fmt::format("{}% coverage", static_cast<std::int64_t>(std::round(clamped))));
}

HealthDimension commit_age_dimension(const git::HistoryReader& repo, std::int64_t now) {
    std::optional<git::CommitHeader> head;
    // A history that cannot be read ends up like one without commits: score 0, while the other
    // dimensions still count.
    try {
        if (auto oid = repo.head_commit()) head = repo.header(*oid);
    } catch (const AppError&) {
    }
    if (!head) return dimension("commit_age", "Last commit age", 20, 0, "no commits yet");
    const std::int64_t age = now - head->time;
    // Upper bounds in seconds, exclusive and ascending, because the first match wins. A commit 16
    // days old (1382400 s) misses 1296000, falls under 2678400 and scores 14. A commit dated in
    // the future has a negative age and takes the first band.
    static constexpr std::pair<std::int64_t, std::uint32_t> kBands[] = {
        {259200, 20}, {1296000, 18}, {2678400, 14}, {5270400, 10}, {10454400, 6}, {31622400, 2}};
    std::uint32_t score = 0;
    for (const auto& [below, s] : kBands) {
        if (age < below) {
            score = s;
            break;
        }
    }
    return dimension("commit_age", "Last commit age", 20, score,
                     fmt::format("last commit {}d ago", std::max<std::int64_t>(0, age / kDay)));
}

// A score from bands of whole days compared as unsigned numbers: a negative count lies beyond
// the last band.
std::uint32_t day_band(std::int64_t days, std::initializer_list<std::pair<std::uint64_t, std::uint32_t>> bands) {
    const auto d = static_cast<std::uint64_t>(days);
    // Bounds are inclusive and must ascend: with the documentation bands, 90 days scores 11 and 91
    // scores 8.
    for (const auto& [upto, score] : bands)
        if (d <= upto) return score;
    return 0;
}

HealthDimension doc_dimension(const std::string& path, const std::optional<std::int64_t>& supplied, std::int64_t now) {
    // A supplied value wins without the disk being looked at; the README times are only the
    // fallback.
    std::optional<std::int64_t> days = supplied;
    if (!days) {
        std::optional<std::int64_t> newest;
        for (const char* name : {"README.md", "readme.md", "README.MD", "README.txt", "README.rst", "README",
                                 "docs/README.md"}) {
            // Opened where the path gate's walk from the repository judged it: a link is followed
            // only while it stays in the repository, and a FIFO is never waited on.
            auto opened = confine::open_judged_beneath(path, name);
            struct stat st{};
            // A candidate that is missing, cannot be examined or is dated before 1970 is passed
            // over, and the others still count.
            if (!opened || ::fstat(opened->get(), &st) != 0 || st.st_mtime < 0) continue;
            newest = std::max<std::int64_t>(newest.value_or(st.st_mtime), st.st_mtime);
        }
        if (!newest) return dimension("doc_freshness", "Doc freshness", 15, 7, "no README found");
        // A README dated after `now` counts as touched today; a negative age would score 0 in
        // day_band.
        days = std::max<std::int64_t>(0, (now - *newest) / kDay);
    }
    return dimension("doc_freshness", "Doc freshness", 15, day_band(*days, {{30, 15}, {90, 11}, {180, 8}, {365, 4}}),
                     fmt::format("docs touched {}d ago", *days));
}

HealthDimension open_pr_dimension(const HealthInputs2& in) {
    if (!in.open_pr_count) return dimension("open_prs", "Open PR age", 15, 7, "no PR data");
    // Tested before the age, so zero open pull requests earn full marks even if an age was
    // supplied.
    if (*in.open_pr_count == 0) return dimension("open_prs", "Open PR age", 15, 15, "no open PRs");
    if (!in.oldest_open_pr_age_days)
        return dimension("open_prs", "Open PR age", 15, 7, fmt::format("{} open PR(s)", *in.open_pr_count));
    return dimension("open_prs", "Open PR age", 15,
                     day_band(*in.oldest_open_pr_age_days, {{3, 15}, {14, 11}, {30, 8}, {90, 4}}),
                     fmt::format("{} open PR(s), oldest {}d", *in.open_pr_count, *in.oldest_open_pr_age_days));
}

HealthDimension security_dimension(const HealthInputs2& in) {
    if (!in.security_findings_high && !in.security_findings_medium)
        return dimension("security", "Security findings", 10, 5, "no security data");
    const std::uint32_t high = in.security_findings_high.value_or(0), medium = in.security_findings_medium.value_or(0);
    // One high finding outweighs everything else. Without any, 0 medium gives 10, 1 to 3 give 7
    // and more give 3. When just one of the two counts is supplied, the other reads as 0.
    const std::uint32_t score = high > 0 ? 0 : medium > 3 ? 3 : medium >= 1 ? 7 : 10;
    return dimension("security", "Security findings", 10, score, fmt::format("{} high, {} medium", high, medium));
}

std::int64_t bucket_start(std::int64_t ts, Granularity g) {
    // Rounds down for times before 1970 too: ts = -1 gives -86400, where plain division would
    // truncate to 0 and put it in the following day.
    const std::int64_t day = (ts >= 0 ? ts / kDay : (ts - kDay + 1) / kDay) * kDay;
    if (g == Granularity::day) return day;
    if (g == Granularity::week) return week_start_utc(ts);
    const std::time_t t = static_cast<std::time_t>(ts);
    std::tm tm{};
    // A time the calendar cannot express becomes its own bucket start.
    if (!gmtime_r(&t, &tm)) return ts;
    tm.tm_mday = 1;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    // timegm reads the fields as UTC, matching gmtime_r, so the machine's time zone does not shift
    // month starts.
    return static_cast<std::int64_t>(timegm(&tm));
}

}  // namespace

LargeFilesReport large_files_scan(const std::string& path, std::uint64_t threshold_bytes, std::uint64_t max_entries) {
    Scan scan;
    scan.report.repo_path = path;
    scan.report.threshold_bytes = threshold_bytes;
    struct stat st{};
    // stat follows links, as does the open below, so the root itself may be a link to a folder;
    // only entries beneath it are held to the no-link rule.
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return scan.report;
    const std::uint64_t keep = std::clamp<std::uint64_t>(max_entries, 1, 1000);
    // Zero means the default. Set before the walk, which compares each file against it.
    scan.report.threshold_bytes = threshold_bytes == 0 ? kDefaultLfsThreshold : threshold_bytes;
    // Without this, "/work/build/" would have an empty last component and escape the folder-name
    // check. The size test keeps "/" intact.
    std::string start = path;
    while (start.size() > 1 && start.back() == '/') start.pop_back();
    // The root obeys the same rule as its subfolders: a scan started at a folder named "vendor"
    // reports no files.
    if (!skipped_folder(fs::path(start).filename().string())) {
        const int root = ::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        if (root >= 0) walk_folder(scan, root, "");
    }
    // Files of equal size keep the order in which the walk met them.
    std::ranges::stable_sort(scan.entries, std::greater<>{}, &LargeFileEntry::size_bytes);
    if (scan.entries.size() > keep) scan.entries.resize(keep);
    scan.report.entries = std::move(scan.entries);
    return scan.report;
}

std::optional<std::int64_t> health_git_signals(const std::string& path, std::int64_t now) {
    try {
        const auto repo = git::HistoryReader::open(path);
        const auto head = repo.head_commit();
        if (!head) return std::nullopt;
        // Each commit's own diff: a documentation change of no lines (an empty or binary file, a
        // mode) counts as much as any, and the analytics store keeps no row for it.
        std::optional<std::int64_t> days;
        // Newest first, so the first commit that touches documentation is the latest one and the
        // walk can stop there. A commit dated after `now` gives 0 days.
        repo.walk_times(*head, 500, git::WalkOrder::newest_first, [&](const std::string& oid, std::int64_t time) {
            for (const auto& change : repo.tree_changes(oid)) {
                if (!utf8::is_valid(change.path) || !is_doc_path(change.path)) continue;
                days = std::max<std::int64_t>(0, (now - time) / kDay);
                return git::WalkControl::stop;
            }
            return git::WalkControl::next;
        });
        return days;
    } catch (const AppError&) {
        return std::nullopt;
    }
}

HealthScore health_score(const std::string& path, const HealthInputs2& inputs, std::int64_t now) {
    // Opened before any scoring, so a repository that cannot be opened throws here instead of
    // yielding a partial score.
    const auto repo = open_history_reader(path);
    HealthScore h;
    h.repo_path = path;
    h.dimensions = {build_dimension(inputs.build_status), coverage_dimension(inputs.coverage_percent),
                    commit_age_dimension(repo, now), doc_dimension(path, inputs.doc_freshness_days, now),
                    open_pr_dimension(inputs), security_dimension(inputs)};
    // With no inputs supplied, the fixed scores are 10 + 10 + 7 + 5 = 32; a fresh commit and
    // README add at most 35, so the total cannot pass 67, a "D".
    for (const auto& d : h.dimensions) h.total += d.score;
    h.grade = h.total >= 90 ? "A" : h.total >= 80 ? "B" : h.total >= 70 ? "C" : h.total >= 60 ? "D" : "F";
    return h;
}

TrendSeries trend_series(const std::string& path, Granularity granularity, std::int64_t window_secs,
                         const std::optional<std::string>& author_email, std::int64_t now) {
    TrendSeries s;
    s.repo_path = path;
    s.bucket = granularity_label(granularity);
    const auto repo = open_history_reader(path);
    std::optional<std::string> head;
    // Only opening the repository may throw to the caller at this stage; an unreadable HEAD is
    // treated like none and returns the series with just its path and bucket label.
    try {
        head = repo.head_commit();
    } catch (const AppError&) {
    }
    if (!head) return s;
    const std::int64_t since = now - window_secs;
    const std::optional<std::string> filter = author_email ? std::optional(utf8::ascii_lower(*author_email)) : std::nullopt;

    // The set counts each address once per bucket; its size becomes `authors_unique` after the
    // walk.
    struct Bucket {
        TrendPoint point;
        std::set<std::string> emails;
    };
    // Keyed by bucket start, so points come out oldest first although commits arrive newest first.
    // A period without commits gets no point.
    std::map<std::int64_t, Bucket> buckets;
    std::map<std::string, AuthorRow> authors;
    // Newest first by time, so the window's commits come first and the walk ends at the first
    // older one. The lines are the history's own diff of each commit (not the analytics store's
    // counts, which were taken under the attributes and settings in force when it indexed).
    repo.walk_times(*head, 5000, git::WalkOrder::newest_first, [&](const std::string& oid, std::int64_t) {
        const std::optional<git::CommitHeader> header = repo.header(oid);
        if (!header) return git::WalkControl::next;
        const git::CommitHeader* c = &*header;
        // Author rows are keyed by the address as the commit spells it; letter case is ignored
        // only by the filter.
        const std::string email = c->author_email.value_or(std::string());
        if (filter && utf8::ascii_lower(email) != *filter) return git::WalkControl::next;
        std::int64_t adds = 0, dels = 0;
        try {
            for (const auto& f : repo.line_counts(repo.tree_changes(c->oid))) {
                adds += f.additions;
                dels += f.deletions;
            }
        } catch (const AppError&) {
            // Drops the partial sums when a diff fails midway, so the commit still counts, with no
            // lines.
            adds = dels = 0;
        }
        Bucket& b = buckets[bucket_start(c->time, granularity)];
        b.point.commits = sat_add(b.point.commits, 1);
        b.point.additions = sat_add(b.point.additions, static_cast<std::uint64_t>(adds));
        b.point.deletions = sat_add(b.point.deletions, static_cast<std::uint64_t>(dels));
        b.emails.insert(email);
        auto [it, created] = authors.try_emplace(email);
        AuthorRow& a = it->second;
        // The walk is newest first, so the row takes its name from the author's latest commit in
        // the window. Seeding both times matters: `first_ts` starts at 0, and the minimum taken
        // below would otherwise stay there.
        if (created) {
            a.author = c->author_name.value_or("anonymous");
            a.email = email;
            a.first_ts = a.last_ts = c->time;
        }
        a.commits = sat_add(a.commits, 1);
        a.additions = sat_add(a.additions, static_cast<std::uint64_t>(adds));
        a.deletions = sat_add(a.deletions, static_cast<std::uint64_t>(dels));
        a.first_ts = std::min(a.first_ts, c->time);
        a.last_ts = std::max(a.last_ts, c->time);
        s.total_commits = sat_add(s.total_commits, 1);
        s.total_additions = sat_add(s.total_additions, static_cast<std::uint64_t>(adds));
        s.total_deletions = sat_add(s.total_deletions, static_cast<std::uint64_t>(dels));
        return git::WalkControl::next;
    }, since);
    for (auto& [start, b] : buckets) {
        // The start is held only as the map key during the walk and is copied into the point here.
        b.point.bucket_start_ts = start;
        b.point.authors_unique = static_cast<std::uint32_t>(b.emails.size());
        s.points.push_back(b.point);
    }
    for (auto& [email, a] : authors) s.authors.push_back(std::move(a));
    // Most commits first; authors with equal counts stay in the map's e-mail order, so repeated
    // runs give the same list.
    std::ranges::stable_sort(s.authors, std::greater<>{}, &AuthorRow::commits);
    return s;
}

}  // namespace qm::analytics
