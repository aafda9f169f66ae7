#pragma once
// The Laravel lists read with regular expressions from a few conventional folders, for when the
// Laravel index cannot be built: controllers and routes (linked to each other's actions), models
// with their relations, migrations with their schema operations, Blade templates and console
// commands. Textual approximations, not a PHP parser: each looks for fixed forms and ignores the
// rest. Every list holds at most kLaravelListCap records; reaching it sets `truncated`.
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/php/records.hpp"

namespace qm::php {

inline constexpr std::size_t kLaravelListCap = 1500;

// The regular files below `folder` with the extension exactly "php", links not followed, pruned
// folders not entered, sorted component by component.
std::vector<std::filesystem::path> list_php_files(const std::filesystem::path& folder);

// The text of a file below `root` of at most kScanFileLimit bytes, read where the path gate judged
// it (read_beneath); nothing when it does not exist, is larger, or lies out of `root` (a link
// leading out, or a folder swapped for one since a walk listed it). Throws AppError Io when it
// cannot be read (a FIFO or a device in its place is never waited on) or is not UTF-8.
std::optional<std::string> read_text_file(const std::filesystem::path& root, const std::filesystem::path& path);

// The first namespace statement's name, the first class declaration's name.
std::optional<std::string> php_namespace(std::string_view text);
std::optional<std::string> php_class_name(std::string_view text);

// The texts of every quoted string (without quotes holding either quote character), in order.
std::vector<std::string> quoted_strings(std::string_view text);

// The first quoted argument of a call `name(...)`.
std::optional<std::string> call_string_arg(std::string_view text, std::string_view name);

// The quoted value assigned to `$name`; the quoted texts inside the array assigned to `$name`.
std::optional<std::string> php_string_property(std::string_view text, std::string_view name);
std::vector<std::string> php_array_property(std::string_view text, std::string_view name);

// The arguments (or the options) of an Artisan signature, in its order.
enum class SignatureParts { Arguments, Options };
std::vector<ArtisanParameter> parse_signature_parameters(std::string_view signature, SignatureParts parts);

// The class names and fully qualified names of controllers, to resolve a route's controller text.
using ControllerLookup = std::map<std::string, std::string>;

struct ScanRoots {
    const std::filesystem::path& repo_root;
    const std::filesystem::path& laravel_root;
};

std::vector<LaravelController> scan_controllers(const ScanRoots& roots, bool& truncated);
ControllerLookup controller_lookup(const std::vector<LaravelController>& controllers);
// `route_files` are repository-relative.
std::vector<LaravelRoute> scan_routes(const std::filesystem::path& repo_root, const std::vector<std::string>& route_files,
                                      const ControllerLookup& lookup, bool& truncated);
// Fills each action's route names and URIs from the routes whose handler it is.
void link_controller_routes(std::vector<LaravelController>& controllers, const std::vector<LaravelRoute>& routes);
std::vector<LaravelModel> scan_models(const ScanRoots& roots, bool& truncated);
std::vector<LaravelMigration> scan_migrations(const ScanRoots& roots, bool& truncated);
std::vector<BladeTemplate> scan_blade_templates(const ScanRoots& roots, bool& truncated);
// The suggested commands, then the application's own, within one cap.
std::vector<ArtisanCommand> scan_artisan_commands(const ScanRoots& roots, bool& truncated);

// The five commands every Laravel application answers, offered first in the Artisan box.
std::vector<ArtisanCommand> suggested_artisan_commands();

// Sorts by name (stable) and keeps the first of each run of equal names, so a suggested command
// wins over a scanned one of the same name.
void finish_artisan_commands(std::vector<ArtisanCommand>& commands);

}  // namespace qm::php
