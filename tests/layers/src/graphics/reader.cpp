// Fixture of the layer check: a POSIX header outside the host layer.
#include <png.h>
#include <unistd.h>

#include "platform/sources.h"
#include "vm/error.h"
