// The answers the platform layer asks of the script machine: the release-mode silent flag and
// the current script position (for the developer caption). The program installs them once at
// start-up, after platform_hooks_reset.
#pragma once

void vm_platform_links_install();

// Points the input code at the script machine: press times on the script clock (vm_time_now),
// skip-mode changes and the choice-skip question through the machine's hooks. Called once at
// start-up, after the front end has filled in the machine's hooks.
void input_links_use_script_machine();

// The current script position: from the innermost frame outwards, the first frame whose object
// has read marks (or frame 0), with its object's name and line. 0 when there is none.
int vm_script_position(char* name, int name_size, int* line);
