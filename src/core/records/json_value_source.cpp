#include "core/records/json_value_source.hpp"

#include <fmt/format.h>

namespace qm::records {

std::size_t JsonValueSource::read_keyword(const KeywordInfo& info) const {
    auto lookup = [&](std::string_view text) -> std::size_t {
        for (std::size_t i = 0; i < info.spellings.size(); ++i)
            if (info.spellings[i] == text) return i;
        fail(unknown_variant_text(text, info.spellings));
    };
    if (v_->is_string()) return lookup(v_->get_ref<const std::string&>());
    if (v_->is_object()) {
        if (v_->size() != 1) throw ReadError("invalid value: map, expected map with a single key");
        auto it = v_->begin();
        std::size_t index = lookup(it.key());
        if (!it.value().is_null())
            JsonValueSource(it.value()).fail_invalid_type(fmt::format("unit variant {}::{}", info.name, info.spellings[index]));
        return index;
    }
    fail_invalid_type(fmt::format("enum {}", info.name));
}

void JsonValueSource::Array::finish(std::size_t taken) const {
    if (arr_->size() > taken)
        throw ReadError(fmt::format("invalid length {}, expected fewer elements in array", arr_->size()));
}

}  // namespace qm::records
