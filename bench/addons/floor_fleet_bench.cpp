// The add-on host's start-up with a long catalog history, and the fleet read, each against a
// reference doing the same work in the same run; prints the minimum and the median of the runs
// and their ratio, and asserts nothing about time.
//
//  - Start-up with 1,000 sequence-floor records: every start reads the history and verifies
//    every record again (record digest, the embedded catalog's canonical text, its SHA-256 and
//    its Ed25519 signature, every payload rule). Reference: python3 (json, base64, hashlib,
//    cryptography) doing that verification of the same record files.
//  - A fleet read of 32 repositories, first (an empty cache) and cached (nothing changed), with
//    how long the fleet cache's lock is held (what a lifecycle operation dropping the add-on's
//    cache waits). Reference: per repository, `git status --porcelain=v1 -uall --no-renames`
//    and `git ls-files -z | xargs -0 cat` of the matching files, as the fleet tests' oracles.
//
//   qm_addons_floor_bench [runs]   (default 5)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "../bench_timing.hpp"
#include "bench_files.hpp"
#include "features/addons/catalog/catalog_rules.hpp"
#include "features/addons/catalog/sequence_floor.hpp"
#include "features/addons/host/construction.hpp"
#include "features/addons/sources/fleet_reads.hpp"

namespace fs = std::filesystem;
using namespace qm;
using nlohmann::json;

namespace {

std::vector<double> timed(int runs, const std::function<void()>& fn, const std::function<void()>& before = {}) {
    std::vector<double> out;
    for (int i = 0; i < runs; ++i) {
        if (before) before();
        const auto t0 = bench::Clock::now();
        fn();
        out.push_back(bench::ms_since(t0));
    }
    return out;
}

std::vector<double> numbers(const std::string& text) {
    std::vector<double> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t used = 0;
        try {
            out.push_back(std::stod(text.substr(pos), &used));
        } catch (const std::exception&) {
            break;
        }
        pos += used;
    }
    return out;
}

void row(const std::string& what, const std::vector<double>& ours, const std::vector<double>& reference, const std::string& name) {
    const bench::Spread o = bench::spread(ours), r = bench::spread(reference);
    fmt::print("{:<48} ours {:8.1f} / {:8.1f} ms   {} {:8.1f} / {:8.1f} ms   ratio {:.2f} (min / median)\n", what, o.min,
               o.median, name, r.min, r.median, o.median / std::max(r.median, 1e-9));
}

// A small catalog payload of sequence `n`: a dozen entries with a version or two each.
json floor_payload(std::uint64_t n) {
    json entries = json::array();
    for (int e = 0; e < 12; ++e) {
        json versions = json::array();
        for (int v = 0; v < 1 + e % 2; ++v) {
            versions.push_back({{"version", fmt::format("1.{}.{}", v, n % 50)},
                                {"compatibility", {{"minimum_qvx_version", "3.0.0"}, {"maximum_qvx_version", "3.9.9"}}},
                                {"package_sha256", fmt::format("{:064x}", n * 1000 + e * 10 + v)},
                                {"package_request_target", "/api/v1/account/extensions/packages/0f8fad5b-d9cb-469f-a165-70867728950e"},
                                {"published_at", "2026-02-28T10:00:00Z"},
                                {"source", {{"url", fmt::format("https://code.example/owner/tool-{}", e)}, {"revision", std::string(40, 'b')}}},
                                {"capabilities", json::array({{{"name", "workspace.read"}, {"configuration", nullptr}}})}});
        }
        entries.push_back({{"slug", fmt::format("tool-{}", e)}, {"name", fmt::format("Tool {}", e)}, {"publisher", "Example Publisher"},
                           {"summary", std::string(200, 's')}, {"visibility", "public"}, {"versions", versions}});
    }
    // Every tenth catalog is the private one, so both audiences have a floor.
    return {{"schema", "qvx.extension.catalog"}, {"schema_version", "1.0"}, {"audience", n % 10 == 0 ? "private" : "public"},
            {"sequence", n}, {"generated_at", "2026-03-01T07:00:00Z"}, {"entries", entries}, {"revocations", json::array()}};
}

void floor_startup(int runs, const fs::path& dir) {
    constexpr std::uint64_t kRecords = 1000;
    const fs::path root = dir / "floor-host";
    {
        std::string payloads;
        for (std::uint64_t n = 1; n <= kRecords; ++n) payloads += floor_payload(n).dump() + "\n";
        bench::write_text(dir / "payloads.jsonl", payloads);
    }
    const std::string signed_docs = bench::run_output(
        {"sh", "-c", "python3 \"$0\" catalog qvx-test-catalog-2026 \"$1\" < \"$2\"", bench::source_file("tests/support/addon_signer.py"),
         bench::source_file("tests/keys/catalog-signer.seed"), (dir / "payloads.jsonl").string()});
    auto built = addons::new_extension_host(root, addons::HostServices::production());
    if (!built.core.catalog_context) throw std::runtime_error("this build has no catalog trust root");
    const auto& context = *built.core.catalog_context;
    std::uint64_t sequence = 0;
    for (std::size_t pos = 0; pos < signed_docs.size();) {
        const std::size_t end = std::min(signed_docs.find('\n', pos), signed_docs.size());
        const std::string document = signed_docs.substr(pos, end - pos);
        pos = end + 1;
        if (document.empty()) continue;
        auto lock = addons::take_floor_lock(context);
        addons::persist_catalog_floor(context, document, ++sequence, addons::catalog_sha256_hex(document));
    }
    const fs::path history = addons::floor_history_dir(context.catalog_dir, context.trust_identity);
    std::size_t records = 0;
    for (const auto& e : fs::directory_iterator(history)) records += e.path().extension() == ".json";
    if (records != kRecords) throw std::runtime_error(fmt::format("the history holds {} records, not {}", records, kRecords));

    std::size_t catalogs = 0;
    const auto ours = timed(runs, [&] {
        catalogs = addons::new_extension_host(root, addons::HostServices::production()).core.verified_catalogs.size();
    });
    if (catalogs != 2) throw std::runtime_error(fmt::format("start-up verified {} catalogs, not 2", catalogs));

    const std::string verify = std::string(bench::kPythonCatalogVerify) + R"PY(
files = sorted(glob.glob(sys.argv[1] + "/*.json"))
out = []
for _ in range(int(sys.argv[2])):
    t = time.perf_counter()
    for f in files:
        record = json.loads(open(f, "rb").read())
        raw = base64.b64decode(record["signedCatalog"])
        assert hashlib.sha256(raw).hexdigest() == record["catalogSha256"]
        verify(raw)
    out.append((time.perf_counter() - t) * 1000)
print(" ".join(str(x) for x in out))
)PY";
    const auto python = numbers(bench::run_output({"python3", "-c", verify, history.string(), std::to_string(runs)}));
    row(fmt::format("start-up, {} floor records", records), ours, python, "python3 verifying them");
}

void fleet_read(int runs, const fs::path& dir) {
    constexpr int kRepositories = 32;
    std::vector<fs::path> saved;
    for (int r = 0; r < kRepositories; ++r) {
        const fs::path repo = dir / "fleet" / fmt::format("repo{:02}", r);
        // 100 matching source files of about 2 KiB and 300 other entries; a few changes.
        for (int i = 0; i < 100; ++i)
            bench::write_text(repo / "src" / fmt::format("m{}", i % 5) / fmt::format("f{}.ts", i), std::string(2000, 'a' + (i + r) % 26) + "\n");
        for (int i = 0; i < 300; ++i) bench::write_text(repo / "assets" / fmt::format("a{}.bin", i), "x");
        bench::run_output({"git", "init", "-q", repo.string()});
        bench::run_output({"git", "-C", repo.string(), "add", "-A"});
        bench::run_output({"git", "-C", repo.string(), "-c", "user.name=Bench", "-c", "user.email=bench@example.invalid", "commit",
                           "-q", "-m", "start"});
        bench::write_text(repo / "src" / "m0" / "f0.ts", "edited\n");
        bench::write_text(repo / "src" / "new.ts", "untracked\n");
        saved.push_back(repo);
    }
    const addons::FleetSource source{"fleet", {"src/**"}, addons::ChangedAgainst::WorkingTree};
    std::unique_ptr<addons::FleetCache> cache;
    std::uint64_t files = 0;
    auto read = [&] {
        auto r = cache->read("bench.fleet", "impact", saved, source);
        if (!r) throw std::runtime_error("fleet read failed: " + r.error().code);
        files = r->files;
    };
    const auto first = timed(runs, read, [&] { cache = std::make_unique<addons::FleetCache>(); });
    const auto cached = timed(runs, read);

    // The lock's hold: a drop of the add-on's cache started while a first read runs waits for it.
    std::vector<double> held;
    for (int i = 0; i < runs; ++i) {
        cache = std::make_unique<addons::FleetCache>();
        std::thread reader(read);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto t0 = bench::Clock::now();
        cache->drop_addon("bench.fleet");
        held.push_back(bench::ms_since(t0));
        reader.join();
    }

    std::string script;
    for (const auto& repo : saved)
        script += fmt::format("cd '{}' && git status --porcelain=v1 -z -uall --no-renames > /dev/null && "
                              "git ls-files -z -- 'src/*' | xargs -0 cat > /dev/null\n",
                              repo.string());
    const auto git = timed(runs, [&] { bench::run_output({"sh", "-c", script}); });
    row(fmt::format("fleet read, {} repositories, {} files, first", kRepositories, files), first, git, "git status + ls-files | cat");
    row("fleet read, cached", cached, git, "git status + ls-files | cat");
    const bench::Spread h = bench::spread(held);
    fmt::print("{:<48} fleet cache lock held {:.1f} / {:.1f} ms by a first read (the registry lock is not held)\n", "", h.min,
               h.median);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    return bench::run_in_temp_folder("qm-floor-bench", [&](const fs::path& dir) {
        floor_startup(runs, dir);
        fleet_read(runs, dir);
    });
}
