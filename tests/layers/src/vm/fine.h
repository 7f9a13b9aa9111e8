// Fixture of the layer check: only downward includes (and one in a comment, which is no include).
#pragma once

#include "platform/input.h"
#include "vm/value.h"
// #include "app/app.h"
