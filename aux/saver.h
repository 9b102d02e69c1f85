// The screen saver.
#pragma once

void run_screen_saver();
int saver_settings_dialog();
