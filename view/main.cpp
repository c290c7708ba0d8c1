// vqview: the stats viewer. Start-up, refresh cycles until a key ends it,
// then the user's screen back and exit code 0.
#include "view.h"

int main(int argc, char** argv) {
    StartUp(argc, argv);
    while (!viewer.quitRequested)
        RefreshCycle();
    Shutdown();
    return 0;
}
