#include "core/records/toml_reader.hpp"

#include <algorithm>
#include <sstream>

#include <fmt/format.h>

#include "core/records/read_error.hpp"

namespace qm::records {
namespace {

bool has_position(const toml::source_position& p) { return p.line > 0; }

}  // namespace

std::string TomlText::frame(std::string_view message, std::size_t line, std::size_t column) const {
    // The line's text, without its line break.
    std::string_view rest = text_;
    for (std::size_t l = 1; l < line && !rest.empty(); ++l) {
        std::size_t nl = rest.find('\n');
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }
    std::string_view line_text = rest.substr(0, rest.find('\n'));
    if (!line_text.empty() && line_text.back() == '\r') line_text.remove_suffix(1);

    std::string number = std::to_string(line);
    std::string gutter(number.size(), ' ');
    return fmt::format("TOML parse error at line {}, column {}\n{} |\n{} | {}\n{} | {}^\n{}\n", line, column, gutter,
                       number, line_text, gutter, std::string(column > 0 ? column - 1 : 0, ' '), message);
}

void TomlText::fail(std::string_view message, const toml::source_position& at) const {
    std::size_t line = has_position(at) ? at.line : 1;
    std::size_t column = has_position(at) ? at.column : 1;
    throw ReadError(std::string(message), frame(message, line, column), line, column);
}

toml::table parse_toml_document(std::string_view text) {
    try {
        return toml::parse(text);
    } catch (const toml::parse_error& e) {
        TomlText(text).fail(e.description(), e.source().begin);
    }
}

TomlSource::TomlSource(const toml::node& node, const TomlText& doc, toml::source_position fallback)
    : n_(&node), doc_(&doc), pos_(has_position(node.source().begin) ? node.source().begin : fallback) {}

TomlSource::Object::Object(const TomlSource& table) : table_(table) {
    const toml::table* t = table.n_->as_table();
    entries_.reserve(t->size());
    for (auto&& [key, value] : *t) entries_.emplace_back(&key, &value);
    // The table keeps its keys sorted; readers take them in the order they stand in the text.
    std::stable_sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
        const auto& pa = a.first->source().begin;
        const auto& pb = b.first->source().begin;
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
}

Unexpected TomlSource::unexpected() const {
    switch (n_->type()) {
        case toml::node_type::string: return Unexpected::of_string(n_->as_string()->get());
        case toml::node_type::integer: return Unexpected::of_int(n_->as_integer()->get());
        case toml::node_type::floating_point: return Unexpected::of_float(n_->as_floating_point()->get());
        case toml::node_type::boolean: return Unexpected::of_bool(n_->as_boolean()->get());
        case toml::node_type::array: return Unexpected::sequence();
        default: return Unexpected::map();  // tables, and date-times (read like tables)
    }
}

void TomlSource::fail_invalid_type(std::string_view expected) const {
    fail(invalid_type_text(unexpected(), expected));
}

void TomlSource::fail_invalid_value(std::string_view expected) const {
    fail(invalid_value_text(unexpected(), expected));
}

void TomlSource::read_any(nlohmann::json& out) const {
    switch (n_->type()) {
        case toml::node_type::table: {
            out = nlohmann::json::object();
            Object obj(*this);
            std::string_view key;
            while (obj.next_key(key)) obj.value().read_any(out[std::string(key)]);
            return;
        }
        case toml::node_type::array: {
            out = nlohmann::json::array();
            Array arr(*this);
            while (arr.next()) arr.elem().read_any(out.emplace_back());
            return;
        }
        case toml::node_type::string: out = n_->as_string()->get(); return;
        case toml::node_type::integer: out = n_->as_integer()->get(); return;
        case toml::node_type::floating_point: out = n_->as_floating_point()->get(); return;
        case toml::node_type::boolean: out = n_->as_boolean()->get(); return;
        default: {
            // Dates and times become their TOML text.
            std::ostringstream text;
            if (const auto* d = n_->as_date()) text << d->get();
            else if (const auto* t = n_->as_time()) text << t->get();
            else if (const auto* dt = n_->as_date_time()) text << dt->get();
            out = text.str();
        }
    }
}

std::size_t TomlSource::read_keyword(const KeywordInfo& info) const {
    auto lookup = [&](std::string_view text) -> std::size_t {
        for (std::size_t i = 0; i < info.spellings.size(); ++i)
            if (info.spellings[i] == text) return i;
        fail(unknown_variant_text(text, info.spellings));
    };
    if (const auto* s = n_->as_string()) return lookup(s->get());
    if (const auto* t = n_->as_table()) {
        if (t->empty())
            fail(info.family == Family::settings ? "wanted exactly 1 element, found 0 elements"
                                                 : "expected table with exactly 1 entry, found empty table");
        if (t->size() > 1) fail("wanted exactly 1 element, more than 1 element");
        return lookup(t->begin()->first.str());
    }
    fail("wanted string or table");
}

}  // namespace qm::records
