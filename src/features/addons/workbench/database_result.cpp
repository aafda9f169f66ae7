/*
 * Collects query rows under a byte budget and turns the finished result into CSV text, then into a
 * file. ResultBuilder tracks the size of the kept cells; database_csv sends the header and the
 * rows through the same escaping.
 */
#include "features/addons/workbench/database_result.hpp"

#include <cstring>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/csv.hpp"
#include "core/platform/files.hpp"

namespace qm::addons {

namespace {

void append_line(std::string& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        out += escape_csv_field(fields[i]);
    }
    out += '\n';
}

}  // namespace

bool ResultBuilder::add_row(std::vector<std::string> row) {
    // The new total stays in a local until the row is accepted, so a refused row leaves the count
    // matching the kept rows and free_bytes cannot wrap below zero. With 1048570 bytes used, a
    // 6-byte row fits and a 7-byte row does not.
    std::uint64_t bytes = result_.bytes;
    for (const auto& cell : row) bytes += cell.size();
    if (bytes > kDatabaseResultByteCap) {
        result_.truncated = true;
        return false;
    }
    result_.bytes = bytes;
    result_.rows.push_back(std::move(row));
    return true;
}

DatabaseQueryResult ResultBuilder::finish() && {
    result_.row_count = result_.rows.size();
    return std::move(result_);
}

std::string escape_csv_field(std::string_view text) {
    // The formula guard comes first so that its apostrophe ends up inside the quotes.
    const std::string cell = csv::spreadsheet_text(text);
    if (cell.find_first_of(",\"\r\n") != std::string::npos) return csv::quoted(cell);
    return cell;
}

std::string database_csv(const DatabaseQueryResult& result) {
    std::string out;
    append_line(out, result.columns);
    for (const auto& row : result.rows) append_line(out, row);
    return out;
}

DatabaseExportResult write_database_csv(const std::filesystem::path& path, const DatabaseQueryResult& result) {
    const std::string text = database_csv(result);
    if (auto written = files::write_file(path, text, 0666); !written)
        throw AppError::other(fmt::format("Database export failed: {}", std::strerror(written.error())));
    return {result.rows.size(), text.size()};
}

}  // namespace qm::addons
