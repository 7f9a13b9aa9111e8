// The program's start-up sequence and run loop.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "app/app.h"
#include "app/app_state.h"
#include "app/pending_steps.h"
#include "app/settings_access.h"
#include "app/wiring.h"
#include "graphics/display_modes.h"
#include "graphics/page.h"
#include "graphics/pic_cache.h"
#include "graphics/presentation.h"
#include "graphics/sprite.h"
#include "host/desktop.h"
#include "host/encoding.h"
#include "host/msgbox.h"
#include "host/system.h"
#include "platform/config.h"
#include "platform/env.h"
#include "platform/hash.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/sources.h"
#include "platform/sysutil.h"
#include "platform/window.h"
#include "resources/menus.h"
#include "save/engine_reset.h"
#include "text/cache_builder.h"
#include "text/console.h"
#include "vm/error.h"
#include "vm/events.h"
#include "vm/object.h"
#include "vm/scheduler.h"
#include "vm/thread.h"
#include "vm/user_data.h"

namespace {

constexpr const char kEnvFile[] = "tessel.env";
constexpr const char kClassName[] = "TESSEL_EXEC_CLASS";

// Registers "<base>12" .. "<base>1", "<base>" in that order.
template <typename Fn>
void for_numbered_sources(const char* base, Fn fn) {
  char name[64];
  for (int i = 12; i >= 1; --i) {
    std::snprintf(name, sizeof name, "%s%d", base, i);
    fn(name);
  }
  fn(base);
}

// Step 2: the last update or fastdata source that is a folder or a version-3 archive decides;
// the script machine's silent flag keeps the mode.
void register_mode_sources() {
  vm_error_silent_set(-2);
  auto decide = [](const char* name) { vm_error_silent_set(src_register(name, 0)); };
  for_numbered_sources("update", decide);
  for_numbered_sources("fastdata", decide);
  if (vm_error_silent_get() == -2) vm_error_silent_set(2);  // undecided: release
  app_state().data_mode = vm_error_silent_get();
}

// Step 3: the environment file, with one retry from the program's own folder.
void load_environment() {
  if (!src_exists(kEnvFile)) {
    // The game started from elsewhere (a shortcut with another working folder): look beside
    // the program. The current folder itself never changes; the program folder becomes the base.
    app_state().program_folder_retry = true;
    std::string folder = host::utf8_to_sjis(host::program_directory());
    src_base_folder_set(folder.c_str());
    register_mode_sources();
    if (!src_exists(kEnvFile)) {
      win_error_box(
          "起動に必要なファイルが不足しています。\nインストールの異常終了、起動するフォルダ異常、等を確認してください。\n"
          "ショートカットからの起動は作業フォルダの設定をご確認ください。");
      host::exit_process(-1);
    }
  }
  env_load(kEnvFile);
}

// Step 4: the user-data root.
void choose_user_data_root() {
  auto& st = app_state();
  if (st.data_mode == 0) app_fastread_read_root();
  if (st.user_data_root.empty()) {
    // After the retry from the program's folder, that folder stands where the current one was.
    st.user_data_root =
        st.program_folder_retry ? src_base_folder() : host::utf8_to_sjis(host::current_directory());
    src_base_folder_set(st.user_data_root.c_str());
  }
  if (env_get_int("SAVETOMYDOC", 0) == 1) {
    char docs[260];
    char inst_fol[260], inst_to[260];
    env_get_string("INSTFOL", inst_fol, sizeof inst_fol, "TesselGames");
    env_get_string("INSTTO", inst_to, sizeof inst_to, "TesselGames");
    if (shell_get_special_folder(win_main_get(), CSIDL_PERSONAL, docs)) {
      std::string root = std::string(docs) + "\\" + inst_fol + "\\" + inst_to;
      if (app_make_folders(root.c_str()) == 0) st.user_data_root = root;
    }
  }
  user_data_root_set(st.user_data_root);
}

// Step 6: one copy of the game at a time.
void keep_single_instance() {
  if (!host::single_instance_lock(env_titlebar())) {
    host::message_box(nullptr, "既に起動中です", env_titlebar(), MB_OK | MB_ICONERROR);
    host::exit_process(0);
  }
}

// Step 7: a flag left at 1 means the previous run died.
void check_abnormal_end() {
  auto& st = app_state();
  if (cfg_read_int("AbnormalTerminateFlg", 0) != 0 && st.data_mode == 0) {
    int answer = host::message_box(
        nullptr,
        "前回のプログラム実行時に異常終了が確認されました。\n繰り返し異常終了が確認される場合はＨＤＤキャッシュの破損が考えられます。\n\n"
        "ＨＤＤキャッシュを破棄しますか？（推奨）\n",
        "異常終了の検出", MB_YESNO | MB_ICONWARNING);
    if (answer == IDYES) st.hdd_cache_discard = 1;
  }
  cfg_write_string_flush("AbnormalTerminateFlg", "1");
}

// Step 11: the remaining sources.
void register_remaining_sources() {
  for_numbered_sources("scenario", [](const char* n) { src_register(n, 0); });
  auto cached = [](int stream) {
    return [stream](const char* n) {
      app_archive_cache_sync(n);
      src_register(n, stream);
    };
  };
  for_numbered_sources("data", cached(0));
  for_numbered_sources("slowdata", cached(0));
  for_numbered_sources("stream", cached(1));
  for_numbered_sources("voice", cached(1));
}

const char* menu_variant() {
  if (env_get_int("LOTUSMENU", 0)) return "TESSEL_MAIN_LOTUS";
  if (env_get_int("CEDARMENU", 0)) return "TESSEL_MAIN_CEDAR";
  if (env_get_int("MAPLEMENU", 0)) return "TESSEL_MAIN_MAPLE";
  if (env_get_int("WILLOWMENU", 0)) return "TESSEL_MAIN_WILLOW";
  if (env_get_int("NOCONFIG", 0)) return "TESSEL_MAIN_NOCONFIG";
  if (env_get_int("USEEXTRASETUP", 0)) return "TESSEL_MAIN_EXTRAMENU";
  return "TESSEL_MAIN";
}

// Step 15: the settings read at start-up.
void read_start_settings() {
  auto& st = app_state();
  st.difficulty = cfg_read_int("NANIDO", 1);
  st.difficulty = st.difficulty < 0 ? 0 : st.difficulty > 4 ? 4 : st.difficulty;
  st.game_speed = cfg_read_int("GameSpeed", 1);
  st.game_speed = st.game_speed < 0 ? 0 : st.game_speed > 3 ? 3 : st.game_speed;
  cfg_difficulty_set(st.difficulty);
  cfg_game_speed_set(st.game_speed);
  cfg_report_no_voice_set(cfg_read_int("ReprotNoVoice", 0));
  cfg_report_no_pic_set(cfg_read_int("ReprotNoPic", 0));
  cfg_log_no_voice_set(cfg_read_int("LogNoVoice", 1));
  cfg_log_no_pic_set(cfg_read_int("LogNoPic", 1));
  cfg_auto_open_error_line_set(cfg_read_int("AutoOpenErrorLine", 1));
  cfg_fast_voice_play_set(cfg_read_int("FastVoicePlay", 0));
  st.watch_list = cfg_read_string("WatchList", "");
  st.editor_command = cfg_read_string("Editor", "none");
  // The editor programs of the desktop are found by the developer tools when they open a line.
  if (st.data_mode == 0 && st.editor_command == "none") st.editor_command.clear();
  st.topmost = cfg_read_int("TOPMOST", 0);
  cfg_fullscreen_refresh_set(cfg_read_int("FullScFreq", 0));
  cfg_fullscreen_bpp_set(cfg_read_int("FullScBits", 0));
  st.win_stat = cfg_read_int("WinStat", 0);
  cfg_write_string_flush("WinStat", "0");
  st.win_pos_x = cfg_read_int("WinPosX", -9999);
  st.win_pos_y = cfg_read_int("WinPosY", -9999);
}

// Step 16: the window, placed where the last run left it when that is still on the desktop.
void create_main_window() {
  auto& st = app_state();
  int cw = env_client_width(), ch = env_client_height();
  int dw = 0, dh = 0;
  host::desktop_size(&dw, &dh);
  // The desktop places the window; a remembered position off the desktop still means the
  // last run's full-screen state is not restored.
  int x = st.win_pos_x;
  if (x < -4 * cw / 5 || x > dw - cw / 5) st.win_stat = 0;
  HWND w = host::create_main_window(kClassName, env_titlebar(), cw, ch, win_main_proc);
  win_main_set(w);
}

// Step 18: menu items the game's environment trims.
void trim_menu() {
  char help[2048];
  env_get_string("HELP_FILE", help, sizeof help, "none");
  if (host::ascii_iequal(help, "none")) {
    host::menu_delete(40028);
    host::menu_delete(40042);
  }
  if (env_get_int("LOADSAVEDISABLE", 0) == 1)
    for (int id : {40009, 40011, 40010, 40012}) host::menu_set_enabled(id, false);
  if (env_get_int("NOSAVEAS", 0) == 1) {
    host::menu_delete(40011);
    host::menu_delete(40012);
  }
  if (env_get_int("MAPLEMENU", 0) == 0 && env_get_int("RETLASTSEL_ENABLE", 0) == 0)
    host::menu_delete(40047);
  if (env_get_int("FONTSEL", 0) == 0) host::menu_delete(40035);
  if (env_get_int("VOICESEL", 0) == 0) host::menu_delete(40038);
  int joyuse = env_get_int("JOYUSE", 0);
  if (joyuse == 0) {
    host::menu_delete(40039);
  } else {
    cfg_joyuse_set(cfg_read_int("JoyUse", 0) ? joyuse : 0);
  }
  if (env_get_int("CAPTUREDISABLE", 0) == 1) host::menu_set_enabled(40007, false);
  if (env_get_int("FNDISABLE", 0) == 1)
    for (int id : {40014, 40013, 40008, 40030}) host::menu_delete(id);
  if (env_get_int("WIDEMODEMENU", 0) == 0) {
    host::menu_delete(40049);
  } else {
    host::menu_set_checked(40049, cfg_read_int("WideMode", 0) != 0);
  }
  if (app_state().data_mode == 1) host::menu_delete(40037);
}

// Step 20: the display's set-up values.
void set_up_display() {
  int dw = 0, dh = 0;
  host::desktop_size(&dw, &dh);
  int cw = env_client_width();
  int fallback = 0;
  if (cw >= 1280) {
    fallback = cfg_read_int("RegSyukusyou", 0);
    if (dw < 1280 && fallback < 1) fallback = 1;
    if (dw < 1024 && fallback < 2) fallback = 2;
  }
  fullscreen_set_wide_fallback(fallback);
  fullscreen_set_aspect_preference(env_get_int("DETECTWIDEMONITOR", 1) ? cfg_desktop_aspect_class()
                                                                       : 0);
  fullscreen_set_width(cfg_window_width());
  fullscreen_set_height(cfg_window_height());
  window_init_size(cw, env_client_height(), app_state().data_mode == 0 ? 1 : 0);
  fullscreen_set_refresh_and_bpp(cfg_fullscreen_refresh_get(), cfg_fullscreen_bpp_get());
}

void start_up(int argc, char** argv) {
  auto& st = app_state();
  // Step 1: the restore handler first, so that it runs last.
  host::add_exit_handler(app_atexit_restore);
  app_wire_layers();
  st.hdd_cache_discard = 0;
  rand_seed(static_cast<uint32_t>(std::time(nullptr)));

  register_mode_sources();  // step 2
  load_environment();       // step 3
  choose_user_data_root();  // step 4
  keep_single_instance();   // step 6 (step 5's launcher windows do not exist here)
  check_abnormal_end();     // step 7
  app_mci_restore();        // step 8: no machine-wide values are changed on this system
  window_set_free_client_area(env_get_int("FREEFIXCLIENTAREA", 0));  // step 9
  if (st.data_mode == 0) boot_dialog_open("NAMECACHE");              // step 10
  register_remaining_sources();                                      // step 11
  boot_dialog_close();                                               // step 12
  fullscreen_set_leave_hook(win_topmost_set);

  host::menu_reset(menu_variant_commands(menu_variant()));  // step 13
  read_start_settings();                                    // step 15 (needs no window)
  create_main_window();                                     // step 16
  win_hook_add(app_main_window_handler);                    // step 14: the first hook
  screen_set_frontbuffer(nullptr);
  page_register_exit();
  input_reset();
  input_capslock_force(0);
  trim_menu();  // step 18

  // Step 19.
  cfg_movie_method();
  cfg_fullscreen_fit_set(-1);
  if (!env_get_int("LOADSAVEDISABLE", 0)) {
    fontcache_build();
    fontcache_build2();
  }
  dsound_init();
  std::string command_line;
  for (int i = 1; i < argc; ++i) command_line += std::string(i > 1 ? " " : "") + argv[i];
  vm_debugger_connect(command_line.c_str());
  win_menu_state_update();

  set_up_display();  // step 20

  // Step 21.
  win_modal_hook_set(win_request_windowed);
  win_exit_hook_set(app_fatal_exit_cleanup);
  fullscreen_set_toggle_hook_fs(win_request_windowed);
  fullscreen_set_toggle_hook_win(win_request_fullscreen);
  win_ime_disable();
  if (env_get_int("CEDARMENU", 0)) fullscreen_set_toggle_key(VK_F2);
  win_topmost_set(st.topmost ? 1 : 0);
  window_check_work_area();
  host::inhibit_screen_saver(true);
  if (env_get_int("ERASEONSPACE", 0)) input_space_role_set(1);

  if (st.data_mode == 0) app_fastread_read_editor();  // step 22
  user_settings_load();                               // step 23

  // Step 24: half of the free memory, within 16 MiB .. 256 MiB.
  uint64_t budget = os_free_physical_memory() / 2;
  if (budget < 0x1000000u) budget = 0x1000000u;
  if (budget > 0x10000000u) budget = 0x10000000u;
  pic_cache_set_budget(static_cast<uint32_t>(budget));

  // Step 25: the primary page is the front page whenever scripts are not running.
  st.primary_page = page_new_rgb(env_client_width(), env_client_height(), 1);
  screen_set_frontbuffer(st.primary_page);
  window_reapply_mode();
}

// Points the main thread of a freshly reset machine at a code position.
void start_main_thread_at(uint32_t position) {
  vm_thread* main = vm_thread_by_id(0);
  if (main) main->frames[0].ip = position;
}

// Runs the init function of "start" once; false when it is missing.
bool run_init_pass() {
  engine_reset();
  vm_object_load("start");
  uint32_t init = vm_function_find(crc32_string("$init@GLOBAL"));
  if (init == 0) {
    win_error_box("[start.tsz]に $init@GLOBAL 関数がありません");
    return false;
  }
  start_main_thread_at(init);
  vm_event_lock(1);
  vm_run();
  sprite_mark_all_permanent();
  page_keep_all();
  vm_event_protect_all();
  vm_event_lock(0);
  // Step 3: the screen mode of the last run.
  int dw = 0, dh = 0;
  host::desktop_size(&dw, &dh);
  int wanted = env_client_height() > dh ? 1 : app_state().win_stat;
  if (env_get_int("IGNORESCREENMODE", 0) == 0 && cfg_read_int("SaveScreenpos", 1) != 0)
    window_set_fullscreen(wanted);
  return true;
}

void run_loop() {
  for (;;) {
    engine_reset();
    int loaded = 0;
    std::string name = cfg_next_script_get() ? cfg_next_script_get() : "";
    if (name.empty()) name = "start";
    cfg_next_script_set("");
    vm_object* obj = vm_object_load(name.c_str());
    int32_t entry = obj ? obj->entry : -1;
    if (entry == -1) {
      vm_script_error("[%s]実行関数が設定されていません。",
                      name == "start" ? "start.tss" : name.c_str());
    } else {
      start_main_thread_at(vm_object_position(obj, static_cast<uint32_t>(entry)));
    }
    for (;;) {
      if (loaded) save_sound_restore();
      vm_push_int(loaded ? message_window_is_open() : 0);
      vm_push_string("");
      vm_push_int(loaded);
      vm_event_fire(0x38579896u, 3, 0);
      int r = vm_run();
      page_tracker_release_front(screen_get_frontbuffer());
      screen_set_frontbuffer(app_state().primary_page);
      window_reapply_mode();
      movie_window_close();
      if (r == 2) {
        engine_reset();
        save_file_load();
        loaded = 1;
        continue;
      }
      if (r == 5) break;
      return;
    }
  }
}

}  // namespace

int app_main(int argc, char** argv) {
  host::init_backend();
  mem_install_new_handler();
  start_up(argc, argv);
  if (run_init_pass()) run_loop();
  // The end of the run loop: only reached when the init function is missing.
  ExecOut();
  vm_object_free_all();
  cfg_save_at_exit();
  app_shutdown_tail();
  for (;;) win_pump_messages();  // ends the process on the quit message
}
