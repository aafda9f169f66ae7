#pragma once
// Base64 text of bytes (RFC 4648): the standard alphabet with "=" padding, and the URL-safe
// alphabet without padding. No line breaks in either.
//
// Decoding is strict, for texts that signatures and digests depend on: exactly one text spells a
// given byte string. Only the alphabet's 64 letters (and, standard, the padding) are accepted,
// no white space or line break; the standard form's length is a multiple of four with exactly
// the padding the last group needs, the unpadded form's never leaves one letter alone; and the
// bits the last letter carries beyond the last byte are zero. So re-encoding the bytes gives
// back the very text.
#include <optional>
#include <string>
#include <string_view>

namespace qm::base64 {

std::string encode(std::string_view bytes);
std::string encode_url_unpadded(std::string_view bytes);

// The bytes the text spells, or nothing when it is not the strict form.
std::optional<std::string> decode(std::string_view text);
std::optional<std::string> decode_url_unpadded(std::string_view text);

}  // namespace qm::base64
