#pragma once
// The canonical ABI's memory layout of component values in a 32-bit memory: the alignment and
// size of each type, the discriminant width of variants and the byte offsets of record fields.
#include <cstdint>
#include <vector>

#include "wasm/component/types.hpp"

namespace qm::wasm::component {

std::uint32_t alignment(const CType& t);
std::uint32_t elem_size(const CType& t);
// Bytes of a variant's (option's, result's, enum's) discriminant: 1, 2 or 4 by its case count.
std::uint32_t discriminant_size(std::size_t cases);
// Where each field of a record (or item of a tuple) sits, from the record's start.
std::vector<std::uint32_t> field_offsets(const CType& t);
// Where a variant's payload sits, from its start.
std::uint32_t payload_offset(const CType& t);

inline std::uint32_t align_to(std::uint32_t n, std::uint32_t a) { return (n + a - 1) / a * a; }

}  // namespace qm::wasm::component
