// FreeType on fontconfig, with the cell rules of the system's text calls: the height asked for
// is the cell (Windows ascent + descent), the width is the half-width advance, advances are whole
// hinted pixels, and ink is bilevel.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "host/encoding.h"
#include "host/font_engine.h"

namespace host::fonts {
namespace {

constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO;
// Far beyond any cell, within what FreeType takes as a size.
constexpr double kPpemMax = 16384.0;

// The FreeType library, alive while any face made with it is.
struct Library {
  FT_Library lib = nullptr;
  Library() {
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
  ~Library() {
    if (lib) FT_Done_FreeType(lib);
  }
};

// One face of a font file, with its metrics in font units.
struct Face {
  std::shared_ptr<Library> library;
  FT_Face face = nullptr;
  std::string family;
  int upem = 0;
  int ascent = 0;   // the cell above the baseline
  int descent = 0;  // the cell below it
  int half = 0;     // the advance a half-width cell is measured by
  ~Face() {
    if (face) FT_Done_Face(face);
  }
};

int unscaled_advance(FT_Face f, uint32_t cp) {
  FT_UInt g = FT_Get_Char_Index(f, cp);
  FT_Fixed adv = 0;
  if (g == 0 || FT_Get_Advance(f, g, FT_LOAD_NO_SCALE, &adv) != 0) return 0;
  return static_cast<int>(adv);
}

std::shared_ptr<Face> load_face(const std::shared_ptr<Library>& lib, const std::string& file,
                                int index, const std::string& family) {
  FT_Face f = nullptr;
  if (!lib->lib || FT_New_Face(lib->lib, file.c_str(), index, &f) != 0) return nullptr;
  auto out = std::make_shared<Face>();
  out->library = lib;
  out->face = f;
  out->family = family;
  if (!FT_IS_SCALABLE(f) || f->units_per_EM == 0) return nullptr;
  out->upem = f->units_per_EM;
  // The system's cell: the Windows ascent and descent of the OS/2 table, else the horizontal
  // header's.
  int avg = 0;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
      os2 && os2->version != 0xFFFF) {
    out->ascent = os2->usWinAscent;
    out->descent = os2->usWinDescent;
    avg = os2->xAvgCharWidth;
  }
  if (out->ascent + out->descent <= 0) {
    out->ascent = f->ascender;
    out->descent = -f->descender;
  }
  if (out->ascent + out->descent <= 0) {
    out->ascent = out->upem * 4 / 5;
    out->descent = out->upem - out->ascent;
  }
  // The width asked for is the half-width advance: taken from a half-width character, so that
  // half-width text is that wide and full-width twice that in the Japanese fixed-pitch faces.
  out->half = unscaled_advance(f, 0xFF71);  // half-width katakana A
  if (out->half <= 0) out->half = unscaled_advance(f, '0');
  if (out->half <= 0) out->half = avg;
  if (out->half <= 0) out->half = out->upem / 2;
  return out;
}

uint32_t char_key(std::string_view ch) {
  uint32_t k = static_cast<uint8_t>(ch[0]);
  if (ch.size() > 1) k |= uint32_t(static_cast<uint8_t>(ch[1])) << 8;
  return k;
}

class FtFont : public host_font {
 public:
  FtFont(std::shared_ptr<Face> face, const FontRequest& request)
      : face_(std::move(face)), advances_(65536, -1) {
    FT_Face f = face_->face;
    if (FT_New_Size(f, &size_) != 0) {
      size_ = nullptr;
      return;
    }
    FT_Activate_Size(size_);
    double y_ppem = double(request.height) * face_->upem / double(face_->ascent + face_->descent);
    double x_ppem = request.width > 0 ? double(request.width) * face_->upem / face_->half : y_ppem;
    auto size26 = [](double ppem) {
      return static_cast<FT_F26Dot6>(std::llround(std::clamp(ppem, 1.0, kPpemMax) * 64));
    };
    ok_ = FT_Set_Char_Size(f, size26(x_ppem), size26(y_ppem), 72, 72) == 0;
    ascent_ = static_cast<int>(
        std::lround(face_->ascent * std::clamp(y_ppem, 1.0, kPpemMax) / face_->upem));
  }
  ~FtFont() override {
    if (size_) FT_Done_Size(size_);
  }

  int extent(std::string_view ch) override {
    int32_t& a = advances_[char_key(ch)];
    if (a >= 0) return a;
    a = 0;
    if (!ok_) return a;
    uint32_t cp = decode_char(ch);
    FT_Face f = face_->face;
    FT_Activate_Size(size_);
    // An unmapped byte measures as the missing glyph, as the system's substitute character does.
    FT_UInt g = cp ? FT_Get_Char_Index(f, cp) : 0;
    if (FT_Load_Glyph(f, g, kLoadFlags) == 0)
      a = std::max<int32_t>(0, static_cast<int32_t>((f->glyph->advance.x + 32) >> 6));
    return a;
  }

  void draw(const FontCanvas& c, int x, int y, std::string_view ch) override {
    uint32_t cp = decode_char(ch);
    if (!ok_ || draws_nothing(cp)) return;
    int cx = extent(ch);
    FT_Face f = face_->face;
    FT_Activate_Size(size_);
    // A character the face lacks draws its missing-glyph box, as the system does.
    if (FT_Load_Glyph(f, FT_Get_Char_Index(f, cp), kLoadFlags | FT_LOAD_RENDER) != 0) return;
    const FT_Bitmap& bm = f->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO && bm.pixel_mode != FT_PIXEL_MODE_GRAY) return;
    int64_t left = int64_t{x} - cx / 2 + f->glyph->bitmap_left;
    int64_t top = int64_t{y} + ascent_ - f->glyph->bitmap_top;
    for (unsigned r = 0; r < bm.rows; ++r) {
      int64_t py = top + r;
      if (py < 0 || py >= c.height) continue;
      const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
      uint8_t* dst = c.bits + static_cast<ptrdiff_t>(py) * c.pitch;
      for (unsigned col = 0; col < bm.width; ++col) {
        int64_t px = left + col;
        if (px < 0 || px >= c.width) continue;
        bool ink = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (src[col >> 3] >> (7 - (col & 7))) & 1
                                                       : src[col] >= 128;
        if (ink) dst[px] = 0;
      }
    }
  }

  std::string family() const override { return face_->family; }

 private:
  std::shared_ptr<Face> face_;
  FT_Size size_ = nullptr;
  bool ok_ = false;
  int ascent_ = 0;
  std::vector<int32_t> advances_;  // by character key, -1 not measured yet
};

bool value_number(FcPattern* p, const char* object, double* out) {
  FcValue v;
  if (FcPatternGet(p, object, 0, &v) != FcResultMatch) return false;
  if (v.type == FcTypeInteger)
    *out = v.u.i;
  else if (v.type == FcTypeDouble)
    *out = v.u.d;
  else
    return false;
  return true;
}

bool covers_japanese(FcPattern* p) {
  FcLangSet* langs = nullptr;
  if (FcPatternGetLangSet(p, FC_LANG, 0, &langs) != FcResultMatch) return false;
  return FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang;
}

bool is_outline(FcPattern* p) {
  FcBool outline = FcFalse;
  return FcPatternGetBool(p, FC_OUTLINE, 0, &outline) == FcResultMatch && outline;
}

// A candidate face: where it is and how well it suits the request (lower is better).
struct Candidate {
  int score;
  std::string file;
  int index;
  std::string family;
  bool operator<(const Candidate& o) const {
    return std::tie(score, file, index) < std::tie(o.score, o.file, o.index);
  }
};

std::string first_family(FcPattern* p) {
  FcChar8* fam = nullptr;
  return FcPatternGetString(p, FC_FAMILY, 0, &fam) == FcResultMatch
             ? reinterpret_cast<const char*>(fam)
             : "";
}

bool candidate_of(FcPattern* p, int score, std::vector<Candidate>* out) {
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) return false;
  FcPatternGetInteger(p, FC_INDEX, 0, &index);
  out->push_back({score, reinterpret_cast<const char*>(file), index, first_family(p)});
  return true;
}

// How far a face is from the regular upright style and from the pitch asked for.
int style_score(FcPattern* p, int pitch) {
  double weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, spacing = FC_PROPORTIONAL;
  value_number(p, FC_WEIGHT, &weight);
  value_number(p, FC_SLANT, &slant);
  value_number(p, FC_SPACING, &spacing);
  int score = static_cast<int>(std::fabs(weight - FC_WEIGHT_REGULAR));
  if (slant != FC_SLANT_ROMAN) score += 500;
  bool fixed = spacing >= FC_DUAL;
  if ((pitch == FONT_PITCH_FIXED && !fixed) || (pitch == FONT_PITCH_VARIABLE && fixed))
    score += 1000;
  return score;
}

}  // namespace

struct FreeTypeFonts::Impl {
  Source source;
  std::shared_ptr<Library> library = std::make_shared<Library>();
  FcConfig* config = nullptr;
  std::vector<std::string> named;  // files source
  std::vector<std::string> added;
  std::map<std::pair<std::string, int>, std::shared_ptr<Face>> faces;

  explicit Impl(Source s) : source(s) {}
  ~Impl() { drop_config(); }

  void drop_config() {
    if (config) FcConfigDestroy(config);
    config = nullptr;
  }

  FcConfig* ensure_config() {
    if (config) return config;
    config = source == Source::system ? FcInitLoadConfigAndFonts() : FcConfigCreate();
    if (!config) return nullptr;
    if (source == Source::files) {
      for (const auto& f : named)
        FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(f.c_str()));
    }
    for (const auto& f : added)
      FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(f.c_str()));
    return config;
  }

  // The faces whose family names include the face asked for, best first.
  void by_name(FcConfig* cfg, const std::string& name, const FontRequest& request,
               std::vector<Candidate>* out) {
    const auto* want = reinterpret_cast<const FcChar8*>(name.c_str());
    // A face the game added wins over a desktop face of the same name.
    const FcSetName sets[] = {FcSetApplication, FcSetSystem};
    for (int s = 0; s < 2; ++s) {
      FcFontSet* fs = FcConfigGetFonts(cfg, sets[s]);
      if (!fs) continue;
      for (int i = 0; i < fs->nfont; ++i) {
        FcPattern* p = fs->fonts[i];
        if (!is_outline(p)) continue;
        bool named_so = false;
        FcChar8* fam = nullptr;
        for (int k = 0; !named_so && FcPatternGetString(p, FC_FAMILY, k, &fam) == FcResultMatch;
             ++k)
          named_so = FcStrCmpIgnoreCase(fam, want) == 0;
        if (!named_so) continue;
        if (request.charset == FONT_CHARSET_SHIFTJIS && !covers_japanese(p)) continue;
        candidate_of(p, style_score(p, request.pitch) + s * 10000, out);
      }
    }
    std::sort(out->begin(), out->end());
  }

  // fontconfig's own order for the name with Japanese coverage asked for: faces that cover
  // Japanese first, then any other outline face.
  void fallback(FcConfig* cfg, const std::string& name, const FontRequest& request,
                std::vector<Candidate>* out) {
    FcPattern* pat = FcPatternCreate();
    if (!pat) return;
    if (!name.empty())
      FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddInteger(pat, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
    if (request.pitch == FONT_PITCH_FIXED) FcPatternAddInteger(pat, FC_SPACING, FC_MONO);
    FcConfigSubstitute(cfg, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(cfg, pat, FcFalse, nullptr, &res);
    if (sorted) {
      std::vector<Candidate> others;
      for (int i = 0; i < sorted->nfont; ++i) {
        FcPattern* p = sorted->fonts[i];
        if (!is_outline(p)) continue;
        // Keep fontconfig's order: the score is the position.
        candidate_of(p, i, covers_japanese(p) ? out : &others);
      }
      out->insert(out->end(), others.begin(), others.end());
      FcFontSetDestroy(sorted);
    }
    FcPatternDestroy(pat);
  }

  std::shared_ptr<Face> face_of(const Candidate& c) {
    auto key = std::make_pair(c.file, c.index);
    if (auto it = faces.find(key); it != faces.end()) return it->second;
    auto face = load_face(library, c.file, c.index, c.family);
    if (face) faces[key] = face;
    return face;
  }

  bool has_files() const { return source == Source::system || !named.empty() || !added.empty(); }
};

FreeTypeFonts::FreeTypeFonts(Source source) : impl_(std::make_unique<Impl>(source)) {}
FreeTypeFonts::~FreeTypeFonts() = default;

bool FreeTypeFonts::has_files() const { return impl_->has_files(); }

std::unique_ptr<host_font> FreeTypeFonts::open(const FontRequest& request) {
  if (!impl_->has_files()) return nullptr;
  FcConfig* cfg = impl_->ensure_config();
  if (!cfg) return nullptr;
  std::string name = sjis_to_utf8(request.face);
  std::vector<Candidate> list;
  if (!name.empty()) impl_->by_name(cfg, name, request, &list);
  impl_->fallback(cfg, name, request, &list);
  for (const auto& c : list) {
    if (auto face = impl_->face_of(c)) return std::make_unique<FtFont>(std::move(face), request);
  }
  return nullptr;
}

void FreeTypeFonts::use_files(const std::vector<std::string>& natives) {
  impl_->named = natives;
  impl_->faces.clear();
  impl_->drop_config();
}

bool FreeTypeFonts::add_file(const std::string& native) {
  // The file must hold at least one face that FreeType reads.
  FT_Face probe = nullptr;
  if (!impl_->library->lib || FT_New_Face(impl_->library->lib, native.c_str(), -1, &probe) != 0)
    return false;
  bool any = probe->num_faces > 0;
  FT_Done_Face(probe);
  if (!any) return false;
  impl_->added.push_back(native);
  if (impl_->config)
    FcConfigAppFontAddFile(impl_->config, reinterpret_cast<const FcChar8*>(native.c_str()));
  return true;
}

void FreeTypeFonts::remove_file(const std::string& native) {
  auto& a = impl_->added;
  auto it = std::find(a.begin(), a.end(), native);
  if (it == a.end()) return;
  a.erase(it);
  for (auto f = impl_->faces.begin(); f != impl_->faces.end();)
    f = f->first.first == native ? impl_->faces.erase(f) : std::next(f);
  if (impl_->source == Source::files) {
    impl_->drop_config();
  } else if (impl_->config) {
    // fontconfig forgets application fonts only all at once: the others come back.
    FcConfigAppFontClear(impl_->config);
    for (const auto& f : a)
      FcConfigAppFontAddFile(impl_->config, reinterpret_cast<const FcChar8*>(f.c_str()));
  }
}

void FreeTypeFonts::reset() {
  impl_->named.clear();
  impl_->added.clear();
  impl_->faces.clear();
  // The desktop's configuration is slow to load and does not change: only its added files go.
  if (impl_->source == Source::system && impl_->config)
    FcConfigAppFontClear(impl_->config);
  else
    impl_->drop_config();
}

}  // namespace host::fonts
