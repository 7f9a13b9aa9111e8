#include "text/layout.h"

#include <cstring>
#include <vector>

#include "platform/env.h"
#include "text/glyph_cache.h"
#include "text/render.h"
#include "text/state.h"

namespace {

struct KinsokuLists {
  bool read = false;
  char head[256] = {};  // may not begin a line
  char end[256] = {};   // may not end a line
};

KinsokuLists g_lists;

const KinsokuLists& lists() {
  if (!g_lists.read) {
    env_get_string(
        "GYOUTOUKINSOKU", g_lists.head, sizeof g_lists.head,
        "ー、。，．」』）？！ぁぃぅぇぉっゃゅょゎァィゥェォャュョヮヵヶ゛゜ゝゞヽヾ〟・…：；‐】〕］｝〉》");
    env_get_string("GYOUMATUKINSOKU", g_lists.end, sizeof g_lists.end, "「『（【‘“〔［｛〈《");
    g_lists.read = true;
  }
  return g_lists;
}

// The list searched as Shift-JIS text: a key matches whole characters only.
int in_list(const char* list, const char* pos) {
  if (!pos || pos[0] == '\0') return 0;
  std::string_view p(pos, pos[1] == '\0' ? 1 : 2);
  int len = text_char_length(p, 0);
  auto c = static_cast<uint8_t>(pos[0]);
  if (len == 1 && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)))
    return 0;  // a lead byte alone
  std::string_view key = p.substr(0, len);
  std::string_view l(list);
  for (size_t i = 0; i < l.size();) {
    int n = text_char_length(l, i);
    if (l.substr(i, n) == key) return 1;
    i += n;
  }
  return 0;
}

bool head_forbidden(std::string_view ch) {
  return in_list(lists().head, std::string(ch).c_str()) != 0;
}
bool end_forbidden(std::string_view ch) {
  return in_list(lists().end, std::string(ch).c_str()) != 0;
}

// Removes every leading copy of `blank` from the text.
void strip_leading(std::string* s, std::string_view blank) {
  size_t n = 0;
  while (s->compare(n, blank.size(), blank) == 0) n += blank.size();
  s->erase(0, n);
}

}  // namespace

int kinsoku_line_head_forbidden(const char* pos) { return in_list(lists().head, pos); }
int kinsoku_line_end_forbidden(const char* pos) { return in_list(lists().end, pos); }

void text_layout_line(font_record* r, std::string* pending, const layout_markers& markers,
                      std::string* line) {
  line->clear();
  const std::string_view wide_blank = "　";
  if (env_space_indent() != 0 && r->indent != 0 &&
      int64_t{r->x} == int64_t{r->box_left} + r->indent) {
    strip_leading(pending, wide_blank);
    strip_leading(pending, " ");
    strip_leading(pending, wide_blank);
  }
  int m = text_render_factor();
  bool cache = font_select(r, m) && glyph_cache_matches(*r, m);
  const glyph_cache& gc = glyph_cache_loaded();
  const int64_t avail = int64_t{r->box_left} + r->box_width - r->x;
  const int kinsoku = env_kinsoku_type();
  const int64_t width = r->width;
  // The room of the next line, which starts at the indent this line starts with.
  const int64_t next_room = int64_t{r->box_width} - r->indent;

  struct Placed {
    size_t at;  // offset in the line text
    int len;
    int32_t w;
    int32_t indent_before;  // a quote moved down takes its indent with it
  };
  std::vector<Placed> placed;  // the line's characters and their widths
  int64_t total = 0;
  // The line ends with `keep` characters; the others go back to the front of the pending text.
  auto end_with = [&](size_t keep) {
    if (keep < placed.size()) {
      size_t cut = placed[keep].at;
      pending->insert(0, *line, cut, std::string::npos);
      line->erase(cut);
      for (size_t k = keep; k < placed.size(); ++k) total -= placed[k].w;
      r->indent = placed[keep].indent_before;
      placed.resize(keep);
    }
  };

  while (!pending->empty()) {
    int len = text_char_length(*pending, 0);
    std::string cur = pending->substr(0, len);
    uint32_t code = text_char_code(*pending, 0, len);
    int32_t w;
    if (cache && glyph_cache_has(gc, code)) {
      w = gc.header.advance[code];
    } else {
      int cx = text_context_extent(cur);
      w = m == 4 ? (cx + 3) / 4 : cx;
    }
    total += w;
    size_t n = placed.size();
    const Placed* p1 = n >= 1 ? &placed[n - 1] : nullptr;
    const Placed* p2 = n >= 2 ? &placed[n - 2] : nullptr;
    auto at = [&](const Placed* p) { return std::string_view(*line).substr(p->at, p->len); };

    // Early break near the end of the line, never before the line's first character (it would
    // leave every line empty in a box narrower than the margin) nor after an opening bracket.
    bool early = kinsoku >= 2 && total > avail - int64_t{kinsoku} * width * 2;
    if (early && p1 && !end_forbidden(at(p1)) && !head_forbidden(cur)) {
      total -= w;
      break;
    }
    if (total > avail) {
      total -= w;
      if (!p1) {
        // Wider than the whole box: no line would ever hold it, so it stands alone on this one.
        if (avail >= r->box_width) {
          pending->erase(0, len);
          line->append(cur);
          placed.push_back({0, len, w, r->indent});
          total += w;
        }
        break;
      }
      bool move_back;
      if (kinsoku == 0) {
        move_back = end_forbidden(at(p1)) || head_forbidden(cur);
      } else {
        move_back = !(total + 2 * width <= avail) && !head_forbidden(at(p1));
      }
      if (move_back && p2) {
        if (!end_forbidden(at(p2)))
          end_with(n - 1);  // P1 moves down
        else if (kinsoku >= 1 && (n > 2 || avail < next_room))
          end_with(n - 2);  // P2 and P1 move down together
        // ...unless they are the whole line and the next one is no wider: it would stay empty
        // on every line and page for ever.
      }
      break;
    }
    // It fits.
    size_t at_line = line->size();
    line->append(cur);
    pending->erase(0, len);
    placed.push_back({at_line, len, w, r->indent});
    bool opens = cur == "「" || (markers.bracket && (cur == "（" || cur == "『"));
    bool closes = cur == "」" || (markers.bracket && (cur == "）" || cur == "』"));
    if (opens)
      r->indent = env_space_indent() != 0 ? static_cast<int32_t>(env_indent_offset() + total) : 0;
    else if (closes)
      r->indent = 0;
  }
  if (!pending->empty() && r->proportional)
    text_render_width_override_set(static_cast<int32_t>(avail));
}

void text_state::reset_layout() { g_lists = KinsokuLists{}; }
