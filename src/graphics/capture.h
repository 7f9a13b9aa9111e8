// Screen capture: the part of the front page the window shows, as a 24-bit BMP file.
#pragma once

// Writes the visible part of the front page to a game path (Shift-JIS), replacing the file
// atomically. 0 on success; 1 without a front page, with an 8-bit one, or when the file cannot
// be written (nothing is left behind then).
int capture_write_bmp(const char* path);
