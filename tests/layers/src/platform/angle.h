// Fixture of the layer check: an upward include written with angle brackets.
#pragma once

#include <vm/interpreter.h>
#include <host/window.h>
