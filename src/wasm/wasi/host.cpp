/*
 * Answers a sandboxed guest's WASI imports with clocks, random bytes, timers, closed input,
 * discarded output and refused sockets. link() builds one Host, asks it for a table of functions
 * keyed by interface and function name, and defines each entry of interfaces() on the linker with
 * whatever the table holds for it. A call arrives as a span of Values and leaves as an Answer: a
 * value, no value, or a trap. Handles given to the guest are numbers (reps) that index objects in
 * the shared Context, which also counts discarded output. Timers are just deadlines on the steady
 * clock, and waiting goes through the store so that it can be interrupted.
 */
#include "wasm/wasi/host.hpp"

#include <fmt/format.h>
#include <sys/random.h>

#include <algorithm>
#include <random>

#include "wasm/component/abi.hpp"
#include "wasm/wasi/interfaces.hpp"

namespace qm::wasm::wasi {

// Reps come from a running counter, with no search for a free number, so a number given up by a
// dropped object is not handed out next.
std::uint32_t Context::add(Object o) {
    const std::uint32_t rep = next_++;
    objects_[rep] = o;
    return rep;
}

// Returns null for a rep that was never added or is already gone, and the callers here treat that
// as a ready pollable. The pointer aims into objects_, so use it before the table changes.
const Context::Object* Context::find(std::uint32_t rep) const {
    auto it = objects_.find(rep);
    return it == objects_.end() ? nullptr : &it->second;
}

namespace {

using component::HostFunction;
using component::Value;
using K = component::CType::Kind;
using Answer = std::expected<std::optional<Value>, wasm::Trap>;
using Args = std::span<const Value>;
using Kind = Context::Object::Kind;

// Scalars travel in bits whatever their width; the helpers below differ mainly in the kind tag and
// in which member carries the payload.
Value num(std::uint64_t n) { return Value{.kind = K::Prim, .bits = n}; }
Value boolean(bool b) { return num(b ? 1 : 0); }
Value own(std::uint32_t rep) { return Value{.kind = K::Own, .bits = rep}; }
Value list(std::vector<Value> items = {}) { return Value{.kind = K::List, .items = std::move(items)}; }
// Byte lists carry their data in text instead of one Value per byte. The kind is still List, so a
// reader of lists has to allow for both forms, as write() does.
Value bytes(std::string b) { return Value{.kind = K::List, .text = std::move(b)}; }
Value record(std::vector<Value> fields) { return Value{.kind = K::Record, .items = std::move(fields)}; }
Value tuple(std::vector<Value> items) { return Value{.kind = K::Tuple, .items = std::move(items)}; }
Value none() { return Value{.kind = K::Option, .bits = 0}; }
// A Result keeps its case in bits, 0 for ok and 1 for err, and its payload as the single entry of
// items. With no argument, items stays empty, which means an ok without payload.
Value ok(std::optional<Value> v = std::nullopt) {
    Value r{.kind = K::Result, .bits = 0};
    if (v) r.items.push_back(std::move(*v));
    return r;
}
Value err(Value v) { return Value{.kind = K::Result, .bits = 1, .items = {std::move(v)}}; }
Value enumeration(std::uint64_t c) { return Value{.kind = K::Enum, .bits = c}; }

// `stream-error.closed`: the only way the sandbox's streams end.
Value closed() { return Value{.kind = K::Variant, .bits = 1}; }
// `error-code.access-denied` of the network interfaces: the network is switched off.
constexpr std::uint64_t kAccessDenied = 1;

// Success for a function that has no result. The inner optional is empty, which differs from the
// outer expected holding a trap.
Answer nothing() { return std::optional<Value>(); }
Answer give(Value v) { return std::optional<Value>(std::move(v)); }
Answer trap(std::string text) { return std::unexpected(wasm::Trap{wasm::TrapKind::Host, std::move(text)}); }

std::uint64_t nanos_since_epoch(std::chrono::system_clock::time_point t) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}

std::uint64_t monotonic_now() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Nanoseconds are held in a signed 64-bit count here, so larger inputs are clamped to INT64_MAX.
// Without the clamp, UINT64_MAX would turn into -1, a moment in the past, and a timer meant to
// wait practically forever would be ready at once.
std::chrono::steady_clock::time_point monotonic_at(std::uint64_t nanos) {
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(std::min<std::uint64_t>(nanos, INT64_MAX)));
}

// A length the guest asks for, refused when its memory could never hold it, before anything
// is made (a huge request must not exhaust the host).
std::optional<wasm::Trap> too_long(wasm::Store& store, std::uint64_t len, std::string_view what) {
    if (len <= store.limits().memory_bytes) return std::nullopt;
    return wasm::Trap{wasm::TrapKind::Host,
                      fmt::format("{} asked for {} bytes, more than the add-on's memory limit of {}", what, len,
                                  store.limits().memory_bytes)};
}

// getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
// continues from the bytes already filled. With n of 0 it makes no call and returns an empty
// string.
std::string secure_bytes(std::size_t n) {
    std::string out(n, '\0');
    for (std::size_t done = 0; done < n;) {
        const ssize_t got = getrandom(out.data() + done, n - done, 0);
        if (got > 0) done += static_cast<std::size_t>(got);
    }
    return out;
}

class Host {
public:
    // One random_device value seeds the generator for the insecure functions; the secure ones draw
    // from the kernel on each call instead.
    explicit Host(std::shared_ptr<Context> c) : ctx_(std::move(c)), insecure_(std::random_device{}()) {}

    // The returned functions capture a plain this pointer through fn(), so the Host must outlive
    // them. link() ensures that by storing a shared_ptr to the host beside each one.
    std::map<std::string, std::map<std::string, HostFunction, std::less<>>, std::less<>> functions();

private:
    HostFunction fn(Answer (Host::*m)(wasm::Store&, Args)) {
        return [this, m](wasm::Store& s, Args a) { return (this->*m)(s, a); };
    }

    // Blocks until the pollable is ready, through the store's interruptible wait.
    std::optional<wasm::Trap> block_on(wasm::Store& s, const Context::Object& p) {
        if (!p.ready_at) return std::nullopt;
        const auto now = std::chrono::steady_clock::now();
        if (*p.ready_at <= now) return std::nullopt;
        return s.wait_interruptible(*p.ready_at - now);
    }

    // A pollable without a deadline is permanently ready; one with a deadline becomes ready when
    // the steady clock reaches it and stays so.
    bool ready(const Context::Object& p) const { return !p.ready_at || *p.ready_at <= std::chrono::steady_clock::now(); }

    Answer pollable(std::optional<std::chrono::steady_clock::time_point> at) {
        return give(own(ctx_->add({Kind::Pollable, at})));
    }

    // Splits the time into whole seconds and leftover nanoseconds: 1,500,000,000 ns becomes the
    // record {1, 500000000}.
    Answer wall_now(wasm::Store&, Args) {
        const std::uint64_t n = nanos_since_epoch(std::chrono::system_clock::now());
        return give(record({num(n / 1'000'000'000), num(n % 1'000'000'000)}));
    }
    // The same seconds and nanoseconds record as the time itself, so {0, 1} reads as one
    // nanosecond.
    Answer wall_resolution(wasm::Store&, Args) { return give(record({num(0), num(1)})); }
    Answer mono_now(wasm::Store&, Args) { return give(num(monotonic_now())); }
    Answer mono_resolution(wasm::Store&, Args) { return give(num(1)); }
    Answer subscribe_instant(wasm::Store&, Args a) { return pollable(monotonic_at(a[0].bits)); }
    Answer subscribe_duration(wasm::Store&, Args a) {
        const std::uint64_t now = monotonic_now();
        // The sum saturates instead of wrapping. With now at 5 and a duration of UINT64_MAX, the
        // limit UINT64_MAX - 5 is exceeded, so UINT64_MAX is used, where plain addition would give
        // 4 and fire immediately. monotonic_at then clamps it further.
        return pollable(monotonic_at(a[0].bits > UINT64_MAX - now ? UINT64_MAX : now + a[0].bits));
    }

    Answer random_bytes(wasm::Store& s, Args a) {
        // The length check has to come before secure_bytes, which allocates the full size up
        // front.
        if (auto t = too_long(s, a[0].bits, "get-random-bytes")) return std::unexpected(*t);
        return give(bytes(secure_bytes(a[0].bits)));
    }
    Answer random_u64(wasm::Store&, Args) {
        const std::string b = secure_bytes(8);
        std::uint64_t v = 0;
        // The first byte lands in the lowest eight bits: 01 02 followed by zeros gives 0x0201. The
        // cast to uint8_t matters because a negative char would otherwise sign-extend and set all
        // the higher bits.
        for (int i = 0; i < 8; ++i) v |= std::uint64_t{static_cast<std::uint8_t>(b[i])} << (8 * i);
        return give(num(v));
    }
    Answer insecure_bytes(wasm::Store& s, Args a) {
        if (auto t = too_long(s, a[0].bits, "get-insecure-random-bytes")) return std::unexpected(*t);
        std::string b(a[0].bits, '\0');
        // Each byte costs one 64-bit draw, of which the low eight bits are kept.
        for (auto& c : b) c = static_cast<char>(insecure_());
        return give(bytes(std::move(b)));
    }
    Answer insecure_u64(wasm::Store&, Args) { return give(num(insecure_())); }
    Answer insecure_seed(wasm::Store&, Args) { return give(tuple({num(insecure_()), num(insecure_())})); }

    // Both exits, even a successful one, are reported as a trap, since that is how a host function
    // stops the guest rather than returning to it. The argument is a Result, so bits of 0 means
    // ok.
    Answer exit(wasm::Store&, Args a) {
        return trap(a[0].bits == 0 ? "the add-on exited" : "the add-on exited with a failure");
    }
    Answer exit_with_code(wasm::Store&, Args a) { return trap(fmt::format("the add-on exited with code {}", a[0].bits)); }

    Answer empty_list(wasm::Store&, Args) { return give(list()); }
    Answer no_value(wasm::Store&, Args) { return give(none()); }
    Answer stdin_stream(wasm::Store&, Args) { return give(own(ctx_->add({Kind::InputStream, std::nullopt}))); }
    Answer stdout_stream(wasm::Store&, Args) { return give(own(ctx_->add({Kind::OutputStream, std::nullopt}))); }

    Answer denied(wasm::Store&, Args) { return give(err(enumeration(kAccessDenied))); }
    Answer network(wasm::Store&, Args) { return give(own(ctx_->add({Kind::Network, std::nullopt}))); }

    Answer error_text(wasm::Store&, Args) { return give(Value{.kind = K::Prim, .text = "stream error"}); }

    // An unknown rep counts as ready, so a guest asking about it is not left waiting;
    // pollable_block and poll follow the same rule.
    Answer pollable_ready(wasm::Store&, Args a) {
        const auto* p = ctx_->find(static_cast<std::uint32_t>(a[0].bits));
        return give(boolean(!p || ready(*p)));
    }
    Answer pollable_block(wasm::Store& s, Args a) {
        if (const auto* p = ctx_->find(static_cast<std::uint32_t>(a[0].bits)))
            if (auto t = block_on(s, *p)) return std::unexpected(*t);
        return nothing();
    }
    // Returns positions in the input list, not reps, in ascending order; a handle listed twice is
    // reported at both positions. Given A due in 50 ms and B due in 20 ms, nothing is ready, so it
    // waits about 20 ms and answers [1].
    Answer poll(wasm::Store& s, Args a) {
        const auto& in = a[0].items;
        // With nothing to wait for, no answer could ever become ready, hence the trap.
        if (in.empty()) return trap("poll was given no pollables");
        auto ready_ones = [&] {
            std::vector<Value> out;
            for (std::size_t i = 0; i < in.size(); ++i) {
                const auto* p = ctx_->find(static_cast<std::uint32_t>(in[i].bits));
                if (!p || ready(*p)) out.push_back(num(i));
            }
            return out;
        };
        auto now = ready_ones();
        if (!now.empty()) return give(list(std::move(now)));
        // Reaching this point means each entry had a deadline still ahead, as unknown and
        // deadline-free ones would have been ready. One wait until the earliest is therefore
        // enough.
        std::optional<std::chrono::steady_clock::time_point> first;
        for (const auto& v : in)
            if (const auto* p = ctx_->find(static_cast<std::uint32_t>(v.bits)); p && p->ready_at)
                first = first ? std::min(*first, *p->ready_at) : *p->ready_at;
        if (first)
            if (auto t = s.wait_interruptible(*first - std::chrono::steady_clock::now())) return std::unexpected(*t);
        // Readiness is computed afresh because other deadlines may have passed during the wait.
        return give(list(ready_ones()));
    }

    // The empty standard input: every read finds the stream closed.
    Answer read_closed(wasm::Store&, Args) { return give(err(closed())); }
    // Serves both stream directions: a closed input and an output that takes everything never make
    // the guest wait.
    Answer ready_pollable(wasm::Store&, Args) { return pollable(std::nullopt); }
    // Discarded output: everything is accepted and goes nowhere.
    Answer check_write(wasm::Store&, Args) { return give(ok(num(1 << 20))); }
    Answer write(wasm::Store&, Args a) {
        // The first argument is the stream, the second its contents. Bytes may arrive in text or
        // as one item each, and an empty list adds 0 either way.
        ctx_->discarded += a[1].items.empty() ? a[1].text.size() : a[1].items.size();
        return give(ok());
    }
    Answer write_zeroes(wasm::Store&, Args a) {
        // Here the second argument is a length, so it is added to the count without building any
        // zeros.
        ctx_->discarded += a[1].bits;
        return give(ok());
    }
    Answer flushed(wasm::Store&, Args) { return give(ok()); }

    std::shared_ptr<Context> ctx_;
    // Shared by the three insecure functions; each draw advances it, so their results depend on
    // the order of calls.
    std::mt19937_64 insecure_;
};

// Keys must match the names from interfaces() exactly, version included, because link() looks them
// up by that string and an unmatched entry is never used.
std::map<std::string, std::map<std::string, HostFunction, std::less<>>, std::less<>> Host::functions() {
    std::map<std::string, std::map<std::string, HostFunction, std::less<>>, std::less<>> f;
    f["wasi:clocks/wall-clock@0.2.12"] = {{"now", fn(&Host::wall_now)}, {"resolution", fn(&Host::wall_resolution)}};
    f["wasi:clocks/monotonic-clock@0.2.12"] = {{"now", fn(&Host::mono_now)},
                                               {"resolution", fn(&Host::mono_resolution)},
                                               {"subscribe-instant", fn(&Host::subscribe_instant)},
                                               {"subscribe-duration", fn(&Host::subscribe_duration)}};
    f["wasi:filesystem/preopens@0.2.12"] = {{"get-directories", fn(&Host::empty_list)}};
    f["wasi:filesystem/types@0.2.12"] = {{"filesystem-error-code", fn(&Host::no_value)}};
    f["wasi:random/random@0.2.12"] = {{"get-random-bytes", fn(&Host::random_bytes)}, {"get-random-u64", fn(&Host::random_u64)}};
    f["wasi:random/insecure@0.2.12"] = {{"get-insecure-random-bytes", fn(&Host::insecure_bytes)},
                                        {"get-insecure-random-u64", fn(&Host::insecure_u64)}};
    f["wasi:random/insecure-seed@0.2.12"] = {{"insecure-seed", fn(&Host::insecure_seed)}};
    f["wasi:cli/exit@0.2.12"] = {{"exit", fn(&Host::exit)}, {"exit-with-code", fn(&Host::exit_with_code)}};
    f["wasi:cli/environment@0.2.12"] = {{"get-environment", fn(&Host::empty_list)},
                                        {"get-arguments", fn(&Host::empty_list)},
                                        {"initial-cwd", fn(&Host::no_value)}};
    f["wasi:cli/stdin@0.2.12"] = {{"get-stdin", fn(&Host::stdin_stream)}};
    f["wasi:cli/stdout@0.2.12"] = {{"get-stdout", fn(&Host::stdout_stream)}};
    f["wasi:cli/stderr@0.2.12"] = {{"get-stderr", fn(&Host::stdout_stream)}};
    f["wasi:cli/terminal-stdin@0.2.12"] = {{"get-terminal-stdin", fn(&Host::no_value)}};
    f["wasi:cli/terminal-stdout@0.2.12"] = {{"get-terminal-stdout", fn(&Host::no_value)}};
    f["wasi:cli/terminal-stderr@0.2.12"] = {{"get-terminal-stderr", fn(&Host::no_value)}};
    f["wasi:sockets/tcp-create-socket@0.2.12"] = {{"create-tcp-socket", fn(&Host::denied)}};
    f["wasi:sockets/udp-create-socket@0.2.12"] = {{"create-udp-socket", fn(&Host::denied)}};
    f["wasi:sockets/instance-network@0.2.12"] = {{"instance-network", fn(&Host::network)}};
    f["wasi:sockets/ip-name-lookup@0.2.12"] = {{"resolve-addresses", fn(&Host::denied)}};
    f["wasi:io/error@0.2.12"] = {{"[method]error.to-debug-string", fn(&Host::error_text)}};
    f["wasi:io/poll@0.2.12"] = {{"[method]pollable.ready", fn(&Host::pollable_ready)},
                                {"[method]pollable.block", fn(&Host::pollable_block)},
                                {"poll", fn(&Host::poll)}};
    // Blocking and plain variants share a handler, since nothing is ever pending. Splice reports
    // closed like a read does, as its source would be an input stream that has already ended.
    f["wasi:io/streams@0.2.12"] = {
        {"[method]input-stream.read", fn(&Host::read_closed)},
        {"[method]input-stream.blocking-read", fn(&Host::read_closed)},
        {"[method]input-stream.skip", fn(&Host::read_closed)},
        {"[method]input-stream.blocking-skip", fn(&Host::read_closed)},
        {"[method]input-stream.subscribe", fn(&Host::ready_pollable)},
        {"[method]output-stream.check-write", fn(&Host::check_write)},
        {"[method]output-stream.write", fn(&Host::write)},
        {"[method]output-stream.blocking-write-and-flush", fn(&Host::write)},
        {"[method]output-stream.flush", fn(&Host::flushed)},
        {"[method]output-stream.blocking-flush", fn(&Host::flushed)},
        {"[method]output-stream.subscribe", fn(&Host::ready_pollable)},
        {"[method]output-stream.write-zeroes", fn(&Host::write_zeroes)},
        {"[method]output-stream.blocking-write-zeroes-and-flush", fn(&Host::write_zeroes)},
        {"[method]output-stream.splice", fn(&Host::read_closed)},
        {"[method]output-stream.blocking-splice", fn(&Host::read_closed)},
    };
    return f;
}

}  // namespace

void link(component::Linker& linker, std::shared_ptr<Context> context) {
    // The functions hold the host object; the linker's interfaces hold the functions.
    auto host = std::make_shared<Host>(context);
    auto functions = host->functions();
    for (const auto& i : interfaces()) {
        // Starts with no functions and no drops. Each exported resource type then gets a drop
        // callback that removes its rep from the same Context in which add() placed it.
        component::HostInterface h{i.name, i.type, {}, {}};
        // An interface missing from the table is still defined below, just without functions, so
        // one that only exports types needs no entry.
        if (auto f = functions.find(i.name); f != functions.end())
            for (auto& [name, fn] : f->second) h.functions[name] = [host, fn](wasm::Store& s, Args a) { return fn(s, a); };
        for (const auto& [name, e] : i.type->exports)
            if (e.kind == component::ExternType::Kind::Type && e.type->kind == K::Resource)
                h.drops[name] = [context](std::uint32_t rep) { context->drop(rep); };
        linker.define(std::move(h));
    }
}

}  // namespace qm::wasm::wasi
