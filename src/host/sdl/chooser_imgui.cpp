// The save-file chooser drawn with ImGui, for desktops without a chooser program: a window of its
// own with the title, one path field (folder and proposed name), OK and Cancel. Events of other
// windows wait in the queue; their keys and clicks are dropped, as a modal dialog's owner takes
// none.
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <cstring>
#include <vector>

#include "host/backend.h"
#include "host/encoding.h"
#include "host/msgbox.h"
#include "host/sdl/chooser_sdl.h"
#include "host/sdl/msgbox_imgui.h"
#include "host/system.h"

namespace host::sdl {
namespace {

constexpr float kFontSize = 16.0f;
constexpr int kWidth = 560, kHeight = 120;
constexpr size_t kField = 1024;

bool is_input_event(uint32_t type) { return type >= SDL_KEYDOWN && type <= SDL_MULTIGESTURE; }

}  // namespace

ChooserResult imgui_save_file(SDL_Window* owner, const SaveFileRequest& request,
                              std::string* utf8_path) {
  ImguiWindow w;
  if (w.start(kFontSize) == nullptr ||
      !w.open(owner, sjis_to_utf8(request.title).c_str(), kWidth, kHeight, SDL_WINDOW_SHOWN)) {
    return ChooserResult::failed;
  }
  ImGui::StyleColorsLight();
  const ImGuiIO& io = ImGui::GetIO();

  // The field starts with the folder and the proposed name.
  std::vector<char> field(kField, '\0');
  {
    std::string start = request.folder.empty() ? std::string() : resolve_path(request.folder);
    if (!start.empty() && start.back() != '/') start += '/';
    start += sjis_to_utf8(request.name);
    std::memcpy(field.data(), start.data(), std::min(start.size(), kField - 1));
  }
  const uint32_t id = SDL_GetWindowID(w.window);
  const std::string ok = sjis_to_utf8("OK"), cancel = sjis_to_utf8("キャンセル");
  std::vector<SDL_Event> others;
  ChooserResult result = ChooserResult::failed;
  bool done = false;
  int frame = 0;
  while (!done) {
    SDL_PumpEvents();
    SDL_Event batch[64];
    int n;
    while ((n = SDL_PeepEvents(batch, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
      for (int i = 0; i < n; ++i) {
        const SDL_Event& ev = batch[i];
        if (event_window_id(ev) != id) {
          if (!is_input_event(ev.type)) others.push_back(ev);
          continue;
        }
        ImGui_ImplSDL2_ProcessEvent(&ev);
        if ((ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE) ||
            (ev.type == SDL_KEYDOWN && ev.key.keysym.sym == SDLK_ESCAPE)) {
          result = ChooserResult::cancelled;
          done = true;
        }
        if (ev.type == SDL_DROPFILE || ev.type == SDL_DROPTEXT) SDL_free(ev.drop.file);
      }
    }
    if (done) break;
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin(
        "##chooser", nullptr,
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted(sjis_to_utf8(request.filter_name).c_str());
    ImGui::SetNextItemWidth(-1);
    if (frame == 0) ImGui::SetKeyboardFocusHere();
    bool confirm = ImGui::InputText("##path", field.data(), field.size(),
                                    ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::Spacing();
    ImGui::SetCursorPosX(io.DisplaySize.x - 2 * 96 - 24);
    confirm |= ImGui::Button(ok.c_str(), ImVec2(96, 0));
    ImGui::SameLine();
    if (ImGui::Button(cancel.c_str(), ImVec2(96, 0))) {
      result = ChooserResult::cancelled;
      done = true;
    }
    ImGui::End();
    ImGui::Render();
    SDL_SetRenderDrawColor(w.renderer, 240, 240, 240, 255);
    SDL_RenderClear(w.renderer);
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    ++frame;
    // The first frame lays out; the second is the one a test sees.
    if (frame == 2) imgui_frame_to_test_hook(w.renderer, id);
    SDL_RenderPresent(w.renderer);
    if (confirm && !done) {
      // A folder or an empty name is not a file to write: the chooser stays open.
      std::string chosen(field.data());
      if (!chosen.empty() && chosen.back() != '/' && !is_directory(chosen)) {
        chosen = with_default_ext(chosen, request.default_ext);
        if (!request.confirm_overwrite || may_replace(utf8_to_sjis(chosen))) {
          *utf8_path = chosen;
          result = ChooserResult::chosen;
          done = true;
        }
      }
    }
    if (!done && frame >= 2) SDL_WaitEventTimeout(nullptr, 100);
  }
  if (!others.empty()) {
    SDL_PeepEvents(others.data(), static_cast<int>(others.size()), SDL_ADDEVENT, SDL_FIRSTEVENT,
                   SDL_LASTEVENT);
  }
  return result;
}

}  // namespace host::sdl
