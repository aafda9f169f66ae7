#include "features/bridge/state.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>

#include <fmt/format.h>

#include "core/platform/panic.hpp"

namespace qm::bridge {
namespace {

// A fresh random text of the capability token's length for each field. It is never stored or
// handed to anyone, so no client can present it: unlike a fixed word, it cannot be guessed
// from the program.
std::shared_ptr<const std::string> placeholder_token() {
    std::array<unsigned char, 32> bytes{};
    size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            panic::panic(fmt::format("secure random source unavailable (os error {})", errno));
        }
        filled += static_cast<size_t>(n);
    }
    std::string text;
    text.reserve(64);
    for (unsigned char b : bytes) text += fmt::format("{:02x}", b);
    return std::make_shared<const std::string>(std::move(text));
}

}  // namespace

std::shared_ptr<McpAccessState> new_mcp_access_state() {
    auto access = std::make_shared<McpAccessState>();
    access->read_token = placeholder_token();
    access->write_token = placeholder_token();
    return access;
}

}  // namespace qm::bridge
