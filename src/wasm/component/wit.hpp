#pragma once
// A reader of the interface-definition text that WebAssembly interfaces are published in, as
// far as the host needs it: packages of interfaces (worlds are skipped), `use` across
// interfaces and packages, records, variants, enums, flags, resources with their methods,
// constructors and static functions, type aliases and functions. Items gated as unstable are
// left out, as a host built without those features must. Each interface comes out as the
// instance type a component importing it declares.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "wasm/component/types.hpp"

namespace qm::wasm::component {

struct WitInterface {
    std::string name;  // "wasi:io/streams@0.2.12"
    CTypePtr type;     // an instance type
};

// Reads the packages (one text each, in any order: `use` may name any of them) and answers
// every interface they define, or "wit: <message> at line N of package M".
std::expected<std::vector<WitInterface>, std::string> read_wit(const std::vector<std::string_view>& packages);

}  // namespace qm::wasm::component
