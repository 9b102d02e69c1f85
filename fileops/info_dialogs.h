// Information, preferences and parameter dialogs.
#pragma once

int preferences();
