// Handlers of the general builtins: strings and dates, mathematics, random and timers, arrays,
// text files, registry values and variables by name. Each is `int handler(int argc, int discard)`
// of the regular kind: it pushes exactly one result.
#pragma once

#include <string_view>

// Strings and dates.
int bi_strmid(int argc, int discard);
int bi_strleft(int argc, int discard);
int bi_strright(int argc, int discard);
int bi_strlen(int argc, int discard);
int bi_strcmp(int argc, int discard);
int bi_stricmp(int argc, int discard);
int bi_itoa(int argc, int discard);
int bi_atoi(int argc, int discard);
int bi_strlwr(int argc, int discard);
int bi_strupr(int argc, int discard);
int bi_strstr(int argc, int discard);
int bi_strmatch(int argc, int discard);
int bi_strsplit(int argc, int discard);
int bi_strsplit_count(int argc, int discard);
int bi_strhash(int argc, int discard);
int bi_strdate(int argc, int discard);
int bi_strtime(int argc, int discard);

// Mathematics, random and timers.
int bi_rand(int argc, int discard);
int bi_rand_float(int argc, int discard);
int bi_timer(int argc, int discard);
int bi_timer_progress(int argc, int discard);
int bi_max(int argc, int discard);
int bi_min(int argc, int discard);
int bi_abs(int argc, int discard);
int bi_sin(int argc, int discard);
int bi_cos(int argc, int discard);
int bi_tan(int argc, int discard);

// Arrays.
int bi_dim_create_int(int argc, int discard);
int bi_dim_create_float(int argc, int discard);
int bi_dim_create_string(int argc, int discard);
int bi_dim_release_int(int argc, int discard);
int bi_dim_release_float(int argc, int discard);
int bi_dim_release_string(int argc, int discard);
int bi_dim_copy_int(int argc, int discard);
int bi_dim_copy_float(int argc, int discard);
int bi_dim_copy_string(int argc, int discard);

// Text files.
int bi_file_write_open(int argc, int discard);
int bi_file_puts(int argc, int discard);
int bi_file_open(int argc, int discard);
int bi_file_close(int argc, int discard);
int bi_file_read(int argc, int discard);
int bi_file_read_str(int argc, int discard);
int bi_file_read_line(int argc, int discard);
int bi_file_read_line_any(int argc, int discard);

// Registry values.
int bi_reg_write(int argc, int discard);
int bi_reg_write_string(int argc, int discard);
int bi_reg_read(int argc, int discard);
int bi_reg_read_string(int argc, int discard);

// Variables by name.
int bi_get_variable(int argc, int discard);
int bi_get_variable_or_zero(int argc, int discard);
int bi_get_variable_str(int argc, int discard);
int bi_get_variable_str_or_empty(int argc, int discard);
int bi_set_variable(int argc, int discard);

// Shared by the handlers: argument k as text (up to its first NUL; "" for a value that is no
// string) and as an int.
std::string_view bi_text_arg(int k);
int bi_int_arg(int k);
