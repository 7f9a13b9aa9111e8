#include "input_fixture.h"

namespace input_test {
namespace {

struct Call {
  int32_t key;
  std::vector<int32_t> args;
  bool operator==(const Call&) const = default;
};
using Calls = std::vector<Call>;
Calls g_calls;
void sink(int32_t key, const int32_t* args, int n) {
  g_calls.push_back({key, std::vector<int32_t>(args, args + n)});
}

// Callback keys of area n: enter 1000 + n, leave 2000 + n, click 3000 + n.
int32_t ENTER(int n) { return 1000 + n; }
int32_t LEAVE(int n) { return 2000 + n; }
int32_t CLICK(int n) { return 3000 + n; }

class ClickAreaTest : public InputTest {
 protected:
  click_area_list list;
  int32_t ox = 0, oy = 0;
  uint32_t decide = 0, cancel = 0, skip = 0;
  click_area_frame frame{};
  int32_t depth = 0;

  click_area_thread thread() { return {&list, &ox, &oy, depth, &decide, &cancel, &skip}; }
  void add(int id, int x, int y, int w, int h, int key = 0) {
    area_add(thread(), frame, id, x, y, w, h, ENTER(id), LEAVE(id), CLICK(id), key);
  }
  Calls poll() {
    g_calls.clear();
    area_poll(thread(), frame, sink);
    return g_calls;
  }
  // The pointer at a logical position, seen by the next cycle.
  static void point(int x, int y) {
    mouse(WM_MOUSEMOVE, x, y);
    input_snapshot();
  }
  static void press_key(uint32_t vk) {
    tap(vk);
    input_snapshot();
  }
  Call enter(int id) {
    const click_area& a = list.areas[index(id)];
    return {ENTER(id), {a.id, a.x, a.y, a.w, a.h}};
  }
  Call leave(int id) {
    const click_area& a = list.areas[index(id)];
    return {LEAVE(id), {a.id, a.x, a.y, a.w, a.h}};
  }
  Call click(int id) {
    const click_area& a = list.areas[index(id)];
    return {CLICK(id), {a.id, a.x, a.y, a.w, a.h}};
  }
  size_t index(int id) {
    for (size_t i = 0; i < list.areas.size(); ++i)
      if (list.areas[i].id == id) return i;
    ADD_FAILURE() << "no area " << id;
    return 0;
  }
  int focus_id() { return frame.focus == 0 ? 0 : list.areas[frame.focus - 1].id; }
};

TEST_F(ClickAreaTest, ArrowNavigationPrefersAreasInLine) {
  // 1 has the initial focus. 2 is nearer to the right but overlaps 1's rows by a quarter
  // only; 3 overlaps by three quarters and wins the first pass.
  add(1, 0, 100, 100, 40, -1);
  add(2, 150, 130, 100, 40, 'B');
  add(3, 300, 110, 100, 40, 'C');
  input_mouse_moved_set(0);
  EXPECT_EQ(poll(), (Calls{enter(1)}));  // focus from the first poll, mouse at its centre
  EXPECT_EQ(focus_id(), 1);
  EXPECT_EQ(input_mouse_x(), 50);
  EXPECT_EQ(input_mouse_y(), 120);
  press_key(VK_RIGHT);
  EXPECT_EQ(poll(), (Calls{leave(1)}));
  EXPECT_EQ(focus_id(), 3);
  EXPECT_EQ(frame.keyboard, 1);
  EXPECT_EQ(input_mouse_x(), 350);
  EXPECT_EQ(poll(), (Calls{enter(3)}));
  // Left from 3: 2 overlaps 3's rows by 20 of 40, not more than half; 1 is in line.
  press_key(VK_NUMPAD4);
  poll();
  EXPECT_EQ(focus_id(), 1);
}

TEST_F(ClickAreaTest, ArrowNavigationFallsBackToSixteenPixels) {
  struct Case {
    const char* name;
    int other_x, other_y;
    int expected;
  } cases[] = {
      {"out of line, 17 px right", 17, 300, 2}, {"out of line, 16 px right", 16, 300, 1},
      {"in line, 5 px right", 5, 0, 2},         {"out of line, to the left", -50, 300, 1},
      {"9999 px away never wins", 9999, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list.areas.clear();
    frame = {};
    add(1, 0, 0, 40, 40, -1);
    add(2, c.other_x, c.other_y, 40, 40, 'X');
    input_mouse_moved_set(0);
    poll();
    press_key(VK_RIGHT);
    poll();
    EXPECT_EQ(focus_id(), c.expected);
  }
}

TEST_F(ClickAreaTest, ArrowNavigationTiesGoToTheFirstAndSkipsSameIdAndKeyless) {
  add(1, 0, 0, 40, 40, -1);
  add(1, 100, 0, 40, 40, 'A');  // same id as the focus: the same area for navigation
  add(4, 100, 100, 40, 40, 0);  // no key: takes no focus
  add(2, 200, 0, 40, 40, 'B');
  add(3, 0, 200, 40, 40, 'C');
  add(5, 0, 200, 40, 40, 'D');
  input_mouse_moved_set(0);
  poll();
  press_key(VK_RIGHT);
  poll();
  EXPECT_EQ(focus_id(), 2);
  frame.focus = 1;
  press_key(VK_DOWN);
  poll();
  EXPECT_EQ(focus_id(), 3);
  EXPECT_EQ(frame.focus, 5);  // the first of the two at equal distance
  press_key(VK_UP);
  poll();
  EXPECT_EQ(frame.focus, 1);  // nearest upward in line: the first area
}

TEST_F(ClickAreaTest, NoInitialFocusWhileTheMouseIsInUse) {
  add(1, 0, 0, 40, 40, -1);
  point(300, 300);
  EXPECT_EQ(poll(), Calls{});
  EXPECT_EQ(frame.focus, 0);
}

TEST_F(ClickAreaTest, BackgroundClickIsRelativeToTheOrigin) {
  area_origin(thread(), 50, 20);
  add(1, 0, 0, 10, 10);
  area_handlers(frame, 77, 0, 0, 0);
  point(70, 45);
  poll();
  decide = 1234;
  EXPECT_EQ(poll(), (Calls{{77, {20, 25}}}));
  EXPECT_EQ(decide, 0);
  // The area takes the clicks inside it.
  point(55, 25);
  EXPECT_EQ(poll(), (Calls{enter(1)}));
  decide = 1300;
  EXPECT_EQ(poll(), (Calls{click(1)}));
  EXPECT_EQ(list.areas[0].state, 2);
}

TEST_F(ClickAreaTest, LeaveAndEnterTakeTwoPolls) {
  add(1, 0, 0, 100, 100);
  add(2, 100, 0, 100, 100);
  point(50, 50);
  EXPECT_EQ(poll(), (Calls{enter(1)}));
  EXPECT_EQ(poll(), Calls{});
  point(150, 50);
  EXPECT_EQ(poll(), (Calls{leave(1)}));
  EXPECT_EQ(frame.focus, 0);  // the mouse is in use: leaving clears the focus
  EXPECT_EQ(poll(), (Calls{enter(2)}));
  EXPECT_EQ(focus_id(), 2);
  EXPECT_EQ(frame.remembered, 0);  // no key: not remembered
}

// An area holds x <= px < x + w and y <= py < y + h: its left and top edges, not its right and
// bottom ones.
TEST_F(ClickAreaTest, AnAreaHoldsItsLeftAndTopEdgesOnly) {
  struct Case {
    int x, y;
    bool inside;
  } cases[] = {
      {10, 20, true},  {39, 59, true}, {40, 30, false}, {20, 60, false},
      {40, 60, false}, {9, 30, false}, {20, 19, false}, {39, 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    list = click_area_list{};
    frame = click_area_frame{};
    add(1, 10, 20, 30, 40);
    point(c.x, c.y);
    EXPECT_EQ(poll(), c.inside ? Calls{enter(1)} : Calls{});
  }
}

TEST_F(ClickAreaTest, OneCallbackPerPoll) {
  add(1, 0, 0, 100, 100);
  area_handlers(frame, 71, 72, 73, 0);
  point(10, 10);
  EXPECT_EQ(poll(), (Calls{enter(1)}));
  decide = cancel = skip = 5;
  EXPECT_EQ(poll(), (Calls{click(1)}));
  EXPECT_EQ(cancel, 0);  // taken with the decide
  cancel = skip = 5;
  EXPECT_EQ(poll(), (Calls{{72, {10, 10}}}));
  skip = 5;
  EXPECT_EQ(poll(), (Calls{{73, {10, 10}}}));
  // A clicked area is not clicked again; with areas at state 1 missing, decide goes to the
  // background callback.
  decide = 5;
  EXPECT_EQ(poll(), (Calls{{71, {10, 10}}}));
}

TEST_F(ClickAreaTest, ShortcutKeyOnTheAreaClicksIt) {
  add(1, 0, 0, 100, 100, 'A');
  add(2, 100, 0, 100, 100, 'B');
  point(50, 50);
  EXPECT_EQ(poll(), (Calls{enter(1)}));
  press_key('A');
  EXPECT_EQ(poll(), (Calls{click(1)}));
  // The logical mouse went back to the real one.
  EXPECT_EQ(input_mouse_x(), 50);
}

TEST_F(ClickAreaTest, ShortcutKeyOnAnotherAreaMovesTheFocus) {
  add(1, 0, 0, 100, 100, 'A');
  add(2, 100, 0, 100, 100, 'B');
  point(50, 50);
  EXPECT_EQ(poll(), (Calls{enter(1)}));
  press_key('B');
  EXPECT_EQ(poll(), (Calls{leave(1)}));
  EXPECT_EQ(input_mouse_x(), 150);  // centred on 2
  EXPECT_EQ(list.areas[1].key_pressed, 1);
  EXPECT_EQ(frame.focus, 0);  // leaving with the mouse in use drops the focus again
  EXPECT_EQ(poll(), (Calls{enter(2)}));
  EXPECT_EQ(focus_id(), 2);
  // The remembered shortcut then completes on the entered area.
  EXPECT_EQ(poll(), (Calls{click(2)}));
  // Once clicked, the shortcut is spent: the logical mouse is back on 1, and no phantom
  // background clicks follow.
  area_handlers(frame, 71, 0, 0, 0);
  EXPECT_EQ(poll(), (Calls{leave(2)}));
  EXPECT_EQ(poll(), (Calls{enter(1)}));
  EXPECT_EQ(poll(), Calls{});
}

TEST_F(ClickAreaTest, AreasOfAShallowerDepthAreNotEnteredOrClicked) {
  add(1, 0, 0, 100, 100);
  depth = 1;
  point(10, 10);
  EXPECT_EQ(poll(), Calls{});
  add(2, 0, 0, 100, 100);
  EXPECT_EQ(list.areas[1].depth, 1);
  // Area 1 is hit first but is too shallow; 2 is entered.
  EXPECT_EQ(poll(), (Calls{enter(2)}));
}

TEST_F(ClickAreaTest, OnKeysGetsThePageAndArrowKeys) {
  add(1, 0, 0, 100, 100);
  area_handlers(frame, 0, 0, 0, 90);
  point(300, 200);
  input_space_role_set(1);
  tap(VK_PRIOR);
  tap(VK_DOWN);
  tap(VK_SPACE);
  input_snapshot();
  input_mouse_moved_set(1);
  EXPECT_EQ(poll(), (Calls{{90, {300, 200, 1 + 16 + 4}}}));
  press_key(VK_UP);
  input_mouse_moved_set(1);
  EXPECT_EQ(poll(), (Calls{{90, {300, 200, 8}}}));
  input_snapshot();
  EXPECT_EQ(poll(), Calls{});
}

TEST_F(ClickAreaTest, ClearKeepsOnKeysAndMarksTheMouseInUse) {
  area_origin(thread(), 5, 6);
  add(1, 0, 0, 100, 100, -1);
  area_handlers(frame, 1, 2, 3, 4);
  frame.focus = frame.remembered = 1;
  frame.keyboard = 1;
  tap(VK_NEXT);
  input_snapshot();
  g_skip_modes.clear();
  area_clear(thread(), frame);
  EXPECT_TRUE(list.areas.empty());
  EXPECT_EQ(ox, 0);
  EXPECT_EQ(oy, 0);
  EXPECT_EQ(frame.on_background, 0);
  EXPECT_EQ(frame.on_cancel, 0);
  EXPECT_EQ(frame.on_skip, 0);
  EXPECT_EQ(frame.on_keys, 4);
  EXPECT_EQ(frame.focus, 0);
  EXPECT_EQ(frame.remembered, 0);
  EXPECT_EQ(frame.keyboard, 0);
  EXPECT_EQ(g_skip_modes, (std::vector<int>{0}));
  EXPECT_EQ(input_state_get().last_key, 0);
  input_snapshot();
  EXPECT_EQ(input_key_press_take(KEY_PGDN), 0);  // taken by the clear
  input_mouse_moved_set(0);
  add(1, 200, 200, 100, 100, -1);
  poll();
  EXPECT_EQ(input_mouse_moved_get(), 1);
  EXPECT_EQ(frame.focus, 0);  // mouse in use: no keyboard focus
}

TEST_F(ClickAreaTest, AddingAnAreaClearsTheKeyboardFlag) {
  frame.keyboard = 1;
  add(1, 0, 0, 1, 1);
  EXPECT_EQ(frame.keyboard, 0);
  EXPECT_EQ(list.areas[0].key, 0);
  EXPECT_EQ(list.areas[0].state, 0);
}

TEST_F(ClickAreaTest, FocusWordsOutsideTheListAreIgnored) {
  add(1, 200, 200, 100, 100);
  frame.focus = 99;
  frame.remembered = -3;
  input_mouse_moved_set(0);
  press_key(VK_RIGHT);
  EXPECT_EQ(poll(), Calls{});
  EXPECT_EQ(frame.focus, 0);
}

}  // namespace
}  // namespace input_test

namespace input_test {
namespace {

// A decide that comes with a key press clicks only an area the keyboard put the focus on; on an
// area the mouse entered it clicks nothing and does not fall through to the background.
TEST_F(ClickAreaTest, DecideWithAKeyClicksOnlyAKeyboardFocus) {
  add(1, 0, 0, 100, 100, 'A');
  add(2, 100, 0, 100, 100, 'B');
  area_handlers(frame, 71, 0, 0, 0);
  point(50, 50);
  EXPECT_EQ(poll(), (Calls{enter(1)}));
  EXPECT_EQ(frame.keyboard, 0);

  press_key(VK_RETURN);
  decide = 5;
  EXPECT_EQ(poll(), Calls{});
  EXPECT_EQ(list.areas[0].state, 1);

  // Right moves the focus (and the logical mouse) to area 2: leave 1, then enter 2.
  press_key(VK_RIGHT);
  EXPECT_EQ(poll(), (Calls{leave(1)}));
  EXPECT_EQ(focus_id(), 2);
  EXPECT_EQ(frame.keyboard, 1);
  EXPECT_EQ(input_mouse_x(), 150);
  EXPECT_EQ(input_mouse_y(), 50);
  EXPECT_EQ(poll(), (Calls{enter(2)}));
  press_key(VK_RETURN);
  decide = 6;
  EXPECT_EQ(poll(), (Calls{click(2)}));
  EXPECT_EQ(list.areas[1].state, 2);
}

}  // namespace
}  // namespace input_test

namespace input_test {
namespace {

// Scripts may give any 32-bit coordinates: an area reaching past the largest int still
// contains the points inside it, and distances between areas at both ends of the range
// neither overflow nor win.
TEST_F(ClickAreaTest, CoordinatesAtTheEndsOfTheIntRange) {
  add(1, 10, 10, INT32_MAX, INT32_MAX);
  point(50, 50);
  EXPECT_EQ(poll(), (Calls{enter(1)}));
}

TEST_F(ClickAreaTest, KeyboardFocusOnAreasAtTheEndsOfTheIntRange) {
  add(1, INT32_MIN, 0, 100, 100, -1);
  add(2, INT32_MAX - 100, 0, 100, 100, 'B');
  input_mouse_moved_set(0);
  EXPECT_EQ(poll(), (Calls{enter(1)}));
  EXPECT_EQ(focus_id(), 1);
  EXPECT_EQ(input_mouse_x(), INT32_MIN + 50);
  // Area 2 lies 2^32 - 101 pixels to the right: too far to win.
  press_key(VK_RIGHT);
  EXPECT_EQ(poll(), Calls{});
  EXPECT_EQ(focus_id(), 1);
  press_key('B');
  EXPECT_EQ(poll(), (Calls{leave(1)}));
  EXPECT_EQ(focus_id(), 2);
  EXPECT_EQ(input_mouse_x(), INT32_MAX - 50);
}

}  // namespace
}  // namespace input_test
