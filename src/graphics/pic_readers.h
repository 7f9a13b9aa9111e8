// PNG (libpng), JPEG (libjpeg) and BMP (own parser) pictures, with their alpha companions
// and the last-picture memos that let a picture, its size and its companion be asked for
// one after the other while the file is decoded once.
#pragma once

#include <cstdint>
#include <string>

struct page;

// True when the base name ends with "_" (the name with "." appended contains "_.").
int pic_name_is_alpha(const char* name);

int png_exists(const char* name);
int png_width(const char* name);
int png_height(const char* name);
// A new page (keep 0); a file that cannot be decoded gives a 1 x 1 page (8-bit for a companion).
page* png_load(const char* name);

int bmp_exists(const char* name);
int bmp_width(const char* name);
int bmp_height(const char* name);
page* bmp_load(const char* name);

int jpeg_width(const char* name);
int jpeg_height(const char* name);
// A new 24-bit page (keep 0); greyscale and CMYK files are converted; a damaged file gives 1 x 1.
page* jpeg_load(const char* name);

// The most scans a JPEG file may have (progressive files have about ten); more is damage.
constexpr int PIC_JPEG_MAX_SCANS = 500;

// Tests: number of times a reader has read a picture file (header or whole).
int pic_readers_file_reads();

// What a header may claim. A compressed byte never stands for more than `expansion` bytes of
// picture (deflate gives at most about 1032, a JPEG's Huffman codes at most 512 samples a byte),
// plus a small allowance for tiny pictures; a reader refuses a larger claim before it allocates
// anything for it.
constexpr uint64_t PIC_DEFLATE_EXPANSION = 1032;
constexpr uint64_t PIC_CLAIM_ALLOWANCE = 64 << 10;
uint64_t pic_claim_limit(uint64_t data_bytes, uint64_t expansion);

// The memory one reader pass takes for its pages and its decoding library, charged as it is
// taken and refused beyond 8 times the claim limit plus 1 MiB, so no header can make a small
// file cost much. Main thread only, like the readers.
struct pic_memory_account {
  uint64_t limit;
  uint64_t held;
  uint64_t peak;
};
void pic_account_open(pic_memory_account* a, uint64_t data_bytes, uint64_t expansion);
// False (and nothing charged) when the bytes would pass the limit.
bool pic_account_take(pic_memory_account* a, uint64_t bytes);
void pic_account_give(pic_memory_account* a, uint64_t bytes);
// Records the pass's peak for pic_readers_peak_bytes.
void pic_account_close(const pic_memory_account* a);
// The pixel bytes of a page of this size (0 when no such page can be made).
uint64_t pic_page_bytes(int64_t width, int64_t height, bool is_8bit);
// True when the page came out of the size asked for: when memory runs out page_alloc reports it
// and gives 1 x 1, which no reader may fill with the picture's rows.
bool pic_page_is(const page* p, int64_t width, int64_t height);
// Tests: the most that one reader pass held since the graphics reset.
uint64_t pic_readers_peak_bytes();

// Shared by the readers: companion resolution. Returns the path of the file to read and sets
// *want_alpha when the name stands for the alpha channel of that file.
std::string pic_companion_path(const char* name, bool* want_alpha);
void pic_readers_count_read();
