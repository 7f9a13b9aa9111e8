// Fixture of the layer check: the platform layer reaching up into the script machine.
#pragma once

#include <cstdint>

#include "host/window.h"
#include "platform/sources.h"
#include "vm/thread.h"
