// The add-on records' two heavy reads, timed as the best of a number of runs and printed;
// asserts nothing about time.
//
//  - A signed catalog of 4 MiB (5,000 entries, the most a catalog may hold) through the reading
//    of its text, the canonical text of its payload and the SHA-256 of that text, against
//    python3 doing the same with json and hashlib on the same file. Aim: under 100 ms. The two
//    digests must agree, else the benchmark fails.
//  - Manifests with every list of a contribution at its limit, doubling in size up to a TOML text
//    of 1 MiB, read in their JSON and TOML forms. Aim: linear, doubling the size at most 2.2
//    times the time. Then the TOML parser's worst case within 1 MiB: table-array headers nested
//    three deep.
//
//   qm_addons_bench [runs]   (default 10)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/platform/digest.hpp"
#include "core/platform/process.hpp"
#include "core/records/record.hpp"
#include "core/records/store.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"
#include "features/addons/catalog_records.hpp"
#include "features/addons/manifest_records.hpp"

namespace fs = std::filesystem;
using namespace qm;

namespace {

double best_ms(int runs, const std::function<void()>& fn) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        fn();
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

// A catalog shaped like the service's: entries with texts of realistic lengths (some non-ASCII),
// a few versions each, capability requests with configurations, until `target` bytes.
std::string signed_catalog(std::size_t target) {
    std::string entries;
    int n = 0;
    while (entries.size() < target - 1024 && n < 5000) {
        if (n > 0) entries += ',';
        std::string versions;
        for (int v = 0; v < 1 + n % 3; ++v) {
            if (v > 0) versions += ',';
            versions += fmt::format(
                R"({{"capabilities":[{{"configuration":{{"required":true,"scopes":["src","docs/{}"]}},"name":"workspace.read"}},)"
                R"({{"configuration":null,"name":"git.read"}}],"compatibility":{{"maximum_qvx_version":"1.9.0",)"
                R"("minimum_qvx_version":"1.0.0"}},"package_request_target":"/api/v1/account/extensions/packages/)"
                R"(0f8fad5b-d9cb-469f-a165-{:012}","package_sha256":"{}","published_at":"2025-01-{:02}T10:00:00Z",)"
                R"("source":{{"path":"addons/tool-{}","revision":"{}","url":"https://example.test/org/tool-{}"}},)"
                R"("version":"1.{}.0"}})",
                n, n, digest::sha256_hex(std::to_string(n * 10 + v)), 1 + v, n, std::string(40, 'a' + v), n, v);
        }
        entries += fmt::format(
            R"({{"name":"Tool {} – checks","publisher":"Example Publisher {}","slug":"tool-{}",)"
            R"("summary":"Checks the repository for problems before a push: {} findings, explained with \"quotes\" and\ttabs.",)"
            R"("versions":[{}],"visibility":"public"}})",
            n, n % 50, n, n, versions);
        ++n;
    }
    std::string data = R"({"audience":"public","entries":[)" + entries +
                       R"(],"generated_at":"2025-01-31T12:00:00Z","revocations":[],"schema":"qvx.extension.catalog",)"
                       R"("schema_version":"1.0","sequence":42})";
    return R"({"data":)" + data +
           R"(,"signature":{"algorithm":"Ed25519","key_id":"release","payload_sha256":"0","public_key":"k","signature":"s"}})";
}

void catalog_bench(int runs, const fs::path& dir) {
    const std::string text = signed_catalog(4 * 1024 * 1024);
    const fs::path file = dir / "catalog.json";
    records::atomic_replace(file, text);

    std::string ours;
    const double ms = best_ms(runs, [&] {
        auto wire = records::from_json<addons::SignedCatalogWire>(text);
        ours = addons::catalog_payload_sha256(wire.data);
    });
    const auto wire = records::from_json<addons::SignedCatalogWire>(text);
    const double read_ms = best_ms(runs, [&] { (void)records::from_json<addons::SignedCatalogWire>(text); });
    std::string canonical;
    const double canonical_ms = best_ms(runs, [&] { canonical = addons::canonical_payload_text(wire.data); });
    const double sha_ms = best_ms(runs, [&] { (void)digest::sha256_hex(canonical); });
    const double payload_ms = best_ms(runs, [&] { (void)addons::read_catalog_payload(wire.data); });

    static constexpr const char* kPython = R"PY(
import hashlib, json, sys, time
raw = open(sys.argv[1], "rb").read()
best = None
for _ in range(int(sys.argv[2])):
    t0 = time.perf_counter()
    data = json.loads(raw.decode("utf-8"))["data"]
    text = json.dumps(data, sort_keys=True, separators=(",", ":"), ensure_ascii=False).encode("utf-8")
    digest = hashlib.sha256(text).hexdigest()
    ms = (time.perf_counter() - t0) * 1000
    best = ms if best is None or ms < best else best
print(digest, best)
)PY";
    auto run = process::run({.program = "python3", .args = {"-c", kPython, file.string(), std::to_string(runs)}});
    if (!run || !run->success()) {
        std::fprintf(stderr, "python3 failed: %s\n", run ? run->err.c_str() : "not started");
        std::exit(1);
    }
    char digest_text[65] = {};
    double python_ms = 0;
    if (std::sscanf(run->out.c_str(), "%64s %lf", digest_text, &python_ms) != 2 || ours != digest_text) {
        std::fprintf(stderr, "the payload digests differ: ours %s, python3 %s\n", ours.c_str(), run->out.c_str());
        std::exit(1);
    }
    std::printf("signed catalog, %.2f MiB: read + canonical + SHA-256 %.1f ms (aim < 100 ms: %s), python3 %.1f ms, "
                "ratio %.2f\n  of which reading the text %.1f ms, canonical text %.1f ms, SHA-256 %.1f ms; the payload "
                "record read from the parsed value afterwards %.1f ms\n",
                text.size() / 1048576.0, ms, ms < 100 ? "met" : "MISSED", python_ms, ms / python_ms, read_ms,
                canonical_ms, sha_ms, payload_ms);
}

// A manifest whose every list of a contribution is at its limit (32 include patterns, 8 fields
// of 6 options each), with `count` commands, interface elements and files.
addons::AddonManifest manifest(int count) {
    using namespace addons;
    AddonManifest m;
    m.schema_version = "1.0.0";
    m.id = "com.example.large";
    m.name = "Large";
    m.version = "1.0.0";
    m.publisher_id = "com.example";
    m.description = std::string(500, 'd');
    m.compatibility = {"1.0.0", "1.0.0"};
    m.entry_component = "component.wasm";
    m.platforms = {SupportedPlatform::Windows, SupportedPlatform::Macos, SupportedPlatform::Linux};
    for (int i = 0; i < 10; ++i) m.capabilities.push_back({static_cast<CapabilityId>(i), true, {"scope-a", "scope-b"}});
    m.source = {"https://example.test/large", ".", std::string(64, 'e')};
    m.license = {"MIT", "LICENSE"};
    m.privacy_url = "https://example.test/privacy";
    m.support_url = "https://example.test/support";
    for (int i = 0; i < count; ++i) {
        CommandContribution c{fmt::format("com.example.large.command{}", i), "Command title", std::string(200, 't'),
                              true, {CapabilityId::WorkspaceRead, CapabilityId::GitRead}};
        std::vector<std::string> include;
        for (int p = 0; p < 32; ++p) include.push_back(fmt::format("src/module{}/**/*.rs", p));
        c.workspace_source = WorkspaceSource{"files", include};
        c.changed_source = ChangedSource{"changed", ChangedAgainst::Upstream};
        c.task_source = TaskSource{"task", {TaskProfile::Phpunit, TaskProfile::Vitest}, {TaskRunSelection::All}};
        UiContribution ui{fmt::format("com.example.large.panel{}", i), UiContributionKind::Form, "Panel",
                          UiPlacement::RightPanel, c.id, {CapabilityId::WorkspaceRead}, {}};
        for (int f = 0; f < 8; ++f) {
            UiField field{fmt::format("field{}", f), "Label", UiFieldKind::select, f % 2 == 0, {}};
            for (int o = 0; o < 6; ++o) field.options.push_back({fmt::format("value{}", o), "Option label"});
            ui.fields.push_back(field);
        }
        m.commands.push_back(std::move(c));
        m.ui_contributions.push_back(std::move(ui));
        m.files.push_back({fmt::format("assets/file{}.bin", i), std::string(64, 'f')});
    }
    return m;
}

void manifest_bench(int runs) {
    double previous_json = 0, previous_toml = 0;
    // Doubling the contributions doubles the text; the largest TOML text stays within 1 MiB.
    for (int count : {20, 40, 80, 160}) {
        const auto m = manifest(count);
        const std::string json = records::to_json(m);
        const std::string toml = records::to_toml(m);
        const double json_ms = best_ms(runs, [&] { (void)records::from_json<addons::AddonManifest>(json); });
        const double toml_ms = best_ms(runs, [&] { (void)records::from_toml_text<addons::AddonManifest>(toml); });
        const double parse_ms = best_ms(runs, [&] { (void)records::parse_toml_document(toml); });
        std::printf("manifest, %3d commands: JSON %4zu KiB %.2f ms", count, json.size() / 1024, json_ms);
        if (previous_json > 0) std::printf(" (x%.2f)", json_ms / previous_json);
        std::printf(", TOML %4zu KiB %.2f ms", toml.size() / 1024, toml_ms);
        if (previous_toml > 0) std::printf(" (x%.2f)", toml_ms / previous_toml);
        std::printf(", of which parsing the TOML text %.2f ms\n", parse_ms);
        previous_json = json_ms;
        previous_toml = toml_ms;
    }
    std::printf("aim: each doubling at most x2.20\n");

    // The TOML parser looks each table-array header's parent up among every table array met so
    // far: headers nested three deep make that quadratic in the text.
    std::string nested;
    for (std::size_t groups : {4096, 8192, 16384, 32768}) {
        nested.clear();
        for (std::size_t i = 0; i < groups; ++i) nested += "[[a]]\n[[a.b]]\n[[a.b.c]]\n";
        const double ms = best_ms(std::max(1, runs / 5), [&] { (void)records::parse_toml_document(nested); });
        std::printf("nested table-array headers, TOML %4zu KiB: parsing %.1f ms\n", nested.size() / 1024, ms);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    fs::path dir = fs::temp_directory_path() / fmt::format("qm-addons-bench-{}", ::getpid());
    fs::create_directories(dir);
    catalog_bench(runs, dir);
    manifest_bench(runs);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
