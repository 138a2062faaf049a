/*
 * Runs the engine's command line and exits with its result.
 */
#include "engine/Main.h"

int main(int argc, char **argv) {
  // Keeps argv[0], as Main parses from index 1.
  return TsvcSysLogSender::Main(std::vector<std::string>(argv, argv + argc));
}
