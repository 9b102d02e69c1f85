// The expanded-memory driver (INT 67h) for the rest of the environment.
#pragma once

#include <string>

namespace ems {

// pages: 16 KB pages of the driver, 0 for no driver.
bool start(int pages, std::string* error);
void stop();
bool installed();
// What DOS 35h answers for vector 67h: the driver's header, device name
// "EMMXXXX0" at offset 10 (zeros when no driver is installed).
const void* driver_header();

}  // namespace ems
