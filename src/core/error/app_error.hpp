#pragma once
// The application-wide error: a closed set of kinds, each with a fixed text template.
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

enum class ErrorKind { Git, Io, TomlDe, TomlSer, Json, Walk, Sqlite, RepoNotFound, Invalid, Other };

class AppError : public std::exception {
public:
    AppError(ErrorKind kind, std::string payload);

    static AppError git(std::string message) { return {ErrorKind::Git, std::move(message)}; }
    static AppError io(std::string message) { return {ErrorKind::Io, std::move(message)}; }
    // "<system description> (os error N)", the form every I/O failure text takes.
    static AppError io_errno(int err);
    static AppError toml_de(std::string message) { return {ErrorKind::TomlDe, std::move(message)}; }
    static AppError toml_ser(std::string message) { return {ErrorKind::TomlSer, std::move(message)}; }
    static AppError json(std::string message) { return {ErrorKind::Json, std::move(message)}; }
    static AppError walk(std::string message) { return {ErrorKind::Walk, std::move(message)}; }
    static AppError sqlite(std::string message) { return {ErrorKind::Sqlite, std::move(message)}; }
    static AppError repo_not_found(std::string path) { return {ErrorKind::RepoNotFound, std::move(path)}; }
    static AppError invalid(std::string message) { return {ErrorKind::Invalid, std::move(message)}; }
    static AppError other(std::string message) { return {ErrorKind::Other, std::move(message)}; }

    ErrorKind kind() const noexcept { return kind_; }
    const std::string& payload() const noexcept { return payload_; }
    // The display text: the kind's template with the payload in place of the braces.
    const std::string& text() const noexcept { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

    // Parts of the text the user-error sanitiser leaves as they stand: what the caller itself
    // gave (the path a bridge client sent, echoed back to it) or an example this program's own
    // sentence names. Only exact occurrences in the text count; an error rebuilt from this one's
    // text keeps none.
    AppError& keep(std::string part) & {
        if (!part.empty()) kept_.push_back(std::move(part));
        return *this;
    }
    AppError&& keep(std::string part) && { return std::move(keep(std::move(part))); }
    const std::vector<std::string>& kept() const noexcept { return kept_; }

private:
    ErrorKind kind_;
    std::string payload_;
    std::string text_;
    std::vector<std::string> kept_;
};

// The system's description of an errno value followed by " (os error N)".
std::string os_error_text(int err);

// Removes the user-info part ("user:pass@") of every URL authority in the text.
std::string strip_url_credentials(std::string_view text);

}  // namespace qm
