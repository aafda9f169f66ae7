/*
 * Picks the host's interfaces out of the parsed WIT texts. On first use, interfaces() hands the
 * texts from wit_packages() to component::read_wit, looks up each name of kProvided in the result
 * and copies the matches into a list of its own. That list is built once, in the order of the
 * table, and later calls share it. The texts hold more than the table names, so adding a
 * definition to them exposes nothing until its name is added here too.
 */
#include "wasm/wasi/interfaces.hpp"

#include <algorithm>
#include <stdexcept>

namespace qm::wasm::wasi {

namespace {

// What an add-on may import; `wasi:cli/run` is what a command exports, not an import.
constexpr std::string_view kProvided[] = {
    "wasi:clocks/wall-clock",       "wasi:clocks/monotonic-clock",   "wasi:filesystem/preopens",
    "wasi:random/random",           "wasi:random/insecure",          "wasi:random/insecure-seed",
    "wasi:cli/exit",                "wasi:cli/environment",          "wasi:cli/stdin",
    "wasi:cli/stdout",              "wasi:cli/stderr",               "wasi:cli/terminal-input",
    "wasi:cli/terminal-output",     "wasi:cli/terminal-stdin",       "wasi:cli/terminal-stdout",
    "wasi:cli/terminal-stderr",     "wasi:sockets/tcp-create-socket", "wasi:sockets/udp-create-socket",
    "wasi:sockets/instance-network", "wasi:sockets/network",         "wasi:sockets/ip-name-lookup",
    "wasi:io/error",                "wasi:io/poll",                  "wasi:io/streams",
    "wasi:filesystem/types",        "wasi:sockets/tcp",              "wasi:sockets/udp",
};

}  // namespace

// The static's initialiser does the work, so the language runs it once even when several threads
// make the first call together. If it throws, the static stays unset and the next call tries again
// from the start.
const std::vector<component::WitInterface>& interfaces() {
    static const std::vector<component::WitInterface> provided = [] {
        auto all = component::read_wit(wit_packages());
        // The texts are part of the program: failing to read them is a fault of the build.
        if (!all) throw std::logic_error(all.error());
        std::vector<component::WitInterface> out;
        // Parsed interfaces without an entry in the table fall away here, such as
        // wasi:clocks/timezone and wasi:cli/run.
        for (auto name : kProvided) {
            const std::string full = std::string(name) + "@0.2.12";
            auto it = std::find_if(all->begin(), all->end(), [&](const auto& i) { return i.name == full; });
            // A misspelt table entry, or an interface renamed in the texts, stops here instead of
            // leaving a shorter list.
            if (it == all->end()) throw std::logic_error("the WASI definitions lack " + full);
            // Copied out, because the full parse result is destroyed when the lambda returns.
            out.push_back(*it);
        }
        return out;
    }();
    // The reference stays valid until static destruction at program exit, so callers can keep
    // pointers into the list.
    return provided;
}

}  // namespace qm::wasm::wasi
