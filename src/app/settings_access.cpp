/*
 * Forwards settings reads and writes to the registry layer, supplying the game's global and local
 * key names.
 */
#include "app/settings_access.h"

#include "platform/env.h"
#include "platform/registry.h"

int cfg_read_int(const char* name, int def) {
  return reg_read_int(reg_global_name(), reg_local_name(), name, def);
}

std::string cfg_read_string(const char* name, const char* def) {
  // Holds at most 511 bytes plus the terminator; returning std::string copies the text out before
  // this buffer dies.
  char buf[512];
  reg_read_string(reg_global_name(), reg_local_name(), name, def, buf, sizeof buf);
  return buf;
}

void cfg_write_string(const char* name, const char* text) {
  reg_set_string(reg_global_name(), reg_local_name(), name, text);
}

void cfg_write_string_flush(const char* name, const char* text) {
  reg_write_string_flush(reg_global_name(), reg_local_name(), name, text);
}
