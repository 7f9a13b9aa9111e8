// The development fast-read file: line 1 names the user-data root (and the HDD-cache folder),
// line 3 an editor command template.
#include <cstdio>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/pending_steps.h"
#include "host/system.h"
#include "platform/sysutil.h"

namespace {

// The non-empty lines after cleaning: cut at ";" and then at "//", blanks trimmed at both ends.
std::vector<std::string> read_fast_read_lines(size_t wanted) {
  std::vector<std::string> lines;
  FILE* f = host::open_file("fastread.inf", "rt");
  if (!f) f = host::open_file("fastread.txt", "rt");
  if (!f) return lines;
  char buf[512];
  while (lines.size() < wanted && std::fgets(buf, sizeof buf, f)) {
    std::string line(buf);
    size_t cut = line.find(';');
    if (cut != std::string::npos) line.resize(cut);
    cut = line.find("//");
    if (cut != std::string::npos) line.resize(cut);
    size_t b = 0, e = line.size();
    while (b < e && static_cast<unsigned char>(line[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(line[e - 1]) <= 0x20) --e;
    if (e > b) lines.push_back(line.substr(b, e - b));
  }
  std::fclose(f);
  return lines;
}

}  // namespace

void app_fastread_read_root() {
  std::vector<std::string> lines = read_fast_read_lines(1);
  if (lines.empty()) return;
  const std::string& root = lines[0];
  std::string savedata =
      root + (root.back() == '\\' || root.back() == '/' ? "" : "\\") + "savedata";
  dir_create_path(savedata.c_str());
  app_state().user_data_root = root;
  // The HDD cache serves games run from slow removable drives; every drive counts as a fixed
  // disk here, so the data sources stay where they are.
}

void app_fastread_read_editor() {
  std::vector<std::string> lines = read_fast_read_lines(3);
  if (app_state().editor_command.empty() && lines.size() >= 3)
    app_state().editor_command = lines[2];
}
