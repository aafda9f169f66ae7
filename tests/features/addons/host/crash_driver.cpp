// One add-on host operation in a process of its own, for the crash sweep: it opens the host on
// the root given (as every start does), runs the operation and exits, 0 when the operation
// succeeded and 3 when it failed with an error. Single-threaded, so that a system call can be
// made to kill it or fail at any point. The packages and catalogs it uses were prepared by the
// test in the folder given.
//
//   qm_addons_crash_driver OPERATION ROOT INPUTS
#include <chrono>
#include <cstdio>
#include <string>

#include "addon_doubles.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "features/addons/host/construction.hpp"
#include "features/addons/registry/activation.hpp"
#include "features/addons/registry/approvals.hpp"
#include "features/addons/registry/catalog_refresh.hpp"
#include "features/addons/registry/install.hpp"
#include "features/addons/registry/lifecycle.hpp"

namespace {

using namespace qm::addons;

constexpr const char* kId = "acme.tools";

std::string read(const std::string& path) {
    auto text = qm::files::read_file(path);
    if (!text) throw qm::AppError::io_errno(text.error());
    return *text;
}

void run(const std::string& op, RegistryCore& core, const std::string& inputs) {
    core.developer_mode.expiry = core.now() + std::chrono::hours(1);
    if (op == "open") return;
    if (op == "install") install_addon_package(core, inputs + "/v1.qvx-addon");
    else if (op == "update") update_addon_package(core, kId, inputs + "/v2.qvx-addon");
    else if (op == "rollback") rollback_addon_package(core, kId);
    else if (op == "quarantine") quarantine_addon(core, kId);
    else if (op == "remove") remove_addon(core, kId);
    else if (op == "enable") set_addon_enabled(core, kId, true);
    else if (op == "approve") set_approved_capabilities(core, kId, std::vector{CapabilityId::GitRead});
    else if (op == "clean") clean_package_cache(core);
    else if (op == "refresh") refresh_signed_catalog(core, read(inputs + "/catalog-2.json"));
    else throw qm::AppError::invalid("unknown operation " + op);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: qm_addons_crash_driver OPERATION ROOT INPUTS\n");
        return 2;
    }
    // The test keys first: a failure to read them is the test's, like a failure to load the program.
    try {
        qm::test::test_catalog_signer();
        qm::test::test_package_signer();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 127;
    }
    try {
        qm::test::TestHostServices doubles;
        auto built = new_extension_host(argv[2], doubles.services());
        run(argv[1], built.core, argv[3]);
    } catch (const qm::AppError& e) {
        std::fprintf(stderr, "%s\n", e.text().c_str());
        return 3;
    }
    return 0;
}
