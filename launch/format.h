// Formatting a disk with captured output.
#pragma once

#include <cstdint>

int format_selected_drive(int16_t object);
