// The ground every model-level viewer test stands on: a fresh board made by
// the fixtures with the current directory in it, a blank text screen, the
// scripted console emptied and the viewer's record as at program start.
#pragma once

#include "hostfiles.h"
#include "scriptedconsole.h"
#include "textscreen.h"
#include "view.h"

#include <gtest/gtest.h>

#include <unistd.h>

class ViewerModelTest : public ::testing::Test {
  protected:
    // Makes the board and enters it; with loadConfigs the viewer then reads
    // vantoriq.cfg and CONFIG.TG as its start-up does.
    void EnterBoard(const char* bbsName, bool nodeMonitoring, bool loadConfigs) {
        board = fixtures::MakeBoard(bbsName, nodeMonitoring);
        ASSERT_EQ(chdir(board.root.c_str()), 0);
        ResetTextScreen();
        ResetScriptedConsole();
        viewer = ViewerState{};
        viewer.openMode = OpenReadWrite;
        if (!loadConfigs) return;
        LoadViewerConfig();
        LoadTgConfig();
    }
    void TearDown() override {
        ASSERT_EQ(chdir("/"), 0);
        fixtures::RemoveBoard(board);
    }

    fixtures::Board board;
};
