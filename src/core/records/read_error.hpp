#pragma once
// The two failures of the records layer: a value that cannot be read, a value that cannot be written.
#include <cstddef>
#include <stdexcept>
#include <string>

namespace qm::records {

// A record or value that could not be read. message() is the bare reason ("missing field `url`");
// what() is the full text: the bare reason for an already parsed value, the reason followed by
// " at line L column C" for JSON text, and the framed offending line for TOML text.
class ReadError : public std::runtime_error {
public:
    explicit ReadError(std::string message);
    ReadError(std::string message, const std::string& full_text, std::size_t line, std::size_t column);

    const std::string& message() const noexcept { return message_; }
    // 1-based; 0 when the value had no place in a text.
    std::size_t line() const noexcept { return line_; }
    std::size_t column() const noexcept { return column_; }

private:
    std::string message_;
    std::size_t line_ = 0;
    std::size_t column_ = 0;
};

// A value that cannot be written: a string that is not UTF-8, a value the format cannot hold.
struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace qm::records
