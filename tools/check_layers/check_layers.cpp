// qm-check-layers <src-root>
//
// Fails the build when an include in src/ points up the layer picture
//   core/error < core/platform < core/records < core/config < core/call < git | wasm
//   < features < shell < app < main.cpp,
// closes a loop between folders, pulls libgit2 outside src/git, or reaches command bodies
// (a `commands` folder) from anywhere but app/ or another `commands` folder.
//
// Errors go to standard error, one per line and sorted, with exit status 1; a clean tree prints
// one summary line and exits 0. Bad usage or an unreadable tree: exit status 2.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "layers.hpp"

namespace {

constexpr const char* kUsage = "usage: qm-check-layers <src-root>\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string_view(argv[1]).starts_with('-')) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) {
        std::fprintf(stderr, "qm-check-layers: %s is not a folder\n", argv[1]);
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        std::size_t files = 0;
        std::size_t folders = 0;
        const auto errors = qm::layers::check_layers(root, &files, &folders);
        if (!errors.empty()) {
            for (const auto& error : errors) {
                std::fputs(error.c_str(), stderr);
                std::fputc('\n', stderr);
            }
            return 1;
        }
        std::printf("layers: %zu files, %zu folders, no upward include, no cycle\n", files, folders);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qm-check-layers: %s\n", e.what());
        return 2;
    }
}
