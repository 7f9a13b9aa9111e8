// Test double for the script machine's variable tables: records keyed by scope and name key,
// with a log of every access so tests can see the order and direction of a walk.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mahjong/variables.h"

struct memory_record {
  mah_var_type type = mah_var_type::int_value;
  int32_t value = 0;
  std::vector<int32_t> elements;
  std::string text;  // a string variable's payload, to show it is never overwritten
  int reads = 0, writes = 0;
};

class memory_variables {
 public:
  memory_variables();
  ~memory_variables();
  memory_variables(const memory_variables&) = delete;
  memory_variables& operator=(const memory_variables&) = delete;

  // Installs this table as the bridge's variable access.
  void install();

  memory_record& define_int(const std::string& name, int scope, int32_t value);
  memory_record& define_array(const std::string& name, int scope, std::vector<int32_t> elements);
  memory_record& define_string(const std::string& name, int scope, const std::string& text);
  void remove(const std::string& name, int scope);
  memory_record* get(const std::string& name, int scope);

  // Every one of the 77 variables in the scope the bridge looks in, with the table's sizes;
  // element values are seed + 1000 x variable number + index, ints seed + variable number.
  void define_all(int32_t seed);
  // Scope the bridge uses for a variable of the set.
  static int scope_of(const mah_variable_info& info);

  // "find:NAME", "read:NAME", "write:NAME" in access order.
  std::vector<std::string> log;
  // Keys passed to find that did not match crc32_string(name).
  int key_mismatches = 0;

 private:
  using key = std::pair<int, std::string>;
  std::map<key, memory_record> records_;
  std::map<const memory_record*, std::string> names_;
  mah_variable_access access_;
  void note(const char* what, const void* record);
};

// Texts shown by the bridge's error box since the last call (from the headless box log).
std::vector<std::string> take_error_boxes();
// Starts the capture: boxes answer with their first button and are logged by the headless host,
// script errors go to the reporter's hook (after engine_test_reset, which puts both back).
void capture_mahjong_reports();
// Script errors reported since the last call.
std::vector<std::string> take_script_errors();
