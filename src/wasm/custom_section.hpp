#pragma once
// A custom section of a WebAssembly binary (names, producers, debug data): what the module and
// component decoders keep of one, and what the section walker hands over, nested binaries
// included.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::wasm {

struct CustomSection {
    std::string name;
    std::size_t offset = 0;  // of the payload in the binary the section stands in
    std::vector<std::uint8_t> payload;
    std::size_t depth = 0;  // how deep that binary is nested in the file (0: the outermost)

    std::string_view data() const { return {reinterpret_cast<const char*>(payload.data()), payload.size()}; }
};

}  // namespace qm::wasm
