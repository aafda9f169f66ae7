#pragma once
// An add-on's manifest in its JSON form: its identity, the host API versions it accepts, its
// WebAssembly entry component, platforms, the capabilities it asks for, the commands and
// interface elements it contributes, where its source lives, its licence, two links and every
// packaged file with its digest. The JSON form is read from a development manifest the user
// imports and from every registry entry, and written into registry entries.
//
// Every record here refuses keys it does not know, so a misspelt key refuses the manifest rather
// than being dropped. Only two keys may be left out: a contribution's `commandId` (no command)
// and the source's `repositoryPath` ("."). What the values must look like (versions, digests,
// list lengths) is the registry's validation, not the reading.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/addons/capability_records.hpp"
#include "features/addons/contribution_records.hpp"
#include "features/addons/keyword_records.hpp"
#include "features/addons/ui_field_records.hpp"

namespace qm::addons {

using addons::UiField;
using addons::UiFieldKind;
using addons::UiSelectOption;

inline constexpr std::string_view kManifestSchemaVersion = "1.0.0";
inline constexpr std::string_view kHostApiVersion = "1.0.0";
// The largest development manifest addon_registry_import_manifest reads.
inline constexpr std::size_t kManifestImportLimit = 1048576;

struct AddonCompatibility {
    std::string minimum_host_api;
    std::string maximum_host_api;

    bool operator==(const AddonCompatibility&) const = default;
};

constexpr auto record_fields(const AddonCompatibility*) {
    using namespace records;
    using R = AddonCompatibility;
    return record<R>("AddonCompatibility",
                     req("minimumHostApi", &R::minimum_host_api),
                     req("maximumHostApi", &R::maximum_host_api))
        .strict();
}

struct CapabilityRequest {
    CapabilityId id = CapabilityId::WorkspaceRead;
    bool required = false;
    std::vector<std::string> scopes;

    bool operator==(const CapabilityRequest&) const = default;
};

constexpr auto record_fields(const CapabilityRequest*) {
    using namespace records;
    using R = CapabilityRequest;
    return record<R>("CapabilityRequest", req("id", &R::id), req("required", &R::required), req("scopes", &R::scopes))
        .strict();
}

enum class UiContributionKind : std::uint8_t { Menu, Settings, StatusItem, Panel, Form, Table, Tree, Notification };

constexpr auto keyword_spellings(const UiContributionKind*) {
    using K = UiContributionKind;
    return records::keyword<K>("UiContributionKind", {
                                                         {K::Menu, "menu"},
                                                         {K::Settings, "settings"},
                                                         {K::StatusItem, "statusItem"},
                                                         {K::Panel, "panel"},
                                                         {K::Form, "form"},
                                                         {K::Table, "table"},
                                                         {K::Tree, "tree"},
                                                         {K::Notification, "notification"},
                                                     });
}

enum class UiPlacement : std::uint8_t {
    CommandPalette,
    RepositoryMenu,
    Settings,
    StatusBar,
    LeftPanel,
    RightPanel,
    BottomPanel,
};

constexpr auto keyword_spellings(const UiPlacement*) {
    using P = UiPlacement;
    return records::keyword<P>("UiPlacement", {
                                                  {P::CommandPalette, "commandPalette"},
                                                  {P::RepositoryMenu, "repositoryMenu"},
                                                  {P::Settings, "settings"},
                                                  {P::StatusBar, "statusBar"},
                                                  {P::LeftPanel, "leftPanel"},
                                                  {P::RightPanel, "rightPanel"},
                                                  {P::BottomPanel, "bottomPanel"},
                                              });
}

struct UiContribution {
    std::string id;
    UiContributionKind kind = UiContributionKind::Menu;
    std::string title;
    UiPlacement placement = UiPlacement::CommandPalette;
    std::optional<std::string> command_id;  // the contributed command the element runs, if any
    std::vector<CapabilityId> required_capabilities;
    std::vector<UiField> fields;

    bool operator==(const UiContribution&) const = default;
};

constexpr auto record_fields(const UiContribution*) {
    using namespace records;
    using R = UiContribution;
    return record<R>("UiContribution",
                     req("id", &R::id),
                     req("kind", &R::kind),
                     req("title", &R::title),
                     req("placement", &R::placement),
                     opt("commandId", &R::command_id),
                     req("requiredCapabilities", &R::required_capabilities),
                     req("fields", &R::fields))
        .strict();
}

struct AddonSource {
    std::string repository_url;
    std::string repository_path = ".";
    std::string commit;

    bool operator==(const AddonSource&) const = default;
};

constexpr auto record_fields(const AddonSource*) {
    using namespace records;
    using R = AddonSource;
    return record<R>("AddonSource",
                     req("repositoryUrl", &R::repository_url),
                     def("repositoryPath", &R::repository_path),
                     req("commit", &R::commit))
        .strict();
}

struct AddonLicense {
    std::string spdx;
    std::string file;

    bool operator==(const AddonLicense&) const = default;
};

constexpr auto record_fields(const AddonLicense*) {
    using namespace records;
    return record<AddonLicense>("AddonLicense", req("spdx", &AddonLicense::spdx), req("file", &AddonLicense::file))
        .strict();
}

struct PackageFile {
    std::string path;
    std::string sha256;  // 64 lower-case hex digits once validated; read as any text

    bool operator==(const PackageFile&) const = default;
};

constexpr auto record_fields(const PackageFile*) {
    using namespace records;
    return record<PackageFile>("PackageFile", req("path", &PackageFile::path), req("sha256", &PackageFile::sha256))
        .strict();
}

struct AddonManifest {
    std::string schema_version;
    std::string id;
    std::string name;
    std::string version;
    std::string publisher_id;
    std::string description;
    AddonCompatibility compatibility;
    std::string entry_component;
    std::vector<SupportedPlatform> platforms;
    std::vector<CapabilityRequest> capabilities;
    std::vector<CommandContribution> commands;
    std::vector<UiContribution> ui_contributions;
    AddonSource source;
    AddonLicense license;
    std::string privacy_url;
    std::string support_url;
    std::vector<PackageFile> files;

    bool operator==(const AddonManifest&) const = default;
};

constexpr auto record_fields(const AddonManifest*) {
    using namespace records;
    using R = AddonManifest;
    return record<R>("AddonManifest",
                     req("schemaVersion", &R::schema_version),
                     req("id", &R::id),
                     req("name", &R::name),
                     req("version", &R::version),
                     req("publisherId", &R::publisher_id),
                     req("description", &R::description),
                     req("compatibility", &R::compatibility),
                     req("entryComponent", &R::entry_component),
                     req("platforms", &R::platforms),
                     req("capabilities", &R::capabilities),
                     req("commands", &R::commands),
                     req("uiContributions", &R::ui_contributions),
                     req("source", &R::source),
                     req("license", &R::license),
                     req("privacyUrl", &R::privacy_url),
                     req("supportUrl", &R::support_url),
                     req("files", &R::files))
        .strict();
}

// The development manifest of addon_registry_import_manifest: the path must name a regular file
// of at most kManifestImportLimit bytes holding exactly one AddonManifest in JSON. Throws
// AppError: invalid argument for an empty path ("manifest path is required"), a path that is not
// a regular file ("manifest path must reference a JSON file") or a file over the limit ("add-on
// manifest exceeds the 1048576 byte limit"); io for a path that cannot be resolved or a file
// that cannot be read as UTF-8; json for any reading failure of the text.
AddonManifest read_manifest_import_file(const std::string& manifest_path);

}  // namespace qm::addons
