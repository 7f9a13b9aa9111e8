/*
 * Converts text between CP932 and UTF-8 through iconv, and compares strings without regard to
 * ASCII case. Both converters return pure ASCII input as a copy and send the rest to convert,
 * which puts a question mark where iconv rejects the input.
 */
#include "host/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>
#include <string_view>

namespace host {
namespace {

std::string convert(std::string_view in, const char* to, const char* from) {
  const bool from_utf8 = std::string_view(from) == "UTF-8";
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  iconv_t cd = iconv_open(to, from);
  // With no converter available the text comes back unconverted.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  out.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  while (src_left > 0) {
    if (iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1)) break;
    // The output is full, but iconv has already advanced src and dst, so the loop resumes there.
    // resize may move the buffer, hence dst is rebuilt from its offset.
    if (errno == E2BIG) {
      size_t used = dst - out.data();
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dst_left = out.size() - used;
      continue;
    }
    // An invalid or cut sequence: show "?" for one byte (for UTF-8, one character) and go on.
    ++src;
    --src_left;
    if (from_utf8) {
      // Continuation bytes have the form 10xxxxxx; skipping them makes a rejected four-byte
      // character give one "?" instead of four.
      while (src_left > 0 && (static_cast<unsigned char>(*src) & 0xC0) == 0x80) {
        ++src;
        --src_left;
      }
    }
    if (dst_left == 0) {
      size_t used = dst - out.data();
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dst_left = out.size() - used;
    }
    *dst++ = '?';
    --dst_left;
    // Returns the converter to its initial state before it resumes after the skipped bytes.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(dst - out.data());
  iconv_close(cd);
  return out;
}

bool plain_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    // Adding 32 turns 'A' (65) into 'a' (97); bytes from 0x80 up must match exactly.
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

std::string sjis_to_utf8(std::string_view sjis) {
  if (plain_ascii(sjis)) return std::string(sjis);
  return convert(sjis, "UTF-8", "CP932");
}

std::string utf8_to_sjis(std::string_view utf8) {
  if (plain_ascii(utf8)) return std::string(utf8);
  return convert(utf8, "CP932", "UTF-8");
}

}  // namespace host
