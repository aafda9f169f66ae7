#pragma once
// Bounds-checked reading of WebAssembly binaries: bytes, LEB128 integers of exact widths,
// floats and names. A failure throws `Failure`, which the decoder turns into a CompileError at
// its boundary, so the section readers can stay straight-line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "wasm/module.hpp"

namespace qm::wasm::detail {

struct Failure {
    CompileError::Kind kind;
    std::string message;
    std::size_t offset;
};

[[noreturn]] void fail_at(std::size_t offset, std::string message,
                          CompileError::Kind kind = CompileError::Kind::Malformed);

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t begin, std::size_t end) : data_(data), pos_(begin), end_(end) {}

    std::size_t pos() const { return pos_; }
    std::size_t end() const { return end_; }
    bool at_end() const { return pos_ >= end_; }
    std::size_t remaining() const { return end_ - pos_; }

    std::uint8_t u8();
    std::uint8_t peek() const;
    std::uint32_t u32();
    std::int32_t s32();
    std::int64_t s33();
    std::int64_t s64();
    std::uint32_t fixed32();
    std::uint64_t fixed64();
    // A byte count followed by that many bytes; checks the count against what is left.
    std::uint32_t length();
    const std::uint8_t* take(std::size_t n);
    // A name: a length and that many bytes of well-formed UTF-8.
    std::string name();
    // A vector count, checked against what is left at `min_item_size` bytes per item so a
    // huge count fails before anything is allocated for it.
    std::uint32_t count(std::size_t min_item_size = 1);

    // A reader of the next `size` bytes; this one moves past them.
    Reader sub(std::size_t size);

private:
    [[noreturn]] void eof() const;

    const std::uint8_t* data_;
    std::size_t pos_;
    std::size_t end_;
};

// The core type forms the component decoder reads inside its own sections too.
ValType read_valtype(Reader& r);
ValType read_reftype(Reader& r);
Limits read_limits(Reader& r, bool memory);
GlobalType read_globaltype(Reader& r);

}  // namespace qm::wasm::detail
