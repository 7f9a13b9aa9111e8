// kvtenc: writes KVT and KV8 pictures from PNG, BMP, JPEG, KVT or KV8 files.
//   kvtenc [--kv8] [--literal] [--key TEXT] [--diff BASE_PICTURE --base-name NAME] INPUT OUTPUT
// --kv8 writes an 8-bit picture (the input must decode to an 8-bit page: an 8-bit BMP or a KV8).
// --literal writes literal runs only. --key scrambles with the picture key made from TEXT.
// --diff writes a difference picture: pixels equal to BASE_PICTURE's become pure red, and the
// file names NAME (a file name with its extension) as its base.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/kvt_encode.h"
#include "graphics/kvt.h"
#include "graphics/page.h"
#include "graphics/pic_readers.h"
#include "host/system.h"
#include "platform/hash.h"
#include "platform/sources_testing.h"
#include "vm/error.h"

namespace {

FILE* open_native(const char* name, const char* mode) { return std::fopen(name, mode); }
int exists_native(const char* name) {
  FILE* f = std::fopen(name, "rb");
  if (!f) return 0;
  std::fclose(f);
  return 1;
}
int64_t size_native(const char* name) {
  uint64_t n = 0;
  return host::file_size(name, &n) ? static_cast<int64_t>(n) : 0;
}

std::string lower_ext(const std::string& path) {
  size_t dot = path.rfind('.');
  return dot == std::string::npos ? "" : sjis_lower(path.substr(dot));
}

page* load_any(const std::string& path) {
  std::string ext = lower_ext(path);
  if (ext == ".png") return png_load(path.c_str());
  if (ext == ".bmp") return bmp_load(path.c_str());
  if (ext == ".jpg" || ext == ".jpeg") return jpeg_load(path.c_str());
  if (ext == ".kvt") return kvt_load(path.c_str());
  if (ext == ".kv8") return kv8_load(path.c_str());
  return nullptr;
}

std::vector<uint8_t> packed(const page* p) {
  int bpp = p->is_8bit ? 1 : 3;
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(p->width) * p->height * bpp);
  for (int y = 0; y < p->height; ++y) {
    const uint8_t* row = p->bits + static_cast<size_t>(y) * p->pitch;
    out.insert(out.end(), row, row + static_cast<size_t>(p->width) * bpp);
  }
  return out;
}

int usage() {
  std::fprintf(
      stderr,
      "usage: kvtenc [--kv8] [--literal] [--key TEXT] [--diff BASE_PICTURE --base-name NAME] INPUT OUTPUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool kv8 = false, literal = false;
  std::string key, diff, base_name, input, output;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--kv8")
      kv8 = true;
    else if (a == "--literal")
      literal = true;
    else if (a == "--key" && i + 1 < argc)
      key = argv[++i];
    else if (a == "--diff" && i + 1 < argc)
      diff = argv[++i];
    else if (a == "--base-name" && i + 1 < argc)
      base_name = argv[++i];
    else if (!a.empty() && a[0] == '-')
      return usage();
    else if (input.empty())
      input = a;
    else if (output.empty())
      output = a;
    else
      return usage();
  }
  if (input.empty() || output.empty() || (!diff.empty() && base_name.empty()) ||
      (kv8 && !diff.empty()))
    return usage();
  // The pictures are native paths, not names in a game's data sources.
  const src_file_override native{open_native, exists_native, size_native};
  src_file_override_set(&native);
  vm_error_set_hook([](const char* t) { std::fprintf(stderr, "kvtenc: %s\n", t); });
  page* p = exists_native(input.c_str()) ? load_any(input) : nullptr;
  if (!p) {
    std::fprintf(stderr, "kvtenc: cannot read %s\n", input.c_str());
    return 1;
  }
  std::vector<uint8_t> file;
  if (kv8) {
    if (!p->is_8bit) {
      std::fprintf(stderr, "kvtenc: %s is not an 8-bit picture\n", input.c_str());
      return 1;
    }
    uint8_t palette[768];
    for (int i = 0; i < 256; ++i) {
      palette[3 * i] = p->palette[i].blue;
      palette[3 * i + 1] = p->palette[i].green;
      palette[3 * i + 2] = p->palette[i].red;
    }
    auto px = packed(p);
    file = kv8_encode_file(px.data(), p->width, p->height, palette, !literal);
  } else {
    if (p->is_8bit) {
      page* full = page_new_rgb(p->width, p->height, 0);
      for (int y = 0; y < p->height; ++y)
        for (int x = 0; x < p->width; ++x) {
          const page_rgbquad& c = p->palette[p->bits[y * p->pitch + x]];
          uint8_t* o = full->bits + y * full->pitch + 3 * x;
          o[0] = c.blue;
          o[1] = c.green;
          o[2] = c.red;
        }
      p = full;
    }
    auto px = packed(p);
    if (!diff.empty()) {
      page* b = exists_native(diff.c_str()) ? load_any(diff) : nullptr;
      if (!b || b->is_8bit || b->width != p->width || b->height != p->height) {
        std::fprintf(stderr, "kvtenc: %s is not a 24-bit picture of the same size\n", diff.c_str());
        return 1;
      }
      auto bp = packed(b);
      for (size_t i = 0; i + 2 < px.size(); i += 3)
        if (px[i] == bp[i] && px[i + 1] == bp[i + 1] && px[i + 2] == bp[i + 2]) {
          px[i] = 0;
          px[i + 1] = 0;
          px[i + 2] = 255;
        }
    }
    kvt_encode_options opt;
    opt.copies = !literal;
    opt.scrambled = !key.empty();
    opt.base_name = base_name;
    if (!key.empty()) xor_key_from_string(key.c_str());
    file = kvt_encode_file(px.data(), p->width, p->height, opt);
  }
  if (!host::atomic_write(output, file)) {
    std::fprintf(stderr, "kvtenc: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
