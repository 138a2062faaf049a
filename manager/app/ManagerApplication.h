#pragma once
// Program start of QuendrelManager: the settings folder exists and the settings
// file's path is set before any window is created; then the main window runs
// until it closes.
int RunManager(int argc, char **argv);
