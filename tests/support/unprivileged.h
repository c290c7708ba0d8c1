// Running a program as nobody (65534) from a test that runs as root, so file
// permissions count: setpriv, and a copy of the program in a folder every
// user may enter, since the checkout may be one only root can (/root, 0700).
#pragma once

#include <string>
#include <vector>

// The command that runs program as nobody when the test is root: setpriv,
// its options and the path of a copy of program that nobody can execute
// (made once per program and test process, removed when the process ends).
// Not root: program alone, which already runs with the test's own rights.
std::vector<std::string> UnprivilegedCommand(const std::string& program);
