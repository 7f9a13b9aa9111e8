#include "platform/sources.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "host/encoding.h"
#include "host/file_range.h"
#include "host/system.h"
#include "host/window.h"
#include "platform/hash.h"
#include "platform/msgbox.h"
#include "platform/reset_parts.h"
#include "platform/sources_testing.h"
#include "platform/window.h"

namespace {

constexpr size_t kHeaderSize = 28;
const char kMagicV1[16] = "TesselArcV1.000";
const char kMagicV2[16] = "TesselArcV2.000";
const char kMagicV3[16] = "TesselArcV3.000";

// Created on first use and never destroyed: the stream thread may still hold it at exit.
std::recursive_mutex& source_lock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

struct SourceState {
  std::vector<std::unique_ptr<data_source>> list;   // registration order
  std::string base;                                 // empty, or ending in a separator
  std::optional<src_file_override> override_files;  // sources_testing.h
};
SourceState& state() {
  static auto* s = new SourceState;
  return *s;
}

// Holds the lock, and on the main thread holds back the queued work and the quit that the pump
// would serve: an exit handler run from there must never find the lock taken
// (docs/data-sources.md).
class Guard {
 public:
  explicit Guard(std::recursive_mutex& m) : m_(m) {
    m_.lock();
    host::hold_main_thread_work();
  }
  ~Guard() {
    host::release_main_thread_work();
    m_.unlock();
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  std::recursive_mutex& m_;
};

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool same_name(const std::string& a, const char* b) { return sjis_lower(a) == sjis_lower(b); }

// True when the text holds a single-byte "\" (a trail byte 0x5C of a double-byte character does not
// count).
bool has_single_backslash(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (host::sjis_lead(c) && i + 1 < s.size()) {
      ++i;
    } else if (c == '\\') {
      return true;
    }
  }
  return false;
}

// True when the last character is a single-byte "\" or "/".
bool ends_in_separator(std::string_view s) {
  bool last_sep = false;
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (host::sjis_lead(c) && i + 1 < s.size()) {
      ++i;
      last_sep = false;
    } else {
      last_sep = (c == '\\' || c == '/');
    }
  }
  return last_sep;
}

// The extension of the last path component, "." included ("" when none).
std::string last_extension(std::string_view s) {
  size_t start = 0, dot = std::string::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (host::sjis_lead(c) && i + 1 < s.size()) {
      ++i;
      continue;
    }
    if (c == '\\' || c == '/' || c == ':') {
      start = i + 1;
      dot = std::string::npos;
    } else if (c == '.') {
      dot = i;
    }
  }
  if (dot == std::string::npos || dot < start) return "";
  return std::string(s.substr(dot));
}

bool is_sound_name(const char* name) {
  std::string ext = last_extension(name);
  return host::ascii_iequal(ext, ".ogg") || host::ascii_iequal(ext, ".wav");
}

// Paths are kept absolute: the process never changes its current folder after start-up.
std::string absolute(std::string_view path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return std::string(path);
  std::string cwd = host::utf8_to_sjis(host::current_directory());
  if (cwd.empty() || cwd.back() != '/') cwd += '/';
  return cwd + std::string(path);
}

std::string strip_trailing_separator(std::string s) {
  while (s.size() > 1 && ends_in_separator(s)) s.pop_back();
  return s;
}

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

[[noreturn]] void report_damaged(const std::string& name) {
  win_error_box("ファイル[%s]が破損しています。再インストールしてください", name.c_str());
  host::exit_process(-1);
}

// What reading a source from disk gives. It is built without the lock and published into the
// source's record in one step under it, so no other thread ever sees half an index.
struct source_reading {
  int kind = -1;  // -1: nothing found under the name
  std::string path;
  uint8_t header[kHeaderSize] = {};
  std::unique_ptr<std::vector<arc_index_entry32>> crc32_index;
  std::unique_ptr<std::vector<arc_index_entry64>> crc64_index;
  std::unique_ptr<std::vector<folder_entry>> folder_index;
};

// Reads and checks the header and index of an open archive. Every offset and size is checked
// against the file's length in 64 bits before the index is kept.
bool read_archive_index(FILE* f, source_reading* src) {
  if (std::fseek(f, 0, SEEK_END) != 0) return false;
  long file_length = std::ftell(f);
  if (file_length < 0 || std::fseek(f, 0, SEEK_SET) != 0) return false;
  const uint64_t length = static_cast<uint64_t>(file_length);

  if (std::fread(src->header, 1, kHeaderSize, f) != kHeaderSize) return false;
  int version = 0;
  if (std::memcmp(src->header, kMagicV1, 16) == 0) {
    version = 1;
  } else if (std::memcmp(src->header, kMagicV2, 16) == 0) {
    version = 2;
  } else if (std::memcmp(src->header, kMagicV3, 16) == 0) {
    version = 3;
  } else {
    return false;
  }
  const int32_t count = static_cast<int32_t>(le32(src->header + 16));
  if (count < 0) return false;
  const uint64_t entry_size = version == 1 ? 8 : version == 2 ? 12 : 16;
  const uint64_t entries = uint64_t(count) + (version == 1 ? 1 : 0);
  const uint64_t index_bytes = entries * entry_size;
  // A short index: checked before anything is allocated for it.
  if (index_bytes > length - kHeaderSize) return false;
  std::vector<uint8_t> raw(static_cast<size_t>(index_bytes));
  if (!raw.empty() && std::fread(raw.data(), 1, raw.size(), f) != raw.size()) return false;

  uint64_t data_end = 0;
  if (version == 3) {
    auto index = std::make_unique<std::vector<arc_index_entry64>>(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* p = raw.data() + size_t(i) * 16;
      (*index)[i] = {le64(p), le32(p + 8), le32(p + 12)};
      data_end = std::max(data_end, uint64_t(le32(p + 8)) + le32(p + 12));
    }
    src->crc64_index = std::move(index);
  } else {
    auto index = std::make_unique<std::vector<arc_index_entry32>>(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* p = raw.data() + size_t(i) * entry_size;
      uint32_t offset = le32(p + 4);
      uint64_t size;
      if (version == 1) {
        // Sizes come from the next entry's offset: data out of order would wrap into a huge size.
        uint32_t next = le32(p + 8 + 4);
        if (next < offset) return false;
        size = next - offset;
      } else {
        size = le32(p + 8);
      }
      (*index)[i] = {le32(p), offset, static_cast<uint32_t>(size)};
      data_end = std::max(data_end, uint64_t(offset) + size);
    }
    if (version == 1) data_end = le32(raw.data() + size_t(count) * 8 + 4);
    src->crc32_index = std::move(index);
  }
  // Lookups search the index by halves, which only the promised ascending order makes right: an
  // index out of order is damage, or nothing in the archive could be found.
  const bool sorted =
      version == 3 ? std::is_sorted(src->crc64_index->begin(), src->crc64_index->end(),
                                    [](const arc_index_entry64& a, const arc_index_entry64& b) {
                                      return a.key < b.key;
                                    })
                   : std::is_sorted(src->crc32_index->begin(), src->crc32_index->end(),
                                    [](const arc_index_entry32& a, const arc_index_entry32& b) {
                                      return a.key < b.key;
                                    });
  // An empty V2 or V3 archive ends right after its header.
  if (count == 0 && version != 1) data_end = kHeaderSize;
  // The file ends exactly at the end of the data.
  if (!sorted || data_end != length) {
    src->crc32_index.reset();
    src->crc64_index.reset();
    return false;
  }
  src->kind = version == 3 ? 2 : 1;
  return true;
}

// Scans one folder (by path) into a folder source, entering subfolders.
// Deeper than any real game tree.
constexpr int kMaxScanDepth = 32;

// `open` holds the folders being scanned, from the source down to this one's parent: a folder
// link back to one of them is not entered again, or two such links would make the scan branch
// at every level.
void scan_folder(std::vector<folder_entry>* index, const std::string& folder,
                 std::unordered_multimap<uint64_t, size_t>* seen, int depth,
                 std::vector<host::FileId>* open) {
  if (depth > kMaxScanDepth) return;
  const std::string native = host::resolve_path(folder);
  host::FileId id;
  if (!host::file_id(native, &id) || std::find(open->begin(), open->end(), id) != open->end())
    return;
  auto shared = std::make_shared<const std::string>(folder);
  std::vector<host::DirEntry> entries;
  if (!host::list_directory(native, &entries)) return;
  open->push_back(id);
  // The bracketed texts of the folder's path lead every key text of its files.
  std::string brackets = src_bracket_texts(folder);
  static const char* const kSkippedExtensions[] = {".lnk", ".exe", ".com", ".dll", ".log", ".sue",
                                                   ".vix", ".mdb", ".tsh", ".db",  ".bat"};
  for (const auto& e : entries) {
    if (e.hidden) continue;
    std::string name = host::utf8_to_sjis(e.name);
    // A native name holding "\\" is no game path: joined to its folder it names another place
    // (a folder "\\" is its own parent).
    if (has_single_backslash(name)) continue;
    if (e.is_dir) {
      if (!name.empty() && name.back() == '.') continue;
      std::string lower = sjis_lower(name);
      if (lower == "debuginfo" || lower == "mdb" || lower.find("backup") != std::string::npos)
        continue;
      scan_folder(index, folder + "\\" + name, seen, depth + 1, open);
      continue;
    }
    std::string ext = last_extension(name);
    bool skipped = false;
    for (const char* s : kSkippedExtensions) skipped = skipped || host::ascii_iequal(ext, s);
    if (skipped) continue;
    uint64_t key = crc64_string(sjis_lower(brackets + name).c_str());
    if (!host::ascii_iequal(ext, ".txt")) {
      auto range = seen->equal_range(key);
      std::vector<size_t> earlier;
      for (auto it = range.first; it != range.second; ++it) earlier.push_back(it->second);
      std::sort(earlier.begin(), earlier.end());
      for (size_t i : earlier) {
        // Retry goes on and keeps both; Cancel ends the program inside the box.
        win_error_box_retry("ファイル[ %s ]が[ %s ]と[ %s ]に存在します", name.c_str(),
                            (*index)[i].folder->c_str(), folder.c_str());
      }
    }
    seen->emplace(key, index->size());
    index->push_back({key, name, shared});
    win_pump_messages();
  }
  open->pop_back();
}

void release_indexes(data_source* src) {
  src->crc32_index.reset();
  src->crc64_index.reset();
  src->folder_index.reset();
}

// Reads a source from disk, archive first, then folder; without the lock (a folder scan pumps
// messages). A damaged archive ends the process.
source_reading read_source(const std::string& name, const std::string& base) {
  source_reading r;
  std::vector<std::string> candidates;
  if (!base.empty()) candidates.push_back(base + name + ".arc");
  candidates.push_back(absolute(name + ".arc"));
  for (const auto& path : candidates) {
    File f(host::open_file(path, "rb"));
    if (!f) continue;
    if (!read_archive_index(f.get(), &r)) {
      f.reset();
      report_damaged(name);
    }
    r.path = path;
    return r;
  }
  std::string folder;
  if (!base.empty() && host::is_directory(host::resolve_path(base + name))) {
    folder = base + name;
  } else if (host::is_directory(host::resolve_path(name))) {
    folder = absolute(name);
  } else {
    return r;
  }
  folder = strip_trailing_separator(folder);
  auto index = std::make_unique<std::vector<folder_entry>>();
  index->reserve(1000);
  std::unordered_multimap<uint64_t, size_t> seen;
  std::vector<host::FileId> open;
  scan_folder(index.get(), folder, &seen, 0, &open);
  if (index->empty()) return r;
  r.path = folder + "\\";
  r.kind = 0;
  r.folder_index = std::move(index);
  return r;
}

// Puts a reading into its record (under the lock). Nothing found releases the source, which
// keeps its path and kind.
void publish(data_source* src, source_reading* r) {
  std::memcpy(src->header, r->header, sizeof src->header);
  src->crc32_index = std::move(r->crc32_index);
  src->crc64_index = std::move(r->crc64_index);
  src->folder_index = std::move(r->folder_index);
  if (r->kind == -1) return;
  src->path = r->path;
  src->kind = r->kind;
}

data_source* find_locked(const char* name) {
  for (const auto& s : state().list)
    if (same_name(s->name, name)) return s.get();
  return nullptr;
}

// One candidate of a lookup, handed to the query's own test.
struct Candidate {
  enum Kind { Loose, Archive, Folder } kind;
  std::string path;
  uint64_t offset = 0;
  uint64_t size = 0;
};

enum class Query { Open, Resolve, Size, Time };

// The search order shared by every query. `take` returns true to end the search with a hit.
template <class Take>
bool lookup(const char* name, Query query, Take&& take) {
  const std::string& base = state().base;
  const bool sound = is_sound_name(name);
  if (!sound && !base.empty() && take(Candidate{Candidate::Loose, base + name})) return true;
  if ((query == Query::Open || query == Query::Resolve) && has_single_backslash(name)) return false;
  std::optional<std::string> key_text;
  std::optional<uint32_t> key32;
  std::optional<uint64_t> key64;
  auto text = [&]() -> const std::string& {
    if (!key_text) key_text = name_key_text(name);
    return *key_text;
  };
  for (const auto& src : state().list) {
    if (src->crc64_index) {
      if (query == Query::Time) continue;
      if (!key64) key64 = crc64_string(text().c_str());
      const auto& index = *src->crc64_index;
      auto it = std::lower_bound(index.begin(), index.end(), *key64,
                                 [](const arc_index_entry64& e, uint64_t k) { return e.key < k; });
      if (it != index.end() && it->key == *key64 &&
          take(Candidate{Candidate::Archive, src->path, it->offset, it->size}))
        return true;
    } else if (src->crc32_index) {
      if (query == Query::Time) continue;
      if (!key32) key32 = crc32_string(text().c_str());
      const auto& index = *src->crc32_index;
      auto it = std::lower_bound(index.begin(), index.end(), *key32,
                                 [](const arc_index_entry32& e, uint32_t k) { return e.key < k; });
      if (it != index.end() && it->key == *key32 &&
          take(Candidate{Candidate::Archive, src->path, it->offset, it->size}))
        return true;
    } else if (src->folder_index) {
      if (query == Query::Size && src->stream && !sound) continue;
      if (!key64) key64 = crc64_string(text().c_str());
      for (const auto& e : *src->folder_index) {
        if (e.key != *key64) continue;
        if (take(Candidate{Candidate::Folder, *e.folder + "\\" + e.name})) return true;
      }
    }
  }
  if (sound && !base.empty() && take(Candidate{Candidate::Loose, base + name})) return true;
  return false;
}

// As with the C library the data was made for, a mode without "b" is a text mode.
bool text_mode(const char* mode) { return mode && !std::strchr(mode, 'b'); }

FILE* find_and_open(const char* name, const char* mode) {
  Guard guard(source_lock());
  FILE* out = nullptr;
  lookup(name, Query::Open, [&](const Candidate& c) {
    if (c.kind == Candidate::Archive) {
      if (text_mode(mode)) {
        out = host::open_file_range(c.path, c.offset, c.size, mode);
        return out != nullptr;
      }
      FILE* f = host::open_file(c.path, mode);
      if (!f) return false;
      if (std::fseek(f, static_cast<long>(c.offset), SEEK_SET) != 0) {
        std::fclose(f);
        return false;
      }
      out = f;
      return true;
    }
    out = host::open_file(c.path, mode);
    return out != nullptr;
  });
  return out;
}

}  // namespace

void src_base_folder_set(const char* folder) {
  Guard guard(source_lock());
  std::string f = folder ? folder : "";
  if (f.size() > 259) f.resize(259);
  if (f.empty()) {
    state().base.clear();
    return;
  }
  f = absolute(f);
  if (!ends_in_separator(f)) f += '\\';
  state().base = f;
}

std::string src_base_folder() {
  Guard guard(source_lock());
  return state().base;
}

int src_register(const char* name, int stream) {
  std::string base;
  {
    Guard guard(source_lock());
    data_source* existing = find_locked(name);
    if (existing && existing->kind == 1 && existing->crc32_index) return 1;
    base = state().base;
  }
  // Read without the lock: the scan's pump may serve a quit or another thread's fatal Cancel,
  // whose exit handlers must find the lock free. Lookups meanwhile see the source as it was.
  source_reading reading = read_source(name, base);
  Guard guard(source_lock());
  data_source* src = find_locked(name);
  if (!src) {
    if (reading.kind == -1) return -1;
    auto rec = std::make_unique<data_source>();
    rec->stream = stream;
    src = rec.get();
    state().list.push_back(std::move(rec));
  }
  src->name = name;
  publish(src, &reading);
  return reading.kind;
}

data_source* src_release(const char* name) {
  Guard guard(source_lock());
  data_source* src = find_locked(name);
  if (src) release_indexes(src);
  return src;
}

namespace {

// Whether an override of sources_testing.h is set: the lookups pay one load without it.
std::atomic<bool> g_overridden{false};

// The override of sources_testing.h, when one is set.
std::optional<src_file_override> overridden() {
  if (!g_overridden.load(std::memory_order_acquire)) return std::nullopt;
  Guard guard(source_lock());
  return state().override_files;
}

}  // namespace

void src_file_override_set(const src_file_override* files) {
  Guard guard(source_lock());
  state().override_files = files ? std::optional<src_file_override>(*files) : std::nullopt;
  g_overridden.store(files != nullptr, std::memory_order_release);
}

void src_with_lock_held(void (*fn)()) {
  Guard guard(source_lock());
  fn();
}

FILE* Ffopen(const char* name, const char* mode) {
  if (auto files = overridden()) return files->open(name, mode);
  for (;;) {
    if (FILE* f = find_and_open(name, mode)) return f;
    // Asked with the lock released, so the stream thread is not held up by the box.
    win_error_box_retry("Ffopen : ファイル[%s]の読み込みで失敗しました", name);
  }
}

int64_t src_file_size(const char* name) {
  if (auto files = overridden()) return files->file_size(name);
  Guard guard(source_lock());
  int64_t size = 0;
  lookup(name, Query::Size, [&](const Candidate& c) {
    if (c.kind == Candidate::Archive) {
      size = static_cast<int64_t>(c.size);
      return true;
    }
    uint64_t n = 0;
    if (!host::file_size(host::resolve_path(c.path), &n)) return false;
    size = static_cast<int64_t>(n);
    return true;
  });
  return size;
}

uint64_t src_file_time(const char* name) {
  Guard guard(source_lock());
  uint64_t time = 0;
  lookup(name, Query::Time, [&](const Candidate& c) {
    std::string native = host::resolve_path(c.path);
    if (!host::is_file(native)) return false;
    return host::file_time(native, &time);
  });
  return time;
}

char* src_resolve_path(const char* name, char* out) {
  Guard guard(source_lock());
  std::string found;
  bool hit = lookup(name, Query::Resolve, [&](const Candidate& c) {
    if (c.kind != Candidate::Archive) {
      FILE* f = host::open_file(c.path, "rb");
      if (!f) return false;
      std::fclose(f);
    }
    found = c.path;
    return true;
  });
  // A path that does not fit the buffer would name another file: report it as not found.
  if (!hit || found.size() >= size_t(kSrcPathMax)) {
    out[0] = '\0';
    return nullptr;
  }
  std::memcpy(out, found.c_str(), found.size() + 1);
  return out;
}

int src_exists(const char* name) {
  if (auto files = overridden()) return files->exists(name);
  char buf[kSrcPathMax];
  return src_resolve_path(name, buf) ? 1 : 0;
}

int src_exists_flag(const char* name) { return src_exists(name); }

data_source* src_find(const char* name) {
  Guard guard(source_lock());
  return find_locked(name);
}

int src_count() {
  Guard guard(source_lock());
  return static_cast<int>(state().list.size());
}

void platform_detail::sources_reset() {
  Guard guard(source_lock());
  state().list.clear();
  state().base.clear();
  state().override_files.reset();
  g_overridden.store(false, std::memory_order_release);
}

std::string src_bracket_texts(const std::string& path) {
  std::string out;
  bool open = false;
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    auto c = static_cast<unsigned char>(path[i]);
    if (host::sjis_lead(c) && i + 1 < path.size()) {
      ++i;  // a trail byte is never a bracket
      continue;
    }
    if (c == '[') {
      open = true;
      start = i + 1;
    } else if (c == ']' && open) {
      out.append(path, start, i - start);
      open = false;
    }
  }
  return out;
}
