/*
 * Runs the demo program once under each of two terminal types, waits for its "Keys:" text, sends
 * "q" and waits for the end. Cell colours, cursor state and exit code are only printed, so a wrong
 * colour does not fail the test.
 */
#include "harness.h"
#include <gtest/gtest.h>
TEST(Smoke, Starts) {
    for (const char* term : {"xterm-256color", "linux"}) {
    Session s;
    RunOptions o;
    o.program = TERMDEMO_PATH;
    o.term = term;
    ASSERT_TRUE(StartSession(s, o)) << s.failure;
    EXPECT_TRUE(WaitForText(s, "Keys:"));
    for (int c = 1; c <= 16; ++c) { auto x = CellAt(s, c, 2); printf("%s fg%d bg%d b%d pc%d/%d\n", x.text.c_str(), x.foreground, x.background, x.bold, x.pcForeground, x.pcBackground); }
    for (int c = 1; c <= 8; ++c) { auto x = CellAt(s, c, 3); printf("%s fg%d bg%d b%d pc%d/%d\n", x.text.c_str(), x.foreground, x.background, x.bold, x.pcForeground, x.pcBackground); }
    auto x = CellAt(s, 1, 5); printf("blink %d alt %d cursor vis %d\n", x.blink, AltScreenActive(s), Cursor(s).visible);
    SendBytes(s, "q");
    ExitStatus e = WaitForExit(s);
    EXPECT_TRUE(e.ended);
    // Each !! turns a masked flag bit into 0 or 1 for printing.
    termios t; ASSERT_TRUE(TerminalModes(s, t)); printf("echo %d icanon %d alt %d vis %d code %d bytes %zu\n", !!(t.c_lflag & ECHO), !!(t.c_lflag & ICANON), AltScreenActive(s), Cursor(s).visible, e.code, s.output.size());
    StopSession(s);
    }
}
