// Screen capture: the part of the front page the window shows, as a 24-bit BMP file, and the
// dialog that saves it.
#pragma once

// Writes the visible part of the front page to a game path (Shift-JIS), replacing the file
// atomically. 0 on success; 1 without a front page, with an 8-bit one, or when the file cannot
// be written (nothing is left behind then).
int capture_write_bmp(const char* path);

// The menu's screen save: proposes a name from the base name and the time, lets the player choose
// the file (the chooser opens in the folder of the last capture), writes it and remembers the
// folder. 0 when a file was written, -1 otherwise (cancel, failure, nothing to capture).
int capture_save_dialog();
