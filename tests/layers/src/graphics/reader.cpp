// Fixture of the layer check: POSIX headers outside the host layer, one in no hand-made list.
#include <png.h>
#include <unistd.h>
#include <regex.h>
#include <vector>
#include <cstdio>
#include <stdio.h>
#include <emmintrin.h>

#include "platform/sources.h"
#include "vm/error.h"
