// The editor's menu screen and entries. Every value on the menu is drawn by
// the same routine that redraws it after a change, from a table of the menu
// lines, so the screen always shows the in-memory record.
#include "configeditor.h"

#include "console.h"
#include "filesystem.h"
#include "runerror.h"
#include "systemtexts.h"
#include "textscreen.h"
#include "vqscreen.h"

#include <cerrno>
#include <cstdio>
#include <string_view>

namespace {

constexpr uint8_t BracketColor = 1;
constexpr uint8_t HotKeyColor = 9;
constexpr uint8_t LabelColor = 7;
constexpr uint8_t PromptColor = 9;
constexpr uint8_t AnswerColor = 15;

constexpr int CommandRow = 15;
constexpr int EntryRow = 17;
constexpr int PaletteRow = 18;
// A value starts 29 columns right of its menu line: column 30 or 69.
constexpr int ValueOffset = 29;

constexpr std::string_view CommandLetters = "ABCDEFGHIJKLMNOPQRT";
constexpr std::string_view Palette =
    "|07[|0101|0202|0303|0404|0505|0606|0707|0808|0909|1010|1111|1212|1313|1414|1515|07]";

enum MenuValue : uint8_t { PathValue, SampleValue, CharacterValue, FlagValue, NoValue };
enum MenuCommand : uint8_t {
    PathEntry,
    ColorEntry,
    CharacterEntry,
    FlagToggle,
    DefaultsReset,
    QuitCommand,
    NoCommand
};

// One line of the menu: where it starts, its text (the first character is
// the command letter), what value follows it, what its letter does and, for
// the entries, the words of their prompt.
struct MenuLine {
    uint8_t column;
    uint8_t row;
    const char* text;
    MenuValue value;
    MenuCommand command;
    ColorField ConfigRecord::*color; // the sample, or the colour of the character
    uint8_t ConfigRecord::*byte;     // the character or the flag
    const char* entryName;           // "Enter new <entryName>: "
};

// In drawing order: the left column from row 3 down, then the right column.
constexpr MenuLine MenuLines[] = {
    {1, 3, "APath to CONFIG.TG      : ", PathValue, PathEntry, nullptr, nullptr, "CONFIG.TG path"},
    {1, 4, "BProgram Info Color     : ", SampleValue, ColorEntry, &ConfigRecord::programInfoColor,
     nullptr, "program info color"},
    {1, 5, "CBBS Name Color         : ", SampleValue, ColorEntry, &ConfigRecord::bbsNameColor,
     nullptr, "BBS name color"},
    {1, 6, "DSeparator Character    : ", CharacterValue, CharacterEntry,
     &ConfigRecord::separatorColor, &ConfigRecord::separatorChar, "separator character"},
    {1, 7, "ESeparator Color        : ", SampleValue, ColorEntry, &ConfigRecord::separatorColor,
     nullptr, "separator color"},
    {1, 8, "FCategory Color         : ", SampleValue, ColorEntry, &ConfigRecord::categoryColor,
     nullptr, "category color"},
    {1, 9, "GInformation Color      : ", SampleValue, ColorEntry, &ConfigRecord::informationColor,
     nullptr, "information color"},
    {1, 10, "HCaller Log Header Color: ", SampleValue, ColorEntry,
     &ConfigRecord::callerLogHeaderColor, nullptr, "caller log header color"},
    {1, 11, "ICaller Log Name Color  : ", SampleValue, ColorEntry,
     &ConfigRecord::callerLogNameColor, nullptr, "caller log name color"},
    {1, 12, "JNew User Flag Character: ", CharacterValue, CharacterEntry,
     &ConfigRecord::newUserFlagColor, &ConfigRecord::newUserFlagChar, "new user flag character"},
    {1, 13, "KNew User Flag Color    : ", SampleValue, ColorEntry, &ConfigRecord::newUserFlagColor,
     nullptr, "new user flag color"},
    {40, 4, NodeMonitorColor1Line, SampleValue, ColorEntry, &ConfigRecord::nodeMonitorColor1,
     nullptr, "node monitor 1 color"},
    {40, 5, NodeMonitorColor2Line, SampleValue, ColorEntry, &ConfigRecord::nodeMonitorColor2,
     nullptr, "node monitor 2 color"},
    {40, 6, "NSpace Before Names     : ", FlagValue, FlagToggle, nullptr,
     &ConfigRecord::spaceBeforeNames, ""},
    {40, 7, "ODetect SHARE/Lock Files: ", FlagValue, FlagToggle, nullptr,
     &ConfigRecord::detectShare, ""},
    {40, 8, "PDisplay Update Field   : ", FlagValue, FlagToggle, nullptr,
     &ConfigRecord::displayUpdateField, ""},
    {40, 9, "RPerform Node Monitoring: ", FlagValue, FlagToggle, nullptr,
     &ConfigRecord::performNodeMonitoring, ""},
    {40, 10, "SReserved For Future Use", NoValue, NoCommand, nullptr, nullptr, ""},
    {40, 11, "TReset to Default Values", NoValue, DefaultsReset, nullptr, nullptr, ""},
    {40, 12, "QQuit VANTORIQ Config", NoValue, QuitCommand, nullptr, nullptr, ""},
};

// The line whose command letter is letter, when it is one of that kind;
// else nullptr, and the caller does nothing.
const MenuLine* CommandLine(uint8_t letter, MenuCommand command) {
    for (const MenuLine& line : MenuLines)
        if (uint8_t(line.text[0]) == letter && line.command == command) return &line;
    return nullptr;
}

const MenuLine* CommandLine(uint8_t letter) {
    for (const MenuLine& line : MenuLines)
        if (uint8_t(line.text[0]) == letter && line.command != NoCommand) return &line;
    return nullptr;
}

// The prompt takes exactly the letters that command a menu line.
constexpr bool LettersMatchTheMenu() {
    for (const MenuLine& line : MenuLines) {
        const bool listed = CommandLetters.find(line.text[0]) != std::string_view::npos;
        if (listed != (line.command != NoCommand)) return false;
    }
    for (char letter : CommandLetters) {
        bool lined = false;
        for (const MenuLine& line : MenuLines)
            lined = lined || (line.text[0] == letter && line.command != NoCommand);
        if (!lined) return false;
    }
    return true;
}
static_assert(LettersMatchTheMenu());

void GotoValue(const MenuLine& line) {
    GotoXY(line.column + ValueOffset, line.row);
}

// The value behind a menu line, from the cursor on, ending its line.
void WriteValue(const ConfigRecord& record, const MenuLine& line) {
    switch (line.value) {
    case PathValue:
        WriteColored(Join("|15", record.configTgPath), true);
        break;
    case SampleValue:
        ShowColorSample(record.*line.color);
        break;
    case CharacterValue:
        WriteColored(Join("|", record.*line.color, record.*line.byte), true);
        break;
    case FlagValue:
        WriteColored(Join("|15", record.*line.byte), true);
        break;
    case NoValue:
        break;
    }
}

void WriteLine(const ConfigRecord& record, const MenuLine& line) {
    // T and Q end their rows; every other line leaves the cursor for its value.
    const bool lastLines = line.value == NoValue && line.text[0] != 'S';
    WriteMenuLine(BracketColor, HotKeyColor, LabelColor, MakeShort<2>("<>"),
                  Join(std::string_view(line.text)), lastLines);
    WriteValue(record, line);
}

void EntryPrompt(const MenuLine& line) {
    GotoXY(1, EntryRow);
    WritePrompt(PromptColor, AnswerColor,
                Join("Enter new ", std::string_view(line.entryName), ": "));
}

void ClearRow(int row) {
    GotoXY(1, row);
    ClearToEndOfLine();
}

// The colour entry's digit rule: only 01 to 15 can be typed.
bool DigitFits(const ColorField& typed, uint8_t key) {
    switch (Size(typed)) {
    case 0:
        return key == '0' || key == '1';
    case 1:
        return typed.chars[0] == '1' ? key >= '0' && key <= '5' : key >= '1' && key <= '9';
    default:
        return false;
    }
}

// Reads the digits of a colour code until Enter with two digits, or Enter
// or Escape with none; the buffer then holds two digits or nothing.
void ReadColorCode(ColorField& typed) {
    typed.length = 0;
    for (;;) {
        const uint8_t key = ReadKey();
        const std::size_t count = Size(typed);
        if (key == KeyBackspace && count > 0) {
            ScreenWrite("\b \b");
            --typed.length;
        } else if (DigitFits(typed, key)) {
            AppendChar(typed, key);
            ScreenPutChar(key);
        } else if ((key == KeyEnter && count != 1) || (key == KeyEscape && count == 0)) {
            return;
        }
    }
}

bool PermissionFailure(int error) {
    return error == EACCES || error == EPERM;
}

// The run-time error stop with the line that names the file and the reason.
[[noreturn]] void StopOnConfigFile(const FileResult& failed, const char* location,
                                   const char* remedy) {
    const ConfigFileLine line = DescribeConfigFile(FileFailureReason(failed), remedy);
    RunErrorExplained(failed.dosError, location, line.text);
}

// Record 0 of the open file. A file too short for it is the stop 100: a
// 1.05 file with the hint to convert it, any other with its size.
void LoadConfig(EditorState& editor) {
    uint64_t bytes = 0;
    if (TryRecordFileBytes(editor.file, bytes).Ok() && bytes < sizeof(ConfigRecord) &&
        bytes != sizeof(ConfigRecordV105)) {
        char reason[64];
        std::snprintf(reason, sizeof reason, "%llu bytes, less than one %zu-byte record",
                      static_cast<unsigned long long>(bytes), sizeof(ConfigRecord));
        RunErrorExplained(DosDiskReadError, editor.file.location,
                          DescribeConfigFile(reason, nullptr).text);
    }
    ReadConfigRecord(editor.file, editor.record);
    CloseRecordFile(editor.file);
}

// Made only where no name stands (never through a link), and taken away
// again when the defaults cannot be written whole: a stop leaves no empty
// "vantoriq.cfg" that the next start would read as cut short.
void CreateConfig(EditorState& editor) {
    const FileResult created =
        CreateNewRecordFile(editor.file, ConfigFileName, sizeof(ConfigRecord), "CreateConfig");
    if (!created.Ok()) {
        if (created.cause == EEXIST) {
            // The open found no file, so the name is a link to none.
            RunErrorExplained(created.dosError, "CreateConfig",
                              DescribeConfigFile("a link to no file stands there",
                                                 "links are "
                                                 "not followed: remove it or make its file")
                                  .text);
        }
        StopOnConfigFile(created, "CreateConfig",
                         PermissionFailure(created.cause)
                             ? "the editor creates it in the current directory: let this user "
                               "write there"
                             : nullptr);
    }
    SetDefaults(editor.record);
    // A new file: the record goes at its start in one write.
    int error = WriteAllBytes(editor.file.fd, &editor.record, sizeof editor.record);
    FileResult failed{DosErrorFromErrno(error), error};
    if (error == 0) failed = TryCloseRecordFile(editor.file);
    if (!failed.Ok()) {
        (void)TryCloseRecordFile(editor.file);
        (void)EraseFile(ConfigFileName);
        StopOnConfigFile(failed, "CreateConfig", nullptr);
    }
}

} // namespace

void LoadOrCreateConfig(EditorState& editor) {
    const FileResult opened = OpenRecordFile(editor.file, ConfigFileName, sizeof(ConfigRecord),
                                             OpenReadWrite, "LoadConfig");
    if (opened.Ok()) {
        LoadConfig(editor);
        return;
    }
    // Only a name that is not there is "not found" and created: a file that is
    // there and cannot be opened is the stop with its reason, nothing written.
    if (opened.cause != ENOENT) {
        StopOnConfigFile(opened, "LoadConfig",
                         PermissionFailure(opened.cause)
                             ? "the editor opens it for reading and writing: let this user write it"
                             : nullptr);
    }
    EndLine();
    ScreenWrite(EditorNameLine);
    EndLine();
    ScreenWrite("VANTORIQ.CFG not found. Creating...");
    EndLine();
    Delay(1000);
    CreateConfig(editor);
}

void ShowColorSample(const ColorField& code) {
    WriteColored(Join("|", code, code), true);
}

void DrawConfigMenu(const ConfigRecord& record) {
    ClearScreen();
    WriteColored(Join("|09", EditorTitle), true);
    EndLine();
    for (const MenuLine& line : MenuLines) {
        // The left column follows the line ends of its values.
        if (line.column != 1) GotoXY(line.column, line.row);
        WriteLine(record, line);
    }
}

void RunCommand(EditorState& editor) {
    ClearRow(CommandRow);
    WritePrompt(PromptColor, AnswerColor, Join("Command: "));
    ChooseKey(editor.command, Join(CommandLetters));
    const MenuLine* line = CommandLine(editor.command);
    if (line == nullptr) return;
    switch (line->command) {
    case PathEntry:
        EnterPath(editor);
        break;
    case ColorEntry:
        EnterColor(editor, editor.command);
        break;
    case CharacterEntry:
        EnterCharacter(editor, editor.command);
        break;
    case FlagToggle:
        ToggleFlag(editor, editor.command);
        break;
    case DefaultsReset:
        ResetToDefaults(editor);
        break;
    case QuitCommand:
        editor.quit = true;
        break;
    case NoCommand:
        break;
    }
}

void EnterPath(EditorState& editor) {
    const MenuLine& line = *CommandLine('A', PathEntry);
    ShortString<40>& path = editor.record.configTgPath;
    EntryPrompt(line);
    ReadLine(40, editor.pathEntry);
    Text& typed = editor.pathEntry;
    if (typed.length == 40 && typed.chars[39] != '\\') {
        // No room for the "\" the viewer needs behind the folder: the old
        // path stays, and the bell says the entry was refused.
        ScreenPutChar(KeyBell);
    } else if (typed.length > 0) {
        if (typed.chars[typed.length - 1] != '\\') AppendChar(typed, '\\');
        for (std::size_t i = 0; i < typed.length; ++i)
            typed.chars[i] = UpCase(typed.chars[i]);
        Assign(path, View(typed));
    }
    ClearRow(EntryRow);
    GotoValue(line);
    BlankField(40);
    WriteValue(editor.record, line);
}

void EnterCharacter(EditorState& editor, uint8_t letter) {
    const MenuLine* found = CommandLine(letter, CharacterEntry);
    if (found == nullptr) return;
    const MenuLine& line = *found;
    EntryPrompt(line);
    ReadLine(1, editor.characterEntry);
    if (editor.characterEntry.length == 1)
        editor.record.*line.byte = editor.characterEntry.chars[0];
    ClearRow(EntryRow);
    GotoValue(line);
    WriteValue(editor.record, line);
}

void EnterColor(EditorState& editor, uint8_t letter) {
    const MenuLine* found = CommandLine(letter, ColorEntry);
    if (found == nullptr) return;
    const MenuLine& line = *found;
    editor.colorEntry.length = 0;
    GotoXY(1, PaletteRow);
    WriteColored(Join(Palette), true);
    EntryPrompt(line);
    ReadColorCode(editor.colorEntry);
    if (Size(editor.colorEntry) == 2) {
        ColorField& field = editor.record.*line.color;
        Assign(field, View(editor.colorEntry));
        // A character shown in this colour is redrawn in it first.
        for (const MenuLine& shown : MenuLines) {
            if (shown.value != CharacterValue || shown.color != line.color) continue;
            GotoValue(shown);
            WriteValue(editor.record, shown);
        }
        GotoValue(line);
        BlankField(2);
        ShowColorSample(field);
    }
    ClearRow(EntryRow);
    ClearRow(PaletteRow);
}

void ToggleFlag(EditorState& editor, uint8_t letter) {
    const MenuLine* found = CommandLine(letter, FlagToggle);
    if (found == nullptr) return;
    const MenuLine& line = *found;
    uint8_t& flag = editor.record.*line.byte;
    // Any other byte is left as the file had it.
    if (flag == FlagYes)
        flag = FlagNo;
    else if (flag == FlagNo)
        flag = FlagYes;
    GotoValue(line);
    WriteValue(editor.record, line);
}

void ResetToDefaults(EditorState& editor) {
    SetDefaults(editor.record);
    DrawConfigMenu(editor.record);
}

void SaveConfig(EditorState& editor) {
    const FileResult opened = OpenRecordFile(editor.file, ConfigFileName, sizeof(ConfigRecord),
                                             OpenReadWrite, "SaveConfig");
    if (!opened.Ok()) RunError(opened.dosError, "SaveConfig");
    WriteConfigRecord(editor.file, editor.record);
    CloseRecordFile(editor.file);
}
