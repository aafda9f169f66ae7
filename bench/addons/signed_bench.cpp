// Signed add-ons and the host's reads, each timed as the best of a number of runs against a
// reference doing the same work in the same run; prints ratios and asserts nothing about time.
//
//  - A signed catalog of 4 MiB verified whole (reading, canonical text, SHA-256, strict
//    Ed25519, every payload rule), against python3 with json, hashlib and cryptography doing
//    the reading, canonical text, digest and signature check. Aim: under 100 ms.
//  - A workspace read of a repository of 100,000 entries holding 4,000 matching files, against
//    `git ls-files -z | xargs -0 cat` over the same files.
//  - The publication scan over 50 MB of text files, against `grep -P` with the secret pattern.
//
//   qm_addons_signed_bench [runs] [catalog|scan|workspace]   (default 5 runs, every case)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "../bench_timing.hpp"
#include "bench_files.hpp"
#include "core/platform/process.hpp"
#include "features/addons/catalog/catalog_verification.hpp"
#include "features/addons/catalog/signer_set.hpp"
#include "features/addons/scan/publication_scan.hpp"
#include "features/addons/sources/repository_reads.hpp"

namespace fs = std::filesystem;
using namespace qm;
using nlohmann::json;

namespace {

// The minimum is the run least disturbed by other load. `best` starts above any real time, so the
// first run replaces it; `runs` must be at least 1, which `main` ensures. An exception from `fn`
// passes straight through and ends the benchmark.
double best_ms(int runs, const std::function<void()>& fn) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = bench::Clock::now();
        fn();
        best = std::min(best, bench::ms_since(t0));
    }
    return best;
}

// A catalog payload of about `target` bytes: entries with realistic texts, a few versions each.
json catalog_payload(std::size_t target) {
    json entries = json::array();
    std::size_t size = 0;
    // Stops at whichever comes first, the target size or 5,000 entries. `size` adds up only the
    // entries' own text, so the payload comes out a little larger than it.
    for (int n = 0; size < target && n < 5000; ++n) {
        json versions = json::array();
        // One to three versions by turns: n = 3 gets one, n = 4 two, n = 5 three.
        for (int v = 0; v < 1 + n % 3; ++v) {
            char digest[65];
            std::snprintf(digest, sizeof digest, "%064x", n * 4 + v);
            // No two versions share a digest, because v stays below 4: n = 5 gives 20, 21 and 22,
            // and n = 6 starts at 24. The zero padding makes 64 hex digits, and the 65th byte
            // holds the terminator.
            versions.push_back({{"version", fmt::format("1.{}.0", v)},
                                {"compatibility", {{"minimum_qvx_version", "3.0.0"}, {"maximum_qvx_version", "3.9.9"}}},
                                {"package_sha256", digest},
                                {"package_request_target", "/api/v1/account/extensions/packages/0f8fad5b-d9cb-469f-a165-70867728950e"},
                                {"published_at", "2026-02-28T10:00:00Z"},
                                {"source", {{"url", "https://code.example/owner/tool-" + std::to_string(n)},
                                            {"revision", std::string(40, 'b')}}},
                                {"capabilities", json::array({{{"name", "workspace.read"},
                                                               {"configuration", {{"required", true}, {"scopes", {"selected-repository"}}}}},
                                                              {{"name", "git.read"}, {"configuration", nullptr}}})}});
        }
        json entry = {{"slug", "tool-" + std::to_string(n)}, {"name", "Werkzeug Nummer " + std::to_string(n) + " \u00fcber"},
                      {"publisher", "Example Publisher"}, {"summary", std::string(300, 's')}, {"visibility", "public"},
                      {"versions", versions}};
        // Has to come before the move below, which leaves `entry` without its content.
        size += entry.dump().size();
        entries.push_back(std::move(entry));
    }
    return {{"schema", "qvx.extension.catalog"}, {"schema_version", "1.0"}, {"audience", "public"}, {"sequence", 7},
            {"generated_at", "2026-03-01T07:00:00Z"}, {"entries", entries}, {"revocations", json::array()}};
}

// Signs a generated payload once, then times the verification of the same bytes here and in
// python3. Making, signing and loading the document stay outside both timings.
void catalog_bench(int runs, const fs::path& dir) {
    const std::string signer = bench::source_file("tests/support/addon_signer.py");
    const std::string seed = bench::source_file("tests/keys/catalog-signer.seed");
    bench::write_text(dir / "payload.json", catalog_payload(3'700'000).dump() + "\n");
    // With `sh -c`, the first argument after the script is `$0`, so the signer is `$0`, the seed
    // `$1`, the payload `$2` and the output `$3`. Passing the paths as arguments, quoted in the
    // script, keeps spaces in them harmless.
    process::Command sign{.program = "sh", .args = {"-c", "python3 \"$0\" catalog qvx-test-catalog-2026 \"$1\" < \"$2\" > \"$3\"",
                                                    signer, seed, (dir / "payload.json").string(), (dir / "catalog.json").string()}};
    if (auto ran = process::run(sign); !ran || !ran->success()) throw std::runtime_error("signing the catalog failed");
    std::ifstream in(dir / "catalog.json", std::ios::binary);
    std::string document((std::istreambuf_iterator<char>(in)), {});
    while (!document.empty() && document.back() == '\n') document.pop_back();
    // Written back without its trailing newlines, so that python3 reads exactly the bytes held in
    // `document`.
    bench::write_text(dir / "catalog.json", document);

    const auto signers = addons::pinned_catalog_keys();
    // A fixed clock, one hour after the payload's `generated_at`, so the outcome does not depend
    // on the day the benchmark runs.
    const auto now = *time_text::parse_rfc3339("2026-03-01T08:00:00Z");
    std::size_t packages = 0;
    std::vector<double> ours;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = bench::Clock::now();
        packages = addons::verify_signed_catalog(signers, document, now).packages.size();
        ours.push_back(bench::ms_since(t0));
    }

    // The appended loop relies on the constant before it for `verify` and for the `sys` and `time`
    // imports. One process does all the runs, and the file is read before the loop, so neither
    // interpreter start nor file reading enters the times.
    const std::string verify = std::string(bench::kPythonCatalogVerify) + R"PY(
raw = open(sys.argv[1], "rb").read()
out = []
for _ in range(int(sys.argv[2])):
    t = time.perf_counter()
    verify(raw)
    out.append((time.perf_counter() - t) * 1000)
print(" ".join(str(x) for x in out))
)PY";
    std::vector<double> python;
    std::istringstream numbers(bench::run_output({"python3", "-c", verify, (dir / "catalog.json").string(), std::to_string(runs)}));
    // Reads the space-separated milliseconds until the text ends or something is not a number; the
    // check below catches an answer with no numbers at all.
    for (double v; numbers >> v;) python.push_back(v);
    if (python.empty()) throw std::runtime_error("python3 answered no timings");
    const auto [ours_min, ours_median] = bench::spread(ours);
    const auto [python_min, python_median] = bench::spread(python);
    fmt::print("signed catalog {:.1f} MiB, {} packages: verified in {:.1f} / {:.1f} ms; python3 {:.1f} / {:.1f} ms (min / median); "
               "ratio {:.2f} (aim: under 100 ms)\n",
               document.size() / 1048576.0, packages, ours_min, ours_median, python_min, python_median, ours_median / python_median);
}

// Builds one repository and reads the same 4,000 files from it both ways. The bodies repeat (26
// different letters for the sources, a single `x` for the rest), so git has few distinct blobs to
// store.
void workspace_bench(int runs, const fs::path& dir) {
    const fs::path repo = dir / "repo";
    // 4,000 source files of about 2 KiB, and other entries up to 100,000 in all.
    for (int i = 0; i < 4000; ++i)
        bench::write_text(repo / "src" / fmt::format("m{:02}", i % 40) / fmt::format("f{}.ts", i), std::string(2000, 'a' + i % 26) + "\n");
    // The terms taken off are the 4,000 sources, their 40 folders and `src`, the 200 asset folders
    // and `assets`, and 21 for `.git`. That leaves 95,737 asset files; a change to the folder
    // counts here or above must change these terms too.
    for (int i = 0; i < 100000 - 4000 - 40 - 1 - 200 - 1 - 1 - 20; ++i)  // folders and .git count too
        bench::write_text(repo / "assets" / fmt::format("d{:03}", i % 200) / fmt::format("a{}.bin", i), "x");
    bench::run_output({"git", "init", "-q", repo.string()});
    // `git ls-files` lists the index, so adding the files is enough and no commit is needed.
    bench::run_output({"git", "-C", repo.string(), "add", "-A"});
    addons::WorkspaceSource source{"files", {"src/**/*.ts"}};
    std::size_t files = 0;
    const double ours = best_ms(runs, [&] {
        auto read = addons::read_workspace_files(repo.string(), source, {});
        if (!read) throw std::runtime_error("workspace read failed: " + read.error().code);
        // Kept from the last run, so the printed line shows how many files were really read.
        files = read->files.size();
    });
    const double git = best_ms(runs, [&] {
        bench::run_output({"sh", "-c", "git ls-files -z -- 'src/*.ts' | xargs -0 cat > /dev/null"}, repo.string());
    });
    fmt::print("workspace read, 100,000 entries, {} files: {:.1f} ms; git ls-files | xargs cat {:.1f} ms; ratio {:.2f}\n",
               files, ours, git, ours / git);
}

void scan_bench(int runs, const fs::path& dir) {
    std::vector<addons::PackageEntry> entries;
    // 83 bytes with its newline, so the loop below ends after 12,049 copies at 1,000,067 bytes.
    // The line holds none of the words in the grep pattern, so grep matches nothing in it.
    std::string line = "const value = computeSomething(input, options); // an ordinary line of source text\n";
    std::string text;
    while (text.size() < 1'000'000) text += line;
    // Each text goes both into memory and onto disk: the scan is handed the entries, while grep
    // opens the files itself, so only grep's time includes reading them.
    for (int i = 0; i < 50; ++i) {
        entries.push_back({fmt::format("assets/file{}.txt", i), text});
        bench::write_text(dir / "scan" / fmt::format("file{}.txt", i), text);
    }
    const double ours = best_ms(runs, [&] { addons::publication_scan(entries); });
    const double grep = best_ms(runs, [&] {
        bench::run_output({"grep", "-rPic",
                           "(?:api[_-]?key|access[_-]?token|client[_-]?secret|password|private[_-]?key|secret)\\s*[:=]\\s*\\S{8,}",
                           (dir / "scan").string()});
    });
    fmt::print("publication scan of 50 MB: {:.1f} ms; grep -P (one pattern of five) {:.1f} ms; ratio {:.2f} (aim: under 1 s)\n",
               ours, grep, ours / grep);
}

}  // namespace

// A case name is read only as the second argument, so choosing one needs a run count before it; a
// name that fits no case runs nothing.
int main(int argc, char** argv) {
    // `atoi` gives 0 for text that is no number, and the lower bound turns that into one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string only = argc > 2 ? argv[2] : "";
    return bench::run_in_temp_folder("qm-signed-bench", [&](const fs::path& dir) {
        // Each case writes under its own names in the shared folder (`payload.json` and
        // `catalog.json`, `scan`, `repo`), so any one can run without the others.
        if (only.empty() || only == "catalog") catalog_bench(runs, dir);
        if (only.empty() || only == "scan") scan_bench(runs, dir);
        if (only.empty() || only == "workspace") workspace_bench(runs, dir);
    });
}
