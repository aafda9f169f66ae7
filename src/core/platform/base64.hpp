#pragma once
// Base64 text of bytes (RFC 4648): the standard alphabet with "=" padding, and the URL-safe
// alphabet without padding. No line breaks in either.
#include <string>
#include <string_view>

namespace qm::base64 {

std::string encode(std::string_view bytes);
std::string encode_url_unpadded(std::string_view bytes);

}  // namespace qm::base64
