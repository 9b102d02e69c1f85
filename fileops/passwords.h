// File and folder passwords.
#pragma once

#include <cstdint>

void forget_remembered_password();
int password_command(int16_t object);
int default_password_command();
