/*
 * Holds the loaded glyph cache in g_cache and moves it between memory and its file.
 * font_cache_load first has font_cache_save write and unload the old cache, then fills g_cache
 * through glyph_cache_read or, when that fails, glyph_cache_start. The renderer then asks
 * glyph_cache_matches before it fetches or stores glyphs. Each stored glyph is appended to the
 * data block and sets dirty, which decides whether the next save writes a file.
 */
#include "text/glyph_cache.h"

#include <cstring>
#include <memory>

#include "host/system.h"
#include "platform/env.h"
#include "platform/sources.h"
#include "platform/sysutil.h"
#include "text/render.h"
#include "text/state.h"
#include "vm/user_data.h"

namespace {

// Bytes of the data block at most: far beyond every real cache, and safe in 32-bit offsets.
constexpr int64_t kDataMax = int64_t{1} << 30;

glyph_cache g_cache;  // the loaded cache

void put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more never shifts
// into a sign bit; FF FF FF FF reads as -1.
int32_t get32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                              uint32_t(p[3]) << 24);
}

// The face cut to at most `room` bytes at a character boundary.
std::string_view cut_face(std::string_view face, size_t room) {
  face = face.substr(0, std::min(face.size(), face.find('\0')));
  size_t n = 0;
  while (n < face.size()) {
    int len = text_char_length(face, n);
    // A character that would only partly fit is dropped whole: with room 3 and two two-byte
    // characters, n stops at 2.
    if (n + len > room) break;
    n += len;
  }
  return face.substr(0, n);
}

void set_face(glyph_cache_header* h, std::string_view face) {
  // Clearing the whole field supplies the terminator after at most 259 copied bytes and keeps
  // leftovers of a longer face out of the file.
  std::memset(h->face, 0, sizeof h->face);
  std::string_view f = cut_face(face, sizeof h->face - 1);
  std::memcpy(h->face, f.data(), f.size());
}

// Keeps the low 32 bits: a height of 1 << 30 times 4 is 2^32 and becomes 0.
int32_t wrap32(int64_t v) { return static_cast<int32_t>(v); }

// The cache's game path under the user-data root.
std::string user_cache_path(const std::string& name) { return user_data_path("savedata\\" + name); }

// Measures by seeking to the end, then rewinds because glyph_cache_read starts at the current
// position. The caller closes the file. A failed ftell gives size 0, which the reader refuses as
// shorter than a header.
FILE* open_loose(const std::string& game_path, int64_t* size) {
  FILE* f = host::open_file(game_path, "rb");
  if (!f) return nullptr;
  if (std::fseek(f, 0, SEEK_END) != 0) {
    std::fclose(f);
    return nullptr;
  }
  long n = std::ftell(f);
  std::rewind(f);
  *size = n < 0 ? 0 : n;
  return f;
}

}  // namespace

void glyph_cache_start(glyph_cache* c, std::string_view face, int32_t cell_w4, int32_t cell_h4) {
  glyph_cache_free(c);
  std::memset(&c->header, 0, sizeof c->header);
  set_face(&c->header, face);
  c->header.cell_w4 = cell_w4;
  c->header.cell_h4 = cell_h4;
  c->header.capacity = GLYPH_CACHE_STEP;
  // The first glyph lands at offset 4, since offset 0 means no glyph to glyph_cache_has.
  c->header.used = 4;
  c->data = static_cast<uint8_t*>(mem_alloc(GLYPH_CACHE_STEP));
  std::memset(c->data, 0, 4);
  c->dirty = 0;
}

void glyph_cache_store_in(glyph_cache* c, uint32_t code, int32_t w, const uint8_t* rows,
                          int32_t pitch) {
  int32_t n_rows = glyph_cache_rows(*c);
  // Widths beyond a byte would be kept cut while the data grew by the whole width.
  if (!c->data || code >= GLYPH_CACHE_CODES || w < 1 || w > 255 || n_rows < 1) return;
  int64_t bytes = int64_t{w} * n_rows;
  int64_t used = c->header.used;
  if (used + bytes > kDataMax) return;
  // The block grows while the glyph, counted four times over, would not fit with room to spare.
  int64_t capacity = c->header.capacity;
  while (int64_t{w} * c->header.cell_h4 + used + 16 >= capacity) capacity += GLYPH_CACHE_STEP;
  // With w 24 and cell_h4 96 the need is 2304 + used + 16. At used 4 that is 2324 and one step is
  // enough; at used 521968 it reaches 524288, equal to the capacity, and a second step is added.
  // Reallocation may move the block, so pointers into it do not outlive a store.
  if (capacity != c->header.capacity) {
    c->data = static_cast<uint8_t*>(mem_realloc(c->data, static_cast<int>(capacity)));
    c->header.capacity = static_cast<int32_t>(capacity);
  }
  c->header.advance[code] = static_cast<uint8_t>(w);
  // Storing a code again appends a new copy and points the code at it; the older bytes stay
  // counted in used.
  c->header.offset[code] = static_cast<int32_t>(used);
  for (int32_t r = 0; r < n_rows; ++r)
    std::memcpy(c->data + used + int64_t{r} * w, rows + int64_t{r} * pitch, size_t(w));
  c->header.used = static_cast<int32_t>(used + bytes);
  c->dirty = 1;
}

// Unsaved glyphs are lost here, so a save has to come first. The empty face is what marks the
// cache as unloaded.
void glyph_cache_free(glyph_cache* c) {
  if (c->data) mem_free(c->data);
  c->data = nullptr;
  c->header.face[0] = '\0';
  c->dirty = 0;
}

// The order and widths must mirror glyph_cache_read: 260 + 4 + 4 + 65536 + 262144 + 3 x 4 = 327960
// bytes, then the data.
std::vector<uint8_t> glyph_cache_file_bytes(const glyph_cache& c) {
  const glyph_cache_header& h = c.header;
  std::vector<uint8_t> out;
  out.reserve(size_t(GLYPH_CACHE_HEADER_BYTES) + size_t(std::max(h.used, 0)));
  out.insert(out.end(), h.face, h.face + sizeof h.face);
  put32(&out, uint32_t(h.cell_w4));
  put32(&out, uint32_t(h.cell_h4));
  out.insert(out.end(), h.advance, h.advance + GLYPH_CACHE_CODES);
  for (int32_t o : h.offset) put32(&out, uint32_t(o));
  put32(&out, uint32_t(h.capacity));
  put32(&out, uint32_t(h.used));
  put32(&out, h.pointer);
  if (c.data && h.used > 0) out.insert(out.end(), c.data, c.data + h.used);
  return out;
}

bool glyph_cache_read(FILE* f, int64_t size, std::string_view face, int32_t cell_w4,
                      int32_t cell_h4, glyph_cache* c) {
  if (!f || size < GLYPH_CACHE_HEADER_BYTES) return false;
  std::vector<uint8_t> head(GLYPH_CACHE_HEADER_BYTES);
  if (std::fread(head.data(), 1, head.size(), f) != head.size()) return false;
  auto h = std::make_unique<glyph_cache_header>();
  std::memcpy(h->face, head.data(), sizeof h->face);
  h->face[sizeof h->face - 1] = '\0';  // a face without its terminator ends at the field's end
  const uint8_t* p = head.data() + GLYPH_CACHE_FACE_BYTES;
  h->cell_w4 = get32(p);
  h->cell_h4 = get32(p + 4);
  std::memcpy(h->advance, p + 8, GLYPH_CACHE_CODES);
  p += 8 + GLYPH_CACHE_CODES;
  for (int i = 0; i < GLYPH_CACHE_CODES; ++i) h->offset[i] = get32(p + 4 * i);
  p += 4 * GLYPH_CACHE_CODES;
  // The stored capacity at p is passed over; it is worked out anew from used below.
  h->used = get32(p + 4);
  h->pointer = static_cast<uint32_t>(get32(p + 8));
  // Only the cache asked for: another face or size would be drawn with the wrong rows.
  if (std::string_view(h->face) != cut_face(face, sizeof h->face - 1) || h->cell_w4 != cell_w4 ||
      h->cell_h4 != cell_h4)
    return false;
  int64_t used = h->used;
  // The lower bound also turns away negative counts.
  if (used < 4 || used > size - GLYPH_CACHE_HEADER_BYTES || used > kDataMax) return false;
  int64_t capacity = used + GLYPH_CACHE_STEP;
  auto* data = static_cast<uint8_t*>(mem_alloc(static_cast<int>(capacity)));
  if (std::fread(data, 1, size_t(used), f) != size_t(used)) {
    mem_free(data);
    return false;
  }
  h->capacity = static_cast<int32_t>(capacity);
  // A glyph that reaches outside the data is taken as absent, never read.
  int64_t rows = cell_h4 / 4;
  for (int i = 0; i < GLYPH_CACHE_CODES; ++i) {
    if (h->offset[i] == 0 && h->advance[i] == 0) continue;
    int64_t off = h->offset[i];
    // With 24 rows, advance 12 and used 1000, offset 712 ends exactly at 1000 and stays, while 713
    // is cleared.
    if (rows < 1 || h->advance[i] == 0 || off < 4 || off + int64_t{h->advance[i]} * rows > used) {
      h->offset[i] = 0;
      h->advance[i] = 0;
    }
  }
  // The old block goes only after every check and read has passed, which is why a failure leaves c
  // untouched.
  glyph_cache_free(c);
  std::memcpy(&c->header, h.get(), sizeof c->header);
  c->data = data;
  c->dirty = 0;
  return true;
}

std::string glyph_cache_file_name(std::string_view face, int32_t cell_w4, int32_t cell_h4) {
  std::string safe(cut_face(face, GLYPH_CACHE_FACE_BYTES - 1));
  // Steps by whole characters because the second byte of a Shift-JIS character can equal a
  // backslash and must stay.
  for (size_t i = 0; i < safe.size(); i += text_char_length(safe, i)) {
    if (text_char_length(safe, i) == 1 && (safe[i] == '\\' || safe[i] == '/' || safe[i] == ':'))
      safe[i] = '_';
  }
  char tail[32];
  std::snprintf(tail, sizeof tail, "_%03dx%03d.fcd", cell_w4, cell_h4);
  // draw_char thickens glyphs only while this setting is 0, so the prefix keeps the differing
  // masks in separate files.
  return (env_font_cache_smart() != 0 ? "fca_" : "fc_") + safe + tail;
}

const glyph_cache& glyph_cache_loaded() { return g_cache; }

void glyph_cache_store(uint32_t code, int32_t w, const uint8_t* rows, int32_t pitch) {
  glyph_cache_store_in(&g_cache, code, w, rows, pitch);
}

// Writes only the glyph's own advance in columns, so the caller must have that much room in each
// row; text_render checks it first.
void glyph_cache_fetch(uint32_t code, uint8_t* rows, int32_t pitch) {
  if (!glyph_cache_has(g_cache, code)) return;
  int32_t w = g_cache.header.advance[code];
  const uint8_t* src = g_cache.data + g_cache.header.offset[code];
  for (int32_t r = 0, n = glyph_cache_rows(g_cache); r < n; ++r)
    std::memcpy(rows + int64_t{r} * pitch, src + int64_t{r} * w, size_t(w));
}

bool glyph_cache_matches(const font_record& r, int m) {
  const glyph_cache_header& h = g_cache.header;
  return m == 4 && h.face[0] != '\0' && r.size >= 1 && r.size <= TEXT_SIZE_MAX &&
         int64_t{h.cell_h4} == 4 * int64_t{r.size} && int64_t{h.cell_w4} == 4 * int64_t{r.width} &&
         font_record_face(r) == std::string_view(h.face);
}

int font_record_cache_match(const font_record& r) {
  return glyph_cache_matches(r, text_render_factor()) ? 1 : 0;
}

void font_cache_save() {
  if (g_cache.header.face[0] == '\0') return;
  if (env_load_save_disable() == 0 && g_cache.dirty) {
    const glyph_cache_header& h = g_cache.header;
    std::string path = user_cache_path(glyph_cache_file_name(h.face, h.cell_w4, h.cell_h4));
    // Written whole into a temporary file and renamed: a failed write leaves the old file.
    host::atomic_write(host::resolve_path(path), glyph_cache_file_bytes(g_cache));
  }
  glyph_cache_free(&g_cache);
}

void font_cache_load(std::string_view face, int32_t height, int32_t width) {
  // Must run before g_cache is refilled, and it unloads the old cache even when the new face is
  // empty.
  font_cache_save();
  std::string_view f = cut_face(face, GLYPH_CACHE_FACE_BYTES - 1);
  if (f.empty()) return;
  int32_t cell_h4 = wrap32(int64_t{height} * 4), cell_w4 = wrap32(int64_t{width} * 4);
  std::string name = glyph_cache_file_name(f, cell_w4, cell_h4);
  FILE* file = nullptr;
  int64_t size = 0;
  bool from_sources = src_exists(name.c_str()) != 0;
  if (from_sources) {
    // An archive member is read at its offset, never past its own size.
    file = Ffopen(name.c_str(), "rb");
    size = src_file_size(name.c_str());
  } else {
    file = open_loose(user_cache_path(name), &size);
  }
  bool loaded = file && glyph_cache_read(file, size, f, cell_w4, cell_h4, &g_cache);
  if (file) std::fclose(file);
  if (!loaded) glyph_cache_start(&g_cache, f, cell_w4, cell_h4);
}

// Drops the cache without writing it, dirty or not.
void text_state::reset_glyph_cache() { glyph_cache_free(&g_cache); }
