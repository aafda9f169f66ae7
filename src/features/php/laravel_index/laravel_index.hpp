#pragma once
// The Laravel index: a Laravel application's routes, controllers with their public methods,
// models with their tables, migrations with their schema operations, Blade templates and console
// commands, read once from the PHP sources. It works on text, not on a syntax tree: comments are
// blanked out, then each file is scanned by lines, keywords, quoted strings and balanced
// brackets, without regular expressions. Built anew on every call and kept nowhere.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/app_error.hpp"

namespace qm::php {

// Paths are relative to the scan root with "/" separators; lines count from 1.
struct LaravelIndexRoute {
    std::vector<std::string> methods;  // upper case
    std::vector<std::string> middleware;
    std::string rel_path;
    std::uint32_t line = 0;  // of "Route::"
    std::optional<std::string> uri;
    std::optional<std::string> name;
    std::optional<std::string> action;
    std::optional<std::string> controller;
    std::optional<std::string> controller_method;
};

struct LaravelIndexMethod {
    std::string name;
    std::string rel_path;
    std::uint32_t line = 0;
};

struct LaravelIndexController {
    std::string name;
    std::string fqcn;  // the name alone without a namespace
    std::vector<LaravelIndexMethod> methods;
    std::string rel_path;
    std::uint32_t line = 0;  // of the class declaration
};

struct LaravelIndexModel {
    std::string name;
    std::string fqcn;
    std::string derived_table;  // the class name in snake case, then "s"
    std::string rel_path;
    std::uint32_t line = 0;
    std::optional<std::string> table;  // the file's $table value
};

struct LaravelIndexOperation {
    std::string kind;  // the word after "Schema::", as written
    std::string table;
    std::string rel_path;
    std::uint32_t line = 0;
    std::optional<std::string> new_table;  // for "rename"
};

struct LaravelIndexMigration {
    std::string name;  // the file name without its last extension
    std::vector<LaravelIndexOperation> operations;
    std::string rel_path;
    std::uint32_t line = 1;
    std::optional<std::string> class_name;
};

struct LaravelIndexTemplate {
    std::string name;  // the dotted view name
    std::string rel_path;
    std::uint32_t line = 1;
};

struct LaravelIndexCommand {
    std::string class_name;
    std::string fqcn;
    std::string rel_path;
    std::uint32_t line = 0;
    std::optional<std::string> signature;
    std::optional<std::string> description;
};

// Each list sorted by path, then line, equal keys in scan order.
struct LaravelIndex {
    std::vector<LaravelIndexRoute> routes;
    std::vector<LaravelIndexController> controllers;
    std::vector<LaravelIndexModel> models;
    std::vector<LaravelIndexMigration> migrations;
    std::vector<LaravelIndexTemplate> templates;
    std::vector<LaravelIndexCommand> commands;
};

// The index of the application at `root`, or the first failure to list a folder or to read a
// listed file as UTF-8 (AppError Io). Folder links are followed only while they stay inside
// `root`, and a folder already listed is never listed again, so links cannot loop or leave the
// application.
std::expected<LaravelIndex, AppError> laravel_index_scan(const std::filesystem::path& root);

// The text helpers the scanners share; offsets are byte offsets into the text given.

// Comments ("//", "#" and "/* */" outside strings) turned into spaces, one per character, line
// breaks kept, so offsets of lines and line numbers stay those of the file.
std::string index_blank_comments(std::string_view text);

// Every complete quoted string ('...' or "...") with the offset of its opening quote; as in PHP,
// only an escaped quote or backslash loses its backslash.
std::vector<std::pair<std::string, std::size_t>> index_quoted_strings(std::string_view text);
std::optional<std::string> index_first_quoted(std::string_view text);

// The pieces between commas outside strings and brackets, trimmed; a last empty piece is dropped.
std::vector<std::string_view> index_split_arguments(std::string_view text);

// The offset of the `close` that balances the `open` at `position`, strings skipped.
std::optional<std::size_t> index_matching_close(std::string_view text, std::size_t position, char open, char close);

// The first ";" at or after `position` outside strings and brackets.
std::optional<std::size_t> index_statement_end(std::string_view text, std::size_t position);

std::size_t index_skip_whitespace(std::string_view text, std::size_t position);

// The text inside the brackets of the first chained call `->method(...)`.
std::optional<std::string_view> index_call_arguments(std::string_view text, std::string_view method);

// The first namespace statement's name, without "\" at either end.
std::optional<std::string> index_namespace(std::string_view text);

// The class declared on each line (at most one a line), with its line number.
std::vector<std::pair<std::string, std::uint32_t>> index_class_declarations(std::string_view text);

// The first quoted string assigned to `property` (such as "$table"), with its line number.
std::optional<std::pair<std::string, std::uint32_t>> index_property_string(std::string_view text,
                                                                          std::string_view property);

// The routes of one comment-blanked route file.
std::vector<LaravelIndexRoute> index_scan_routes(std::string_view blanked, const std::string& rel_path);

bool index_is_php_file(const std::filesystem::path& path);
bool index_is_blade_file(const std::filesystem::path& path);

}  // namespace qm::php
