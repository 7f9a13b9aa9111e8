// What page_destroy tells the holders of page pointers, so that no sprite, tracker or screen
// view keeps a pointer to a freed page. Internal to src/graphics/: only page.cpp calls them.
#pragma once

struct page;

void sprite_forget_page(page* p);   // sprite.cpp: source, dest, smooth and transformed pages
void tracker_forget_page(page* p);  // tracker.cpp: the page's tracker goes with it
void screen_forget_page(page* p);   // presentation.cpp: the front page and the scaled page
