/*
 * Feeds button messages and pointer positions to the mouse gesture tracker and checks which
 * callbacks come out, with which arguments and in which order. Button messages enter through
 * mouse_track_hook, which sets capture and clipping at once; press, click, drag and chord
 * callbacks come out only when mouse_track_poll runs. A fake cursor supplies the position and the
 * fixture's clock the time, so pixel and millisecond limits can be tested exactly. The usual order
 * is to place the cursor, call begin(), poll once, and then alternate input with polls.
 */
#include <cstring>
#include "host/headless/cursor_testing.h"

#include "input_fixture.h"
#include "platform/window.h"
#include "support/test_support.h"

namespace input_test {
namespace {

// The defaulted comparison covers the key and the arguments, so comparing two lists checks count,
// order and values together.
struct Call {
  int32_t key;
  std::vector<int32_t> args;
  bool operator==(const Call&) const = default;
};
// Global because sink is a plain function with no context argument. SetUp and each poll() empty
// it.
std::vector<Call> g_calls;

// Copies the n values, so a record stays valid after the callback's argument array is gone.
void sink(int32_t key, const int32_t* args, int n) {
  g_calls.push_back({key, std::vector<int32_t>(args, args + n)});
}

// Callback keys: left 101..107, right 201..207 (press, click, double, drag start, drag,
// drag end, chord); poll 1, move 2, trigger 3.
enum { PRESS = 1, CLICK, DOUBLE, DRAG_START, DRAG, DRAG_END, CHORD };
int32_t L(int slot) { return 100 + slot; }
int32_t R(int slot) { return 200 + slot; }

class GestureTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    g_calls.clear();
  }
  // Handlers go in after mouse_track_begin. Index i holds slot i + 1, so left[0] is 101 (PRESS)
  // and right[6] is 207 (CHORD). A poll, move or trigger key left at 0 produces no call.
  static void begin(int32_t on_poll = 0, int32_t on_move = 0, int32_t on_trigger = 0) {
    mouse_track_begin(on_poll, on_move, on_trigger);
    int32_t left[7], right[7];
    for (int i = 0; i < 7; ++i) {
      left[i] = L(i + 1);
      right[i] = R(i + 1);
    }
    mouse_track_handlers(true, left, 7);
    mouse_track_handlers(false, right, 7);
  }
  static void at(int x, int y) {
    host::cursor_fake().x = x;
    host::cursor_fake().y = y;
  }
  // The message carries the fake cursor's position, so at() has to come before button().
  static void button(uint32_t msg) {
    mouse_track_hook(nullptr, msg, 0, MAKELPARAM(host::cursor_fake().x, host::cursor_fake().y));
  }
  // Returns the calls of this poll alone; earlier ones are dropped first.
  static std::vector<Call> poll() {
    g_calls.clear();
    mouse_track_poll(sink);
    return g_calls;
  }
};

using Calls = std::vector<Call>;

// A click is held back while a double click could still follow. At exactly 250 ms nothing is
// reported, at 251 ms the click comes, and it comes once.
TEST_F(GestureTest, ClickAfterTwoHundredFiftyMilliseconds) {
  at(100, 100);
  begin();
  poll();
  button(WM_LBUTTONDOWN);
  EXPECT_EQ(poll(), (Calls{{L(PRESS), {100, 100}}}));
  button(WM_LBUTTONUP);
  advance(250);
  EXPECT_EQ(poll(), Calls{});
  advance(1);
  EXPECT_EQ(poll(), (Calls{{L(CLICK), {100, 100}}}));
  advance(1000);
  EXPECT_EQ(poll(), Calls{});
}

TEST_F(GestureTest, ClickAfterAMoveOfMoreThanEightPixels) {
  at(100, 100);
  begin();
  poll();
  button(WM_RBUTTONDOWN);
  button(WM_RBUTTONUP);
  // Exactly 8 pixels off on both axes still counts as unmoved, so each axis is judged by itself:
  // the straight distance would be about 11. The later 9 pixels in y release the click early, and
  // it carries the press point, not the cursor's.
  at(108, 92);
  advance(10);
  EXPECT_EQ(poll(), Calls{});  // a press and release between polls gives no on_press
  at(100, 109);
  EXPECT_EQ(poll(), (Calls{{R(CLICK), {100, 100}}}));
}

TEST_F(GestureTest, DragStartDragAndEnd) {
  at(100, 100);
  begin();
  poll();
  button(WM_LBUTTONDOWN);
  EXPECT_TRUE(host::cursor_fake().captured);
  EXPECT_TRUE(host::cursor_fake().clipped);
  EXPECT_EQ(poll(), (Calls{{L(PRESS), {100, 100}}}));
  // 20 pixels pass the limit. The start reports where the button went down; the drag calls after
  // it report the current position.
  at(120, 100);
  EXPECT_EQ(poll(), (Calls{{L(DRAG_START), {100, 100}}}));
  at(130, 105);
  EXPECT_EQ(poll(), (Calls{{L(DRAG), {130, 105}}}));
  // A drag is reported on each poll while the button is held, even when the pointer stands still.
  EXPECT_EQ(poll(), (Calls{{L(DRAG), {130, 105}}}));
  at(140, 110);
  button(WM_LBUTTONUP);
  EXPECT_FALSE(host::cursor_fake().captured);
  EXPECT_FALSE(host::cursor_fake().clipped);
  // The pointer moves between the release and the poll. The end carries the position at the poll
  // (145, 112), not that of the release (140, 110).
  at(145, 112);
  EXPECT_EQ(poll(), (Calls{{L(DRAG_END), {145, 112}}}));
  EXPECT_EQ(poll(), Calls{});
}

// Time alone can start a drag: 251 ms held at the press point is enough.
TEST_F(GestureTest, HoldingWithoutMovingStartsADragAfterTheDelay) {
  at(50, 60);
  begin();
  poll();
  button(WM_LBUTTONDOWN);
  poll();
  advance(251);
  EXPECT_EQ(poll(), (Calls{{L(DRAG_START), {50, 60}}}));
}

TEST_F(GestureTest, DoubleClickWithoutClick) {
  at(100, 100);
  begin();
  poll();
  button(WM_LBUTTONDOWN);
  button(WM_LBUTTONUP);
  advance(100);
  // The second press arrives as a double-click message instead of another button-down. It replaces
  // the pending click, so nothing follows 500 ms later either.
  button(WM_LBUTTONDBLCLK);
  button(WM_LBUTTONUP);
  advance(20);
  EXPECT_EQ(poll(), (Calls{{L(DOUBLE), {100, 100}}}));
  advance(500);
  EXPECT_EQ(poll(), Calls{});
}

TEST_F(GestureTest, ChordWhileDragging) {
  at(100, 100);
  begin();
  poll();
  button(WM_LBUTTONDOWN);
  poll();
  at(130, 100);
  EXPECT_EQ(poll(), (Calls{{L(DRAG_START), {100, 100}}}));
  // The second button breaks off the drag inside the hook: capture and both held flags are gone
  // before the next poll. That poll reports only the chord, at the left button's press point
  // rather than at the cursor's (130, 100).
  button(WM_RBUTTONDOWN);
  EXPECT_FALSE(host::cursor_fake().captured);
  EXPECT_EQ(gesture_state_get().cur.left.held, 0);
  EXPECT_EQ(gesture_state_get().cur.right.held, 0);
  EXPECT_EQ(poll(), (Calls{{L(CHORD), {100, 100}}}));
  // Reporting the chord also wipes the record, so the two releases below cause neither a drag end
  // nor a click.
  const gesture_record& r = gesture_state_get().cur;
  EXPECT_EQ(r.left.state, 0);
  EXPECT_EQ(r.chord, 0);
  EXPECT_EQ(r.left.press_x, 0);
  button(WM_RBUTTONUP);
  button(WM_LBUTTONUP);
  advance(1000);
  EXPECT_EQ(poll(), Calls{});
}

TEST_F(GestureTest, PollCallbacksInOrderOfEntry) {
  at(10, 20);
  input_mouse_pos_set_logical(10, 20);
  begin(1, 2, 3);
  // The first poll always reports a move; move is entered before poll (so poll runs first).
  EXPECT_EQ(poll(), (Calls{{2, {10, 20, 0, 0}}, {1, {10, 20, 0, 0}}}));
  EXPECT_EQ(poll(), (Calls{{1, {10, 20, 0, 0}}}));
  // Trigger keys are taken from the snapshot: PgDn by the wheel, the extra key by Space.
  input_space_role_set(1);
  // The wheel delta sits in the high word. Going through uint16_t keeps the sign bits of -120 from
  // spreading above it.
  input_hook_proc(nullptr, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<uint16_t>(-120)) << 16,
                  0);
  tap(VK_SPACE);
  input_snapshot();
  at(11, 20);
  button(WM_LBUTTONDOWN);
  // The trigger comes first, then the button, move and poll callbacks. Its last value is 6, which
  // is 2 for PgDn plus 4 for the extra key. The third value of move and poll is now 1 because the
  // left button is down.
  EXPECT_EQ(
      poll(),
      (Calls{{3, {11, 20, 6}}, {L(PRESS), {11, 20}}, {2, {11, 20, 1, 0}}, {1, {11, 20, 1, 0}}}));
}

TEST_F(GestureTest, PointerConfinedToTheImageAndReleasedOnEveryExit) {
  platform_upcalls& l = platform_upcalls_get();
  l.screen_to_client_x = [](int x) { return x * 2 + 10; };
  l.screen_to_client_y = [](int y) { return y * 2 + 4; };
  begin();
  button(WM_MBUTTONDOWN);
  // A reference, so each check below sees the cursor's present state.
  const host::FakeCursor& c = host::cursor_fake();
  EXPECT_TRUE(c.clipped);
  EXPECT_EQ(c.clip_left, 10);
  EXPECT_EQ(c.clip_top, 4);
  // The far edges are the mapped last pixels, 639 and 479, giving 1288 and 962 here.
  EXPECT_EQ(c.clip_right, 639 * 2 + 10);
  EXPECT_EQ(c.clip_bottom, 479 * 2 + 4);
  button(WM_MBUTTONUP);
  EXPECT_FALSE(c.clipped);

  // Focus loss.
  button(WM_LBUTTONDOWN);
  mouse_track_hook(nullptr, WM_KILLFOCUS, 0, 0);
  EXPECT_FALSE(c.clipped);
  EXPECT_FALSE(c.captured);

  // The end of tracking.
  button(WM_LBUTTONDOWN);
  mouse_track_end();
  EXPECT_FALSE(c.clipped);

  // The end of the process.
  begin();
  button(WM_LBUTTONDOWN);
  ASSERT_TRUE(c.clipped);
  // Makes the exit throw ProcessExit, which lets the test look at the cursor afterwards instead of
  // ending the run.
  testing_support::catch_process_exit();
  bool exited = false;
  try {
    host::exit_process(3);
  } catch (const testing_support::ProcessExit& e) {
    exited = e.code == 3;
  }
  EXPECT_TRUE(exited);
  EXPECT_FALSE(c.clipped);
  EXPECT_FALSE(c.captured);
}

// While the cursor is hidden, a message through the hook puts the blank one back. Once it is shown
// again, the hook must leave it alone.
TEST_F(GestureTest, HiddenCursorIsSetAgainByTheHook) {
  begin();
  input_cursor_hide();
  host::cursor_set(host::cursor_arrow());  // something else changed it
  button(WM_LBUTTONDOWN);
  EXPECT_EQ(host::cursor_current(), host::cursor_blank());
  input_cursor_show();
  button(WM_LBUTTONUP);
  EXPECT_NE(host::cursor_current(), host::cursor_blank());
}

TEST_F(GestureTest, BeginAndEndAddAndRemoveTheHook) {
  // Whether the hook is in the window layer's table: a press through the window procedure
  // reaches the gesture record only then.
  auto hooked = [] {
    // Clears what an earlier call left, so a held flag can come only from the message sent next.
    std::memset(&gesture_state_get().cur.left, 0, sizeof gesture_state_get().cur.left);
    win_main_proc(nullptr, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
    bool held = gesture_state_get().cur.left.held != 0;
    win_main_proc(nullptr, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    return held;
  };
  EXPECT_FALSE(hooked());
  begin();
  EXPECT_TRUE(hooked());
  begin();  // a second begin keeps the one entry
  EXPECT_TRUE(hooked());
  mouse_track_end();
  EXPECT_FALSE(hooked());
  EXPECT_EQ(win_hook_remove(mouse_track_hook), 1);  // not in the table any more
}

// A short list also overwrites the slots it does not reach: the left handlers set by begin()
// become 0, while the right side is untouched.
TEST_F(GestureTest, MissingHandlersBecomeZero) {
  begin();
  int32_t one[1] = {555};
  mouse_track_handlers(true, one, 1);
  EXPECT_EQ(gesture_state_get().cb.left[GESTURE_PRESS], 555);
  for (int i = 1; i < GESTURE_SLOTS; ++i) EXPECT_EQ(gesture_state_get().cb.left[i], 0);
  EXPECT_EQ(gesture_state_get().cb.right[GESTURE_PRESS], R(PRESS));
}

}  // namespace
}  // namespace input_test

namespace input_test {
namespace {

TEST_F(GestureTest, TriggerTakesThePageKeysAndTheExtraKey) {
  input_space_role_set(1);
  at(40, 30);
  begin(1, 0, 3);
  poll();
  input_hook_proc(nullptr, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<uint16_t>(-120)) << 16,
                  0);
  tap(VK_SPACE);  // the extra key (147)
  input_snapshot();
  EXPECT_EQ(poll(), (Calls{{3, {40, 30, 2 | 4}}, {1, {40, 30, 0, 0}}}));
  // The presses were taken: the next cycle's snapshot no longer holds them.
  input_snapshot();
  EXPECT_EQ(poll(), (Calls{{1, {40, 30, 0, 0}}}));
  input_hook_proc(nullptr, WM_MOUSEWHEEL, static_cast<WPARAM>(120) << 16, 0);
  input_snapshot();
  EXPECT_EQ(poll(), (Calls{{3, {40, 30, 1}}, {1, {40, 30, 0, 0}}}));
}

TEST_F(GestureTest, TheRightButtonHasItsOwnCallbacks) {
  at(200, 150);
  begin();
  poll();
  button(WM_RBUTTONDOWN);
  EXPECT_EQ(poll(), (Calls{{R(PRESS), {200, 150}}}));
  button(WM_RBUTTONUP);
  EXPECT_FALSE(host::cursor_fake().captured);
  advance(251);
  EXPECT_EQ(poll(), (Calls{{R(CLICK), {200, 150}}}));
  // A right drag: more than 8 pixels while held.
  button(WM_RBUTTONDOWN);
  poll();
  // 10 pixels in y alone pass the limit, so a vertical move starts a drag as well.
  at(200, 160);
  EXPECT_EQ(poll(), (Calls{{R(DRAG_START), {200, 150}}}));
  at(210, 170);
  EXPECT_EQ(poll(), (Calls{{R(DRAG), {210, 170}}}));
  button(WM_RBUTTONUP);
  EXPECT_EQ(poll(), (Calls{{R(DRAG_END), {210, 170}}}));
  EXPECT_EQ(poll(), Calls{});
}

}  // namespace
}  // namespace input_test
