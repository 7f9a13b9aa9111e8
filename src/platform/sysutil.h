// Small services every subsystem relies on: the allocator with its out-of-memory box,
// the Shift-JIS lead-byte test, folder creation, shell folders, the wallpaper, the input
// method switch, centring, and cached tests of the system and processor.
#pragma once

#include <cstddef>

#include "host/window.h"

// Blocks carry 32 bytes of slack behind the size asked for. When memory runs out the box is
// shown and the process ends: no caller can go on safely without its block.
void* mem_alloc(int n);
void* mem_realloc(void* block, int n);
void mem_free(void* block);
// Makes a failed operator new (a container that cannot grow, say) show the same box and end the
// process, instead of an uncaught exception ending it without a word.
void mem_install_new_handler();

int sjis_is_lead_byte(int byte);

// Creates every folder of the path (game or native form); 0 when all exist afterwards,
// 1 when one cannot be made or the path is empty. The current folder never changes.
int dir_create_path(const char* path);

// Shell folder ids understood by shell_get_special_folder.
enum : int {
  CSIDL_DESKTOP = 0x0000,
  CSIDL_PERSONAL = 0x0005,
  CSIDL_APPDATA = 0x001A,
  CSIDL_LOCAL_APPDATA = 0x001C,
  CSIDL_DESKTOPDIRECTORY = 0x0010,
  CSIDL_MYDOCUMENTS = 0x000C,
};
// 1 with the folder's path (Shift-JIS, at most 259 bytes) in out[260], else 0 with out emptied.
int shell_get_special_folder(HWND owner, int csidl, char* out);

// 0 success; 2 the desktop refused the style; 3 no desktop settings tool; 4 the desktop
// refused the picture. Style 0 centred, 1 tiled, 2 stretched.
int win_set_wallpaper(const char* path, int style);

void win_ime_disable();
void win_ime_enable();
int win_ime_filter_hook(HWND w, uint32_t msg, WPARAM wp, LPARAM lp);

struct win_rect {
  int left, top, right, bottom;
};
// Centres the rectangle over another one (nullptr: the desktop), kept on the screen.
void win_center_on(win_rect* window, const win_rect* other);
void win_center_on_screen(win_rect* window);

int os_is_nt();
int os_is_xp_or_later();
int os_is_vista_or_later();
int cpu_has_mmx();
int cpu_count();
