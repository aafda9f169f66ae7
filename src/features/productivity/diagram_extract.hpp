#pragma once
// Diagram sources in a repository's working folder: whole PlantUML or Graphviz files by their
// extension, and fenced blocks cut out of Markdown, reStructuredText and plain-text files. Only
// reads; nothing is kept between calls and Git is not asked.
//
// The walk stays inside the folder: symbolic links below the root are neither entered nor read,
// no path is built from anything but directory entries, and each file is opened without
// following a link. Files larger than kDiagramFileLimit are not read.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::productivity {

struct DiagramSource {
    std::string file;  // relative to the repository folder, "/"-joined
    std::string kind;  // "plantuml" or "graphviz"
    std::string source;

    bool operator==(const DiagramSource&) const = default;
};

constexpr auto record_fields(const DiagramSource*) {
    using namespace records;
    using R = DiagramSource;
    return record<R>("DiagramSource", req("file", &R::file), req("kind", &R::kind), req("source", &R::source));
}

inline constexpr std::size_t kDiagramFileCap = 2000;
inline constexpr std::size_t kDiagramRecordCap = 200;
inline constexpr int kDiagramDepth = 8;
inline constexpr std::uint64_t kDiagramFileLimit = 4 * 1024 * 1024;

enum class DiagramKind { plantuml, graphviz };

// Up to `limit` regular files under `root` in depth-first walk order (".git", "dist", "target"
// and "node_modules" passed over at any depth, the root included; links not followed below a
// root that may itself be one; entries deeper than kDiagramDepth not visited). A root that is a
// regular file is its own one entry. Unreadable entries are passed over.
std::vector<std::filesystem::path> collect_repo_files(const std::filesystem::path& root, std::size_t limit);

// The insides of the fenced blocks opened by `opener` (matched without regard to ASCII case),
// each starting after the opener's line and ending before the next fence mark (or at the end).
// Stops once `out` holds `cap` records.
void scan_fenced_blocks(std::string_view text, std::string_view opener, const std::string& file,
                        const std::string& kind, std::vector<DiagramSource>& out, std::size_t cap);

// The diagram sources of one kind under `repo`. Throws AppError RepoNotFound when `repo` does
// not resolve.
std::vector<DiagramSource> extract_diagrams(const std::string& repo, DiagramKind kind);

}  // namespace qm::productivity
