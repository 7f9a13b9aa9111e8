// The registry store for settings: string values under "Software\<global>\<local>" of the
// per-user store; integers kept as decimal text. Failures are silent: reads give the caller's
// default, writes return -1.
#pragma once

enum reg_hive : int { HKEY_CURRENT_USER = 1, HKEY_LOCAL_MACHINE = 2 };

// 0 when a string value was read, -1 when the default was used. The buffer holds at most
// length - 1 bytes and a NUL. A text of 512 bytes or more reads as the default.
int reg_read_string_at(reg_hive root, const char* subkey, const char* value_name, const char* def,
                       char* buffer, int length);
// 0 or -1; creates the key; checks the key after a successful write when `flush` is set.
// The machine-wide hive is never written.
int reg_write_string_at(reg_hive root, const char* subkey, const char* value_name, const char* text,
                        int flush);

int reg_read_string(const char* global, const char* local, const char* value_name, const char* def,
                    char* buffer, int length);
int reg_set_string(const char* global, const char* local, const char* value_name, const char* text);
int reg_write_string_flush(const char* global, const char* local, const char* value_name,
                           const char* text);
int reg_write_int(const char* global, const char* local, const char* value_name, int n);
int reg_read_int(const char* global, const char* local, const char* value_name, int def);

// 0 when "Software\<global>" could be opened, else -1; deletes the settings key, and the global
// key too when nothing else is left in it.
int reg_delete_settings_user(const char* global, const char* local);
// The machine-wide store does not exist here: always -1, nothing is touched.
int reg_delete_settings_machine(const char* global, const char* local);
// 1 when the subkey of the parent and everything below it were deleted, else 0.
int reg_delete_tree(reg_hive root, const char* parent, const char* subkey);
