#pragma once
// The WASI 0.2 host add-ons run against, one context per invocation, behind a fixed sandbox:
// no preopened directories, no environment variables or arguments, an empty standard input,
// standard output and error discarded, both clocks and both random sources available, and the
// network switched off (creating a socket or looking up a name answers `access-denied`).
// Waits (a clock's pollable, `poll`, blocking stream calls) go through the store's
// interruptible wait, so a sleep cannot outlast the invocation's deadline or a cancel.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "wasm/component/linker.hpp"

namespace qm::wasm::wasi {

// The host's objects behind the handles it gave out, by representation.
class Context {
public:
    struct Object {
        enum class Kind { InputStream, OutputStream, Pollable, Error, Network };
        Kind kind = Kind::Pollable;
        // A pollable that becomes ready at this monotonic time (ready from the start without).
        std::optional<std::chrono::steady_clock::time_point> ready_at;
    };

    std::uint32_t add(Object o);
    const Object* find(std::uint32_t rep) const;
    void drop(std::uint32_t rep) { objects_.erase(rep); }
    std::size_t live() const { return objects_.size(); }

    // Bytes the guest wrote to standard output and error (counted, not kept).
    std::uint64_t discarded = 0;

private:
    std::map<std::uint32_t, Object> objects_;
    std::uint32_t next_ = 1;
};

// Defines the 27 WASI 0.2.12 interfaces in `linker`, their functions working on `context`.
void link(component::Linker& linker, std::shared_ptr<Context> context);

}  // namespace qm::wasm::wasi
