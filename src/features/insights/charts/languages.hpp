#pragma once
// The files of HEAD's tree summed by language, recognised from the file name alone, each with
// its display colour. Sizes come from the objects' headers; no file is read.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::insights::charts {

struct LanguageStat {
    std::string language;
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    std::string color;  // "#" and six hexadecimal digits
};
constexpr auto record_fields(const LanguageStat*) {
    using namespace records;
    using R = LanguageStat;
    return record<R>("LanguageStat", req("language", &R::language), req("bytes", &R::bytes), req("files", &R::files),
                     req("color", &R::color));
}

struct LanguageBreakdown {
    std::vector<LanguageStat> languages;  // most bytes first
    std::uint64_t total_bytes = 0;
    std::uint64_t file_count = 0;
};
constexpr auto record_fields(const LanguageBreakdown*) {
    using namespace records;
    using R = LanguageBreakdown;
    return record<R>("LanguageBreakdown", req("languages", &R::languages), req("total_bytes", &R::total_bytes),
                     req("file_count", &R::file_count));
}

// "Rust" for src/Main.RS, "Rust (manifest)" for Cargo.toml, "Other" without an extension, "."
// and the extension for one not in the table.
std::string classify_file_language(std::string_view path);
// The display colour of a language; "#6b7280" for those without one of their own.
std::string language_color(std::string_view language);

// AppError from opening the repository; the empty breakdown for an unborn HEAD.
LanguageBreakdown language_breakdown(const std::string& path);

}  // namespace qm::insights::charts
