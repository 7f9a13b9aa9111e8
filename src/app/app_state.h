// The front end's process state (internal to app/).
#pragma once

#include <string>

struct page;

struct app_process_state {
  int data_mode = -2;  // -2 undecided, 0 development, 1 release
  std::string user_data_root;
  bool program_folder_retry = false;
  int hdd_cache_discard = 0;
  std::string editor_command;
  std::string watch_list;
  int difficulty = 1;
  int game_speed = 1;
  int topmost = 0;
  int win_stat = 0;
  int win_pos_x = -9999;
  int win_pos_y = -9999;
  int close_guard = 0;
  page* primary_page = nullptr;
};

app_process_state& app_state();

// Steps 2 to 5 of the shutdown sequence: captions, full screen left, quit posted.
void app_shutdown_tail();
