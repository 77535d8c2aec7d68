// The mouse and keyboard polls against scripted input: buttons and
// rectangles, the waits, one reading of the host per loop pass, keys, the
// quit request and the end of a script.
#include <string>

#include "kit_fixture.h"

namespace qv::gfx {
namespace {

using test::KitTest;
using test::ScreenAt;

// Polls readbuttons until it reports `want` (at most `limit` times).
bool ButtonsBecome(int want, int limit = 50) {
  // Each failed reading lets the script move on, so a queued step may need several tries. The
  // limit turns a state that never comes into a failed assertion instead of an endless loop.
  for (int i = 0; i < limit; ++i) {
    if (readbuttons() == want) return true;
  }
  return false;
}

struct ButtonCase {
  const char* name;
  int press;
  // Expected readbuttons mask, where left adds 1, right 2 and middle 4, so all three held give 7.
  int buttons;
};

TEST_F(KitTest, ReadButtonsAndPointerInRectReportEveryButtonMix) {
  const ButtonCase cases[] = {{"left", kLeftButton, 1},          {"right", kRightButton, 2},
                              {"middle", kMiddleButton, 4},      {"both", kLeftButton | kRightButton, 3},
                              {"all", kLeftButton | kRightButton | kMiddleButton, 7}};
  initpointer();
  for (const ButtonCase& c : cases) {
    host_->script().MoveTo(100, 200).Press(c.press);
    ASSERT_TRUE(ButtonsBecome(c.buttons)) << c.name;
    // A hit is 0x80 plus the button mask, so the middle button gives 0x84, while a miss is plain 0
    // even with a button held.
    EXPECT_EQ(pointerinrect(100, 200, 100, 200), 0x80 + c.buttons) << c.name;  // both corners included
    EXPECT_EQ(pointerinrect(90, 190, 110, 210), 0x80 + c.buttons) << c.name;
    // This rectangle and the next two each miss the pointer at (100, 200) by a single pixel: left
    // edge 101, right edge 99, top edge 201.
    EXPECT_EQ(pointerinrect(101, 190, 110, 210), 0) << c.name;
    EXPECT_EQ(pointerinrect(90, 190, 99, 210), 0) << c.name;
    EXPECT_EQ(pointerinrect(90, 201, 110, 210), 0) << c.name;
    EXPECT_EQ(pointerinrect(110, 190, 90, 210), 0) << c.name;  // reversed corners: empty
    // The release must be seen before the next case, or its mask would still include this button.
    host_->script().Release(c.press);
    ASSERT_TRUE(ButtonsBecome(0)) << c.name;
    EXPECT_EQ(pointerinrect(90, 190, 110, 210), 0x80) << c.name;
  }
}

TEST_F(KitTest, PointerIsClampedToTheScreen) {
  host_->script().MoveTo(-20, 5000);
  initpointer();
  EXPECT_TRUE(ButtonsBecome(0));
  // Starting from 1, a value neither expected result has, shows that readpointer really wrote both
  // coordinates.
  int x = 1;
  int y = 1;
  for (int i = 0; i < 3; ++i) readpointer(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 479);
  EXPECT_EQ(pointerinrect(0, 479, 0, 479), 0x80);
}

TEST_F(KitTest, WaitButtonsUpWaitsForTheReleaseWhileThePointerMoves) {
  initpointer();
  host_->script().MoveTo(50, 50).Press(kLeftButton);
  ASSERT_TRUE(ButtonsBecome(1));
  host_->script().WaitFrames(10).MoveTo(60, 60).MoveTo(70, 80).WaitFrames(5).Release(kLeftButton);
  const auto start = host_->frame();
  waitbuttonsup();
  // The two scripted waits alone take 10 + 5 frames, so returning sooner would mean the release
  // was not awaited.
  EXPECT_GE(host_->frame() - start, 15);
  EXPECT_EQ(readbuttons(), 0);
  EXPECT_EQ(pointerinrect(70, 80, 70, 80), 0x80);
  // The arrow was redrawn where the mouse went (white inside, one pixel in from its tip).
  EXPECT_EQ(ScreenAt(71, 82), rgbpixel(255, 255, 255));
  // This is the same offset from the tip, but for the arrow's first place at the centre (320,
  // 240); 0 shows that it was erased there.
  EXPECT_EQ(ScreenAt(321, 242), 0);
}

TEST_F(KitTest, WaitButtonDownEndsOnAnyButtonAndAtOnceWhenHeld) {
  initpointer();
  host_->script().WaitFrames(20).Press(kMiddleButton);
  const auto start = host_->frame();
  waitbuttondown();
  EXPECT_GE(host_->frame() - start, 20);
  EXPECT_EQ(readbuttons(), kMiddleButton);
  const auto held = host_->frame();
  waitbuttondown();  // still held: one reading of the host, at most a frame
  EXPECT_LE(host_->frame() - held, 1);
}

// A pass of the contents loop: readpointer, then 54 rectangle tests.
int ContentsPass(int target) {
  int x = 0;
  int y = 0;
  readpointer(x, y);
  int hit = -1;
  for (int row = 0; row < 54; ++row) {
    // 0x81 means inside with only the left button down. The rectangle test stands before the row
    // comparison so that all 54 calls are made in every pass, whatever the target.
    if (pointerinrect(0, row * 8, 639, row * 8 + 7) == 0x81 && row == target) hit = row;
  }
  return hit;
}

TEST_F(KitTest, EveryTestOfAPassSeesAOneReadingPressAndIdlePassesWaitOneFrame) {
  initpointer();
  // The y of 323 falls in row 40, which covers 320 to 327.
  host_->script().MoveTo(300, 40 * 8 + 3).Press(kLeftButton).Release(kLeftButton);
  int hit = -1;
  for (int pass = 0; pass < 5 && hit < 0; ++pass) hit = ContentsPass(40);
  EXPECT_EQ(hit, 40);
  // The press was held for exactly one reading; the next reading releases.
  waitbuttonsup();
  EXPECT_EQ(pointerinrect(0, 320, 639, 327), 0x80);
  // With the mouse still, each pass reads the host once and waits one frame.
  host_->script().WaitFrames(100).Press(kRightButton);
  const auto start = host_->frame();
  for (int pass = 0; pass < 10; ++pass) ContentsPass(0);
  // Ten passes make 540 rectangle tests yet take ten frames, so the tests within a pass must share
  // the reading made for readpointer. The 100-frame wait keeps the right press out of this
  // stretch.
  EXPECT_EQ(host_->frame() - start, 10);
}

TEST_F(KitTest, RetracePacedLoopWaitsOnceAFrame) {
  initpointer();
  host_->script().WaitFrames(30).Press(kRightButton);
  const auto start = host_->frame();
  int passes = 0;
  for (;;) {
    ++passes;
    waitretrace();
    int x = 0;
    int y = 0;
    readpointer(x, y);
    if (readbuttons() == 2) break;
    if (readbuttons() == 1) break;
    if (keypressed()) break;
    ASSERT_LT(passes, 100);
  }
  // Equality holds only if the polls after waitretrace add no frames of their own.
  EXPECT_EQ(host_->frame() - start, passes);
  EXPECT_GE(passes, 30);
  EXPECT_LE(passes, 31);
}

TEST_F(KitTest, ScreenIsPresentedBeforeTheKitWaitsAndOnlyWhenChanged) {
  initpointer();
  host_->script().WaitFrames(50);
  // This wait presents what initpointer drew, so the count taken next is a settled baseline.
  waitretrace();
  const int presents = host_->present_count();
  for (int i = 0; i < 10; ++i) waitretrace();
  EXPECT_EQ(host_->present_count(), presents);
  xorbar(0, 0, 9, 9, 0xFFFF);
  // Drawing alone presents nothing; the change reaches the host at the polls below, once for all
  // three.
  EXPECT_EQ(host_->present_count(), presents);
  for (int i = 0; i < 3; ++i) readbuttons();
  EXPECT_EQ(host_->present_count(), presents + 1);
  EXPECT_TRUE(std::equal(framebuffer().begin(), framebuffer().end(), host_->shown().begin()));
}

TEST_F(KitTest, KeysComeInOrderWithExtendedKeysAsZeroThenScanCode) {
  host_->script().Key('a').ExtendedKey(0x48).Key(13);
  EXPECT_EQ(readkey(), 'a');
  // An extended key takes two reads, a 0 and then its scan code, so three scripted keys need four
  // reads.
  EXPECT_EQ(readkey(), 0);
  EXPECT_EQ(readkey(), 0x48);
  EXPECT_EQ(readkey(), 13);
  EXPECT_FALSE(keypressed());
  host_->script().WaitFrames(3).Key(27);
  int polls = 0;
  while (!keypressed()) ASSERT_LT(++polls, 20);
  EXPECT_EQ(readkey(), 27);
}

TEST_F(KitTest, QuitStepThrowsQuitRequestFromThePolls) {
  initpointer();
  host_->script().MoveTo(10, 10).WaitFrames(2).Quit();
  EXPECT_THROW(
      {
        for (int i = 0; i < 100; ++i) pointerinrect(0, 0, 9, 9);
      },
      QuitRequest);
  // The quit request persists: after the first throw, later waits and polls throw as well.
  EXPECT_THROW(waitretrace(), QuitRequest);
  EXPECT_THROW(keypressed(), QuitRequest);
}

TEST_F(KitTest, ExhaustedScriptEndsAWaitWithAClearError) {
  initpointer();
  host_->script().MoveTo(5, 5);
  try {
    waitbuttondown();
    FAIL() << "waitbuttondown returned without a press";
  } catch (const ScriptExhausted& e) {
    EXPECT_NE(std::string(e.what()).find("input script exhausted at frame"), std::string::npos) << e.what();
    // The wait does not fail as soon as the steps run out; at least kGraceFrames frames pass
    // first.
    EXPECT_GE(host_->frame(), HeadlessBackend::kGraceFrames);
  }
  EXPECT_THROW(readkey(), ScriptExhausted);
  EXPECT_THROW(
      {
        for (;;) waitretrace();
      },
      ScriptExhausted);
}

TEST_F(KitTest, VirtualClockAdvancesByFramesAndMilliseconds) {
  host_->script().WaitFrames(1000);
  const auto start = host_->now_us();
  waitretrace();
  const auto after_one = host_->now_us();
  EXPECT_GT(after_one, start);
  // A frame is a sixtieth of a second, 16666.67 microseconds, so 16667 is the limit after rounding
  // up.
  EXPECT_LE(after_one - start, 16667);
  for (int i = 0; i < 59; ++i) waitretrace();
  // One wait plus 59 make 60 frames, exactly one second. The value is absolute, so no frame may
  // pass before the first wait.
  EXPECT_EQ(host_->now_us(), 1000000);
  delay(300);
  EXPECT_EQ(host_->now_us(), 1300000);
  // The 300 ms delay is 18 frames, which added to the earlier 60 gives 78.
  EXPECT_EQ(host_->frame(), 78);
}

}  // namespace
}  // namespace qv::gfx
