#pragma once
// One line of the semantic index's "embeddings.db" (a JSON-lines file in the ".qvx" folder of
// the user's home): the repository whose index was built, its row count, the vector dimension,
// the cache format version and when it was built (Unix seconds). Every field is required.
//
// The file is read with records::read_json_lines_text: a line that does not read is dropped, and
// the next rebuild writes the file back without it.
#include <cstdint>
#include <string>

#include "core/records/fields.hpp"

namespace qm::ai {

struct CacheMeta {
    std::string repo;
    std::uint32_t rows = 0;
    std::uint32_t dim = 0;      // 256 as the program writes it
    std::uint32_t version = 0;  // 1 as the program writes it
    std::int64_t built_at = 0;

    bool operator==(const CacheMeta&) const = default;
};

constexpr auto record_fields(const CacheMeta*) {
    using namespace records;
    return record<CacheMeta>("CacheMeta", req("repo", &CacheMeta::repo), req("rows", &CacheMeta::rows),
                             req("dim", &CacheMeta::dim), req("version", &CacheMeta::version),
                             req("built_at", &CacheMeta::built_at));
}

}  // namespace qm::ai
