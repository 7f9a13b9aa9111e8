#include "platform/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "host/headless/settings_testing.h"
#include "host/headless/window_testing.h"
#include "host/settings.h"
#include "host/window.h"
#include "platform/config.h"
#include "platform/env.h"
#include "platform/joystick.h"
#include "platform/reset.h"
#include "platform/sources.h"
#include "platform/upcalls.h"
#include "platform/window.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_test_reset();
    host::settings_set_root(dir.path() + "/store");
  }
  // Runs while dir still exists, since the fixture's members are destroyed after TearDown; the
  // store lets go of its root first.
  void TearDown() override {
    host::settings_set_root("");
    engine_test_reset();
  }
  // env_load gets a bare file name, so the base folder has to be set before it. The game folder
  // lies beside the store, which keeps the file out of the store's listing.
  void load_env(const std::string& text) {
    dir.write("game/tessel.env", text);
    src_base_folder_set((dir.path() + "/game").c_str());
    env_load("tessel.env");
  }
  // Lists folders as well as files, sorted because directory iteration has no fixed order. A
  // missing top gives an empty list, where the iterator would throw.
  std::vector<std::string> tree(const std::string& top) {
    std::vector<std::string> out;
    if (!fs::exists(top)) return out;
    for (const auto& e : fs::recursive_directory_iterator(top)) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  TempDir dir;
};

TEST_F(RegistryTest, IntegersAndStringsRoundTrip) {
  char buf[64];
  // A missing value reports -1 and still fills the buffer with the default.
  EXPECT_EQ(reg_read_string("G", "L", "Name", "dflt", buf, sizeof buf), -1);
  EXPECT_STREQ(buf, "dflt");
  EXPECT_EQ(reg_read_int("G", "L", "N", 17), 17);
  EXPECT_EQ(reg_set_string("G", "L", "Name", "ゲーム"), 0);
  EXPECT_EQ(reg_read_string("G", "L", "Name", "dflt", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "ゲーム");
  EXPECT_EQ(reg_write_int("G", "L", "N", -123), 0);
  EXPECT_EQ(reg_read_int("G", "L", "N", 17), -123);
  // Integers are kept as text, so a text value can be read as a number: "12abc" gives 12 from its
  // leading digits.
  EXPECT_EQ(reg_write_string_flush("G", "L", "Text", "12abc"), 0);
  EXPECT_EQ(reg_read_int("G", "L", "Text", 5), 12);
  // An empty value counts as present: it reads as 0 and as "", not as the defaults 5 and "dflt".
  EXPECT_EQ(reg_set_string("G", "L", "Empty", ""), 0);
  EXPECT_EQ(reg_read_int("G", "L", "Empty", 5), 0);
  EXPECT_EQ(reg_read_string("G", "L", "Empty", "dflt", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  // The full path reaches the same value that the pair of names wrote, here as the text of the
  // integer.
  EXPECT_EQ(reg_read_string_at(HKEY_CURRENT_USER, "Software\\G\\L", "N", "", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "-123");
}

TEST_F(RegistryTest, ValuesOfAnotherTypeReadAsTheDefault) {
  ASSERT_EQ(reg_write_int("G", "L", "N", 1), 0);
  // The value holds "7" but is stored as another type, so both readers must pass it over and give
  // their defaults.
  ASSERT_TRUE(host::settings_write_other("Software\\G\\L", "Dword", "7"));
  EXPECT_EQ(reg_read_int("G", "L", "Dword", 3), 3);
  char buf[16];
  EXPECT_EQ(reg_read_string("G", "L", "Dword", "d", buf, sizeof buf), -1);
  EXPECT_STREQ(buf, "d");
}

TEST_F(RegistryTest, LongValuesAreReadUpToTheReadersBufferNotLost) {
  // The lengths sit around 512 bytes: 511 characters and the terminator just fill them, 512
  // characters no longer fit, and 3000 go far beyond.
  const std::string fits(511, 'x'), long_text(512, 'y'), huge(3000, 'z');
  ASSERT_EQ(reg_set_string("G", "L", "Fits", fits.c_str()), 0);
  ASSERT_EQ(reg_set_string("G", "L", "Long", long_text.c_str()), 0);
  ASSERT_EQ(reg_set_string("G", "L", "Huge", huge.c_str()), 0);
  char big[4096];
  EXPECT_EQ(reg_read_string("G", "L", "Fits", "dflt", big, sizeof big), 0);
  EXPECT_EQ(std::string(big), fits);
  EXPECT_EQ(reg_read_string("G", "L", "Long", "dflt", big, sizeof big), 0);
  EXPECT_EQ(std::string(big), long_text);
  EXPECT_EQ(reg_read_string("G", "L", "Huge", "dflt", big, sizeof big), 0);
  EXPECT_EQ(std::string(big), huge);
  // A reader with a smaller buffer gets the value cut to it; so is a default.
  char small[8];
  // Eight bytes hold seven characters and the terminator. The cut value still reports 0, so the
  // return code tells found from missing, not whole from cut.
  EXPECT_EQ(reg_read_string("G", "L", "Huge", "default-longer", small, sizeof small), 0);
  EXPECT_STREQ(small, "zzzzzzz");
  EXPECT_EQ(reg_read_string("G", "L", "None", "default-longer", small, sizeof small), -1);
  EXPECT_STREQ(small, "default");
  // A number followed by a long tail is read by its leading digits.
  ASSERT_EQ(reg_set_string("G", "L", "LongNumber", ("42" + long_text).c_str()), 0);
  EXPECT_EQ(reg_read_int("G", "L", "LongNumber", 7), 42);
}

TEST_F(RegistryTest, MachineWideStoreIsNeverWritten) {
  char buf[16];
  EXPECT_EQ(reg_write_string_at(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", "v", "1", 1), -1);
  EXPECT_EQ(reg_read_string_at(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", "v", "d", buf, sizeof buf), -1);
  EXPECT_EQ(reg_delete_settings_machine("G", "L"), -1);
  // The refused calls must not leave even an empty folder behind.
  EXPECT_TRUE(tree(dir.path() + "/store").empty());
}

TEST_F(RegistryTest, HostileNamesTouchNothingOutsideTheRoot) {
  // Both paths lead into the victim folder, which stands beside the store and would be reached if
  // the key names below were used as paths.
  dir.write("victim/keep.txt", "keep");
  dir.write("store/../victim/also.txt", "also");
  load_env("REG_GLOBAL ../victim\nREG_LOCAL ../../victim\nDELETEREGISTORYATEXIST 1\n");
  // Such names are accepted, not refused: the write succeeds and the value reads back under the
  // same names.
  EXPECT_EQ(reg_write_int(reg_global_name(), reg_local_name(), "../keep.txt", 1), 0);
  EXPECT_EQ(reg_read_int(reg_global_name(), reg_local_name(), "../keep.txt", 0), 1);
  cfg_save_at_exit();  // writes, then deletes the settings key
  EXPECT_EQ(
      tree(dir.path() + "/victim"),
      (std::vector<std::string>{dir.path() + "/victim/also.txt", dir.path() + "/victim/keep.txt"}));
  // rfind with position 0 is a prefix test: whatever was created must lie in one of the three
  // known folders.
  for (const auto& path : tree(dir.path()))
    EXPECT_TRUE(path.rfind(dir.path() + "/store", 0) == 0 ||
                path.rfind(dir.path() + "/victim", 0) == 0 ||
                path.rfind(dir.path() + "/game", 0) == 0)
        << path;
}

TEST_F(RegistryTest, DeletingTheSettingsKey) {
  ASSERT_EQ(reg_write_int("Maker", "GameA", "N", 1), 0);
  ASSERT_EQ(reg_write_int("Maker", "GameB", "N", 1), 0);
  // Nested subkeys have to go together with the game's key.
  ASSERT_TRUE(host::settings_create_key("Software\\Maker\\GameA\\Sub\\Deeper"));
  EXPECT_EQ(reg_delete_settings_user("Maker", "GameA"), 0);
  EXPECT_FALSE(host::settings_key_exists("Software\\Maker\\GameA"));
  EXPECT_TRUE(host::settings_key_exists("Software\\Maker"));  // another game still uses it
  // With its last subkey gone and no values of its own, the global key goes too, but the deletion
  // stops below "Software".
  EXPECT_EQ(reg_delete_settings_user("Maker", "GameB"), 0);
  EXPECT_FALSE(host::settings_key_exists("Software\\Maker"));
  EXPECT_TRUE(host::settings_key_exists("Software"));
  // The two deletions differ on a missing key: the settings call reports -1, while the tree call
  // reports 0.
  EXPECT_EQ(reg_delete_settings_user("Maker", "GameB"), -1);
  EXPECT_EQ(reg_delete_tree(HKEY_CURRENT_USER, "Software", "Nothing"), 0);
}

// No game key is left under the global key here, but its own value is enough to keep it.
TEST_F(RegistryTest, GlobalKeyWithValuesIsKept) {
  ASSERT_EQ(reg_write_int("Maker", "GameA", "N", 1), 0);
  ASSERT_EQ(reg_write_string_at(HKEY_CURRENT_USER, "Software\\Maker", "Shared", "1", 0), 0);
  EXPECT_EQ(reg_delete_settings_user("Maker", "GameA"), 0);
  EXPECT_TRUE(host::settings_key_exists("Software\\Maker"));
}

// Test answers of the layers above.
int g_fullscreen = 0;
// No test expects mode -100, so a fit call that was not made cannot pass for one.
int g_fit = -100;
int g_release = 0;

class ConfigTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    g_fullscreen = 0;
    g_fit = -100;
    g_release = 0;
    win_topmost_set(1);
    // Installed after the base SetUp has done its reset, because a platform reset drops the
    // upcalls. The lambdas capture nothing and answer from the globals above, which a test can
    // change at any time.
    platform_upcalls& up = platform_upcalls_get();
    up.fullscreen_active = [] { return g_fullscreen; };
    up.fullscreen_set_fit_mode = [](int m) { g_fit = m; };
    up.window_position = [](int* x, int* y) {
      *x = 120;
      *y = -30;
      return true;
    };
    up.silent = [] { return g_release; };
  }
  // Built anew on each call, because loading an environment file can change both names.
  std::string key() const {
    return std::string("Software\\") + reg_global_name() + "\\" + reg_local_name();
  }
  std::string value(const char* name) {
    char buf[64];
    reg_read_string(reg_global_name(), reg_local_name(), name, "<none>", buf, sizeof buf);
    return buf;
  }
};

// The last column is the shrink for a game 1280 wide: 0 on desktops at least that wide, 1 at 1152
// and 1024, and 2 at 1000. The classes follow the shape: 1280x1024 and the 4:3 sizes give 0,
// 1680x1050 gives 1, and 1920x1080 and wider give 2.
TEST_F(ConfigTest, AspectClassesAndWideMode) {
  struct Case {
    int w, h, cls, shrink_1280;
  } cases[] = {
      {1920, 1080, 2, 0}, {1680, 1050, 1, 0}, {1280, 1024, 0, 0}, {1024, 768, 0, 1},
      {1152, 864, 0, 1},  {1000, 750, 0, 2},  {2560, 1080, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    platform_reset_all();
    host::headless_set_desktop_size(c.w, c.h);
    // The width stays 0 until the aspect class is asked for, which measures the desktop, so the
    // order of these checks matters.
    EXPECT_EQ(cfg_desktop_width(), 0);
    EXPECT_EQ(cfg_desktop_aspect_class(), c.cls);
    EXPECT_EQ(cfg_desktop_width(), c.w);
    EXPECT_EQ(cfg_desktop_height(), c.h);
    // A 4:3 game: DEFAULTISWIDE defaults to 1, so the wide default is 0.
    EXPECT_EQ(cfg_fullscreen_wide(), 0);
    reg_write_int(reg_global_name(), reg_local_name(), "FullScWide5", 1);
    EXPECT_EQ(cfg_fullscreen_wide(), c.cls == 0 ? 0 : 1);  // class 0 ignores the stored value
    // Loaded after the wide checks, since a wide game would change the default they rely on.
    load_env("CLIENT_WIDTH 1280\nCLIENT_HEIGHT 720\n");
    EXPECT_EQ(cfg_window_shrink(), c.shrink_1280);
    // The store survives the reset at the top of the loop; a 1 left here would break the next
    // round's check of the default on a wide desktop.
    reg_write_int(reg_global_name(), reg_local_name(), "FullScWide5", 0);
  }
}

TEST_F(ConfigTest, WideDefaultFollowsTheGameShape) {
  host::headless_set_desktop_size(1920, 1200);  // class 1
  load_env("CLIENT_WIDTH 1280\nCLIENT_HEIGHT 720\n");
  EXPECT_EQ(cfg_fullscreen_wide(), 1);  // a wide game: the desktop's class
  platform_reset_all();
  // The same game and desktop, but DEFAULTISWIDE 1 turns the default from 1 to 0.
  load_env("CLIENT_WIDTH 1280\nCLIENT_HEIGHT 720\nDEFAULTISWIDE 1\n");
  EXPECT_EQ(cfg_fullscreen_wide(), 0);
}

TEST_F(ConfigTest, ShrinkBeforeTheDesktopIsMeasured) {
  load_env("CLIENT_WIDTH 1280\nCLIENT_HEIGHT 960\n");
  // Nothing has measured the desktop yet, so its width is still 0 and the shrink is 2. A stored
  // value then takes precedence.
  EXPECT_EQ(cfg_window_shrink(), 2);
  reg_write_int(reg_global_name(), reg_local_name(), "RegSyukusyou", 3);
  EXPECT_EQ(cfg_window_shrink(), 3);
  platform_reset_all();
  // The stored 3 is still there, but a game 1279 wide gives 0 regardless.
  load_env("CLIENT_WIDTH 1279\n");
  EXPECT_EQ(cfg_window_shrink(), 0);
}

TEST_F(ConfigTest, WindowSizeClamps) {
  // A stored 0 stays 0; other values are held to 640..2560 for the width and 480..2560 for the
  // height. So 500 becomes 640 as a width but stays 500 as a height.
  struct Case {
    int stored, width, height;
  } cases[] = {{0, 0, 0},       {100, 640, 480}, {4000, 2560, 2560},
               {700, 700, 700}, {-5, 640, 480},  {500, 640, 500}};
  for (const auto& c : cases) {
    reg_write_int(reg_global_name(), reg_local_name(), "RegWidth3", c.stored);
    reg_write_int(reg_global_name(), reg_local_name(), "RegHeight3", c.stored);
    EXPECT_EQ(cfg_window_width(), c.width) << c.stored;
    EXPECT_EQ(cfg_window_height(), c.height) << c.stored;
  }
}

TEST_F(ConfigTest, JoystickAndFitSettings) {
  // The menu must hold the command before its check mark can be read.
  host::menu_reset({CFG_MENU_JOYSTICK});
  cfg_joyuse_set(2);
  EXPECT_TRUE(host::menu_is_checked(CFG_MENU_JOYSTICK));
  EXPECT_EQ(value("JoyUse"), "2");
  EXPECT_EQ(joystick_state_get().current, -2);  // both pads
  cfg_joyuse_set(1);
  EXPECT_EQ(joystick_state_get().current, 0);  // the first pad
  cfg_joyuse_set(0);
  EXPECT_FALSE(host::menu_is_checked(CFG_MENU_JOYSTICK));
  EXPECT_EQ(joystick_state_get().current, -1);
  cfg_joyuse_set(1);
  cfg_joyuse_set(7);  // selects nothing: the first pad stays
  EXPECT_EQ(joystick_state_get().current, 0);
  // The number is stored although it selects no pad.
  EXPECT_EQ(value("JoyUse"), "7");

  // -1 asks for the stored mode or, without one, the default from the environment. The mode found
  // is both passed on and written back.
  cfg_fullscreen_fit_set(-1);
  EXPECT_EQ(g_fit, 0);
  EXPECT_EQ(value("FullScreenFit"), "0");
  cfg_fullscreen_fit_set(2);
  EXPECT_EQ(g_fit, 2);
  cfg_fullscreen_fit_set(-1);
  EXPECT_EQ(g_fit, 2);  // the stored mode
  load_env("FITTOSCREEN 2\n");
  // The stored 2 would win over the environment, so it has to go first. FITTOSCREEN 2 then comes
  // out as mode 1.
  host::settings_delete_key(key());
  cfg_fullscreen_fit_set(-1);
  EXPECT_EQ(g_fit, 1);
}

TEST_F(ConfigTest, InMemorySettings) {
  EXPECT_EQ(cfg_difficulty_get(), 1);
  EXPECT_EQ(cfg_game_speed_get(), 1);
  EXPECT_EQ(cfg_log_no_voice(), 1);
  EXPECT_EQ(cfg_log_no_pic(), 1);
  EXPECT_EQ(cfg_report_no_voice(), 0);
  EXPECT_EQ(cfg_report_no_pic(), 0);
  EXPECT_EQ(cfg_auto_open_error_line(), 1);
  cfg_fast_voice_play_set(1);
  EXPECT_EQ(cfg_fast_voice_play(), 1);
  g_release = 1;
  // The setting is still 1, but the silent upcall overrides it when read.
  EXPECT_EQ(cfg_fast_voice_play(), 0);
  std::string longname(400, 'n');
  cfg_next_script_set(longname.c_str());
  EXPECT_EQ(std::string(cfg_next_script_get()), longname.substr(0, 259));
  cfg_next_script_set("start.tso");
  EXPECT_STREQ(cfg_next_script_get(), "start.tso");
  cfg_next_script_set(nullptr);
  EXPECT_STREQ(cfg_next_script_get(), "");
}

TEST_F(ConfigTest, ExitWriteBackOrder) {
  cfg_difficulty_set(3);
  cfg_game_speed_set(2);
  cfg_fullscreen_refresh_set(60);
  cfg_fullscreen_bpp_set(32);
  reg_set_string(reg_global_name(), reg_local_name(), "mpg", "SavedPlayer");
  reg_write_int(reg_global_name(), reg_local_name(), "AbnormalTerminateFlg", 1);
  cfg_save_at_exit();
  std::vector<std::string> names;
  // Overwriting a value keeps its place in the list, so the two written before the exit stay in
  // front although the exit rewrites them.
  ASSERT_TRUE(host::settings_value_names(key(), &names));
  // "mpg" and "AbnormalTerminateFlg" were there first; the rest follow in the order written.
  EXPECT_EQ(names, (std::vector<std::string>{"mpg", "AbnormalTerminateFlg", "WinStat", "NANIDO",
                                             "GameSpeed", "TOPMOST", "FullScFreq", "FullScBits",
                                             "mpeg", "WinPosX", "WinPosY"}));
  EXPECT_EQ(value("AbnormalTerminateFlg"), "0");
  EXPECT_EQ(value("WinStat"), "0");
  EXPECT_EQ(value("NANIDO"), "3");
  EXPECT_EQ(value("GameSpeed"), "2");
  EXPECT_EQ(value("TOPMOST"), "1");
  EXPECT_EQ(value("FullScFreq"), "60");
  EXPECT_EQ(value("FullScBits"), "32");
  EXPECT_EQ(value("mpg"), "");
  EXPECT_EQ(value("mpeg"), "");
  EXPECT_EQ(value("WinPosX"), "120");
  EXPECT_EQ(value("WinPosY"), "-30");
  // Nothing went anywhere but the settings key.
  std::vector<std::string> sub;
  ASSERT_TRUE(host::settings_subkeys("Software", &sub));
  // Key names come back in lower case.
  EXPECT_EQ(sub, std::vector<std::string>{"tessel_system"});
}

TEST_F(ConfigTest, FullScreenKeepsTheLastWindowPosition) {
  // The upcall still offers 120 and -30, but in full screen neither is written: X keeps its 5 and
  // Y is not created.
  reg_write_int(reg_global_name(), reg_local_name(), "WinPosX", 5);
  g_fullscreen = 1;
  cfg_save_at_exit();
  EXPECT_EQ(value("WinStat"), "1");
  EXPECT_EQ(value("WinPosX"), "5");
  EXPECT_EQ(value("WinPosY"), "<none>");
}

TEST_F(ConfigTest, UnknownWindowPositionIsNotWritten) {
  // Drops the fixture's window_position answer, so the exit has no position to save.
  platform_reset_all();
  reg_write_int(reg_global_name(), reg_local_name(), "WinPosX", 5);
  cfg_save_at_exit();
  EXPECT_EQ(value("WinPosX"), "5");
  EXPECT_EQ(value("WinStat"), "0");
}

TEST_F(ConfigTest, SettingsAskTheLayersAboveThroughTheUpcalls) {
  // Clears the fixture's answers, so the results below come from the two upcalls set here.
  platform_reset_all();
  platform_upcalls_get().fullscreen_active = [] { return 1; };
  platform_upcalls_get().silent = [] { return 1; };
  cfg_fast_voice_play_set(1);
  EXPECT_EQ(cfg_fast_voice_play(), 0);
  cfg_save_at_exit();
  EXPECT_EQ(value("WinStat"), "1");
}

TEST_F(ConfigTest, TheWindowLayerReadsTheSettingsAndTheEnvironment) {
  load_env("HELP_FILE none\n");
  host::menu_reset({40018, 40022, 40023, 40024, 40028, 40040, 40042, 40052, 40053});
  cfg_difficulty_set(4);
  cfg_game_speed_set(0);
  EXPECT_EQ(cfg_movie_play_method_get(), 2);
  win_menu_state_update();
  EXPECT_TRUE(host::menu_is_checked(40022));  // difficulty 4
  EXPECT_TRUE(host::menu_is_checked(40023));  // game speed 0
  EXPECT_TRUE(host::menu_is_checked(40053));  // movie player 2
  reg_write_int(reg_global_name(), reg_local_name(), "MoviePlayMethod", 1);
  EXPECT_EQ(cfg_movie_play_method_get(), 1);
  // A changed setting reaches the check marks through this call, so it is repeated after the
  // write.
  win_menu_state_update();
  EXPECT_TRUE(host::menu_is_checked(40052));
  EXPECT_FALSE(host::menu_is_checked(40053));
  // "HELP_FILE" from the environment file: "none" takes the help commands off the menu.
  win_help_open();
  EXPECT_FALSE(host::menu_exists(40028));
  EXPECT_FALSE(host::menu_exists(40042));
}

TEST_F(ConfigTest, DeleteRegistryAtExit) {
  load_env("REG_GLOBAL Maker\nREG_LOCAL Game\nDELETEREGISTORYATEXIST 1\n");
  // A second game under the same global key, which must outlive the deletion of the first.
  reg_write_int("Maker", "Other", "N", 1);
  cfg_save_at_exit();
  EXPECT_FALSE(host::settings_key_exists("Software\\Maker\\Game"));
  EXPECT_TRUE(host::settings_key_exists("Software\\Maker\\Other"));
  host::settings_delete_key("Software\\Maker\\Other");
  // Saving writes the game's key again and then deletes it. With the other game gone, the global
  // key is now empty and goes as well.
  cfg_save_at_exit();
  EXPECT_FALSE(host::settings_key_exists("Software\\Maker"));
}

}  // namespace
