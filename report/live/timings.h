// The loop's long intervals, in one file of their own: the program builds
// it as it stands, and a test copy of the program builds it with fewer
// seconds, both from the same objects of everything else.
#pragma once

namespace report {

// The metrics file is rewritten at least this often, so a reader can tell
// a live watch of an idle board from a dead one.
extern const int HeartbeatSeconds;
// An --exec command is ended after this long.
extern const int ExecLimitSeconds;

} // namespace report
