// QuendrelManager: prepares the settings folder and hands over to the main window.
#include "manager/app/ManagerApplication.h"

int main(int argc, char **argv) { return RunManager(argc, argv); }
