// The answer the platform layer asks of the script machine for the developer caption: the
// current script position. The front end hands it to the platform (app/wiring.cpp).
#pragma once

// The current script position: from the innermost frame outwards, the first frame whose object
// has read marks (or frame 0), with its object's name and line. 0 when there is none.
int vm_script_position(char* name, int name_size, int* line);
