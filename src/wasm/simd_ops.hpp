#pragma once
// The shape of every 128-bit vector instruction (0xFD prefix): its immediates, which the
// decoder reads, and its operand types, which the validator checks.
#include <cstdint>

#include "wasm/types.hpp"

namespace qm::wasm::detail {

enum class SimdShape : std::uint8_t {
    None,         // not an instruction
    Load,         // memarg; [i32] -> [v128]
    Store,        // memarg; [i32 v128] -> []
    LoadLane,     // memarg lane; [i32 v128] -> [v128]
    StoreLane,    // memarg lane; [i32 v128] -> []
    Const,        // 16 bytes; [] -> [v128]
    Shuffle,      // 16 lane bytes; [v128 v128] -> [v128]
    Splat,        // [t] -> [v128]
    ExtractLane,  // lane; [v128] -> [t]
    ReplaceLane,  // lane; [v128 t] -> [v128]
    Unary,        // [v128] -> [v128]
    Binary,       // [v128 v128] -> [v128]
    Ternary,      // [v128 v128 v128] -> [v128]
    Test,         // [v128] -> [i32]
    Shift,        // [v128 i32] -> [v128]
};

struct SimdInfo {
    SimdShape shape = SimdShape::None;
    ValType scalar = ValType::I32;   // Splat, ExtractLane, ReplaceLane
    std::uint8_t lanes = 0;          // lane-indexed forms: the lane count
    std::uint8_t max_align = 0;      // memory forms: the natural alignment exponent
};

constexpr SimdInfo simd_info(std::uint32_t sub) {
    using S = SimdShape;
    using T = ValType;
    auto in = [sub](std::uint32_t lo, std::uint32_t hi) { return sub >= lo && sub <= hi; };
    switch (sub) {
        case 0x00: return {S::Load, T::I32, 0, 4};
        case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: return {S::Load, T::I32, 0, 3};
        case 0x07: return {S::Load, T::I32, 0, 0};
        case 0x08: return {S::Load, T::I32, 0, 1};
        case 0x09: return {S::Load, T::I32, 0, 2};
        case 0x0A: return {S::Load, T::I32, 0, 3};
        case 0x0B: return {S::Store, T::I32, 0, 4};
        case 0x0C: return {S::Const};
        case 0x0D: return {S::Shuffle};
        case 0x0E: return {S::Binary};
        case 0x0F: case 0x10: case 0x11: return {S::Splat, T::I32};
        case 0x12: return {S::Splat, T::I64};
        case 0x13: return {S::Splat, T::F32};
        case 0x14: return {S::Splat, T::F64};
        case 0x15: case 0x16: return {S::ExtractLane, T::I32, 16};
        case 0x17: return {S::ReplaceLane, T::I32, 16};
        case 0x18: case 0x19: return {S::ExtractLane, T::I32, 8};
        case 0x1A: return {S::ReplaceLane, T::I32, 8};
        case 0x1B: return {S::ExtractLane, T::I32, 4};
        case 0x1C: return {S::ReplaceLane, T::I32, 4};
        case 0x1D: return {S::ExtractLane, T::I64, 2};
        case 0x1E: return {S::ReplaceLane, T::I64, 2};
        case 0x1F: return {S::ExtractLane, T::F32, 4};
        case 0x20: return {S::ReplaceLane, T::F32, 4};
        case 0x21: return {S::ExtractLane, T::F64, 2};
        case 0x22: return {S::ReplaceLane, T::F64, 2};
        case 0x4D: return {S::Unary};
        case 0x52: return {S::Ternary};
        case 0x53: return {S::Test};
        case 0x54: return {S::LoadLane, T::I32, 16, 0};
        case 0x55: return {S::LoadLane, T::I32, 8, 1};
        case 0x56: return {S::LoadLane, T::I32, 4, 2};
        case 0x57: return {S::LoadLane, T::I32, 2, 3};
        case 0x58: return {S::StoreLane, T::I32, 16, 0};
        case 0x59: return {S::StoreLane, T::I32, 8, 1};
        case 0x5A: return {S::StoreLane, T::I32, 4, 2};
        case 0x5B: return {S::StoreLane, T::I32, 2, 3};
        case 0x5C: return {S::Load, T::I32, 0, 2};
        case 0x5D: return {S::Load, T::I32, 0, 3};
        case 0x5E: case 0x5F: return {S::Unary};
        case 0x63: case 0x64: case 0x83: case 0x84: case 0xA3: case 0xA4: case 0xC3: case 0xC4:
            return {S::Test};
        case 0x9A: case 0xA2: case 0xA5: case 0xA6: case 0xAF: case 0xB0: case 0xB2: case 0xB3: case 0xB4:
        case 0xBB: case 0xC2: case 0xC5: case 0xC6: case 0xCF: case 0xD0: case 0xD2: case 0xD3: case 0xD4:
        case 0xE2: case 0xEE:
            return {S::None};
        default: break;
    }
    if (in(0x23, 0x4C) || in(0x4E, 0x51)) return {S::Binary};
    if (in(0x6B, 0x6D) || in(0x8B, 0x8D) || in(0xAB, 0xAD) || in(0xCB, 0xCD)) return {S::Shift};
    if (in(0x60, 0x62) || in(0x67, 0x6A) || sub == 0x74 || sub == 0x75 || sub == 0x7A || in(0x7C, 0x81) ||
        in(0x87, 0x8A) || sub == 0x94 || in(0xA0, 0xA1) || in(0xA7, 0xAA) || in(0xC0, 0xC1) || in(0xC7, 0xCA) ||
        in(0xE0, 0xE1) || sub == 0xE3 || in(0xEC, 0xED) || sub == 0xEF || in(0xF8, 0xFF))
        return {S::Unary};
    if (in(0x65, 0x66) || in(0x6E, 0x73) || in(0x76, 0x79) || sub == 0x7B || sub == 0x82 || in(0x85, 0x86) ||
        in(0x8E, 0x93) || in(0x95, 0x99) || in(0x9B, 0x9F) || sub == 0xAE || sub == 0xB1 || in(0xB5, 0xBA) ||
        in(0xBC, 0xBF) || sub == 0xCE || sub == 0xD1 || in(0xD5, 0xDF) || in(0xE4, 0xEB) || in(0xF0, 0xF7))
        return {S::Binary};
    return {S::None};
}

}  // namespace qm::wasm::detail
