// Data sources: loose folders and ".arc" archives searched in registration order, plus loose files
// under one base folder. Every file of a game is opened by name through here.
// Names and paths are Shift-JIS with "\" or "/" separators. All source state sits behind one
// recursive lock, shared with the sound stream thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

constexpr int kSrcPathMax = 260;  // the buffer src_resolve_path fills

struct arc_index_entry32 {
  uint32_t key;  // crc32_string of the key text
  uint32_t offset;
  uint32_t size;
};

struct arc_index_entry64 {
  uint64_t key;  // crc64_string of the key text
  uint32_t offset;
  uint32_t size;
};

struct folder_entry {
  uint64_t key;                               // crc64_string of the entry's key text
  std::string name;                           // the file name as found on disk (Shift-JIS)
  std::shared_ptr<const std::string> folder;  // the folder's full path, shared by its entries
};

struct data_source {
  std::string path;  // archive: the path it was opened under; folder: the folder, ending in "\"
  std::string name;  // the registered name
  uint8_t header[28] = {};
  // An index is loaded when its pointer is set; a released source has all three unset.
  std::unique_ptr<std::vector<arc_index_entry32>> crc32_index;
  std::unique_ptr<std::vector<arc_index_entry64>> crc64_index;
  std::unique_ptr<std::vector<folder_entry>> folder_index;
  int stream = 0;  // flag given at the first registration
  int kind = 0;    // 0 folder, 1 V1 or V2 archive, 2 V3 archive
};

// Stores the base folder and appends "\" unless it already ends in a separator. An empty text
// clears it. A relative folder is made absolute against the current folder.
void src_base_folder_set(const char* folder);
// The base folder as stored ("" when none).
std::string src_base_folder();

// -1 nothing found under that name, 0 folder, 1 V1 or V2 archive, 2 V3 archive.
// A damaged archive is reported and ends the process with -1.
int src_register(const char* name, int stream);
// Frees the source's indexes; the record keeps its place. NULL when no source has that name.
data_source* src_release(const char* name);

// Opens a file at its first byte; never NULL (asks Retry/Cancel until found; Cancel ends the
// process with -1). "rb" on an archive member gives the archive file positioned at the member;
// a text mode ("rt", or any mode without "b") gives a stream that holds the member alone.
FILE* Ffopen(const char* name, const char* mode);
// Size in bytes, 0 when not found.
int64_t src_file_size(const char* name);
// Last-write time as a FILETIME count, 0 when not found (archive members give 0).
uint64_t src_file_time(const char* name);
// Fills `out` (kSrcPathMax bytes) with the real path and returns it, or empties it and returns
// NULL.
char* src_resolve_path(const char* name, char* out);
int src_exists(const char* name);
int src_exists_flag(const char* name);

// The listed source with that name (case-insensitive), or NULL.
data_source* src_find(const char* name);
// Number of listed sources.
int src_count();

// The texts in square brackets of a folder path, in order and joined: they lead the key text of
// every file of that folder in a folder source ("[se]\01.wav" is found as "se01.wav").
std::string src_bracket_texts(const std::string& path);
