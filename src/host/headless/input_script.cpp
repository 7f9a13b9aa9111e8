/*
 * Turns the text of an input script into a list of timed window messages. Each line is cut at its
 * comment, split into words, and matched by its event word to a branch that fills in the message
 * and its parameters. Key names go through a lookup that callers can also use alone. The mouse
 * buttons held are carried from line to line, so the order of the lines affects the parameters of
 * later mouse events. Parsing stops at the first bad line and reports its number.
 */
#include "host/headless/input_script.h"

#include "host/present.h"

#include <charconv>
#include <cstdlib>
#include <sstream>

namespace host {
namespace {

struct KeyName {
  const char* name;
  uint32_t vk;
};
// Several names may share one code, as ENTER and RETURN do. Names must be in capitals, since the
// lookup compares them with an upper-cased word.
constexpr KeyName kKeys[] = {
    {"BACK", VK_BACK},     {"TAB", VK_TAB},           {"RETURN", VK_RETURN},
    {"ENTER", VK_RETURN},  {"SHIFT", VK_SHIFT},       {"CONTROL", VK_CONTROL},
    {"CTRL", VK_CONTROL},  {"MENU", VK_MENU},         {"ALT", VK_MENU},
    {"PAUSE", VK_PAUSE},   {"CAPITAL", VK_CAPITAL},   {"ESCAPE", VK_ESCAPE},
    {"ESC", VK_ESCAPE},    {"SPACE", VK_SPACE},       {"PRIOR", VK_PRIOR},
    {"PGUP", VK_PRIOR},    {"NEXT", VK_NEXT},         {"PGDN", VK_NEXT},
    {"END", VK_END},       {"HOME", VK_HOME},         {"LEFT", VK_LEFT},
    {"UP", VK_UP},         {"RIGHT", VK_RIGHT},       {"DOWN", VK_DOWN},
    {"INSERT", VK_INSERT}, {"DELETE", VK_DELETE},     {"MULTIPLY", VK_MULTIPLY},
    {"ADD", VK_ADD},       {"SUBTRACT", VK_SUBTRACT}, {"DECIMAL", VK_DECIMAL},
    {"DIVIDE", VK_DIVIDE},
};

// Base 0 lets the prefix choose the radix: "13" and "0x0D" both give 13, while "010" is octal and
// gives 8. Text left after the number, as in "12x", is a failure, and out is then not written.
bool parse_int(const std::string& s, long* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 0);
  if (*end) return false;
  *out = v;
  return true;
}

// Changes ASCII letters only, so the result doesn't depend on the locale.
std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return u;
}

}  // namespace

uint32_t virtual_key_from_name(std::string_view name) {
  std::string u = upper(name);
  // The virtual-key codes of letters and digits equal their ASCII codes, so "a" gives 0x41.
  if (u.size() == 1 && ((u[0] >= 'A' && u[0] <= 'Z') || (u[0] >= '0' && u[0] <= '9')))
    return uint32_t(u[0]);
  for (const auto& k : kKeys)
    if (u == k.name) return k.vk;
  // F1 to F24 have consecutive codes: "F5" gives VK_F1 + 4. The single letter "F" has already been
  // taken above as a letter key.
  if (u.size() >= 2 && u[0] == 'F') {
    long n = 0;
    if (parse_int(u.substr(1), &n) && n >= 1 && n <= 24) return VK_F1 + uint32_t(n - 1);
  }
  if (u.rfind("NUMPAD", 0) == 0 && u.size() == 7 && u[6] >= '0' && u[6] <= '9')
    return VK_NUMPAD0 + uint32_t(u[6] - '0');
  return 0;
}

// On failure, out still holds the events of the lines before the bad one, so a caller wanting all
// or nothing must clear it.
bool parse_input_script(std::string_view text, std::vector<TimedMessage>* out, std::string* error) {
  out->clear();
  std::istringstream in{std::string(text)};
  std::string line;
  int number = 0;
  WPARAM buttons = 0;  // buttons held, for the MK_ flags of later mouse messages
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t hash = line.find('#');
    // The cut comes before any splitting, so a '#' ends the line even inside a capture's file
    // name.
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    long at = 0;
    if (!parse_int(w[0], &at) || at < 0) return fail("a time in milliseconds comes first");
    if (w.size() < 2) return fail("an event follows the time");
    std::string kind = upper(w[1]);
    TimedMessage m{static_cast<uint32_t>(at), 0, 0, 0};
    // The coordinates must be the last two words, so a surplus word makes the line fail.
    auto coords = [&](size_t first, long* x, long* y) {
      return w.size() == first + 2 && parse_int(w[first], x) && parse_int(w[first + 1], y);
    };
    if (kind == "KEYDOWN" || kind == "KEYUP") {
      if (w.size() != 3) return fail("keydown and keyup take one key");
      long vk = 0;
      // A number is tried before a name, so "5" means key code 5; the digit key 5 is written 0x35.
      if (!parse_int(w[2], &vk)) vk = virtual_key_from_name(w[2]);
      // Also catches names the lookup doesn't know, which come back as 0.
      if (vk <= 0 || vk > 255) return fail("unknown key '" + w[2] + "'");
      bool down = kind == "KEYDOWN";
      // Windows reports Alt and F10 through the system key messages, so these two keys get those
      // instead of the plain ones.
      bool system = vk == VK_MENU || vk == VK_F10;
      m.message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
      m.wparam = static_cast<WPARAM>(vk);
      // Repeat count 1; key up messages carry the previous-state and transition bits.
      m.lparam = down ? 1 : static_cast<LPARAM>(0xC0000001u);
    } else if (kind == "MOVE") {
      long x, y;
      if (!coords(2, &x, &y)) return fail("move takes x and y");
      m.message = WM_MOUSEMOVE;
      m.wparam = buttons;
      m.lparam = MAKELPARAM(int(x), int(y));
    } else if (kind == "DOWN" || kind == "UP") {
      long x, y;
      if (w.size() != 5 || !coords(3, &x, &y)) return fail("down and up take a button, x and y");
      std::string b = upper(w[2]);
      bool down = kind == "DOWN";
      WPARAM flag;
      if (b == "LEFT") {
        flag = MK_LBUTTON;
        m.message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      } else if (b == "RIGHT") {
        flag = MK_RBUTTON;
        m.message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      } else if (b == "MIDDLE") {
        flag = MK_MBUTTON;
        m.message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      } else {
        return fail("the button is left, right or middle");
      }
      // Updated before it is stored, so a press includes its own flag and a release no longer
      // does. With left held, pressing right gives MK_LBUTTON | MK_RBUTTON.
      buttons = down ? (buttons | flag) : (buttons & ~flag);
      m.wparam = buttons;
      m.lparam = MAKELPARAM(int(x), int(y));
    } else if (kind == "WHEEL") {
      long delta, x, y;
      if (w.size() != 5 || !parse_int(w[2], &delta) || !coords(3, &x, &y))
        return fail("wheel takes a delta, x and y");
      m.message = WM_MOUSEWHEEL;
      // The delta fills the high word as 16-bit two's complement: -120 becomes 0xFF88, so with
      // left held the parameter is 0xFF880001.
      m.wparam = (static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16) | buttons;
      m.lparam = MAKELPARAM(int(x), int(y));
    } else if (kind == "MESSAGE") {
      // This number hides the line counter only inside the branch; fail captured the outer one, so
      // errors still name the line.
      long number = 0, wp = 0, lp = 0;
      if (w.size() < 3 || w.size() > 5 || !parse_int(w[2], &number) || number < 0 ||
          number > 0xFFFF || (w.size() > 3 && !parse_int(w[3], &wp)) ||
          (w.size() > 4 && !parse_int(w[4], &lp)))
        return fail("message takes a number and up to two parameters");
      m.message = static_cast<uint32_t>(number);
      m.wparam = static_cast<WPARAM>(wp);
      m.lparam = static_cast<LPARAM>(lp);
    } else if (kind == "CAPTURE") {
      // The file is the rest of the line, so its name may hold blanks.
      size_t at_kind = line.find_first_not_of(" \t");
      // Finds the name by position because splitting into words would lose its inner blanks. In
      // "500 capture my shot.bmp" the steps go from 0 to 3 (end of the time), 4 (the event word),
      // 11 (its end) and 12, where the name starts.
      at_kind = line.find_first_of(" \t", at_kind);  // end of the time
      at_kind = line.find_first_not_of(" \t", at_kind);
      size_t name = line.find_first_of(" \t", at_kind);
      name = name == std::string::npos ? name : line.find_first_not_of(" \t", name);
      if (name == std::string::npos) return fail("capture takes a file name");
      // Trailing blanks are not part of the name.
      size_t end = line.find_last_not_of(" \t");
      m.message = WM_TESSEL_CAPTURE;
      m.file = line.substr(name, end + 1 - name);
    } else if (kind == "CLOSE") {
      if (w.size() != 2) return fail("close takes nothing");
      m.message = WM_CLOSE;
    } else {
      return fail("unknown event '" + w[1] + "'");
    }
    // Kept in script order, not sorted. The feed stops at the first event not yet due, so a line
    // timed 100 after one timed 200 waits for the latter.
    out->push_back(m);
  }
  return true;
}

}  // namespace host
