/*
 * Presents a window of bytes in a file as an ordinary FILE* by giving fopencookie its own read,
 * seek and close callbacks. open_file_range checks the window against the file's length and hands
 * a Range to the new stream. Each callback then gets that Range as its cookie, and closing the
 * stream closes the underlying file and frees the Range.
 */
#include "host/file_range.h"

#include <sys/types.h>

#include <cerrno>
#include <cstring>

#include "host/system.h"

namespace host {
namespace {

struct Range {
  FILE* file;
  uint64_t offset;
  uint64_t size;
  uint64_t pos;  // relative to the range
};

ssize_t range_read(void* cookie, char* buf, size_t n) {
  auto* r = static_cast<Range*>(cookie);
  // A seek may leave pos beyond size, and the unsigned subtraction below would then wrap.
  if (r->pos >= r->size) return 0;
  uint64_t left = r->size - r->pos;
  if (n > left) n = static_cast<size_t>(left);
  // range_seek only changes pos, so the file is positioned here: offset 100 and pos 20 read from
  // byte 120.
  if (std::fseek(r->file, static_cast<long>(r->offset + r->pos), SEEK_SET) != 0) return -1;
  size_t got = std::fread(buf, 1, n, r->file);
  if (got == 0 && std::ferror(r->file)) return -1;
  r->pos += got;
  return static_cast<ssize_t>(got);
}

int range_seek(void* cookie, off64_t* where, int whence) {
  auto* r = static_cast<Range*>(cookie);
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(r->pos) : int64_t(r->size);
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
    errno = EINVAL;
    return -1;
  }
  int64_t target = base + *where;
  if (target < 0) {
    errno = EINVAL;
    return -1;
  }
  r->pos = static_cast<uint64_t>(target);
  *where = target;
  return 0;
}

int range_close(void* cookie) {
  auto* r = static_cast<Range*>(cookie);
  int rc = std::fclose(r->file);
  delete r;
  return rc;
}

}  // namespace

FILE* open_file_range(std::string_view sjis_path, uint64_t offset, uint64_t size,
                      const char* mode) {
  if (!mode || mode[0] != 'r' || std::strchr(mode, '+') || std::strchr(mode, 'w') ||
      std::strchr(mode, 'a'))
    return nullptr;
  FILE* f = open_file(sjis_path, "rb");
  if (!f) return nullptr;
  if (std::fseek(f, 0, SEEK_END) != 0) {
    std::fclose(f);
    return nullptr;
  }
  long length = std::ftell(f);
  // Subtracting avoids a wrapping offset + size: length 100 and offset 90 leave 10, so size 11 is
  // refused.
  if (length < 0 || offset > uint64_t(length) || size > uint64_t(length) - offset) {
    std::fclose(f);
    return nullptr;
  }
  auto* r = new Range{f, offset, size, 0};
  cookie_io_functions_t io{range_read, nullptr, range_seek, range_close};
  FILE* out = fopencookie(r, "r", io);
  if (!out) {
    std::fclose(f);
    delete r;
  }
  return out;
}

}  // namespace host
