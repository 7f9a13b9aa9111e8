// Test-facing seam of the data sources (never included by the engine): replaces how Ffopen,
// src_exists and src_file_size find files, for tests that serve pictures and scripts from a
// plain folder and count what the engine opens, and for fixture tools that read native paths.
// platform_reset_all() puts the real data sources back.
#pragma once

#include <cstdint>
#include <cstdio>

struct src_file_override {
  // Ffopen returns what this returns, nullptr included (no Retry box while overridden).
  FILE* (*open)(const char* name, const char* mode);
  int (*exists)(const char* name);
  int64_t (*file_size)(const char* name);
};

// nullptr: the real data sources again. The table is copied.
void src_file_override_set(const src_file_override* files);

// Runs fn with the sources' lock held by the calling thread (tests of what the engine may and
// may not do under it).
void src_with_lock_held(void (*fn)());
