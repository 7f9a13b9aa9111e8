// One reset for the front end's process-wide state (its process record and the stand-ins of the
// steps not built yet), back to a fresh process: for tests (through engine_test_reset).
#pragma once

void app_reset_all();
