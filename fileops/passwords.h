// File and folder passwords.
#pragma once

#include <cstdint>

// Passwords are at most eight characters and reach DOS blank-padded to
// eight after a ';' at the end of the component they open.

// Removes the password of the last component; answers the new length.
int strip_password(char* path);
// Replaces the last component's password with ';' and the padded one; 0
// (path unchanged but stripped) when the path has no room for it.
int append_password(char* path, const char* password);
// The prompts of the DOS layer's retries: 1 with the path extended, 0
// when cancelled.
int ask_folder_password(char* path, int attempt);
int ask_file_password(char* path, int attempt);
// Gives the DOS layer the prompts above.
void install_password_prompts();
// Clears the password typed last; it serves one user action only.
void forget_remembered_password();

// The DOS password-mode word of a protection level (1, 5, 13; 0 none).
uint16_t password_mode(int level);
int set_item_password(const char* folder, const char* name, const char* password, int level);
int remove_item_password(const char* folder, const char* name);
uint16_t get_item_password_mode(const char* folder, const char* name);
int set_default_password(const char* password);

int password_command(int16_t object);
int default_password_command();
