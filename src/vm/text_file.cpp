#include "vm/text_file.h"
#include "vm/reset_parts.h"

#include <memory>
#include <span>
#include <vector>

#include "host/encoding.h"
#include "host/system.h"
#include "vm/string_ops.h"

namespace textfile {

namespace {

struct TextFile {
  FILE* stream = nullptr;  // readers
  bool at_end = false;     // a Ctrl-Z or the end was met
  std::string pending;     // the not yet consumed rest of the current line
  bool writer = false;
  std::string path;  // writers: native path replaced at close
  std::string text;  // writers: everything written so far
};

// Handles are 1-based indexes and are never reused before close_all, so a stale handle can
// never reach a file opened later.
struct file_table {
  std::vector<std::unique_ptr<TextFile>> files;
};

file_table g_table;

TextFile* find(int32_t handle) {
  if (handle <= 0 || static_cast<size_t>(handle) > g_table.files.size()) return nullptr;
  return g_table.files[handle - 1].get();
}

TextFile* find_reader(int32_t handle) {
  TextFile* f = find(handle);
  return f && !f->writer ? f : nullptr;
}

int32_t add(std::unique_ptr<TextFile> file) {
  g_table.files.push_back(std::move(file));
  return static_cast<int32_t>(g_table.files.size());
}

// One piece of a line as a Windows text-mode read gives it: CR LF becomes LF, Ctrl-Z ends the
// file, at most 2,047 bytes, and a double-byte character is never split between two pieces.
bool read_piece(TextFile* f, std::string* out) {
  out->clear();
  if (f->at_end || !f->stream) return false;
  bool expect_trail = false;
  while (out->size() < kLineLimit) {
    int c = std::getc(f->stream);
    if (c == EOF || c == 0x1A) {
      f->at_end = true;
      break;
    }
    if (c == '\r') {
      int next = std::getc(f->stream);
      if (next == '\n')
        c = '\n';
      else if (next != EOF)
        std::ungetc(next, f->stream);
    }
    if (c == '\n') {
      out->push_back('\n');
      return true;
    }
    bool starts_double = !expect_trail && host::sjis_lead(static_cast<unsigned char>(c));
    if (starts_double && out->size() == kLineLimit - 1) {
      std::ungetc(c, f->stream);
      break;
    }
    out->push_back(static_cast<char>(c));
    expect_trail = starts_double;
  }
  return !out->empty();
}

std::string clean(std::string_view line) { return std::string(strops::trim(strip_comment(line))); }

}  // namespace

std::string_view strip_comment(std::string_view line) {
  for (size_t i = 0; i < line.size(); i += strops::char_size(line, i)) {
    if (line[i] == ';') {
      line = line.substr(0, i);
      break;
    }
  }
  size_t slashes = line.find("//");
  if (slashes != std::string_view::npos) line = line.substr(0, slashes);
  return line;
}

int32_t open_reader(FILE* stream) {
  auto f = std::make_unique<TextFile>();
  f->stream = stream;
  return add(std::move(f));
}

int32_t open_writer(const std::string& native_path) {
  // A file the script never closed is still written when the program ends, as the runtime's own
  // buffers were flushed at exit. The handler is added whenever no writer is open (an exit
  // takes the handlers with it); a second one finds nothing left to write.
  bool writer_open = false;
  for (const auto& g : g_table.files) writer_open = writer_open || (g && g->writer);
  if (!writer_open) host::add_exit_handler(close_all);
  auto f = std::make_unique<TextFile>();
  f->writer = true;
  f->path = native_path;
  return add(std::move(f));
}

bool is_open(int32_t handle) { return find(handle) != nullptr; }

bool is_writer(int32_t handle) {
  TextFile* f = find(handle);
  return f && f->writer;
}

bool puts(int32_t handle, std::string_view text) {
  TextFile* f = find(handle);
  if (!f || !f->writer) return false;
  f->text.append(text);
  f->text.append("\r\n");
  return true;
}

bool close(int32_t handle) {
  TextFile* f = find(handle);
  if (!f) return false;
  bool ok = true;
  if (f->writer) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(f->text.data());
    ok = host::atomic_write(f->path, std::span<const uint8_t>(bytes, f->text.size()));
  } else if (f->stream) {
    std::fclose(f->stream);
  }
  g_table.files[handle - 1].reset();
  return ok;
}

bool next_item(int32_t handle, std::string* item) {
  item->clear();
  TextFile* f = find_reader(handle);
  if (!f) return false;
  std::string line;
  while (f->pending.empty()) {
    if (!read_piece(f, &line)) return false;
    f->pending = clean(line);
  }
  size_t comma = f->pending.find(',');  // "," is never a trail byte
  std::string raw;
  if (comma == std::string::npos) {
    raw = std::move(f->pending);
    f->pending.clear();
  } else {
    raw = f->pending.substr(0, comma);
    // A trailing comma still delivers the empty field after it once.
    f->pending = comma + 1 == f->pending.size() ? std::string(" ") : f->pending.substr(comma + 1);
  }
  *item = clean(raw);
  return true;
}

namespace {

// The next line that `take` accepts, as it gives it back; "" at the end of the file.
template <typename Take>
std::string read_next_line(int32_t handle, Take take) {
  TextFile* f = find_reader(handle);
  if (!f) return {};
  std::string line;
  for (;;) {
    if (!f->pending.empty()) {
      line = std::move(f->pending);
      f->pending.clear();
    } else if (!read_piece(f, &line)) {
      return {};
    }
    std::string result;
    if (take(line, &result)) return result;
  }
}

}  // namespace

std::string read_line(int32_t handle) {
  return read_next_line(handle, [](const std::string& line, std::string* out) {
    *out = clean(line);
    return !out->empty();
  });
}

std::string read_line_any(int32_t handle) {
  // A line of blanks after its comment is cut still counts here (as an empty line).
  return read_next_line(handle, [](const std::string& line, std::string* out) {
    std::string_view stripped = strip_comment(line);
    *out = std::string(strops::trim(stripped));
    return !stripped.empty();
  });
}

void close_all() {
  for (size_t i = 0; i < g_table.files.size(); ++i)
    if (g_table.files[i]) close(static_cast<int32_t>(i + 1));
  g_table.files.clear();
}

}  // namespace textfile

void vm_detail::text_files_reset() {
  using namespace textfile;
  for (const auto& f : g_table.files)
    if (f && f->stream) std::fclose(f->stream);
  g_table = file_table{};
}
