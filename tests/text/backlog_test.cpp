// The backlog buffer byte by byte: the record layout, the oldest bytes dropping out, page
// starts in both modes, stepping back and forward, counting, dropping a page and positions
// outside the buffer.
#include "text/console_fixture.h"

namespace texttest {
namespace {

using Backlog = ConsoleTest;

std::string tail(int n) {
  return std::string(reinterpret_cast<const char*>(backlog_bytes()) + BACKLOG_SIZE - n, size_t(n));
}

TEST_F(Backlog, RecordsArePackedAgainstTheEnd) {
  backlog_append_text("こんにちは");
  EXPECT_EQ(tail(13), std::string("こんにちは") + std::string("\0\x0d\0", 3));
  backlog_append_command("n");
  EXPECT_EQ(tail(18), std::string("こんにちは") + std::string("\0\x0d\0\\n\0\x05\0", 8));
  EXPECT_EQ(backlog_bytes()[BACKLOG_SIZE - 19], 0);
}

TEST_F(Backlog, FullBufferLosesItsOldestBytes) {
  std::string text(99, 'a');
  for (int i = 0; i < 500; ++i) backlog_append_text(text);  // 500 records of 102 bytes
  EXPECT_EQ(tail(102), text + std::string("\0\x66\0", 3));
  // The oldest record was cut at the front: the walk back stops at the cut one.
  int32_t p = BACKLOG_SIZE, n = 0;
  while (p > 2) {
    const uint8_t* b = backlog_bytes();
    int len = b[p - 2] | b[p - 1] << 8;
    if (len == 0 || len > p) break;
    p -= len;
    ++n;
  }
  EXPECT_EQ(n, BACKLOG_SIZE / 102);
}

TEST_F(Backlog, EmptyBufferCountsOnePageAndStepsNowhere) {
  EXPECT_EQ(backlog_count_pages(1), 1);
  EXPECT_EQ(backlog_count_pages(0), 1);
  EXPECT_EQ(backlog_page_back(-1), BACKLOG_SIZE);
  EXPECT_EQ(backlog_page_back(-2), BACKLOG_SIZE);
  EXPECT_EQ(backlog_page_back(1234), 1234);
  EXPECT_EQ(backlog_page_forward(-1), BACKLOG_SIZE);
  EXPECT_EQ(backlog_page_forward(1234), 1234);
}

TEST_F(Backlog, PagesInPageBreakAndParagraphMode) {
  // w, text A, p, n, text B, w, text C
  backlog_append_command("w");
  backlog_append_text("A");
  backlog_append_command("p");
  backlog_append_command("n");
  backlog_append_text("B");
  backlog_append_command("w");
  backlog_append_text("C");
  const int32_t w2 = BACKLOG_SIZE - 4 - 5, n1 = w2 - 4 - 5, p1 = n1 - 5, a = p1 - 4, w1 = a - 5;
  EXPECT_EQ(backlog_page_back(-1), w2);
  EXPECT_EQ(backlog_page_back(w2), w1);
  EXPECT_EQ(backlog_page_back(w1), w1);
  EXPECT_EQ(backlog_count_pages(1), 2);
  // Paragraph mode: the "n" after the click wait starts a page too.
  EXPECT_EQ(backlog_page_back(-2), w2);
  EXPECT_EQ(backlog_page_back(w2), n1);
  EXPECT_EQ(backlog_page_back(n1), w1);
  EXPECT_EQ(backlog_count_pages(0), 3);
  // Forward from the first page: the next page start that holds text.
  backlog_page_mode_set(0);
  EXPECT_EQ(backlog_page_forward(w1), n1);
  EXPECT_EQ(backlog_page_forward(n1), w2);
  EXPECT_EQ(backlog_page_forward(w2), w2);
  backlog_page_mode_set(1);
  EXPECT_EQ(backlog_page_forward(w1), w2);
  // Positions outside the buffer start pages and have nothing before them.
  EXPECT_EQ(backlog_is_page_start(backlog_bytes(), -5), 1);
  EXPECT_EQ(backlog_is_page_start(backlog_bytes(), BACKLOG_SIZE), 1);
  EXPECT_EQ(backlog_page_back(1), 1);
  EXPECT_EQ(backlog_page_back(90000), 90000);
  EXPECT_EQ(backlog_page_forward(90000), BACKLOG_SIZE);
  EXPECT_EQ(backlog_page_forward(-7), -7);

  // Dropping keeps everything up to and including the second-newest page break.
  std::string before = tail(BACKLOG_SIZE);
  backlog_drop_page();
  EXPECT_EQ(tail(w1 + 5), before.substr(0, size_t(w1 + 5)));
  EXPECT_EQ(tail(BACKLOG_SIZE).substr(0, size_t(BACKLOG_SIZE - w1 - 5)),
            std::string(size_t(BACKLOG_SIZE - w1 - 5), '\0'));
  EXPECT_EQ(backlog_page_back(-1), BACKLOG_SIZE - 5);
  backlog_clear();
  EXPECT_EQ(backlog_page_back(-1), BACKLOG_SIZE);
}

TEST_F(Backlog, DroppingWithoutAPageBreakChangesNothing) {
  backlog_append_text("A");
  std::string before = tail(BACKLOG_SIZE);
  backlog_drop_page();
  EXPECT_EQ(tail(BACKLOG_SIZE), before);
}

}  // namespace
}  // namespace texttest
