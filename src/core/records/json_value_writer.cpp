#include "core/records/json_value_writer.hpp"

#include <charconv>
#include <cmath>

#include "core/platform/utf8.hpp"
#include "core/records/any_value.hpp"
#include "core/records/number_text.hpp"
#include "core/records/read_error.hpp"

namespace qm::records {
namespace {

void require_utf8(std::string_view s) {
    if (!utf8::is_valid(s)) throw WriteError("invalid UTF-8 in string");
}

}  // namespace

nlohmann::json& JsonValueWriter::place() {
    if (open_.empty()) return out_;
    nlohmann::json& container = *open_.back();
    if (container.is_array()) {
        container.push_back(nullptr);
        return container.back();
    }
    return container[key_];
}

void JsonValueWriter::integer(std::int64_t v) {
    // Read back from text, a number without a sign is unsigned.
    if (v >= 0) place() = static_cast<std::uint64_t>(v);
    else place() = v;
}

void JsonValueWriter::number(double v) {
    // The shortest text reads back as the same double.
    if (std::isfinite(v)) place() = v;
    else place() = nullptr;
}

void JsonValueWriter::number(float v) {
    if (!std::isfinite(v)) {
        place() = nullptr;
        return;
    }
    // The float's shortest digits, read back as a double (0.1f reads back as 0.1).
    std::string text;
    append_shortest(text, v, kWriterMaxPlainExponent);
    double read = 0;
    std::from_chars(text.data(), text.data() + text.size(), read);
    place() = read;
}

void JsonValueWriter::string(std::string_view v) {
    require_utf8(v);
    place() = std::string(v);
}

void JsonValueWriter::begin_object() {
    nlohmann::json& slot = place();
    slot = nlohmann::json::object();
    open_.push_back(&slot);
}

void JsonValueWriter::key(std::string_view k) {
    require_utf8(k);
    key_.assign(k);
}

void JsonValueWriter::begin_array() {
    nlohmann::json& slot = place();
    slot = nlohmann::json::array();
    open_.push_back(&slot);
}

void JsonValueWriter::any(const nlohmann::json& v) { write_any(*this, v); }

}  // namespace qm::records
