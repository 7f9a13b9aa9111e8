// The front end's short forms for values under the game's settings key.
#pragma once

#include <string>

int cfg_read_int(const char* name, int def);
std::string cfg_read_string(const char* name, const char* def);
void cfg_write_string(const char* name, const char* text);        // no flush
void cfg_write_string_flush(const char* name, const char* text);  // flushed at once
