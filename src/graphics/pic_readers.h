// PNG (libpng), JPEG (libjpeg) and BMP (own parser) pictures, with their alpha companions
// and the last-picture memos that let a picture, its size and its companion be asked for
// one after the other while the file is decoded once.
#pragma once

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

// Tests: number of times a reader has read a picture file (header or whole).
int pic_readers_file_reads();

// Shared by the readers: companion resolution. Returns the path of the file to read and sets
// *want_alpha when the name stands for the alpha channel of that file.
std::string pic_companion_path(const char* name, bool* want_alpha);
void pic_readers_count_read();
