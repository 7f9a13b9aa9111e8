/*
 * Writes small environment files into a temporary folder, loads them through the engine's data
 * sources and checks what the lookups return. The first tests cover the text format and the raw
 * lookups by key, including a file stored in an archive. The later ones cover the named accessors,
 * which add a default and keep the value from their first read. Entries and kept values both live
 * in engine-wide state, so a test has to load its file before it calls an accessor and needs a
 * fresh engine to start over.
 */
#include "platform/env.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/arc_build.h"
#include "host/window.h"
#include "platform/hash.h"
#include "platform/sources.h"
#include "support/test_support.h"

namespace {

using testing_support::TempDir;

// Fixture that starts each test with an empty environment. The folder outlives fresh(), so files
// written earlier in a test stay on disk, but their entries are gone until they are loaded again.
class EnvTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh(); }
  void TearDown() override { engine_test_reset(); }
  // A fresh engine whose data sources are the test's folder.
  void fresh() {
    engine_test_reset();
    src_base_folder_set(dir.path().c_str());
  }
  // Loading does not clear what earlier files brought in; a test that wants only the new text
  // calls fresh() first.
  void load(const std::string& text, const char* name = "tessel.env") {
    dir.write(name, text);
    EXPECT_EQ(env_load(name), 0);
  }
  std::string get(const char* key) {
    char buf[2048];
    return env_get_string(key, buf, sizeof buf, "<none>");
  }
  TempDir dir;
};

TEST_F(EnvTest, LinesOfTheFile) {
  // The pair brackets the limit on the gap between key and value: with 99 blanks NEAR still yields
  // "y", with 100 FAR counts as missing.
  std::string long_gap = "FAR" + std::string(100, ' ') + "x\n";   // the value starts 100 bytes on
  std::string near_gap = "NEAR" + std::string(99, '\t') + "y\n";  // ... 99 bytes on
  load(
      "TITLE\tGame\r\n"
      "BLANKS   two words\n"
      "PIPE one|two||three\n"
      "TRAIL ポ|\n"  // "ポ" ends in 0x7C: only the single-byte "|" is a blank
      " INDENTED yes\n"
      "\tTABBED yes\n"
      "/COMMENT yes\n"
      "//ALSO yes\n"
      "NOVALUE\n"
      "NOVALUE2   \r\n"
      "TITLE Second\n"
      "title small\n"
      "CRLF value\r\n"
      "NUM  -42xyz\n"
      "EMPTYNUM abc\n"
      "BIG 99999999999\n" +
      long_gap + near_gap + "\n\nAFTER_BLANKS ok\n");
  // A "|" turns into a blank only after the line has been split, so "one|two||three" stays a
  // single token and reads as "one two  three", with two blanks for the double bar.
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {
      {"TITLE", "Game"},   // first key wins; a tab separates
      {"title", "small"},  // keys are case-sensitive
      {"BLANKS", "two"},   // a third token is ignored
      {"PIPE", "one two  three"}, {"TRAIL", "ポ "},      {"INDENTED", "<none>"},
      {" INDENTED", "<none>"},    {"TABBED", "<none>"},  {"/COMMENT", "<none>"},
      {"COMMENT", "<none>"},      {"NOVALUE", "<none>"}, {"NOVALUE2", "<none>"},
      {"CRLF", "value"},          {"FAR", "<none>"},     {"NEAR", "y"},
      {"AFTER_BLANKS", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(get(c.key), c.value) << c.key;
  // Digits are read up to the first other character, so "-42xyz" gives -42. A key whose value has
  // no digits gives 0, not the default, which is kept for missing keys; a number too large for an
  // int stops at the maximum.
  EXPECT_EQ(env_get_int("NUM", 7), -42);
  EXPECT_EQ(env_get_int("EMPTYNUM", 7), 0);
  EXPECT_EQ(env_get_int("MISSING", 7), 7);
  EXPECT_EQ(env_get_int("BIG", 7), 2147483647);
}

TEST_F(EnvTest, EndOfFileMarkAndLineLimit) {
  // Reading stops at the [EOF] line even with text behind the mark, so B is never stored and its
  // lookup falls back to 0.
  load("A 1\n[EOF]trailing\nB 2\n");
  EXPECT_EQ(env_get_int("A", 0), 1);
  EXPECT_EQ(env_get_int("B", 0), 0);
  fresh();
  // 399 comment lines, then line 400 is read and line 401 is not.
  std::string text;
  // Comment lines count towards the limit although they store nothing.
  for (int i = 0; i < 399; ++i) text += "// filler\n";
  text += "LINE400 yes\nLINE401 no\n";
  load(text, "limit.env");
  EXPECT_EQ(get("LINE400"), "yes");
  EXPECT_EQ(get("LINE401"), "<none>");
}

// Entries of a later file go behind those already loaded and the first match wins, so a second
// file can add keys but not override them.
TEST_F(EnvTest, SecondFileAppends) {
  load("A first\n", "one.env");
  load("A second\nB two\n", "two.env");
  EXPECT_EQ(get("A"), "first");
  EXPECT_EQ(get("B"), "two");
}

// Four bytes hold three characters and the terminator. The default is cut the same way as a stored
// value.
TEST_F(EnvTest, StringsAreCutToTheBuffer) {
  load("K abcdefgh\n");
  char buf[4];
  EXPECT_STREQ(env_get_string("K", buf, sizeof buf, "z"), "abc");
  EXPECT_STREQ(env_get_string("MISSING", buf, sizeof buf, "zyxwv"), "zyx");
}

TEST_F(EnvTest, ArchivedFileReadsAsItsMemberAlone) {
  // The file's last line has no newline; the member stored after it starts a new line of its own.
  std::vector<arc_member> members = {{"tessel.env", {'A', ' ', '1', '\n', 'B', ' ', '2'}}};
  // If the reader ran past the end of its member, it would meet a newline and then "C 3", and C
  // would be found. Six names are added so that at least one has a larger key than the environment
  // file; the loop below confirms it.
  for (const char* other : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"})
    members.push_back({other, {'\n', 'C', ' ', '3', '\n'}});
  // The members are stored in key order: make sure one follows the environment file.
  uint32_t env_key = crc32_string("tessel.env");
  bool followed = false;
  for (const auto& m : members) followed = followed || crc32_string(m.key_text.c_str()) > env_key;
  ASSERT_TRUE(followed);
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(arc_build_bytes(members, 2, arc_damage::none, &bytes, &error)) << error;
  dir.write("data.arc", std::string(bytes.begin(), bytes.end()));
  src_base_folder_set("");
  // The path is given without the .arc ending of the file written above.
  ASSERT_EQ(src_register((dir.path() + "/data").c_str(), 0), 1);
  EXPECT_EQ(env_load("tessel.env"), 0);
  EXPECT_EQ(env_get_int("A", 0), 1);
  EXPECT_EQ(env_get_int("B", 0), 2);
  EXPECT_EQ(env_get_int("C", 0), 0);
}

// The loaded file holds none of the accessors' keys, so each one has to return its built-in
// default; for the alternate gender that is a null pointer.
TEST_F(EnvTest, AccessorDefaults) {
  load("UNRELATED 1\n");
  EXPECT_STREQ(reg_global_name(), "TESSEL_SYSTEM");
  EXPECT_STREQ(reg_local_name(), "TESSEL_RUNTIME");
  EXPECT_STREQ(env_titlebar(), "ＴＥＳＳＥＬ　スクリプトエンジン");
  EXPECT_EQ(env_alt_gender(), nullptr);
  struct Case {
    int (*fn)();
    int def;
  } cases[] = {
      {env_client_width, 640},      {env_client_height, 480},    {env_space_indent, 1},
      {env_indent_offset, 0},       {env_name_popup, 1},         {env_lotus_menu, 0},
      {env_kinsoku_type, 0},        {env_effect_speed, 1000},    {env_moji_speed, 1000},
      {env_auto_speed, 1000},       {env_music_vol, 650},        {env_voice_vol, 1000},
      {env_sound_vol, 650},         {env_is_talk_male, 1},       {env_is_talk_female, 1},
      {env_is_play_music, 1},       {env_is_play_sound, 1},      {env_gender_free, 0},
      {env_voice_skip_def, 0},      {env_no_update_on_wait0, 0}, {env_is_voice_continue, 0},
      {env_is_voice_panning, 0},    {env_ctrl_key_def, 0},       {env_load_save_disable, 0},
      {env_font_cache_smart, 0},    {env_ignore_screen_mode, 0}, {env_hamideout, 1},
      {env_detect_wide_monitor, 1}, {env_caps_mode, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].fn(), cases[i].def) << i;
}

// The zeros matter here: MUSICVOL 0 and HAMIDEOUT 0 must come back as 0 and not be taken for
// missing keys, whose defaults are 650 and 1.
TEST_F(EnvTest, AccessorsReadTheirKeys) {
  load(
      "REG_GLOBAL Maker\nREG_LOCAL Game|One\nTITLEBAR My|Game\nCLIENT_WIDTH 800\nCLIENT_HEIGHT 600\n"
      "MUSICVOL 0\nALTGENDER voice_b\nCAPSMODE 1\nHAMIDEOUT 0\n");
  EXPECT_STREQ(reg_global_name(), "Maker");
  EXPECT_STREQ(reg_local_name(), "Game One");
  EXPECT_STREQ(env_titlebar(), "My Game");
  EXPECT_EQ(env_client_width(), 800);
  EXPECT_EQ(env_client_height(), 600);
  EXPECT_EQ(env_music_vol(), 0);
  EXPECT_STREQ(env_alt_gender(), "voice_b");
  EXPECT_EQ(env_caps_mode(), 1);
  EXPECT_EQ(env_hamideout(), 0);
}

TEST_F(EnvTest, EveryIntAccessorReadsItsOwnKey) {
  // Each accessor gets a value of its own, so a wrong or shared key shows as a wrong number.
  struct Case {
    int (*fn)();
    const char* key;
  } cases[] = {
      {env_client_width, "CLIENT_WIDTH"},
      {env_client_height, "CLIENT_HEIGHT"},
      {env_space_indent, "SPACEINDENT"},
      {env_indent_offset, "INDENTOFFSET"},
      {env_name_popup, "NAMEPOPUP"},
      {env_lotus_menu, "LOTUSMENU"},
      {env_kinsoku_type, "KINSOKU_TYPE"},
      {env_effect_speed, "EFFECTSPEED"},
      {env_moji_speed, "MOJISPEED"},
      {env_auto_speed, "AUTOSPEED"},
      {env_music_vol, "MUSICVOL"},
      {env_voice_vol, "VOICEVOL"},
      {env_sound_vol, "SOUNDVOL"},
      {env_is_talk_male, "ISTALKMALE"},
      {env_is_talk_female, "ISTALKFEMALE"},
      {env_is_play_music, "ISPLAYMUSIC"},
      {env_is_play_sound, "ISPLAYSOUND"},
      {env_gender_free, "GENDERFREE"},
      {env_voice_skip_def, "VOICESKIPDEF"},
      {env_no_update_on_wait0, "NOUPDATEONWAIT0"},
      {env_is_voice_continue, "ISVOICECONTINUE"},
      {env_is_voice_panning, "ISVOICEPANNING"},
      {env_ctrl_key_def, "CTRLKEYDEF"},
      {env_load_save_disable, "LOADSAVEDISABLE"},
      {env_font_cache_smart, "FONTCACHESMART"},
      {env_ignore_screen_mode, "IGNORESCREENMODE"},
      {env_hamideout, "HAMIDEOUT"},
      {env_detect_wide_monitor, "DETECTWIDEMONITOR"},
      {env_caps_mode, "CAPSMODE"},
  };
  std::string text;
  // Values run from 100 in table order, so MUSICVOL at index 10 gets 110. None equals a default,
  // so an accessor that missed its key would show too.
  for (size_t i = 0; i < std::size(cases); ++i)
    text += std::string(cases[i].key) + " " + std::to_string(100 + i) + "\n";
  // The menu is set up first because the first call of env_load_save_disable can act on its items.
  host::menu_reset({40009, 40010, 40011, 40012});
  load(text + "ALTGENDER alt\n");
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].fn(), int(100 + i)) << cases[i].key;
  EXPECT_STREQ(env_alt_gender(), "alt");
}

// An accessor keeps the result of its first call, even a default, while env_get_int looks the key
// up each time. That is why 640 and 1024 are both right after the load.
TEST_F(EnvTest, CachedValuesStayOnceRead) {
  // Read before the file is loaded: the default stays for the run.
  EXPECT_EQ(env_client_width(), 640);
  load("CLIENT_WIDTH 1024\nALTGENDER -\n");
  EXPECT_EQ(env_client_width(), 640);
  EXPECT_EQ(env_get_int("CLIENT_WIDTH", 0), 1024);
  // This is the accessor's first call, so the null comes from the file: a lone "-" stands for no
  // alternate gender.
  EXPECT_EQ(env_alt_gender(), nullptr);
  fresh();
  load("CLIENT_WIDTH 1024\n", "again.env");
  EXPECT_EQ(env_client_width(), 1024);
}

// Only the returned values are checked, so the second call guards against a repeated read giving
// something other than -999.
TEST_F(EnvTest, SentinelValueIsReadAgainAndStillReturned) {
  load("INDENTOFFSET -999\nSPACEINDENT -1\n");
  EXPECT_EQ(env_indent_offset(), -999);
  EXPECT_EQ(env_indent_offset(), -999);
  EXPECT_EQ(env_space_indent(), -1);
}

TEST_F(EnvTest, LoadSaveDisableGreysTheMenuOnFirstCall) {
  const int items[] = {ENV_MENU_SAVE, ENV_MENU_SAVE_NAMED, ENV_MENU_LOAD, ENV_MENU_LOAD_NAMED};
  for (const char* text : {"LOADSAVEDISABLE 1\n", "LOADSAVEDISABLE 2\n"}) {
    // Without the fresh engine the second round would still see the first file's entry and the
    // accessor's kept value.
    fresh();
    host::menu_reset({40009, 40010, 40011, 40012});
    load(text);
    int v = env_load_save_disable();
    // Only the value 1 greys the four items; with 2 they stay enabled.
    for (int item : items) EXPECT_EQ(host::menu_is_enabled(item), v != 1) << item;
    // Later calls grey nothing again.
    for (int item : items) host::menu_set_enabled(item, true);
    // The items were enabled again by hand, so they would turn grey here if the accessor acted on
    // every call and not just on its first read.
    env_load_save_disable();
    for (int item : items) EXPECT_TRUE(host::menu_is_enabled(item));
  }
}

}  // namespace
