#pragma once
// Reading typed values out of an already parsed JSON value: the records layer's parsed-value
// road under the name the argument readers use ("invalid type: string \"x\", expected u32" and
// the like, see core/records/record.hpp).
#include <nlohmann/json.hpp>

#include "core/records/record.hpp"

namespace qm::records {

template <class T>
T read_value(const nlohmann::json& value) {
    return from_value<T>(value);
}

}  // namespace qm::records
