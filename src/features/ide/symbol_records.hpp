#pragma once
// What the IDE's own symbol index answers without a language server: the declarations of one
// file (`ide_document_symbols`), the definitions of the identifier under the cursor
// (`ide_definition_lookup`) and the hover text built from them (`ide_hover_info`). Written only;
// keys in declaration order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::ide {

struct IdeSymbol {
    std::string name;  // as written (a PHP variable keeps its "$")
    std::string kind;
    std::string language;
    std::string rel_path;
    std::uint32_t line = 0;    // 1-based
    std::uint32_t column = 0;  // 1-based, in characters
    std::uint32_t end_line = 0;
    std::string detail;  // one line, at most 200 bytes
    std::optional<std::string> container_name;
};

constexpr auto record_fields(const IdeSymbol*) {
    using namespace records;
    using R = IdeSymbol;
    return record<R>("IdeSymbol", req("name", &R::name), req("kind", &R::kind), req("language", &R::language),
                     req("rel_path", &R::rel_path), req("line", &R::line), req("column", &R::column),
                     req("end_line", &R::end_line), req("detail", &R::detail),
                     opt("container_name", &R::container_name));
}

// A symbol's data without its end line and container, location first.
struct IdeDefinition {
    std::string rel_path;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    std::string name;
    std::string kind;
    std::string language;
    std::string detail;
};

constexpr auto record_fields(const IdeDefinition*) {
    using namespace records;
    using R = IdeDefinition;
    return record<R>("IdeDefinition", req("rel_path", &R::rel_path), req("line", &R::line),
                     req("column", &R::column), req("name", &R::name), req("kind", &R::kind),
                     req("language", &R::language), req("detail", &R::detail));
}

struct IdeDocumentSymbols {
    std::string repo_path;
    std::string rel_path;
    std::string language;  // "text" when the file has none
    std::vector<IdeSymbol> symbols;
    bool truncated = false;
};

constexpr auto record_fields(const IdeDocumentSymbols*) {
    using namespace records;
    using R = IdeDocumentSymbols;
    return record<R>("IdeDocumentSymbols", req("repo_path", &R::repo_path), req("rel_path", &R::rel_path),
                     req("language", &R::language), req("symbols", &R::symbols), req("truncated", &R::truncated));
}

struct IdeDefinitionLookup {
    std::string repo_path;
    std::string rel_path;
    std::string language;
    std::string symbol;
    std::vector<IdeDefinition> definitions;  // at most 200
    bool truncated = false;
};

constexpr auto record_fields(const IdeDefinitionLookup*) {
    using namespace records;
    using R = IdeDefinitionLookup;
    return record<R>("IdeDefinitionLookup", req("repo_path", &R::repo_path), req("rel_path", &R::rel_path),
                     req("language", &R::language), req("symbol", &R::symbol), req("definitions", &R::definitions),
                     req("truncated", &R::truncated));
}

// The lookup's truncation flag is not passed on: the hover shows what was found.
struct IdeHoverInfo {
    std::string repo_path;
    std::string rel_path;
    std::string language;
    std::string symbol;
    std::uint32_t line = 0;  // the request's position, echoed
    std::uint32_t column = 0;
    std::vector<std::string> contents;  // one entry per line of hover text
    std::vector<IdeDefinition> definitions;
};

constexpr auto record_fields(const IdeHoverInfo*) {
    using namespace records;
    using R = IdeHoverInfo;
    return record<R>("IdeHoverInfo", req("repo_path", &R::repo_path), req("rel_path", &R::rel_path),
                     req("language", &R::language), req("symbol", &R::symbol), req("line", &R::line),
                     req("column", &R::column), req("contents", &R::contents), req("definitions", &R::definitions));
}

}  // namespace qm::ide
