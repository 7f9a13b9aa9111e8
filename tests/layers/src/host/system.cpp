// Fixture of the layer check: the host layer may use the system.
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/system.h"
