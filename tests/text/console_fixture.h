// The console tests' pieces: a console record set up as a script would, the events it raises
// written as text, the voice commands it passes on, and the newest backlog record.
#pragma once

#include <string>
#include <vector>

#include "text/backlog.h"
#include "text/console.h"
#include "text/text_fixture.h"

namespace texttest {

class ConsoleTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    use_fake();
    events().clear();
    voices().clear();
    console_event_observer_set(observe);
    text_links_get().voice_play = [](const char* name, int loop, int force, int male, int mute) {
      voices().push_back(std::string(name) + " " + std::to_string(loop) + " " +
                         std::to_string(force) + " " + std::to_string(male) + " " +
                         std::to_string(mute));
    };
    font_record& r = console().rec;
    r = record(20, 10);
    r.line_height = 25;
    r.box_left = r.x = 100;
    r.box_top = r.y = 50;
    r.box_width = 400;
    r.box_height = 200;
  }

  // "name(arg,arg)" for each event, joined by blanks.
  static std::string joined_events() {
    std::string out;
    for (const auto& e : events()) out += (out.empty() ? "" : " ") + e;
    return out;
  }
  static std::vector<std::string>& events() {
    static std::vector<std::string> v;
    return v;
  }
  static std::vector<std::string>& voices() {
    static std::vector<std::string> v;
    return v;
  }
  static std::string event_name(uint32_t key) {
    switch (key) {
      case EV_WINDOW_OPEN:
        return "open";
      case EV_WINDOW_CLOSE:
        return "close";
      case EV_LINE_SHOWN:
        return "line";
      case EV_NEWLINE:
        return "newline";
      case EV_PAGE_BREAK:
        return "page";
      case EV_CLICK_WAIT_P:
        return "P";
      case EV_CLICK_WAIT_LOWER_P:
        return "p";
      case EV_SCRIPT_HOOK:
        return "hook";
      case EV_SCRIPT_TEXT_HOOK:
        return "texthook";
      case EV_SPEAKER_NAME:
        return "name";
      case EV_UNREAD_SKIPPED:
        return "unread";
      default:
        return "?";
    }
  }
  static void observe(uint32_t key, const console_event_arg* args, int n) {
    std::string s = event_name(key);
    if (n) {
      s += "(";
      for (int k = 0; k < n; ++k)
        s +=
            (k ? "," : "") + (args[k].text ? std::string(args[k].text) : std::to_string(args[k].i));
      s += ")";
    }
    events().push_back(s);
  }
  // The newest backlog record's text ("\" first for a command); empty when there is none.
  static std::string newest_record() {
    const uint8_t* b = backlog_bytes();
    int len = b[BACKLOG_SIZE - 2] | b[BACKLOG_SIZE - 1] << 8;
    if (len == 0) return "";
    return std::string(backlog_record_text(BACKLOG_SIZE - len));
  }
};

}  // namespace texttest
