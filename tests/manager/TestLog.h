#pragma once
// The manager's log lines in the tests: the test main makes the global logger
// hand every line (level 5, callback mode, as the manager does) to this buffer
// and on to the main window's log pane while one exists.
#include <string>
#include <vector>

namespace testlog {

void Install();
void Clear();
// Every line so far (after what is queued has been written out).
std::vector<std::string> Lines();
// Waits (at most a few seconds) until a line containing the text has arrived.
bool WaitFor(const std::string &text);
// The lines holding the text.
std::vector<std::string> Matching(const std::string &text);

} // namespace testlog
