/*
 * Reads a component from the build folder, decodes and validates it, and instantiates it in a
 * store made for that one start. Starting builds on loading, and each step that fails records a
 * gtest failure and hands back a null type or a null pointer, so a caller has to check what it
 * gets before using it. The value builders at the end make the arguments tests pass to calls and
 * the answers they compare with.
 */
#pragma once
// Component fixtures for the tests (built into the build folder by CTest), started in a fresh
// store, and the component values the tests pass and expect.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "temp_env.hpp"
#include "wasm/component/instance.hpp"

namespace qm::wasm::component {

// How gtest shows a value in a failure: kind, number, text and items, nested.
inline void PrintTo(const Value& v, std::ostream* os) {
    *os << "(" << static_cast<int>(v.kind) << " " << static_cast<std::int64_t>(v.bits);
    // Zero and -0.0 both compare equal to 0, so neither is shown; NaN compares unequal and is.
    if (v.f != 0) *os << " f" << v.f;
    if (!v.text.empty()) *os << " \"" << v.text << "\"";
    for (const auto& i : v.items) {
        *os << " ";
        PrintTo(i, os);
    }
    *os << ")";
}

}  // namespace qm::wasm::component

namespace qm::test {

struct LoadedComponent {
    wasm::component::Component component;
    wasm::component::CTypePtr type;
};

inline LoadedComponent load_component(const std::string& name) {
    const auto path = build_dir() / "wasm-components" / (name + ".wasm");
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path << " is missing: the component fixtures are built by CTest";
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    auto c = wasm::component::decode_component(bytes);
    // gtest evaluates the streamed text only when the check fails, so `error()` is not touched on
    // a good result. EXPECT is used because ASSERT cannot return from a function that gives a
    // value.
    EXPECT_TRUE(c.has_value()) << name << ": " << c.error().text();
    if (!c) return {};
    auto t = wasm::component::validate_component(*c);
    EXPECT_TRUE(t.has_value()) << name << ": " << t.error().text();
    return {std::move(*c), t ? *t : nullptr};
}

// Members are destroyed in reverse order, so the instance goes before the component and the store
// it was made from.
struct RunningComponent {
    explicit RunningComponent(wasm::StoreLimits limits = {}) : store(std::make_shared<wasm::Engine>(), limits) {}
    wasm::Store store;
    LoadedComponent loaded;
    std::unique_ptr<wasm::component::ComponentInstance> instance;
};

inline std::unique_ptr<RunningComponent> start_component(const std::string& name, const wasm::component::Linker& host = {},
                                                         wasm::StoreLimits limits = {}) {
    // The object is on the heap because `instantiate` takes references to its store and component,
    // and these keep their addresses when the pointer is returned.
    auto r = std::make_unique<RunningComponent>(limits);
    r->loaded = load_component(name);
    if (!r->loaded.type) return nullptr;
    auto inst = wasm::component::instantiate(r->store, r->loaded.component, *r->loaded.type, host);
    EXPECT_TRUE(inst.has_value()) << name << ": " << inst.error().text;
    if (!inst) return nullptr;
    r->instance = std::move(*inst);
    return r;
}

namespace cv {
using wasm::component::CType;
using wasm::component::Value;
inline Value str(std::string s) { return Value{.kind = CType::Kind::Prim, .text = std::move(s)}; }
inline Value num(std::uint64_t n) { return Value{.kind = CType::Kind::Prim, .bits = n}; }
inline Value real(double d) { return Value{.kind = CType::Kind::Prim, .f = d}; }
inline Value record(std::vector<Value> fields) { return Value{.kind = CType::Kind::Record, .items = std::move(fields)}; }
inline Value list(std::vector<Value> items) { return Value{.kind = CType::Kind::List, .items = std::move(items)}; }
// `bits` is the case number and `items` the payload, empty for a case without one. The builders
// below share this layout: `some(v)` is case 1 with one item.
inline Value variant(std::uint64_t c, std::vector<Value> payload = {}, CType::Kind kind = CType::Kind::Variant) {
    return Value{.kind = kind, .bits = c, .items = std::move(payload)};
}
inline Value none() { return variant(0, {}, CType::Kind::Option); }
inline Value some(Value v) { return variant(1, {std::move(v)}, CType::Kind::Option); }
inline Value ok(std::vector<Value> v = {}) { return variant(0, std::move(v), CType::Kind::Result); }
inline Value err(Value v) { return variant(1, {std::move(v)}, CType::Kind::Result); }
inline Value enumeration(std::uint64_t c) { return variant(c, {}, CType::Kind::Enum); }
}  // namespace cv

}  // namespace qm::test
