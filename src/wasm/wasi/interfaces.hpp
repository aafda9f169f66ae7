#pragma once
// The WASI 0.2.12 interfaces add-ons may import: their definitions, and the instance types a
// host links them under.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "wasm/component/wit.hpp"

namespace qm::wasm::wasi {

// The texts of the packages, one each.
const std::vector<std::string_view>& wit_packages();

// The 27 interfaces the host provides, by full name ("wasi:io/streams@0.2.12"), with their
// instance types, read once from the definitions.
const std::vector<component::WitInterface>& interfaces();

}  // namespace qm::wasm::wasi
