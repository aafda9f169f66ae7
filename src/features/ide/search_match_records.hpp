#pragma once
// One hit of the IDE's literal text search: where it is and the excerpt of its line. The text
// search and the rename preview both list these. Written only; keys in declaration order.
#include <cstdint>
#include <string>

#include "core/records/fields.hpp"

namespace qm::ide {

struct IdeSearchMatch {
    std::string rel_path;           // "/"-separated
    std::uint32_t line_number = 0;  // 1-based
    std::uint32_t column = 0;       // 1 plus the characters (not bytes) before the hit
    std::uint32_t line_byte_offset = 0;
    std::string line_text;  // excerpt around the hit
    bool line_text_truncated = false;
};

constexpr auto record_fields(const IdeSearchMatch*) {
    using namespace records;
    using R = IdeSearchMatch;
    return record<R>("IdeSearchMatch", req("rel_path", &R::rel_path), req("line_number", &R::line_number),
                     req("column", &R::column), req("line_byte_offset", &R::line_byte_offset),
                     req("line_text", &R::line_text), req("line_text_truncated", &R::line_text_truncated));
}

}  // namespace qm::ide
