// The add-on world in real components: the echo add-on's five functions are found and typed,
// a component lacking `ui-contributions` or spelling a field differently is refused with the
// texts the user sees, and an import the host does not offer fails first.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "features/addons/runtime/world.hpp"
#include "temp_env.hpp"
#include "wasm/wasi/host.hpp"

using namespace qm::addons;

namespace {

std::vector<std::uint8_t> fixture(const std::string& name) {
    const auto path = qm::test::build_dir() / "wasm-components" / (name + ".wasm");
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path << " is missing: the component fixtures are built by CTest";
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::expected<AddonWorld, qm::wasm::Trap> world_of(const std::string& name, qm::wasm::Store& store) {
    auto compiled = compile_component(fixture(name));
    EXPECT_TRUE(compiled.has_value()) << name << ": " << (compiled ? "" : compiled.error());
    if (!compiled) return std::unexpected(qm::wasm::Trap{});
    qm::wasm::component::Linker linker;
    qm::wasm::wasi::link(linker, std::make_shared<qm::wasm::wasi::Context>());
    return instantiate_addon_world(store, **compiled, linker);
}

}  // namespace

TEST(AddonWorld, TheEchoAddonExportsTheWorld) {
    qm::wasm::Store store(std::make_shared<qm::wasm::Engine>());
    auto world = world_of("echo", store);
    ASSERT_TRUE(world.has_value()) << world.error().text;
    EXPECT_TRUE(world->activate && world->deactivate && world->health && world->invoke && world->handle_event);
    auto health = world->instance->call(*world->health, {});
    ASSERT_TRUE(health.has_value()) << health.error().text;
    EXPECT_EQ((*health)->items[0].bits, 0u) << "healthy";

    qm::wasm::Store wasi_store(std::make_shared<qm::wasm::Engine>());
    EXPECT_TRUE(world_of("wasi-probe", wasi_store).has_value()) << "an add-on on WASI links against the sandbox";
}

TEST(AddonWorld, ComponentsThatDoNotExportTheWorldAreRefused) {
    struct Case {
        const char* fixture;
        std::string error;
    };
    for (const Case& c : std::vector<Case>{
             {"no-ui", "no exported instance named `zorvharbor:qvx-addon/ui-contributions@1.0.0`"},
             {"col", "type mismatch for function `invoke` of `zorvharbor:qvx-addon/commands@1.0.0`: "},
             {"host-call", "import `quillmoor:test/host@1.0.0` is not provided by the host"},
         }) {
        qm::wasm::Store store(std::make_shared<qm::wasm::Engine>());
        auto world = world_of(c.fixture, store);
        ASSERT_FALSE(world.has_value()) << c.fixture;
        EXPECT_TRUE(world.error().text.starts_with(c.error)) << c.fixture << ": " << world.error().text;
    }
    qm::wasm::Store store(std::make_shared<qm::wasm::Engine>());
    auto col = world_of("col", store);
    ASSERT_FALSE(col.has_value());
    EXPECT_NE(col.error().text.find("expected a field named `column`, found `col`"), std::string::npos) << col.error().text;
}

TEST(AddonWorld, ThePublishedDefinitionIsTheOneTheHostChecksAgainst) {
    std::ifstream in(qm::test::source_dir() / "src/features/addons/wit/qvx-addon.wit", std::ios::binary);
    const std::string file(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(addon_world_wit(), file);
}
