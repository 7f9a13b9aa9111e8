// The backlog: every text the console shows and every command it runs, packed newest last
// against the end of one fixed buffer that belongs to the saved state; scripts walk it by pages
// and replay a page through the console.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int32_t BACKLOG_SIZE = 40000;
// Longest text of one record (text or command); longer texts are cut.
constexpr int32_t BACKLOG_RECORD_TEXT_MAX = 4096;

// The buffer as it is stored in a save.
uint8_t* backlog_bytes();
// 1 page-break mode (only "w" starts a page), 0 paragraph mode.
int backlog_page_mode();
void backlog_page_mode_set(int mode);

void backlog_append_text(std::string_view text);
void backlog_append_command(std::string_view command);

int backlog_is_page_start(const uint8_t* buffer, int32_t position);
// Start of the page before p (-1: the end in page-break mode, -2: the end in paragraph mode),
// or p when there is none.
int32_t backlog_page_back(int32_t p);
// Start of the next page that holds text (-1: the end), or p when there is none.
int32_t backlog_page_forward(int32_t p);
// Start of the record after the one at s (bounded by the buffer).
int32_t backlog_record_after(int32_t s);
// The text of the record at s (up to its NUL, never past the buffer); empty outside it.
std::string_view backlog_record_text(int32_t s);

// Pages from the end: the first step in page-break mode, the others in `later_mode`.
int32_t backlog_count_pages(int later_mode);
// Drops the newest page: everything up to and including the second-newest page break is kept.
void backlog_drop_page();
void backlog_clear();
