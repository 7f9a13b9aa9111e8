/*
 * Turns the text notation for mahjong hands and tile lists into numeric tile codes. read_tiles
 * does the scanning for both parsers and yields kinds without copy numbers; parse_hand then draws
 * each copy from one copy_allocator for the whole hand, while parse_tiles numbers the copies
 * itself. Both parsers work on local data and fill *out only on success, so a failed parse leaves
 * the caller's result as it was and gives a reason in *error.
 */
#include "mahjong/hand_notation.h"

#include <algorithm>
#include <cctype>

namespace {

// Hands out the four copies of each kind. A code is kind * 10 + copy, so the third copy of 3s
// (kind 23) is 232.
struct copy_allocator {
  int used[40][4] = {};
  // Returns the tile code or -1 when every copy of the kind is taken.
  int32_t take(int kind, bool red) {
    // Kind 15 has its red fives at copies 0 and 1. Plain fives take copies 2 and 3 first, so "55p"
    // gives 152 and 153 and leaves 150 and 151 for "0p".
    static const int plain_five[4] = {2, 3, 0, 1};
    static const int normal[4] = {0, 1, 2, 3};
    const int* order = (kind == 15 && !red) ? plain_five : normal;
    for (int i = 0; i < 4; ++i)
      if (!used[kind][order[i]]) {
        // A red five may use only copies 0 and 1; a third "0p" fails even if plain copies are
        // free.
        if (red && order[i] > 1) return -1;
        used[kind][order[i]] = 1;
        return kind * 10 + order[i];
      }
    return -1;
  }
};

// A tile as written, before it has a copy number; red is set only for "0p".
struct raw_tile {
  int kind;
  bool red;
};

// Reads "123m" style runs of digits with a suit letter.
bool read_tiles(const std::string& text, size_t* pos, char stop, std::vector<raw_tile>* out,
                std::string* error) {
  std::string digits;
  // An unknown character ends the scan without an error of its own. *pos stays on it, and the
  // caller decides whether it may stand there.
  while (*pos < text.size() && text[*pos] != stop) {
    char ch = text[*pos];
    if (ch == ' ') {
      ++*pos;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(ch))) {
      digits += ch;
      ++*pos;
      continue;
    }
    int base;
    if (ch == 'm')
      base = 0;
    else if (ch == 'p')
      base = 10;
    else if (ch == 's')
      base = 20;
    else if (ch == 'z')
      base = 30;
    else
      break;
    if (digits.empty()) {
      *error = "suit letter without digits";
      return false;
    }
    // The suit letter applies to all digits collected so far: "340p" gives kinds 13, 14 and a red
    // 15.
    for (char d : digits) {
      int n = d - '0';
      bool red = n == 0;
      if (red) {
        if (ch != 'p') {
          *error = "0 is only a red five of circles";
          return false;
        }
        n = 5;
      }
      if (ch == 'z' && (n < 1 || n > 7)) {
        *error = "honours are 1z-7z";
        return false;
      }
      out->push_back({base + n, red});
    }
    digits.clear();
    ++*pos;
  }
  if (!digits.empty()) {
    *error = "digits without a suit letter";
    return false;
  }
  return true;
}

}  // namespace

bool parse_hand(const std::string& text, parsed_hand* out, std::string* error) {
  copy_allocator copies;
  parsed_hand hand;
  hand.tiles.fill(600);
  int slot = 0;
  std::vector<int32_t> loose;
  int32_t drawn = 600;
  size_t pos = 0;
  auto take = [&](const raw_tile& t, int32_t* code) {
    *code = copies.take(t.kind, t.red);
    if (*code < 0) *error = "more than four tiles of kind " + std::to_string(t.kind);
    return *code >= 0;
  };
  while (pos < text.size()) {
    char ch = text[pos];
    if (ch == ' ') {
      ++pos;
    } else if (ch == '(' || ch == '[') {
      char close = ch == '(' ? ')' : ']';
      ++pos;
      std::vector<raw_tile> meld;
      if (!read_tiles(text, &pos, close, &meld, error)) return false;
      if (pos >= text.size() || text[pos] != close) {
        *error = "unclosed meld";
        return false;
      }
      ++pos;
      // Each meld takes three slots, so after four of them slot is 12 and a fifth is refused.
      if (slot > 9) {
        *error = "more than four melds";
        return false;
      }
      bool alike = std::all_of(meld.begin(), meld.end(),
                               [&](const raw_tile& t) { return t.kind == meld[0].kind; });
      int32_t flags[3];
      if (ch == '[') {
        if (meld.size() != 4 || !alike) {
          *error = "a concealed quad is four alike";
          return false;
        }
        flags[0] = flags[1] = flags[2] = -1;
      } else if (meld.size() == 4 && alike) {
        flags[0] = flags[1] = flags[2] = 5;
      } else if (meld.size() == 3 && alike) {
        flags[0] = flags[1] = flags[2] = 4;
      } else if (meld.size() == 3) {
        std::sort(meld.begin(), meld.end(),
                  [](const raw_tile& a, const raw_tile& b) { return a.kind < b.kind; });
        // Suits can't run into each other, as kinds 10, 20 and 30 are unused. Honours are
        // consecutive numbers, so they need the limit: 27 is the highest start, for 7-8-9 of
        // bamboo.
        if (meld[1].kind != meld[0].kind + 1 || meld[2].kind != meld[0].kind + 2 ||
            meld[0].kind > 27) {
          *error = "an open meld is a run, a triplet or a quad";
          return false;
        }
        flags[0] = 1, flags[1] = 2, flags[2] = 3;
      } else {
        *error = "an open meld is a run, a triplet or a quad";
        return false;
      }
      std::vector<int32_t> codes;
      for (const raw_tile& t : meld) {
        int32_t code;
        if (!take(t, &code)) return false;
        codes.push_back(code);
      }
      // Only three codes of a quad are stored. Sorting makes them the lowest copies, 150, 151 and
      // 152 for "(5555p)"; the fourth stays marked as used.
      if (meld.size() == 4) std::sort(codes.begin(), codes.end());
      for (int i = 0; i < 3; ++i) {
        hand.tiles[slot + i] = codes[i];
        hand.flags[slot + i] = flags[i];
      }
      if (ch == '(') hand.marks[slot] = 1;
      slot += 3;
    } else if (ch == '+') {
      ++pos;
      std::vector<raw_tile> one;
      if (!read_tiles(text, &pos, '\0', &one, error)) return false;
      if (one.size() != 1) {
        *error = "exactly one tile after +";
        return false;
      }
      if (!take(one[0], &drawn)) return false;
    } else {
      std::vector<raw_tile> tiles;
      size_t before = pos;
      if (!read_tiles(text, &pos, '\0', &tiles, error)) return false;
      // Nothing was consumed, so ch starts no tile. Without this exit the loop would stay on the
      // same character for good.
      if (pos == before) {
        *error = std::string("unexpected '") + ch + "'";
        return false;
      }
      for (const raw_tile& t : tiles) {
        int32_t code;
        if (!take(t, &code)) return false;
        loose.push_back(code);
      }
    }
  }
  std::sort(loose.begin(), loose.end());
  // Slots are counted, not tiles: a quad fills three, so a hand with one quad has 15 written tiles
  // at this point.
  if (drawn == 600 && slot + static_cast<int>(loose.size()) == 14) {
    drawn = loose.back();
    loose.pop_back();
  }
  if (slot + static_cast<int>(loose.size()) > 13) {
    *error = "more than 13 tiles before slot 13";
    return false;
  }
  for (int32_t code : loose) hand.tiles[slot++] = code;
  hand.tiles[13] = drawn;
  *out = hand;
  return true;
}

bool parse_tiles(const std::string& text, std::vector<int32_t>* out, std::string* error) {
  // Indicator lists may repeat a kind more than four times; only the kind matters there.
  std::vector<raw_tile> tiles;
  size_t pos = 0;
  if (!read_tiles(text, &pos, '\0', &tiles, error)) return false;
  if (pos != text.size()) {
    *error = "unexpected text in a tile list";
    return false;
  }
  // Numbers repeat after four, so five 1m become 10, 11, 12, 13, 10. A red five is 150 each time
  // and does not advance the count.
  int used[40] = {};
  out->clear();
  for (const raw_tile& t : tiles) out->push_back(t.red ? 150 : t.kind * 10 + (used[t.kind]++ % 4));
  return true;
}
