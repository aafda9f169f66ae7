/*
 * Finds route declarations by searching the text for the facade and matching brackets, without
 * parsing PHP. index_scan_routes takes the URI and handler from the call's arguments, and the name
 * and middleware from the calls chained after it; read_handler sorts the handler into closure,
 * controller or plain text. The text is expected with its comments already blanked, or a route
 * that is commented out would be listed.
 */
#include <algorithm>
#include <array>

#include "core/platform/utf8.hpp"
#include "features/php/laravel_index/laravel_index.hpp"

namespace qm::php {
namespace {

constexpr std::string_view kFacade = "Route::";
constexpr std::array<std::string_view, 7> kVerbs = {"get", "post", "put", "patch", "delete", "any", "match"};

bool is_word_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }
bool is_class_char(char c) { return is_word_char(c) || c == '\\'; }

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view strip_backslashes(std::string_view text) {
    while (!text.empty() && text.front() == '\\') text.remove_prefix(1);
    while (!text.empty() && text.back() == '\\') text.remove_suffix(1);
    return text;
}

// What handles the route, from its handler argument.
void read_handler(std::string_view arg, LaravelIndexRoute& route) {
    arg = utf8::trim_white_space(arg);
    // This test has to come first: a closure's body may itself mention "X::class" or hold quoted
    // strings, and the branches below would take those for the handler.
    if (arg.find("function") != std::string_view::npos || arg.find("fn ") != std::string_view::npos ||
        arg.starts_with("fn(")) {
        route.action = "closure";
        return;
    }
    if (std::size_t cls = arg.find("::class"); cls != std::string_view::npos) {
        // Walks back from "::class" over name characters. "[PostController::class, 'show']" stops
        // at the bracket and gives "PostController@show"; a bare "PostController::class" keeps the
        // default and gives "PostController@__invoke".
        std::size_t begin = cls;
        while (begin > 0 && is_class_char(arg[begin - 1])) --begin;
        std::string_view controller = strip_backslashes(utf8::trim_white_space(arg.substr(begin, cls - begin)));
        if (!controller.empty()) {
            std::string method = "__invoke";
            if (std::size_t open = arg.find('['); open != std::string_view::npos) {
                if (auto close = index_matching_close(arg, open, '[', ']')) {
                    auto parts = index_split_arguments(arg.substr(open + 1, *close - open - 1));
                    if (parts.size() >= 2)
                        if (auto quoted = index_first_quoted(parts[1])) method = std::move(*quoted);
                }
            }
            route.controller = std::string(controller);
            route.action = std::string(controller) + "@" + method;
            route.controller_method = std::move(method);
            return;
        }
    }
    // "PostController@index" is split into controller and method, while a string without "@" sets
    // the action alone.
    if (auto quoted = index_first_quoted(arg)) {
        if (std::size_t at = quoted->find('@'); at != std::string::npos) {
            route.controller = std::string(strip_backslashes(std::string_view(*quoted).substr(0, at)));
            route.controller_method = quoted->substr(at + 1);
        }
        route.action = std::move(*quoted);
        return;
    }
    // Other expressions, such as a variable, are kept as their source text.
    if (!arg.empty()) route.action = std::string(arg);
}

}  // namespace

std::vector<LaravelIndexRoute> index_scan_routes(std::string_view text, const std::string& rel_path) {
    std::vector<LaravelIndexRoute> routes;
    // The search resumes just after the facade, not after the statement, so routes inside a
    // group's closure are found on their own. The group call itself is skipped because its word is
    // not one of the verbs.
    for (std::size_t at = text.find(kFacade); at != std::string_view::npos; at = text.find(kFacade, at + kFacade.size())) {
        std::size_t verb_end = at + kFacade.size();
        while (verb_end < text.size() && is_word_char(text[verb_end])) ++verb_end;
        const std::string_view verb = text.substr(at + kFacade.size(), verb_end - at - kFacade.size());
        // PHP method names ignore letter case, so "Route::GET(" has to match as well.
        const std::string lowered = ascii_lower(verb);
        if (std::find(kVerbs.begin(), kVerbs.end(), lowered) == kVerbs.end()) continue;
        const std::size_t open = index_skip_whitespace(text, verb_end);
        if (open >= text.size() || text[open] != '(') continue;
        auto close = index_matching_close(text, open, '(', ')');
        if (!close) continue;
        auto end = index_statement_end(text, at);
        // The tail is cut between the closing bracket and the statement's end, so a match whose
        // statement ends before its bracket is dropped.
        if (!end || *end < *close) continue;

        LaravelIndexRoute route;
        route.rel_path = rel_path;
        // Lines count from 1, and a declaration spread over several lines is placed where its
        // facade stands.
        route.line = 1 + static_cast<std::uint32_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        const auto args = index_split_arguments(text.substr(open + 1, *close - open - 1));
        std::size_t uri_arg = 0;
        // "match" takes its methods first, which moves the URI and the handler one argument along:
        // match(['get', 'post'], '/x', ...) gives GET and POST with the URI from argument 1. When
        // no method is quoted, "MATCH" takes their place.
        if (lowered == "match") {
            if (!args.empty())
                for (auto& [method, offset] : index_quoted_strings(args[0])) route.methods.push_back(ascii_upper(method));
            if (route.methods.empty()) route.methods.push_back("MATCH");
            uri_arg = 1;
        } else {
            route.methods.push_back(ascii_upper(verb));
        }
        if (uri_arg < args.size()) {
            route.uri = index_first_quoted(args[uri_arg]);
            if (uri_arg + 1 < args.size()) read_handler(args[uri_arg + 1], route);
        }
        // Only the text after the call's own bracket is searched, so a name( or middleware( inside
        // the handler is not taken for the route's.
        const std::string_view tail = text.substr(*close + 1, *end - *close - 1);
        if (auto name = index_call_arguments(tail, "name")) route.name = index_first_quoted(*name);
        if (auto middleware = index_call_arguments(tail, "middleware"))
            for (auto& [value, offset] : index_quoted_strings(*middleware)) route.middleware.push_back(std::move(value));
        routes.push_back(std::move(route));
    }
    return routes;
}

}  // namespace qm::php
