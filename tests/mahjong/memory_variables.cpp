/*
 * Keeps script variables in memory and offers them to the mahjong bridge through its access
 * callbacks, so tests can run the import and export walks without a script machine. Tests define
 * records by scope and name, install the table and run a walk; the callbacks find the records,
 * count reads and writes and log each step in order. The functions at the end collect error boxes
 * and script errors for checking.
 */
#include "mahjong/memory_variables.h"
#include "host/headless/msgbox_testing.h"

#include "host/msgbox.h"
#include "mahjong/vm_variables.h"
#include "platform/hash.h"
#include "vm/error.h"

namespace {

std::vector<std::string> g_script_errors;

memory_variables* self(void* user) { return static_cast<memory_variables*>(user); }

}  // namespace

// The callbacks capture nothing and get back to this object through access_.user, so it must stay
// at the same address while it is installed.
memory_variables::memory_variables() {
  access_.user = this;
  access_.find = [](void* user, const char* name, uint32_t k, int scope, void** record,
                    mah_var_type* type) {
    memory_variables* table = self(user);
    // Logged before the lookup, so names that are not found appear in the log too.
    table->log.push_back(std::string("find:") + name);
    // The caller passes a hash along with the name; a difference is only counted here, and the
    // lookup goes by name.
    if (k != crc32_string(name)) ++table->key_mismatches;
    memory_record* r = table->get(name, scope);
    if (!r) return false;
    *record = r;
    *type = r->type;
    return true;
  };
  access_.read_int = [](void* user, void* record) {
    auto* r = static_cast<memory_record*>(record);
    self(user)->note("read:", r);
    ++r->reads;
    return r->value;
  };
  access_.write_int = [](void* user, void* record, int32_t value) {
    auto* r = static_cast<memory_record*>(record);
    self(user)->note("write:", r);
    ++r->writes;
    r->value = value;
  };
  access_.array_length = [](void*, void* record) {
    return static_cast<int64_t>(static_cast<memory_record*>(record)->elements.size());
  };
  access_.read_element = [](void* user, void* record, int64_t index) {
    auto* r = static_cast<memory_record*>(record);
    // An array walk is noted and counted once, at its first element. An empty array therefore
    // leaves no read or write behind.
    if (index == 0) {
      self(user)->note("read:", r);
      ++r->reads;
    }
    // at() throws on an index past the end, so a copy that ignores the script's length can't go
    // unnoticed.
    return r->elements.at(static_cast<size_t>(index));
  };
  access_.write_element = [](void* user, void* record, int64_t index, int32_t value) {
    auto* r = static_cast<memory_record*>(record);
    if (index == 0) {
      self(user)->note("write:", r);
      ++r->writes;
    }
    r->elements.at(static_cast<size_t>(index)) = value;
  };
}

memory_variables::~memory_variables() {
  // Gives the bridge back the script machine's access, but only if this table is still the
  // installed one; another table's access is left alone.
  if (mah_get_variable_access() == &access_) mah_set_variable_access(mah_vm_variable_access());
}

void memory_variables::install() { mah_set_variable_access(&access_); }

void memory_variables::note(const char* what, const void* record) {
  auto it = names_.find(static_cast<const memory_record*>(record));
  log.push_back(std::string(what) + (it == names_.end() ? "?" : it->second));
}

memory_record& memory_variables::define_int(const std::string& name, int scope, int32_t value) {
  memory_record& r = records_[{scope, name}];
  // Defining a name again starts it afresh: counts, type and old contents are all dropped. The
  // returned reference lets a test adjust the record further.
  r = memory_record{};
  r.type = mah_var_type::int_value;
  r.value = value;
  names_[&r] = name;
  return r;
}

memory_record& memory_variables::define_array(const std::string& name, int scope,
                                              std::vector<int32_t> elements) {
  memory_record& r = records_[{scope, name}];
  r = memory_record{};
  r.type = mah_var_type::int_array;
  r.elements = std::move(elements);
  names_[&r] = name;
  return r;
}

memory_record& memory_variables::define_string(const std::string& name, int scope,
                                               const std::string& text) {
  memory_record& r = records_[{scope, name}];
  r = memory_record{};
  r.type = mah_var_type::string_value;
  r.text = text;
  names_[&r] = name;
  return r;
}

void memory_variables::remove(const std::string& name, int scope) {
  auto it = records_.find({scope, name});
  if (it == records_.end()) return;
  // names_ is keyed by the record's address, so its entry has to go while the record still exists.
  names_.erase(&it->second);
  records_.erase(it);
}

memory_record* memory_variables::get(const std::string& name, int scope) {
  auto it = records_.find({scope, name});
  return it == records_.end() ? nullptr : &it->second;
}

// Arrays belong to scope 1 whatever their first character; a scalar does only if it starts with
// '@'. So "#kuitan@CONFIG" gives 0 and "@ConEn@GLOBAL" gives 1.
int memory_variables::scope_of(const mah_variable_info& info) {
  return (info.shape != mah_var_shape::scalar || info.name[0] == '@') ? 1 : 0;
}

void memory_variables::define_all(int32_t seed) {
  auto set = mah_variable_set();
  mah_table_state sizes;
  for (size_t i = 0; i < set.size(); ++i) {
    const mah_variable_info& info = set[i];
    int number = static_cast<int>(i) + 1;
    if (info.shape == mah_var_shape::scalar) {
      define_int(info.name, scope_of(info), seed + number);
      continue;
    }
    // Fixed arrays get their native length, read from a default table state. Carried ones have no
    // fixed length and get 5.
    size_t n = info.shape == mah_var_shape::array ? info.native(sizes).size() : 5;
    std::vector<int32_t> elements(n);
    // With seed 0, element 3 of variable number 40 is 40003, so a value tells which variable and
    // slot it came from.
    for (size_t e = 0; e < n; ++e) elements[e] = seed + 1000 * number + static_cast<int32_t>(e);
    define_array(info.name, scope_of(info), std::move(elements));
  }
}

std::vector<std::string> take_error_boxes() {
  std::vector<std::string> texts;
  for (const std::string& box : host::take_box_log())
    texts.push_back(box.substr(box.find('|') + 1));
  return texts;
}
std::vector<std::string> take_script_errors() { return std::exchange(g_script_errors, {}); }

// Clears boxes and script errors left from before, so that a test sees only its own.
void capture_mahjong_reports() {
  host::set_box_answers({});
  host::take_box_log();
  vm_error_set_hook([](const char* text) { g_script_errors.emplace_back(text); });
  g_script_errors.clear();
}
