// The add-on host's heavy paths, each timed as the best of a number of runs against a reference
// tool on the same files in the same run, and printed as a ratio; asserts nothing about time.
//
//  - Start-up with 20 installed add-ons of 30 MiB each: every start validates each cached
//    package again and hashes every installed file. Reference: `sha256sum` of the same cached
//    packages and installed files.
//  - A 64 MiB package of 256 entries validated whole (the canonical archive read, every CRC-32,
//    the manifest, every declared digest, both package digests). Aim: under 1 s. Reference:
//    `unzip -t` of the same file.
//  - require_runnable_addon, which verifies the installed package on every call, for packages of
//    1 MiB and 60 MiB.
//
//   qm_addons_host_bench [runs]   (default 5)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "addon_packer.hpp"
#include "core/platform/process.hpp"
#include "features/addons/host/construction.hpp"
#include "features/addons/package/package_validation.hpp"
#include "features/addons/registry/activation.hpp"
#include "features/addons/registry/approvals.hpp"
#include "features/addons/registry/install.hpp"
#include "temp_env.hpp"

namespace fs = std::filesystem;
using namespace qm;
using namespace qm::addons;

namespace {

double best_ms(int runs, const std::function<void()>& fn) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// Bytes that no file system or cache can shortcut: a cheap generator, different per seed.
std::string noise(std::size_t size, std::uint64_t seed) {
    std::string out(size, '\0');
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::size_t i = 0; i < size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        for (std::size_t b = 0; b < 8 && i + b < size; ++b) out[i + b] = static_cast<char>((x >> (8 * b)) & 0x7F);
    }
    return out;
}

// An unsigned package of `files` data files (plus the component and the licence) of about `bytes`.
test::TestPackage package(const std::string& id, std::size_t bytes, std::size_t files, std::uint64_t seed) {
    test::TestPackage p(id, "1.0.0");
    p.files["component.wasm"] = test::component_bytes(noise(1 << 16, seed));
    for (std::size_t i = 0; i < files; ++i) {
        const std::string path = fmt::format("data/part-{:03}.bin", i);
        p.files[path] = "d" + noise(bytes / files - 1, seed * 1000 + i);
        p.manifest.files.push_back({path, ""});
    }
    return p;
}

HostServices services() { return HostServices::production(); }

void developer_mode(RegistryCore& core) { core.developer_mode.expiry = core.now() + std::chrono::hours(1); }

double reference_ms(int runs, const process::Command& command) {
    return best_ms(runs, [&] {
        auto run = process::run(command);
        if (!run || !run->success()) {
            std::fprintf(stderr, "%s failed\n", command.program.c_str());
            std::exit(1);
        }
    });
}

void startup(int runs, const fs::path& dir) {
    const fs::path root = dir / "startup";
    fs::create_directories(root);
    {
        auto core = std::move(new_extension_host(root, services()).core);
        developer_mode(core);
        for (int i = 0; i < 20; ++i) {
            const auto p = package(fmt::format("bench.addon{:02}", i), 30u << 20, 8, i);
            install_addon_package(core, p.write(dir / "inbox").string());
        }
    }
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root / "packages"))
        if (e.is_regular_file() && (e.path().string().find("/cache/") != std::string::npos ||
                                    e.path().string().find("/installed/") != std::string::npos))
            files.push_back(e.path().string());
    const double ours = best_ms(runs, [&] { new_extension_host(root, services()); });
    const double theirs = reference_ms(runs, {.program = "sha256sum", .args = files});
    std::printf("start-up, 20 add-ons of 30 MiB:   %8.1f ms   sha256sum of the same %zu files: %8.1f ms   ratio %.2f\n",
                ours, files.size(), theirs, ours / theirs);
}

void validation(int runs, const fs::path& dir) {
    auto p = package("bench.large", (64u << 20) - (1u << 18), 253, 99);
    const fs::path file = p.write(dir, "large.qvx-addon");
    PackageHost host{dir / "packages", {}, services().package_verifier, services().publication_scanner,
                     services().catalog_service, {}, services().clock};
    std::uint64_t entries = 0;
    const double ours = best_ms(runs, [&] { entries = validate_addon_package(host, file.string(), true).file_count; });
    const double theirs = reference_ms(runs, {.program = "unzip", .args = {"-tqq", file.string()}});
    std::printf("validation, %.1f MiB in %llu entries: %8.1f ms   unzip -t: %8.1f ms   ratio %.2f\n",
                static_cast<double>(fs::file_size(file)) / (1 << 20), static_cast<unsigned long long>(entries), ours,
                theirs, ours / theirs);
}

void runnable(int runs, const fs::path& dir) {
    for (std::size_t mib : {1u, 60u}) {
        const fs::path root = dir / fmt::format("runnable-{}", mib);
        fs::create_directories(root);
        auto core = std::move(new_extension_host(root, services()).core);
        developer_mode(core);
        const auto p = package("bench.runnable", mib << 20, 16, mib);
        install_addon_package(core, p.write(dir / "inbox").string());
        set_addon_enabled(core, "bench.runnable", true);
        const double ours = best_ms(runs, [&] { require_runnable_addon(core, "bench.runnable"); });
        std::printf("require_runnable_addon, %2zu MiB package: %8.1f ms a call\n", mib, ours);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    test::TempDir dir("qm-addons-host-bench");
    validation(runs, dir.path());
    runnable(runs, dir.path());
    startup(runs, dir.path());
    return 0;
}
