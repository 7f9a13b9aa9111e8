// Message boxes drawn with Dear ImGui: a window, a renderer and an ImGui context of their own
// per box, a Japanese font found through fontconfig, and a modal loop that leaves every event
// of other windows queued, in order, for the engine.
#include "host/sdl/msgbox_imgui.h"

#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <cfloat>
#include <vector>

#include "host/encoding.h"
#include "host/msgbox.h"
#include "host/sdl/window_testing.h"

namespace host::sdl {
namespace {

// While this is null, frames are not read back from the renderer.
BoxFrameHook g_frame_hook = nullptr;

constexpr float kFontSize = 16.0f;
constexpr float kPad = 16.0f;
constexpr float kIcon = 36.0f;
constexpr float kWrap = 460.0f;  // widest text line before wrapping
constexpr float kButtonH = 28.0f;
constexpr float kButtonMinW = 88.0f;
constexpr float kGap = 8.0f;

struct Button {
  int id;
  char mnemonic;  // the underlined letter a Japanese desktop accepts as a key (0: none)
  std::string label;
};

struct BoxSet {
  std::vector<Button> buttons;
  int escape = 0;  // the answer of Escape and of the close button (0: neither works)
};

// The low four bits of the style pick the set. The order here is the order on screen from left to
// right, and the first button starts with the focus, so Enter gives its id unless the user moves
// on.
BoxSet box_set(unsigned style) {
  // Labels are Shift-JIS literals in the program; ImGui wants UTF-8.
  auto b = [](int id, char m, const char* sjis) { return Button{id, m, sjis_to_utf8(sjis)}; };
  switch (style & 0xF) {
    case MB_OKCANCEL:
      return {{b(IDOK, 0, "OK"), b(IDCANCEL, 0, "キャンセル")}, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {
          {b(IDABORT, 'A', "中止(A)"), b(IDRETRY, 'R', "再試行(R)"), b(IDIGNORE, 'I', "無視(I)")},
          0};
    case MB_YESNOCANCEL:
      return {{b(IDYES, 'Y', "はい(Y)"), b(IDNO, 'N', "いいえ(N)"), b(IDCANCEL, 0, "キャンセル")},
              IDCANCEL};
    case MB_YESNO:
      return {{b(IDYES, 'Y', "はい(Y)"), b(IDNO, 'N', "いいえ(N)")}, IDNO};
    case MB_RETRYCANCEL:
      return {{b(IDRETRY, 'R', "再試行(R)"), b(IDCANCEL, 0, "キャンセル")}, IDCANCEL};
    // An unknown type becomes a plain OK box, which Escape and the close button also answer with
    // IDOK.
    default:
      return {{b(IDOK, 0, "OK")}, IDOK};
  }
}

}  // namespace

// Loads a private fontconfig configuration, asks for the closest match and accepts it only if it
// covers Japanese. The outputs are written on success only.
bool imgui_japanese_font(std::string* file, int* index) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return false;
  bool found = false;
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic:lang=ja"));
  if (pat != nullptr) {
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    // Matching returns the nearest installed font, which may be a quite different face, so the
    // language has to be checked afterwards.
    FcPattern* match = FcFontMatch(config, pat, &res);
    if (match != nullptr) {
      FcChar8* path = nullptr;
      int idx = 0;
      FcBool has_ja = FcFalse;
      FcLangSet* langs = nullptr;
      if (FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch) {
        // A font listed for the language under another territory counts as well; only a different
        // language is refused.
        has_ja =
            FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang;
      }
      if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && has_ja) {
        // A pattern without an index leaves idx at 0, the first face of the file. The path belongs
        // to the match, so it is copied before the match is destroyed.
        FcPatternGetInteger(match, FC_INDEX, 0, &idx);
        *file = reinterpret_cast<const char*>(path);
        *index = idx;
        found = true;
      }
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
  }
  FcConfigDestroy(config);
  return found;
}

// Types not listed, SDL_QUIT among them, give 0. No SDL window has that id, so the message box
// keeps such events for the engine.
uint32_t event_window_id(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_WINDOWEVENT:
      return ev.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return ev.key.windowID;
    case SDL_TEXTEDITING:
      return ev.edit.windowID;
    case SDL_TEXTINPUT:
      return ev.text.windowID;
    case SDL_MOUSEMOTION:
      return ev.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return ev.button.windowID;
    case SDL_MOUSEWHEEL:
      return ev.wheel.windowID;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
      return ev.drop.windowID;
    default:
      return 0;
  }
}

namespace {

// Restores what ImGui's SDL backend changes process-wide.
struct HintKeeper {
  bool had = false;
  std::string value;
  // The value is copied because SDL owns the returned string and may free it when the hint
  // changes. A hint that was unset is remembered as such and reset rather than set to an empty
  // text.
  HintKeeper() {
    const char* v = SDL_GetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH);
    had = v != nullptr;
    if (had) value = v;
  }
  ~HintKeeper() {
    if (had) {
      SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, value.c_str());
    } else {
      SDL_ResetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH);
    }
  }
};

// Draws the icon from plain shapes inside a kIcon square whose top left corner is `at`. The error
// cross is two lines; the other icons leave a one-character mark to be centred at the end.
void draw_icon(ImDrawList* dl, ImFont* font, ImVec2 at, unsigned style) {
  ImVec2 c(at.x + kIcon / 2, at.y + kIcon / 2);
  float r = kIcon / 2 - 1;
  const ImU32 white = IM_COL32(255, 255, 255, 255);
  const char* mark = nullptr;
  switch (style & 0xF0) {
    case MB_ICONERROR: {
      dl->AddCircleFilled(c, r, IM_COL32(200, 40, 40, 255), 32);
      float d = r * 0.45f;
      dl->AddLine(ImVec2(c.x - d, c.y - d), ImVec2(c.x + d, c.y + d), white, 3.5f);
      dl->AddLine(ImVec2(c.x - d, c.y + d), ImVec2(c.x + d, c.y - d), white, 3.5f);
      return;
    }
    case MB_ICONWARNING:
      dl->AddTriangleFilled(ImVec2(c.x, at.y + 1), ImVec2(at.x + kIcon, at.y + kIcon - 2),
                            ImVec2(at.x, at.y + kIcon - 2), IM_COL32(240, 190, 30, 255));
      mark = "!";
      break;
    case MB_ICONQUESTION:
      dl->AddCircleFilled(c, r, IM_COL32(40, 100, 200, 255), 32);
      mark = "?";
      break;
    case MB_ICONINFORMATION:
      dl->AddCircleFilled(c, r, IM_COL32(40, 100, 200, 255), 32);
      mark = "i";
      break;
    default:
      return;
  }
  // The mark is about 25 pixels high, centred by its measured size and then moved down 2 pixels.
  // It is dark on the yellow triangle and white on the blue discs.
  float size = kIcon * 0.7f;
  ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0, mark);
  ImU32 col = (style & 0xF0) == MB_ICONWARNING ? IM_COL32(30, 30, 30, 255) : white;
  dl->AddText(font, size, ImVec2(c.x - ts.x / 2, c.y - ts.y / 2 + 2), col, mark);
}

}  // namespace

void set_box_frame_hook(BoxFrameHook fn) { g_frame_hook = fn; }

// Copes with a start or open that stopped halfway, and with a second call from the destructor:
// each part is tested, and the pointers are nulled once released.
void ImguiWindow::close() {
  if (context != nullptr) {
    // The back ends keep their data in the current context and must go before it, the renderer's
    // textures while the renderer still exists. Hence context first, then renderer, then window.
    ImGui::SetCurrentContext(context);
    if (render) ImGui_ImplSDLRenderer_Shutdown();
    if (platform) ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(context);
  }
  context = nullptr;
  ImGui::SetCurrentContext(previous);
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  if (window != nullptr) SDL_DestroyWindow(window);
  renderer = nullptr;
  window = nullptr;
}

// Call this before open, whose back ends attach to the current context. It needs no window, so
// text can be measured to choose the window's size. After a null return, whatever was made is left
// for close.
ImFont* ImguiWindow::start(float size) {
  std::string font_file;
  int font_index = 0;
  if (!imgui_japanese_font(&font_file, &font_index)) return nullptr;
  previous = ImGui::GetCurrentContext();
  context = ImGui::CreateContext();
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // The engine owns the pointer's shape; keys are read by the window itself.
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  ImFontConfig cfg;
  // Font collections hold several faces in one file; this picks the one fontconfig matched.
  cfg.FontNo = font_index;
  ImFont* font = io.Fonts->AddFontFromFileTTF(font_file.c_str(), size, &cfg,
                                              io.Fonts->GetGlyphRangesJapanese());
  // Building the atlas now gives the glyphs their widths, which CalcTextSizeA needs before the
  // first frame.
  return font != nullptr && io.Fonts->Build() ? font : nullptr;
}

// Needs the context from start to be current. On false the parts already made stay in the members,
// for close to take down.
bool ImguiWindow::open(SDL_Window* owner, const char* utf8_title, int w, int h, uint32_t flags) {
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  if (owner != nullptr) {
    int ox = 0, oy = 0, ow = 0, oh = 0;
    SDL_GetWindowPosition(owner, &ox, &oy);
    SDL_GetWindowSize(owner, &ow, &oh);
    // Half the difference in size centres the box: an owner at x 100 and 640 wide puts a box 240
    // wide at 100 + 200 = 300. A box larger than its owner starts to the left of it or above it.
    x = ox + (ow - w) / 2;
    y = oy + (oh - h) / 2;
  }
  window = SDL_CreateWindow(utf8_title, x, y, w, h, flags);
  if (window == nullptr) return false;
  // The result is not checked: where the video driver has no modal windows, the box is still
  // shown.
  if (owner != nullptr) SDL_SetWindowModalFor(window, owner);
  renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer == nullptr) return false;
  platform = ImGui_ImplSDL2_InitForSDLRenderer(window);
  if (!platform) return false;
  render = ImGui_ImplSDLRenderer_Init(renderer);
  if (!render) return false;
  SDL_RaiseWindow(window);
  return true;
}

// Call this after drawing and before SDL_RenderPresent, as the back buffer's contents are not
// defined once presented. Pixels are 32-bit ARGB rows without padding; a failed read reaches the
// hook as size 0 by 0.
void imgui_frame_to_test_hook(SDL_Renderer* renderer, uint32_t window_id) {
  if (g_frame_hook == nullptr) return;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer, &w, &h);
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
  if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4) !=
      0) {
    pixels.clear();
  }
  g_frame_hook(window_id, pixels.empty() ? 0 : w, pixels.empty() ? 0 : h, pixels.data());
}

// Measures the text, opens a window to fit, then draws and handles events until `result` is set.
// ImGui only draws: keys and clicks are decided by `handle`, using the button rectangles of the
// last frame. Button ids are positive, so 0 can mean "no answer yet" and -1 a failed setup.
int imgui_message_box(SDL_Window* owner, const std::string& utf8_text,
                      const std::string& utf8_caption, unsigned style) {
  std::string text;  // line breaks as ImGui keeps them
  for (char ch : utf8_text) {
    // A "\r\n" pair becomes a single "\n".
    if (ch != '\r') text.push_back(ch);
  }
  BoxSet set = box_set(style);
  const bool has_icon = (style & 0xF0) == MB_ICONERROR || (style & 0xF0) == MB_ICONWARNING ||
                        (style & 0xF0) == MB_ICONQUESTION || (style & 0xF0) == MB_ICONINFORMATION;

  // Declared before the window so that it is destroyed after it, once ImGui's back end is gone.
  HintKeeper hint;
  ImguiWindow box;
  ImFont* font = box.start(kFontSize);
  if (font == nullptr) return -1;

  // The size of the box from its text and buttons.
  ImVec2 text_size = font->CalcTextSizeA(kFontSize, FLT_MAX, kWrap, text.c_str());
  std::vector<float> widths;
  float buttons_w = 0;
  for (const Button& b : set.buttons) {
    float w =
        std::max(kButtonMinW, font->CalcTextSizeA(kFontSize, FLT_MAX, 0, b.label.c_str()).x + 24);
    widths.push_back(w);
    buttons_w += w;
  }
  // There is one gap fewer than there are buttons: two of minimum width take 88 + 8 + 88 = 184.
  buttons_w += kGap * static_cast<float>(set.buttons.size() - 1);
  float body_w = text_size.x + (has_icon ? kIcon + kPad : 0);
  float body_h = std::max(text_size.y, has_icon ? kIcon : 0.0f);
  // A short text with a lone OK button falls back to the floor of 200, giving 200 + 32 + 8 = 240.
  int win_w = static_cast<int>(std::max({body_w, buttons_w, 200.0f}) + 2 * kPad + 8);
  // One pad above the body and two below it, then a band of button height plus a pad on either
  // side. With an icon and one line of text that is 36 + 48 + 28 + 32 = 144, and the band starts
  // at 84.
  int win_h = static_cast<int>(body_h + 3 * kPad + kButtonH + 2 * kPad);
  const float band_y = static_cast<float>(win_h) - kButtonH - 2 * kPad;

  Uint32 wflags = SDL_WINDOW_SHOWN;
  if (style & MB_TOPMOST) wflags |= SDL_WINDOW_ALWAYS_ON_TOP;
  // An early return leaves the cleanup to the destructors of `box` and `hint`.
  if (!box.open(owner, utf8_caption.c_str(), win_w, win_h, wflags)) return -1;
  const ImGuiIO& io = ImGui::GetIO();

  ImGui::StyleColorsLight();
  ImGuiStyle& st = ImGui::GetStyle();
  st.WindowRounding = 0;
  st.WindowBorderSize = 0;
  st.FrameRounding = 3;
  st.FrameBorderSize = 1;
  st.Colors[ImGuiCol_WindowBg] = ImVec4(1, 1, 1, 1);

  // Kept as a number because events of the box are still sorted out by it after the window is
  // destroyed.
  const uint32_t box_id = SDL_GetWindowID(box.window);
  std::vector<SDL_Event> others;  // events for the engine, in the order they came
  // Filled in while drawing. The empty rectangles contain no point, so nothing can be hit before
  // the first frame.
  std::vector<ImVec4> rects(set.buttons.size(), ImVec4(0, 0, 0, 0));  // x0, y0, x1, y1
  size_t focus = 0;                                                   // the button Enter presses
  int pressed = -1;  // the button the left mouse button went down on
  int result = 0;
  int frame = 0;

  auto button_at = [&](float px, float py) {
    for (size_t i = 0; i < rects.size(); ++i) {
      // Right and bottom edges are exclusive, as with ImGui's own rectangles.
      if (px >= rects[i].x && px < rects[i].z && py >= rects[i].y && py < rects[i].w) {
        return static_cast<int>(i);
      }
    }
    return -1;
  };
  auto handle = [&](const SDL_Event& ev) {
    ImGui_ImplSDL2_ProcessEvent(&ev);
    if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE) {
      // With no escape answer the close button is ignored and the box stays open.
      if (set.escape != 0) result = set.escape;
    } else if (ev.type == SDL_KEYDOWN) {
      SDL_Keycode k = ev.key.keysym.sym;
      if (k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_RETURN2 || k == SDLK_SPACE) {
        result = set.buttons[focus].id;
      } else if (k == SDLK_ESCAPE) {
        if (set.escape != 0) result = set.escape;
      } else if (k == SDLK_TAB || k == SDLK_RIGHT || k == SDLK_DOWN) {
        bool back = k == SDLK_TAB && (ev.key.keysym.mod & KMOD_SHIFT) != 0;
        // Going back adds size - 1 instead of subtracting 1, since focus is unsigned: with three
        // buttons, 0 goes to (0 + 2) % 3 = 2.
        focus = back ? (focus + set.buttons.size() - 1) % set.buttons.size()
                     : (focus + 1) % set.buttons.size();
      } else if (k == SDLK_LEFT || k == SDLK_UP) {
        focus = (focus + set.buttons.size() - 1) % set.buttons.size();
      } else if (k >= SDLK_a && k <= SDLK_z) {
        // SDL's letter keycodes are the lower-case ASCII codes, so 'y' maps to 'Y' by its offset.
        // A mnemonic of 0 matches no letter.
        char letter = static_cast<char>('A' + (k - SDLK_a));
        for (const Button& b : set.buttons) {
          if (b.mnemonic == letter) result = b.id;
        }
      }
    } else if (ev.type == SDL_MOUSEBUTTONDOWN && ev.button.button == SDL_BUTTON_LEFT) {
      pressed = button_at(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y));
    } else if (ev.type == SDL_MOUSEBUTTONUP && ev.button.button == SDL_BUTTON_LEFT) {
      int at = button_at(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y));
      // The release must be on the button that was pressed, so dragging off it before letting go
      // cancels the click.
      if (at >= 0 && at == pressed) result = set.buttons[static_cast<size_t>(at)].id;
      pressed = -1;
    }
  };
  // Takes every queued event: the box's are handled, the others kept for the engine.
  auto take_events = [&](bool box_gone) {
    // SDL_PeepEvents does not collect new input itself, hence the pump. The loop then takes
    // batches of up to 64 until the queue is empty.
    SDL_PumpEvents();
    SDL_Event batch[64];
    int n;
    while ((n = SDL_PeepEvents(batch, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
      for (int i = 0; i < n; ++i) {
        if (event_window_id(batch[i]) != box_id) {
          others.push_back(batch[i]);
        } else if (!box_gone && result == 0) {
          handle(batch[i]);
        } else if (batch[i].type == SDL_DROPFILE || batch[i].type == SDL_DROPTEXT) {
          SDL_free(batch[i].drop.file);
        }
      }
    }
  };

  // Draws first and reads events after, so the hit rectangles exist before any click is judged.
  while (result == 0) {
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    // The window is made transparent because the grey band lies in the background list beneath it
    // and would be hidden otherwise. The white comes from the renderer's clear.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
    ImGui::Begin("##box", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The button band spans the whole width, under the window's clipping.
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, band_y), io.DisplaySize,
                                                  IM_COL32(240, 240, 240, 255));
    float text_x = kPad;
    if (has_icon) {
      draw_icon(dl, font, ImVec2(kPad, kPad), style);
      text_x += kIcon + kPad;
    }
    // Text shorter than the icon is centred beside it: one 16 pixel line starts at 16 + (36 - 16)
    // / 2 = 26. Taller text starts at the pad.
    float text_y = kPad + (has_icon && text_size.y < kIcon ? (kIcon - text_size.y) / 2 : 0);
    ImGui::SetCursorPos(ImVec2(text_x, text_y));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0, 0, 0, 1));
    // The wrap position counts from the window's left edge, so text_x is added to keep the
    // wrapping width that the box was measured with.
    ImGui::PushTextWrapPos(text_x + kWrap);
    // Drawn unformatted so that a '%' in the message is shown as it is.
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    ImGui::PopTextWrapPos();
    // The row is aligned to the right: in a box 240 wide, a lone button of 88 starts at 136.
    float bx = io.DisplaySize.x - kPad - buttons_w;
    float by = band_y + kPad;
    for (size_t i = 0; i < set.buttons.size(); ++i) {
      ImGui::SetCursorPos(ImVec2(bx, by));
      // The index keeps ImGui's ids apart even if two labels were equal.
      ImGui::PushID(static_cast<int>(i));
      bool focused = i == focus;
      if (focused) ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0.1f, 0.4f, 0.85f, 1));
      // The return value is not used; clicks are answered from the rectangle stored below.
      ImGui::Button(set.buttons[i].label.c_str(), ImVec2(widths[i], kButtonH));
      if (focused) ImGui::PopStyleColor();
      ImVec2 a = ImGui::GetItemRectMin(), z = ImGui::GetItemRectMax();
      rects[i] = ImVec4(a.x, a.y, z.x, z.y);
      ImGui::PopID();
      bx += widths[i] + kGap;
    }
    ImGui::PopStyleColor();
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::Render();
    SDL_SetRenderDrawColor(box.renderer, 255, 255, 255, 255);
    SDL_RenderClear(box.renderer);
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    ++frame;
    // The first frame lays out; the second is the one a test sees.
    if (frame == 2) imgui_frame_to_test_hook(box.renderer, box_id);
    SDL_RenderPresent(box.renderer);
    // The null argument leaves the event in the queue, where take_events finds it in its place.
    // The first frame skips the wait so that the second follows at once; later ones redraw at
    // least about every 250 ms.
    if (frame >= 2) SDL_WaitEventTimeout(nullptr, 250);
    take_events(false);
  }

  // Close the box, drop what its window still sends, and give the engine its events back.
  box.close();
  // Destroying the window can queue events of its own, so this must follow close. They are
  // discarded here, while those of other windows join the end of `others`.
  take_events(true);
  if (!others.empty()) {
    // Added back in one call, which keeps their order. Unlike SDL_PushEvent, this does not run
    // event filters and watches a second time.
    SDL_PeepEvents(others.data(), static_cast<int>(others.size()), SDL_ADDEVENT, SDL_FIRSTEVENT,
                   SDL_LASTEVENT);
  }
  return result;
}

}  // namespace host::sdl
