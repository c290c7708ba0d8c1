// The configuration editor's state and steps: load or create "vantoriq.cfg",
// the menu screen, one command per pass, and the save on quit. Only the save
// writes the file, so any other way out leaves it as it was at start.
#pragma once

#include "configrecord.h"
#include "recordfile.h"
#include "shortstring.h"

#include <cstdint>

// The program-wide state of the editor.
struct EditorState {
    ConfigRecord record; // the one copy the commands change
    bool quit;
    uint8_t command;       // the letter chosen last
    Text pathEntry;        // typed path, and the "\" put behind it
    ColorField colorEntry; // up to two digits
    Text characterEntry;   // up to one character
    RecordFile file;       // open only inside the load and the save
};

// Reads record 0 of "vantoriq.cfg"; when there is no such file it says so
// on the console, waits a second and creates it with the defaults, only
// where no name "vantoriq.cfg" exists (never through a link). A file that is
// there and cannot be opened, a creation that fails and a file shorter than
// a record (100) are the run-time error stop, with one more line that names
// the file, where it was looked for and why.
void LoadOrCreateConfig(EditorState& editor);

// Clears the screen and draws the title, the twenty menu lines and their values.
void DrawConfigMenu(const ConfigRecord& record);
// The two characters of a colour code in the colour they name, and a line end.
void ShowColorSample(const ColorField& code);

// One pass of the command loop: the prompt, a command letter, its action.
void RunCommand(EditorState& editor);

// The entries behind the command letters; each redraws what it changed. A
// letter whose menu line has no such entry does nothing and reads no key.
void EnterPath(EditorState& editor);
void EnterColor(EditorState& editor, uint8_t letter);     // B C E F G H I K L M
void EnterCharacter(EditorState& editor, uint8_t letter); // D J
void ToggleFlag(EditorState& editor, uint8_t letter);     // N O P R
void ResetToDefaults(EditorState& editor);                // T

// Writes the record back over the first 78 bytes of the file; the file must
// still be there and writable, else the run-time error stop.
void SaveConfig(EditorState& editor);
