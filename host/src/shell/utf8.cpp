/*
 * Decodes, checks, repairs and encodes UTF-8. The checking and repairing functions both step
 * through the text with one strict decoder, which moves the position forward on failure too, so
 * their loops always end. The UTF-16 conversion joins surrogate pairs and passes each code point
 * to the encoder.
 */
#include "utf8.hpp"

namespace veilora::shell {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

}  // namespace

// `pos` must be less than the size of `text`, since the lead byte is read without a check.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  // Continuation bytes needed and the range allowed for the first of them,
  // which rules out overlong forms, surrogates and values above U+10FFFF.
  int need = 0;
  unsigned char low = 0x80, high = 0xBF;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1, cp = lead & 0x1F;
  } else if (lead == 0xE0) {
    need = 2, low = 0xA0, cp = lead & 0x0F;
  } else if (lead == 0xED) {
    need = 2, high = 0x9F, cp = lead & 0x0F;
  } else if (lead >= 0xE1 && lead <= 0xEF) {
    need = 2, cp = lead & 0x0F;
  } else if (lead == 0xF0) {
    need = 3, low = 0x90, cp = lead & 0x07;
  } else if (lead == 0xF4) {
    need = 3, high = 0x8F, cp = lead & 0x07;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    need = 3, cp = lead & 0x07;
  } else {
    ++pos;
    return std::nullopt;
  }
  std::size_t next = pos + 1;
  // The narrowed range holds for the first continuation byte only, so each step resets it to
  // 80..BF. For E2 82 AC, cp goes from 2 to 0x82 to 0x20AC.
  for (int k = 0; k < need; ++k, ++next, low = 0x80, high = 0xBF) {
    if (next >= text.size() || byte(next) < low || byte(next) > high) {
      // The byte that broke the sequence starts anew.
      pos = next;
      return std::nullopt;
    }
    cp = (cp << 6) | (byte(next) & 0x3F);
  }
  pos = next;
  return cp;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (!next_code_point(text, pos)) return false;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t start = pos;
    if (next_code_point(bytes, pos)) {
      out.append(bytes.substr(start, pos - start));
    } else {
      // One replacement stands for the whole broken part: E2 82 41 gives one U+FFFD, and then the
      // 41 is kept as "A".
      out += REPLACEMENT;
    }
  }
  return out;
}

// The value is encoded unchecked; callers must rule out surrogates and anything above U+10FFFF.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::optional<std::string> utf8_from_utf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    // A low surrogate here has no high one before it, because a valid pair is consumed whole
    // below.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 == text.size()) return std::nullopt;
      char32_t low = text[i + 1];
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    }
    append_utf8(out, unit);
  }
  return out;
}

}  // namespace veilora::shell
