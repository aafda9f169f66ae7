// The WASI interfaces the host links add-ons against: the definitions it carries are the pinned
// toolchain's own, they read into the instance types components declare for them (every
// import of the all-WASI fixture binds), and bad definition texts fail with their line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "temp_env.hpp"
#include "wasm/component/linker.hpp"
#include "wasm/wasi/interfaces.hpp"

using namespace qm::wasm::component;

namespace {

// A file that cannot be opened records a test failure with its path and yields an empty string,
// since EXPECT does not end the function. Binary mode keeps the bytes as stored, which both the
// text comparison and the component decoder need.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    EXPECT_TRUE(in.good()) << p;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Decodes, then validates, the named fixture component. If either step fails, its error text is
// recorded and the result is null, so a caller has to assert the result before dereferencing it.
CTypePtr fixture_type(const std::string& name) {
    const std::string bytes = read_file(qm::test::build_dir() / "wasm-components" / (name + ".wasm"));
    auto c = decode_component(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(c.has_value()) << c.error().text();
    if (!c) return nullptr;
    auto t = validate_component(*c);
    EXPECT_TRUE(t.has_value()) << t.error().text();
    return t ? *t : nullptr;
}

}  // namespace

TEST(WasiInterfaces, DefinitionsAreThePinnedOnes) {
    const auto pinned = qm::test::source_dir() / "tests/wasm/component/node_modules/@bytecodealliance/jco/lib/wit/builtin/0.2.12";
    // The order matters: entry i here is compared with entry i of wit_packages(), so "io" leads to
    // wasi-io/package.wit, which must equal texts[0] byte for byte.
    const char* packages[] = {"io", "clocks", "random", "filesystem", "sockets", "cli"};
    const auto& texts = qm::wasm::wasi::wit_packages();
    // Stops on a count mismatch, because the loop below indexes packages by the size of texts.
    ASSERT_EQ(texts.size(), std::size(packages));
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(texts[i], read_file(pinned / (std::string("wasi-") + packages[i]) / "package.wit")) << packages[i];
}

TEST(WasiInterfaces, EveryWasiImportBindsToTheHostsTypes) {
    const auto& provided = qm::wasm::wasi::interfaces();
    ASSERT_EQ(provided.size(), 27u);
    Linker host;
    // All interfaces go into the linker before resolve, which matches the fixture's imports
    // against them.
    for (const auto& i : provided) host.define_instance(i.name, i.type);
    const CTypePtr all = fixture_type("all-wasi");
    ASSERT_TRUE(all);
    auto bound = host.resolve(*all);
    ASSERT_TRUE(bound.has_value()) << bound.error();
    EXPECT_EQ(bound->size(), 27u);

    // Methods take their resource borrowed, resources used from another interface are the same
    // resource, and unstable items are left out.
    auto find = [&](std::string_view name) -> CTypePtr {
        for (const auto& i : provided)
            if (i.name == name) return i.type;
        return nullptr;
    };
    const CTypePtr streams = find("wasi:io/streams@0.2.12"), stdout_ = find("wasi:cli/stdout@0.2.12");
    ASSERT_TRUE(streams && stdout_);
    EXPECT_EQ(describe(*streams->export_named("[method]output-stream.write")->type),
              "func(self: borrow<output-stream>, contents: list<u8>) -> result<_, variant { last-operation-failed(own<error>), "
              "closed }>");
    // Compares the resources themselves rather than printed names: a separate output-stream made
    // for the cli package would describe the same way but fail here.
    EXPECT_EQ(stdout_->export_named("get-stdout")->type->result->resource,
              streams->export_named("output-stream")->type->resource);
    // Null means the interface was read without this export.
    EXPECT_EQ(find("wasi:clocks/wall-clock@0.2.12")->export_named("get-timezone"), nullptr);
    EXPECT_EQ(find("wasi:sockets/network@0.2.12")->export_named("network-error-code"), nullptr);
}

TEST(WasiInterfaces, BadDefinitionsFailWithTheirPlace) {
    struct Case {
        std::vector<std::string_view> packages;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"package a:b@1.0.0;\ninterface i {\n  f: func() -> nope;\n}\n"}, "wit: type `nope` is not defined at line 3 of package 0"},
        {{"package a:b;\ninterface i {\n  use a:c/j.{t};\n}\n"}, "wit: interface `a:c/j` is not defined at line 3 of package 0"},
        {{"package a:b;\ninterface j { record r { x: u8 } }\n", "package a:c;\ninterface i {\n  use a:b/j.{t};\n}\n"},
         "wit: `a:b/j` has no type `t` at line 3 of package 1"},
        {{"package a:b;\ninterface i {\n  record r { x: u8\n"}, "wit: expected `}`, found `end` at line 3 of package 0"},
        {{"package a:b;\ninterface i { type t = list<t>; }\n"}, "wit: type `t` refers to itself at line 2 of package 0"},
        {{"package a:b;\ninterface i { f: func(x: borrow<u8>); }\n"}, "wit: type `u8` is not defined at line 2 of package 0"},
        {{"package a:b;\n/* never closed\n"}, "wit: unterminated comment at line 2 of package 0"},
    };
    for (const auto& c : cases) {
        auto r = read_wit(c.packages);
        // An accepted text ends the test here, as a successful result holds no error to compare.
        ASSERT_FALSE(r.has_value()) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }
}
