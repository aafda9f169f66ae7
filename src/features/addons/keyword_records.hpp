#pragma once
// The keywords of the add-on registry, the package store and the add-on manifests: where an
// add-on came from, how far its package is trusted, the platforms it runs on, and the choices a
// manifest's task and change sources offer. Each is one of a fixed set of words, compared
// exactly (case included) and written as that word; the records that hold them name them here.
#include <cstdint>

#include "core/records/fields.hpp"

namespace qm::addons {

// `origin` of a registered add-on (registry.json).
enum class AddonOrigin : std::uint8_t { BuiltinDiagnostics, ImportedManifest, InstalledPackage };

constexpr auto keyword_spellings(const AddonOrigin*) {
    return records::keyword<AddonOrigin>("AddonOrigin", {
                                                            {AddonOrigin::BuiltinDiagnostics, "builtinDiagnostics"},
                                                            {AddonOrigin::ImportedManifest, "importedManifest"},
                                                            {AddonOrigin::InstalledPackage, "installedPackage"},
                                                        });
}

// `trust` of a package: verified by its signature, or a developer's unsigned package.
enum class PackageTrust : std::uint8_t { Signed, DeveloperUnsigned };

constexpr auto keyword_spellings(const PackageTrust*) {
    return records::keyword<PackageTrust>("PackageTrust", {
                                                              {PackageTrust::Signed, "signed"},
                                                              {PackageTrust::DeveloperUnsigned, "developerUnsigned"},
                                                          });
}

// An operating system an add-on runs on, or the one the program runs on.
enum class SupportedPlatform : std::uint8_t { Windows, Macos, Linux };

constexpr auto keyword_spellings(const SupportedPlatform*) {
    return records::keyword<SupportedPlatform>("SupportedPlatform", {
                                                                        {SupportedPlatform::Windows, "windows"},
                                                                        {SupportedPlatform::Macos, "macos"},
                                                                        {SupportedPlatform::Linux, "linux"},
                                                                    });
}

// Which tests an add-on's task source lets a command run: the whole suite, the ones that failed,
// or those of one file. The manifest lists the kinds it accepts as plain words; the tests a run
// then picks travel with the run, not in the manifest.
enum class TaskRunSelection : std::uint8_t { All, Failed, File };

constexpr auto keyword_spellings(const TaskRunSelection*) {
    return records::keyword<TaskRunSelection>("TaskRunSelection", {
                                                                      {TaskRunSelection::All, "all"},
                                                                      {TaskRunSelection::Failed, "failed"},
                                                                      {TaskRunSelection::File, "file"},
                                                                  });
}

// What a change or fleet source compares against: the working tree's uncommitted changes, or the
// current branch against its upstream.
enum class ChangedAgainst : std::uint8_t { WorkingTree, Upstream };

constexpr auto keyword_spellings(const ChangedAgainst*) {
    return records::keyword<ChangedAgainst>("ChangedAgainst", {
                                                                  {ChangedAgainst::WorkingTree, "workingTree"},
                                                                  {ChangedAgainst::Upstream, "upstream"},
                                                              });
}

}  // namespace qm::addons
