// The bulletins for the board's callers: each drawn on the model and read
// back from its file three ways (the .MSG through a decoder of the board's
// codes written here from their description, the .ANS through the
// pseudo-terminal harness's terminal emulator, and the .ANS rendered by
// ansilove), hostile texts from callers, the 79 x 23 bounds, the SAUCE
// trailer, what a public bulletin leaves out, the usage bars and heat map,
// and the command line.
#include "reportboard.h"

#include "areafiles.h"
#include "bulletin.h"
#include "cli.h"
#include "cp437.h"
#include "formats.h"
#include "gather.h"
#include "harness.h"
#include "processrun.h"
#include "publishrun.h"
#include "reporterror.h"
#include "reportoptions.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace report;

namespace {

// The defaults stand for a screen that has just been cleared. The decoders store only the cells
// they meet, so a cell past the end of a line keeps this blank and has to match the model's blank
// there.
struct Cell {
    uint8_t ch = ' ';
    uint8_t attribute = NormalAttribute;
};
// Rows 1-25 of 80 cells, as a screen shows a display file.
using Grid = std::vector<std::vector<Cell>>;

Grid BlankGrid() {
    return Grid(ScreenRows, std::vector<Cell>(ScreenColumns));
}

// The screen's memory holds two bytes for each cell, the character and then its attribute, row
// after row. Column 0 of the second row is therefore at (1 * 80 + 0) * 2 = 160.
Grid GridOf(const TextScreen& screen) {
    Grid grid = BlankGrid();
    for (int row = 0; row < ScreenRows; ++row) {
        for (int column = 0; column < ScreenColumns; ++column) {
            const int at = (row * ScreenColumns + column) * 2;
            grid[row][column] = {screen.memory[at], screen.memory[at + 1]};
        }
    }
    return grid;
}

// The -1 for anything but a hex digit lets DecodeMsg test a byte before computing with it.
// DecodeMsg also takes a result of 0 to 9 as proof of a decimal digit, since the letters begin at
// 10.
int HexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

// The board's colour codes as its documentation gives them: "`XY" is the
// attribute $XY; "|00"-"|15" the foreground, "|16"-"|23" the background,
// "|24"-"|31" the background with blink; anything else is shown.
Grid DecodeMsg(const std::string& bytes) {
    Grid grid = BlankGrid();
    // The colour carries over from one line to the next: neither CR nor LF resets it, only a later
    // code changes it.
    uint8_t attribute = NormalAttribute;
    int column = 0;
    int row = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char ch = bytes[i];
        // Both digits must be there and be valid. In "`4`" the first backquote is followed by a 4
        // and a second backquote, so it is no code and goes on to be stored as a character. The
        // length is tested first, so the two bytes after a backquote near the end are not read.
        if (ch == '`' && i + 2 < bytes.size() && HexValue(bytes[i + 1]) >= 0 &&
            HexValue(bytes[i + 2]) >= 0) {
            // "`1F" gives 1 * 16 + 15 = 0x1F, replacing foreground and background at once. The i
            // += 2 below and the loop's own ++i together step over the three bytes of the code.
            attribute = uint8_t(HexValue(bytes[i + 1]) * 16 + HexValue(bytes[i + 2]));
            i += 2;
            continue;
        }
        if (ch == '|' && i + 2 < bytes.size() && HexValue(bytes[i + 1]) >= 0 &&
            HexValue(bytes[i + 1]) <= 9 && HexValue(bytes[i + 2]) >= 0 &&
            HexValue(bytes[i + 2]) <= 9) {
            const int code = (bytes[i + 1] - '0') * 10 + (bytes[i + 2] - '0');
            if (code <= 15) {
                // Only the low four bits change, so a background set earlier stays: "|14" on
                // attribute 0x17 gives 0x1E.
                attribute = uint8_t((attribute & 0xF0) | code);
                i += 2;
                continue;
            }
            // Codes from 32 to 99 take neither branch. Their bar falls through and is stored as a
            // character, and the two digits follow it as ordinary text.
            if (code <= 31) {
                // Bit 3 of this value ends up as bit 7 of the attribute, the blink bit. "|18"
                // gives 2 and so a high half of 0x20; "|31" gives (31 - 16) % 8 = 7, with the 8
                // added 15, and so 0xF0.
                const int background = (code - 16) % 8 | (code >= 24 ? 8 : 0);
                attribute = uint8_t((attribute & 0x0F) | background << 4);
                i += 2;
                continue;
            }
        }
        if (ch == '\r') {
            column = 0;
        } else if (ch == '\n') {
            ++row;
        } else if (row < ScreenRows && column < ScreenColumns) {
            // Nothing wraps here. A row may fill its 80 cells, but an 81st character is reported
            // as a failure instead of moving to the next row, so a line that is too long cannot
            // pass by looking like two lines.
            grid[row][column++] = {uint8_t(ch), attribute};
        } else {
            ADD_FAILURE() << "a cell beyond the screen at row " << row + 1;
        }
    }
    return grid;
}

// The .ANS through the terminal emulator of the e2e harness, as a caller's
// terminal set to code page 437 shows it: the bytes up to the end-of-file
// byte, each character byte as its glyph.
Grid DecodeAnsThroughTerminal(const std::string& bytes) {
    Grid grid = BlankGrid();
    // The session needs a running program, and sleep prints nothing, so the screen holds only what
    // is injected below. StopSession ends it long before the 30 seconds are over.
    Session s;
    RunOptions options;
    options.program = "/bin/sleep";
    options.arguments = {"30"};
    // The bulletin's sequences name only the colours 30 to 37 and add ";1" for the bright ones.
    // Unless bold is shown as bright, the foregrounds 8 to 15 would come back as 0 to 7 and differ
    // from the model.
    options.boldIsBright = 1;
    if (!StartSession(s, options)) {
        ADD_FAILURE() << s.failure;
        // The blank grid returned here also fails the caller's comparison with the model, so a
        // session that did not start cannot pass for a match.
        return grid;
    }
    std::string utf8;
    // Stopping at the end-of-file byte keeps the SAUCE record off the screen. If the byte is
    // missing, find gives npos and substr takes the whole string.
    for (const char ch : bytes.substr(0, bytes.find('\x1a'))) {
        // Plain char may be signed, in which case a glyph such as 0xDB would be negative and pass
        // for a value below 0x80. The comparison is made on the unsigned byte.
        const uint8_t byte = uint8_t(ch);
        if (byte < 0x80) {
            utf8 += ch;
            continue;
        }
        char encoded[4];
        utf8.append(encoded, std::size_t(EncodeUtf8(Cp437ToUnicode(byte), encoded)));
    }
    InjectTerminalOutput(s, utf8);
    // The way back from a glyph to its code page byte. The loop counts down, so if two bytes share
    // a glyph the lower one is written last and stays. The bytes below 32 are left out because the
    // bulletins may not contain them.
    std::map<char32_t, uint8_t> byteOf;
    for (int b = 255; b >= 32; --b)
        byteOf[Cp437ToUnicode(uint8_t(b))] = uint8_t(b);
    for (int row = 0; row < ScreenRows; ++row) {
        for (int column = 0; column < ScreenColumns; ++column) {
            // CellAt takes the column before the row and counts both from 1, while the grid counts
            // from 0.
            const ScreenCell cell = CellAt(s, column + 1, row + 1);
            const auto found = byteOf.find(cell.ch);
            // A cell the terminal never wrote to reads as 0 and counts as a blank. A glyph outside
            // the map becomes 0, a byte the map cannot yield, so it shows up as a difference and
            // does not pass for some other character.
            const uint8_t ch = cell.ch == 0            ? uint8_t(' ')
                               : found != byteOf.end() ? found->second
                                                       : 0;
            // Packs the terminal's colours into a PC attribute: foreground in bits 0 to 3,
            // background in bits 4 to 6, blink in bit 7. Blinking white (15) on blue (1) gives 15
            // + 16 + 128 = 0x9F.
            grid[row][column] = {ch, uint8_t(cell.pcForeground | (cell.pcBackground & 7) << 4 |
                                             (cell.blink ? 0x80 : 0))};
        }
    }
    StopSession(s);
    return grid;
}

// The decoded cells show what the model holds: the same character in the
// same colours, where a blank on black shows no foreground at all.
void ExpectSameCells(const Grid& model, const Grid& shown, const char* how) {
    int differences = 0;
    for (int row = 0; row < ScreenRows; ++row) {
        for (int column = 0; column < ScreenColumns; ++column) {
            const Cell& m = model[row][column];
            const Cell& d = shown[row][column];
            // The mask 0x70 tests the background alone, so a blank on black matches whatever its
            // foreground or blink bit says. A blank on a coloured background can be seen and is
            // compared in full.
            const bool blank = m.ch == ' ' && (m.attribute & 0x70) == 0;
            const bool same = blank ? d.ch == ' ' && (d.attribute & 0x70) == 0
                                    : d.ch == m.ch && d.attribute == m.attribute;
            // The count rises only for a cell that differs, because && stops before it otherwise.
            // The first five are described and the rest merely counted, so a bulletin shifted by
            // one column does not print hundreds of messages.
            if (!same && differences++ < 5)
                ADD_FAILURE() << how << ": cell (" << column + 1 << ", " << row + 1 << ") shows "
                              << int(d.ch) << "/" << int(d.attribute) << ", the model " << int(m.ch)
                              << "/" << int(m.attribute);
        }
    }
    EXPECT_EQ(differences, 0) << how;
}

// Rows count from 1 here, as on a screen, unlike the grid's own index. The result is always 80
// bytes long, blanks included, so a byte offset found in it is the 0-based column.
std::string RowBytes(const Grid& grid, int row) {
    std::string text;
    for (const Cell& cell : grid[row - 1])
        text += char(cell.ch);
    return text;
}

// The line feed after each row keeps a search from matching a text that runs from the end of one
// row into the start of the next.
std::string GridText(const Grid& grid) {
    std::string text;
    for (int row = 1; row <= ScreenRows; ++row)
        text += RowBytes(grid, row) + "\n";
    return text;
}

// Every escape byte of an .ANS starts one of the SGR sequences it may use.
void ExpectOnlyOwnSgr(const std::string& ans) {
    // What follows the end-of-file byte is the SAUCE record, which a terminal does not show, so
    // only the bytes before it are searched.
    const std::string body = ans.substr(0, ans.find('\x1a'));
    for (std::size_t at = body.find('\x1b'); at != std::string::npos;
         at = body.find('\x1b', at + 1)) {
        const std::size_t end = body.find('m', at);
        // A fatal failure in a function leaves only that function, so the calling test goes on
        // with its next check. Without the stop, the substr below would be given a length made
        // from npos.
        ASSERT_NE(end, std::string::npos);
        const std::string sgr = body.substr(at, end - at + 1);
        // Apart from the plain reset, a sequence must begin with 0 and name both colours, with
        // bold before blink before foreground before background. "\x1b[0;1;33;44m" is known;
        // "\x1b[33m" is not, since it would build on whatever colours were set before it. The
        // loops try 2 * 2 * 8 * 8 = 256 spellings.
        bool known = sgr == "\x1b[0m";
        for (const char* bold : {"", ";1"})
            for (const char* blink : {"", ";5"})
                for (char f = '0'; f <= '7'; ++f)
                    for (char b = '0'; b <= '7'; ++b)
                        known = known || sgr == std::string("\x1b[0") + bold + blink + ";3" + f +
                                                    ";4" + b + "m";
        EXPECT_TRUE(known) << "not one of the bulletin's own sequences at byte " << at;
    }
}

// The bulletins that list callers.
const Bulletin callerBulletins[] = {Bulletin::Today, Bulletin::Callers};
// The bulletins of the board's areas.
const Bulletin areaBulletins[] = {Bulletin::NewPosts, Bulletin::NewFiles};

// A message area and the posts of its base, a file area and its listing.
struct PostedArea {
    // WriteAreas fills in the paths and the file name, so a test sets only the name, the flags,
    // the format and the type it needs.
    fixtures::MessageArea area;
    std::vector<fixtures::Message> posts;
};
struct ListedArea {
    fixtures::FileArea area;
    std::vector<fixtures::ListedFile> files;
};

fixtures::Message Post(int32_t written, const std::string& from, const std::string& to,
                       const std::string& subject) {
    fixtures::Message m;
    m.written = written;
    m.from = from;
    m.to = to;
    m.subject = subject;
    // A marker, not a message: NewPostsAndFilesAreListedNewestFirstUnderTheirTitles looks for it
    // in both files to prove that a post's text is not shown.
    m.text = "TEXTOFTHEPOST\r";
    return m;
}

fixtures::ListedFile Listed(const std::string& name, const std::string& description, int32_t size,
                            int32_t uploaded, uint16_t downloads, const std::string& uploader) {
    fixtures::ListedFile f;
    f.name = name;
    f.description = description;
    f.size = size;
    f.uploaded = uploaded;
    f.downloads = downloads;
    f.uploader = uploader;
    return f;
}

// Each area's base (Squish where its format says so, else JAM) in MSGS/
// and each listing in FILES/, named AREA1, AREA2, ..., in MAREAS.DAT and
// FAREAS.DAT in the order given.
void WriteAreas(const fixtures::Board& board, std::vector<PostedArea> posted,
                std::vector<ListedArea> listed) {
    ::mkdir(board.Path("MSGS").c_str(), 0755);
    ::mkdir(board.Path("FILES").c_str(), 0755);
    std::string records;
    for (std::size_t i = 0; i < posted.size(); ++i) {
        fixtures::MessageArea& area = posted[i].area;
        // The record carries a DOS path while the files are written below the board's own folder,
        // so the report has to turn drive C into that folder to find them. The change is made to
        // this function's copy of the list and does not reach the caller's.
        area.msgPath = "C:\\MSGS\\";
        area.fileName = "AREA" + std::to_string(i + 1);
        const std::string base = board.Path("MSGS/" + area.fileName);
        if (area.format == 2) {
            const fixtures::SquishFiles squish = fixtures::SquishBase(posted[i].posts);
            fixtures::WriteFile(base + ".SQD", squish.sqd);
            fixtures::WriteFile(base + ".SQI", squish.sqi);
        } else {
            const fixtures::JamFiles jam = fixtures::JamBase(posted[i].posts);
            fixtures::WriteFile(base + ".JHR", jam.jhr);
            fixtures::WriteFile(base + ".JDX", jam.jdx);
            fixtures::WriteFile(base + ".JDT", jam.jdt);
        }
        records += fixtures::MessageAreaRecord(area);
    }
    // An empty list still writes the file, with no records in it. That is another case than a
    // missing file, which NothingNewIsOneLine gets by removing both files and not calling this
    // function.
    fixtures::WriteFile(board.Data("MAREAS.DAT"), records);
    // The same string now collects the file areas. Without the clear, FAREAS.DAT would start with
    // the message area records.
    records.clear();
    for (std::size_t i = 0; i < listed.size(); ++i) {
        fixtures::FileArea& area = listed[i].area;
        area.path = area.filePath = "C:\\FILES\\";
        area.fileName = "AREA" + std::to_string(i + 1);
        const fixtures::ListingFiles listing = fixtures::FileListing(listed[i].files);
        fixtures::WriteFile(board.Path("FILES/" + area.fileName + ".FB"), listing.fb);
        // The second file is written only when the listing has something for it, so a test's
        // listing may consist of the .FB alone.
        if (!listing.fbe.empty())
            fixtures::WriteFile(board.Path("FILES/" + area.fileName + ".FBE"), listing.fbe);
        records += fixtures::FileAreaRecord(area);
    }
    fixtures::WriteFile(board.Data("FAREAS.DAT"), records);
}

fixtures::MessageArea MessageAreaNamed(const std::string& name) {
    fixtures::MessageArea area;
    area.name = name;
    return area;
}

// A file area is named through its description, while a message area has a name field. The
// fileName of both is set later by WriteAreas.
fixtures::FileArea FileAreaNamed(const std::string& name) {
    fixtures::FileArea area;
    area.description = name;
    return area;
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A row's cells from column `from` (0-based) up to `to`, blanks at both
// ends left out.
std::string Cells(const std::string& row, std::size_t from, std::size_t to) {
    // A column that find could not place comes in as npos and gives an empty text here, where
    // substr would throw. On the next line, `to` not above `from` gives a length of 0; the plain
    // difference would wrap to a huge number and take the rest of the row.
    if (from >= row.size()) return "";
    return Trimmed(row.substr(from, to > from ? to - from : 0));
}

// The options of --days days.
ReportOptions OverDays(int days) {
    ReportOptions options;
    options.days = days;
    // The flag goes with the number, so the options say that a number of days was asked for and
    // not left at its default.
    options.daysGiven = true;
    return options;
}

class Bulletins : public ReportBoardTest {
  protected:
    // The bulletin drawn and written in both formats.
    struct Drawn {
        TextScreen model;
        int rows = 0;
        std::string ans;
        std::string msg;
    };
    // Gathers once into the fixture's snapshot, then draws the model and writes both files from
    // that snapshot with the same options, so a difference between them comes from the formats and
    // not from the data. The snapshot stays behind, and a test may look into it after the call.
    // The options are a copy and the caller's stay as they were.
    Drawn Draw(Bulletin bulletin, ReportOptions options = {}) {
        Drawn drawn;
        options.bulletin = bulletin;
        options.format = ReportFormat::Ans;
        if (Gather(options) != ReportOk) {
            ADD_FAILURE() << error.message;
            // Leaves rows at 0 and both texts empty. Tests that ask for a number of rows or a text
            // then fail as well.
            return drawn;
        }
        SettleFormat(options);
        drawn.rows = DrawBulletin(snapshot, options, drawn.model);
        drawn.ans = Render(ReportFormat::Ans, options);
        drawn.msg = Render(ReportFormat::Msg, options);
        return drawn;
    }
    // Both files show the model, cell by cell.
    void ExpectBothShowTheModel(const Drawn& drawn) {
        // The two files are compared with the model and not with each other, so a failure names
        // the format that is wrong.
        const Grid model = GridOf(drawn.model);
        ExpectSameCells(model, DecodeMsg(drawn.msg), "msg");
        ExpectSameCells(model, DecodeAnsThroughTerminal(drawn.ans), "ans");
        // The .MSG has only the board's own codes for colour, so it may not contain a single
        // escape byte. In the .ANS they are allowed, but only in the known spellings.
        EXPECT_EQ(drawn.msg.find('\x1b'), std::string::npos);
        ExpectOnlyOwnSgr(drawn.ans);
    }
};

// The sample board, as makeboard writes it for the demo and the pictures.
class SampleBulletins : public Bulletins {
  protected:
    // The base fixture is set up first and taken down last, with the sample folder made and
    // removed in between. If makeboard fails, the fatal failure keeps the test's body from
    // running, but TearDown still removes the folder.
    void SetUp() override {
        Bulletins::SetUp();
        folder = MakeTempFolder();
        ProcessRun run;
        run.argv = {MAKEBOARD_PATH, folder};
        ASSERT_EQ(RunProcess(run).exitCode, 0);
    }
    void TearDown() override {
        RemoveFolder(folder);
        Bulletins::TearDown();
    }
    // The bulletin's .ANS as ansilove renders it: the picture's path, or
    // nothing with a failure added.
    std::string Rendered(const Drawn& drawn) {
        // The names are fixed, so each call writes over the picture of the one before. A test has
        // to read the picture before it renders the next bulletin.
        const std::string ans = folder + "/BULLET.ANS";
        const std::string png = folder + "/bulletin.png";
        fixtures::WriteFile(ans, drawn.ans);
        ProcessRun run;
        run.argv = {"/usr/bin/ansilove", "-o", png, ans};
        const ProcessResult rendered = RunProcess(run);
        if (rendered.exitCode == 0) return png;
        ADD_FAILURE() << "ansilove: " << rendered.out << rendered.err;
        return "";
    }
    // makeboard puts the board in the folder TG inside the one it is given. Naming it here makes
    // the report read the sample and not the small board of the base fixture.
    ReportOptions SampleOptions() {
        ReportOptions options;
        options.board = folder + "/TG";
        return options;
    }
    std::string folder;
};

TEST_F(SampleBulletins, EachFormatShowsTheModelCellByCell) {
    for (const Bulletin bulletin : EveryBulletin) {
        SCOPED_TRACE(BulletinName(bulletin));
        const Drawn drawn = Draw(bulletin, SampleOptions());
        // Stops at a drawing that failed, whose rows are 0, before its empty files are compared
        // cell by cell.
        ASSERT_GT(drawn.rows, 10);
        EXPECT_LE(drawn.rows, BulletinRows);
        ExpectBothShowTheModel(drawn);
        // The sample board's figures, callers and users are there to be seen.
        const std::string text = GridText(GridOf(drawn.model));
        EXPECT_NE(text.find("The Rusty Anchor BBS"), std::string::npos);
        // The text that only real data can bring: a user in the top lists, the line on the busiest
        // hour, a file's name. The bulletins of today, of the last callers and of the new posts
        // are all looked up by the same caller.
        const char* seen = bulletin == Bulletin::Top        ? "Sysop Sue"
                           : bulletin == Bulletin::Usage    ? "Busiest: "
                           : bulletin == Bulletin::NewFiles ? "ZMODEM14.ZIP"
                                                            : "Ansi Artist";
        EXPECT_NE(text.find(seen), std::string::npos) << text;
    }
}

// The screen given may hold anything (cells, colour, cursor, a line-mode
// hook): the drawing starts it afresh, and the console, which a program's
// terminal shows, never sees it.
TEST_F(SampleBulletins, EachIsDrawnOnTheScreenGivenAndNotOnTheConsole) {
    // Static, so that the hook can use it without capturing it. A lambda that captures nothing
    // converts to a plain function pointer, one with captures does not. The clear below is needed
    // because a static keeps its contents when the test is repeated in one process.
    static std::string hooked;
    hooked.clear();
    const auto hook = [](uint8_t ch, uint8_t) { hooked.push_back(char(ch)); };
    for (const Bulletin bulletin : EveryBulletin) {
        SCOPED_TRACE(BulletinName(bulletin));
        // The reference is drawn before the console and the second screen are disturbed. The
        // bulletin is then drawn again from a fresh snapshot and has to give the same cells.
        const Drawn drawn = Draw(bulletin, SampleOptions());
        ReportOptions options = SampleOptions();
        options.bulletin = bulletin;
        options.format = ReportFormat::Ans;
        ASSERT_EQ(Gather(options), ReportOk) << error.message;
        SettleFormat(options);

        ResetTextScreen();
        // Gives the console a colour, a text and a cursor position of its own, so that a drawing
        // that wrote to it, moved its cursor or cleared it would leave a difference.
        console.attribute = 0x1E;
        ScreenWrite("the viewer's own line");
        // Set only after the line above has been written, so what the hook collects can come from
        // the drawing alone.
        console.lineOutput = hook;
        const TextScreen consoleBefore = console;

        TextScreen used;
        // Fills characters and attributes alike with a value that is no blank. A cell the drawing
        // forgot to clear would keep it and fail the comparison with the model.
        std::memset(used.memory, 0xB1, sizeof used.memory);
        used.attribute = 0x4F;
        used.column = 40;
        used.row = 12;
        used.cursorShape = CursorShape::Hidden;
        used.screenMode = false;
        used.keepUserScreen = false;
        used.userScreenBack = false;
        used.bellCount = 0;
        used.lineOutput = hook;
        EXPECT_EQ(DrawBulletin(snapshot, options, used), drawn.rows);
        EXPECT_EQ(std::memcmp(used.memory, drawn.model.memory, ScreenBytes), 0);

        EXPECT_EQ(std::memcmp(console.memory, consoleBefore.memory, ScreenBytes), 0);
        EXPECT_EQ(console.attribute, consoleBefore.attribute);
        EXPECT_EQ(console.column, consoleBefore.column);
        EXPECT_EQ(console.row, consoleBefore.row);
        EXPECT_FALSE(console.screenMode);
        EXPECT_EQ(hooked, "");
        // The console is global and outlives this round, so it is reset before the next bulletin
        // is drawn.
        ResetTextScreen();
    }
}

// A PNG's width and height, from its header chunk.
bool PngSize(const std::string& png, uint32_t& width, uint32_t& height) {
    // The 24 bytes are the signature (8), the header chunk's length (4) and type (4), the width
    // (4) and the height (4). That puts the type at offset 12, the width at 16 and the height at
    // 20.
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0 || png.compare(12, 4, "IHDR") != 0)
        return false;
    // PNG numbers have their highest byte first: 00 00 02 80 is 2 * 256 + 128 = 640. The cast to
    // uint8_t comes before the widening, since a negative char would otherwise fill the upper bits
    // with ones.
    auto be32 = [&](std::size_t at) {
        return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
               uint32_t(uint8_t(png[at + 2])) << 8 | uint32_t(uint8_t(png[at + 3]));
    };
    width = be32(16);
    height = be32(20);
    return true;
}

TEST_F(SampleBulletins, AnsiloveRendersEachAs80ColumnsByItsRows) {
    REQUIRE_TOOL("/usr/bin/ansilove");
    for (const Bulletin bulletin : EveryBulletin) {
        SCOPED_TRACE(BulletinName(bulletin));
        const Drawn drawn = Draw(bulletin, SampleOptions());
        const std::string png = Rendered(drawn);
        ASSERT_FALSE(png.empty());
        uint32_t width = 0;
        uint32_t height = 0;
        ASSERT_TRUE(PngSize(fixtures::ReadFile(png), width, height));
        // ansilove's code page 437 font is 8 x 16 pixels.
        EXPECT_EQ(width, 80u * 8);
        // The picture has to end with the bulletin's last row: 23 rows give 368 pixels. A SAUCE
        // record drawn as text or a stray line at the end would make it higher.
        EXPECT_EQ(height, uint32_t(drawn.rows) * 16);
    }
}

// The lightness (CIE L*, 0-100) of one 8 x 16 cell of an ansilove picture,
// from the mean of its pixels' linear light: what the eye takes a shade
// glyph's dots for at a reading distance.
double CellLightness(const std::vector<uint8_t>& rgb, uint32_t width, int column, int row) {
    // Undoes the sRGB curve, because light adds up linearly and the stored values do not. Half the
    // pixels white and half black average to 0.5, a lightness of about 76; averaging the stored
    // bytes first would give about 53.
    const auto linear = [](uint8_t value) {
        const double v = value / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    double sum = 0;
    for (int y = row * 16; y < row * 16 + 16; ++y) {
        for (int x = column * 8; x < column * 8 + 8; ++x) {
            // Three bytes for each pixel and no padding between the rows, which is how the caller
            // has libpng write them. Column and row count from 0.
            const uint8_t* p = &rgb[(std::size_t(y) * width + std::size_t(x)) * 3];
            sum += 0.2126 * linear(p[0]) + 0.7152 * linear(p[1]) + 0.0722 * linear(p[2]);
        }
    }
    const double luminance = sum / (8 * 16);
    // The straight piece is for very dark cells. It meets the cube root at the limit and brings
    // black to exactly 16 / 116, so that the line below gives 0. For white, whose weights add up
    // to 1, it gives 100.
    const double f =
        luminance > 216.0 / 24389 ? std::cbrt(luminance) : (24389.0 / 27 * luminance + 16) / 116;
    return 116 * f - 16;
}

TEST_F(SampleBulletins, AnsiloveShowsEachHeatLevelClearlyLighterThanTheOneBelow) {
    REQUIRE_TOOL("/usr/bin/ansilove");
    const Drawn drawn = Draw(Bulletin::Usage, SampleOptions());
    const Grid model = GridOf(drawn.model);
    // The legend's glyph cells, each just before its word.
    int legendRow = -1;
    std::vector<int> glyphColumns;
    // The legend is found by its first word, wherever the bulletin puts it, and the search ends at
    // the first row that has it.
    for (int row = 0; row < drawn.rows && legendRow < 0; ++row) {
        const std::string text = RowBytes(model, row + 1);
        if (text.find(" a little") == std::string::npos) continue;
        legendRow = row;
        // Listed from lightest use to heaviest, the order the comparison below relies on. Each
        // word is searched with the blank before it, so the position found is that blank and the
        // glyph is one column to its left.
        for (const char* word : {" a little", " some", " much", " most"}) {
            const std::size_t at = text.find(word);
            ASSERT_NE(at, std::string::npos) << word;
            ASSERT_GT(at, 0u);
            glyphColumns.push_back(int(at) - 1);
        }
    }
    // Also stops the test when the drawing failed, since no row is searched then. The code below
    // takes the first glyph's column and would otherwise read an empty vector.
    ASSERT_GE(legendRow, 0) << GridText(model);

    const std::string png = Rendered(drawn);
    ASSERT_FALSE(png.empty());
    // libpng's simplified reading wants the structure zeroed and the version set before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str())) << image.message;
    // Set between the two calls: the first fills in the file's own format and would overwrite it,
    // and PNG_IMAGE_SIZE below depends on it. The 0 passed as row stride further down asks for
    // rows without padding, as CellLightness expects.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
    // CellLightness reads the buffer without checking, so a picture that ends above the legend's
    // bottom edge has to stop the test here.
    ASSERT_GE(image.height, uint32_t(legendRow + 1) * 16);

    // Each level at least 8 L* lighter than the one below it: about the
    // step a reader tells apart at a glance, and more than two levels drawn
    // alike (one glyph, or colours that cancel the glyphs' dots) would give.
    double below = CellLightness(rgb, image.width, glyphColumns[0] - 2, legendRow);
    // The first level is measured against the cell two columns left of its glyph. After that each
    // level is measured against the one before it, so over four levels the lightness has to rise
    // by at least 32 in all.
    for (std::size_t level = 0; level < glyphColumns.size(); ++level) {
        const double lightness = CellLightness(rgb, image.width, glyphColumns[level], legendRow);
        SCOPED_TRACE("level " + std::to_string(level + 1));
        EXPECT_GE(lightness - below, 8.0) << lightness << " over " << below;
        below = lightness;
    }
}

TEST_F(Bulletins, HostileTextsNeverFormCodesOrControls) {
    // In the expected texts a backquote becomes an apostrophe and a bar the line glyph 0xB3
    // wherever a digit of the code comes next. One digit is enough: the bar of "|1" at the end
    // changes too, as the next text drawn could bring the second. In "||99" only the second bar
    // has a digit after it, so the first stays. Control bytes become question marks.
    const struct {
        const char* handle;
        const char* shown; // the handle as the bulletin shows it
    } cases[] = {
        {"`1Fred`4`", "'1Fred'4`"},
        {"|05pipe|x|1", "\xb3"
                        "05pipe|x\xb3"
                        "1"},
        {"\x1b[2J\x1b[31mred", "?[2J?[31mred"},
        {"two\r\nlines", "two??lines"},
        {"bell\x07\x08\x7f\x1a\x1b", "bell?????"},
        {"||99``FF", "|\xb3"
                     "99`'FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        fixtures::RemoveBoard(board);
        // The board's name carries codes and an escape sequence of its own in front of the handle,
        // so the heading is tested along with the lists. A name is fixed when a board is made,
        // hence a new board for each case.
        board = fixtures::MakeBoard(std::string("`0E|14Board\x1b[5m") + c.handle);
        WriteDays({Today(1)});
        fixtures::Node node;
        node.status = 3;
        node.handle = c.handle;
        node.activity = std::string("Doing `8F|31") + c.handle;
        fixtures::WriteNodes(board, {node});
        WriteCalls({CallAt(1, c.handle, today.start + 60)});
        fixtures::User user;
        user.handle = c.handle;
        user.calls = 5;
        user.uploadKb = 3;
        user.downloadKb = 4;
        user.publicPosts = 2;
        // The first record is left at the fixture's defaults and the caller under test follows it.
        // The other tests fill their lists from index 1 in the same way.
        fixtures::WriteUsers(board, {fixtures::User{}, user});
        WriteAreas(
            board,
            {{MessageAreaNamed(c.handle),
              {Post(today.start + 60, c.handle, c.handle, std::string("`1F|05") + c.handle)}}},
            {{FileAreaNamed(c.handle),
              {Listed("`1F|05.ZIP", c.handle, 100, today.start + 60, 1, c.handle)}}});
        for (const Bulletin bulletin : EveryBulletin) {
            SCOPED_TRACE(BulletinName(bulletin));
            const Drawn drawn = Draw(bulletin);
            ExpectBothShowTheModel(drawn);
            const Grid shown = DecodeMsg(drawn.msg);
            const std::string text = GridText(shown);
            if (bulletin != Bulletin::Usage) {
                EXPECT_NE(text.find(c.shown), std::string::npos) << text;
            }
            // rfind with a start of 0 can match only at the beginning, so this asks whether the
            // row starts with the text. The literal is split after \xb3 because a hex escape takes
            // as many hex digits as follow it and would swallow the 14.
            EXPECT_EQ(RowBytes(shown, 1).rfind("'0E\xb3"
                                               "14Board?[5m",
                                               0),
                      0u);
            for (int row = 1; row <= ScreenRows; ++row) {
                // Bytes from 128 on are glyphs and allowed; only those below 32 and 127 are
                // controls. The cast in the test matters where char is signed, since 0xB3 would be
                // negative there and count as below 32.
                for (const char ch : RowBytes(shown, row))
                    EXPECT_FALSE(uint8_t(ch) < 32 || uint8_t(ch) == 127) << "row " << row;
            }
        }
    }
}

TEST_F(Bulletins, LongestHandlesAndFiveHundredCallersFit79By23) {
    std::vector<fixtures::Call> calls;
    // The numbers run from 1000 to 1499, so each handle begins with "Caller 1", which the count
    // further down searches for. The last call comes 60 + 499 * 120 = 59940 seconds after
    // midnight, about 16:39, so all 500 fall on today.
    for (int i = 0; i < 500; ++i) {
        std::string handle = "Caller " + std::to_string(1000 + i) + " ";
        // Twelve characters of text and number, then W up to 36. The number stands in front, where
        // cutting a handle to its column leaves it readable.
        handle.resize(36, 'W');
        calls.push_back(CallAt(i + 1, handle, today.start + 60 + i * 120, i % 7 == 0));
    }
    std::vector<fixtures::Node> nodes(8);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].status = 3;
        nodes[i].handle = std::string(36, char('A' + i));
        nodes[i].activity = std::string(36, 'M');
    }
    fixtures::RemoveBoard(board);
    board = fixtures::MakeBoard(std::string(80, 'B'));
    WriteCalls(calls);
    WriteDays({Today(500)});
    fixtures::WriteNodes(board, nodes);
    for (const Bulletin bulletin : callerBulletins) {
        SCOPED_TRACE(BulletinName(bulletin));
        const Drawn drawn = Draw(bulletin);
        EXPECT_LE(drawn.rows, BulletinRows);
        ExpectBothShowTheModel(drawn);
        const Grid shown = DecodeAnsThroughTerminal(drawn.ans);
        for (int row = 1; row <= ScreenRows; ++row) {
            // Index 79 is the last of the 80 columns. It has to stay blank because a terminal may
            // move to the next line by itself once column 80 is written.
            EXPECT_EQ(RowBytes(shown, row)[79], ' ') << "column 80 of row " << row;
            if (row > BulletinRows) {
                EXPECT_EQ(RowBytes(shown, row), std::string(80, ' '));
            }
        }
        // Every caller is either shown or counted in the line that ends the list.
        const std::string text = GridText(shown);
        std::size_t listed = 0;
        for (std::size_t at = text.find("Caller 1"); at != std::string::npos;
             at = text.find("Caller 1", at + 1))
            ++listed;
        // The last such line is the one wanted: today's bulletin has an earlier "...and 5 more
        // online" for the nodes.
        const std::size_t more = text.rfind("...and ");
        ASSERT_NE(more, std::string::npos) << text;
        // The 7 skips "...and ", and stoul reads up to the first character that is no digit.
        // Handles shown plus callers counted must give 500, so none is lost or counted twice.
        EXPECT_EQ(listed + std::stoul(text.substr(more + 7)), 500u) << text;
        // The newest comes first.
        EXPECT_LT(text.find("Caller 1499"), text.find("Caller 1498"));
    }
    // The longest handles in the top lists, and a --days longer than a row.
    std::vector<fixtures::User> users(30);
    for (std::size_t i = 1; i < users.size(); ++i) {
        users[i].handle = std::string(36, char('a' + i % 26)) + std::to_string(i);
        users[i].handle.resize(36);
        // Figures near the top of their fields: 60029 and 65029 of 65535, and 2000000029 of
        // 2147483647. They are as wide as these fields get and still do not overflow.
        users[i].calls = uint16_t(60000 + i);
        users[i].uploadKb = int32_t(2000000000 + i);
        users[i].downloadKb = int32_t(123456789 + i);
        users[i].publicPosts = uint16_t(65000 + i);
    }
    fixtures::WriteUsers(board, users);
    // One record for each day, oldest first: index 0 is 199 days ago and index 199 is today.
    std::vector<fixtures::HistoryDay> days(200, Today(500));
    for (int i = 0; i < 200; ++i)
        days[std::size_t(i)].date = fixtures::DateDaysBefore(today, 199 - i);
    WriteDays(days);
    ReportOptions many = OverDays(200);
    // More than the 29 users there are and far more than there are rows, so the height has to be
    // held by the bulletin itself and not by the option.
    many.top = 100;
    for (const Bulletin bulletin : {Bulletin::Top, Bulletin::Usage}) {
        SCOPED_TRACE(BulletinName(bulletin));
        const Drawn drawn = Draw(bulletin, many);
        EXPECT_LE(drawn.rows, BulletinRows);
        ExpectBothShowTheModel(drawn);
        const Grid shown = DecodeMsg(drawn.msg);
        for (int row = 1; row <= ScreenRows; ++row)
            EXPECT_EQ(RowBytes(shown, row)[79], ' ') << "column 80 of row " << row;
    }
    // The nodes past what fits are counted too.
    const std::string today = GridText(GridOf(Draw(Bulletin::Today).model));
    // Eight nodes are online and the line counts five, which leaves three with a row of their own.
    EXPECT_NE(today.find("...and 5 more online"), std::string::npos) << today;
}

// The bulletin of today drawn from the pass that keeps only the newest
// callers is the one drawn from the whole day's list, around the number
// that fills its two columns, with nodes online taking rows, and with
// hidden callers among them.
TEST_F(Bulletins, TodayFromTheNewestAloneIsTodayFromTheWholeDay) {
    struct Case {
        const char* name;
        int calls;
        int hiddenEvery; // every nth call hidden; 0: none
        int online;      // nodes online
    };
    // Hiding every third of 500 calls leaves 334 to be seen, still more than fit; hiding every one
    // leaves an empty list although the day has 60 calls. The last case has exactly as many calls
    // as are kept, so nothing older is left out.
    const Case cases[] = {
        {"no call", 0, 0, 0},       {"a few", 5, 0, 1},
        {"just fitting", 28, 0, 0}, {"one more than fits", 29, 0, 0},
        {"fewer rows", 24, 0, 4},   {"hundreds, some hidden", 500, 3, 2},
        {"all hidden", 60, 1, 0},   {"as many as kept", int(TodaysCallersShownMost), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<fixtures::Call> calls;
        for (int i = 0; i < c.calls; ++i) {
            calls.push_back(
                CallAt(i + 1, "Caller " + std::to_string(i + 1), today.start + 60 * i, i % 4 == 0));
            // The test for 0 comes first because a remainder by 0 is undefined. With 3, the third,
            // sixth and ninth calls are hidden, and so on.
            calls.back().hidden = c.hiddenEvery > 0 && (i + 1) % c.hiddenEvery == 0;
        }
        WriteCalls(calls);
        WriteDays({Today(uint16_t(c.calls))});
        std::vector<fixtures::Node> nodes(std::size_t(c.online));
        for (fixtures::Node& node : nodes) {
            node.status = 3;
            node.handle = "Online";
        }
        fixtures::WriteNodes(board, nodes);
        ReportOptions options;
        options.board = board.root;
        options.format = ReportFormat::Ans;
        options.bulletin = Bulletin::Today;
        // Works out how many callers to keep from the format and the bulletin, so both have to be
        // set before it.
        SettleFormat(options);
        // Without this limit the first pass would read the whole day as well, and the comparison
        // below would hold a thing against itself.
        ASSERT_EQ(options.newestCallersKept, TodaysCallersShownMost);
        ASSERT_EQ(GatherSnapshot(options, snapshot, error), ReportOk) << error.message;
        TextScreen newest;
        DrawBulletin(snapshot, options, newest);
        ReportOptions whole = options;
        // 0 lifts the limit. The second gathering overwrites the snapshot, which is why the first
        // screen was drawn before it.
        whole.newestCallersKept = 0;
        ASSERT_EQ(GatherSnapshot(whole, snapshot, error), ReportOk) << error.message;
        // Makes sure that the second pass really is the whole day before it serves as the model.
        ASSERT_EQ(snapshot.olderCallersLeftOut, 0u);
        TextScreen all;
        // Drawn with the same options as the first screen, not with `whole`, so the two can differ
        // only through the snapshot.
        DrawBulletin(snapshot, options, all);
        ExpectSameCells(GridOf(all), GridOf(newest), "the newest alone");
    }
}

// The top lists side by side: each column as wide as what it holds, two
// blanks at least between a figure and the next list's handle, handles cut
// only where the four would not fit otherwise, and never a figure.
TEST_F(Bulletins, TopColumnsAreSizedFromWhatTheyHold) {
    struct Case {
        const char* what;
        std::size_t handleLength;
        int32_t kilobytes; // the uploads' and downloads' figures
        bool whole;        // every handle shown whole
    };
    // The first two cases leave room for whole handles. The third keeps handles of the second
    // case's length and widens only the figures, so it is the figures that force the cut.
    const Case cases[] = {
        {"short handles, small figures", 9, 900, true},
        {"handles of 14 beside short figures", 14, 90, true},
        {"handles of 14 beside the widest figures", 14, 2000000000, false},
        {"the longest handles", 36, 2000000000, false},
    };
    WriteDays({Today(1)});
    WriteCalls({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<fixtures::User> users(8);
        for (std::size_t i = 1; i < users.size(); ++i) {
            users[i].handle = "User " + std::to_string(i) + " ";
            users[i].handle.resize(c.handleLength, char('a' + i));
            users[i].calls = uint16_t(100 + i);
            // User 7 gets the case's figure and user 1 six less, for example 894 to 900. Calls and
            // posts rise with the index too, so user 7 leads all four lists.
            users[i].uploadKb = c.kilobytes - 7 + int32_t(i);
            users[i].downloadKb = c.kilobytes - 7 + int32_t(i);
            users[i].publicPosts = uint16_t(10 + i);
        }
        fixtures::WriteUsers(board, users);
        const Drawn drawn = Draw(Bulletin::Top);
        ExpectBothShowTheModel(drawn);
        const Grid shown = DecodeMsg(drawn.msg);
        // Ranked by each list alike: the row of rank r holds user 7 - r in all four.
        for (int rank = 0; rank < 7; ++rank) {
            const std::string row = RowBytes(shown, 6 + rank);
            const fixtures::User& user = users[std::size_t(7 - rank)];
            const int64_t kb = user.uploadKb;
            // From a million on, the figure is given in whole millions, cut and not rounded:
            // 2000000000 becomes "2000M" and 1999999999 becomes "1999M".
            const std::string figures[] = {
                std::to_string(user.calls),
                kb < 1000000 ? std::to_string(kb) : std::to_string(kb / 1000000) + "M",
                kb < 1000000 ? std::to_string(kb) : std::to_string(kb / 1000000) + "M",
                std::to_string(user.publicPosts)};
            // Runs along the row: over the blanks to a handle, over as much of the handle as is
            // shown, over the blanks to its figure, and to just behind that figure, where the next
            // list's gap begins.
            std::size_t at = 0;
            for (int list = 0; list < 4; ++list) {
                SCOPED_TRACE("rank " + std::to_string(rank + 1) + ", list " +
                             std::to_string(list + 1) + ": " + row);
                if (list > 0) {
                    ASSERT_LE(at + 2, row.size());
                    EXPECT_EQ(row.substr(at, 2), "  ") << "two blanks before the next list";
                }
                while (at < row.size() && row[at] == ' ')
                    ++at;
                std::size_t shownLength = 0;
                // Counts the characters shown of the handle and ends at the first that differs,
                // which for a cut handle is a blank of the gap.
                while (shownLength < user.handle.size() &&
                       row[at + shownLength] == user.handle[shownLength])
                    ++shownLength;
                if (c.whole) {
                    EXPECT_EQ(shownLength, user.handle.size()) << "the handle is cut";
                }
                EXPECT_GE(shownLength, 8u) << "the handle keeps its first eight cells";
                // The search starts behind the handle so that the number in the handle is not
                // taken for the figure. The check below rejects a match further along the row,
                // since nothing but blanks may come before it.
                const std::size_t figure = row.find(figures[list], at + shownLength);
                ASSERT_NE(figure, std::string::npos) << "figure " << figures[list];
                EXPECT_EQ(row.find_first_not_of(' ', at + shownLength), figure)
                    << "only blanks between the handle and its figure";
                at = figure + figures[list].size();
            }
            EXPECT_LE(at, std::size_t(BulletinColumns)) << row;
        }
    }
}

TEST_F(Bulletins, SauceRecordReadsBack) {
    fixtures::RemoveBoard(board);
    board = fixtures::MakeBoard("A Board Whose Name Is Longer Than Twenty");
    WriteDays({Today(2)});
    WriteCalls({CallAt(1, "First", today.start + 60), CallAt(2, "Second", today.start + 120)});
    const Drawn drawn = Draw(Bulletin::Callers);
    const std::string& ans = drawn.ans;
    // 129 is the end-of-file byte and the 128 bytes of the record. The positions below are counted
    // from the end and need at least that many.
    ASSERT_GT(ans.size(), 129u);
    const std::string sauce = ans.substr(ans.size() - 128);
    EXPECT_EQ(sauce.substr(0, 7), "SAUCE00");
    // The title's field is 35 bytes, filled up with blanks: 12 characters and 23 blanks. The
    // board's name is cut to its 20 bytes further down in the same record.
    EXPECT_EQ(sauce.substr(7, 35), "Last callers" + std::string(23, ' '));
    EXPECT_EQ(sauce.substr(42, 20), std::string(20, ' ')); // no author
    EXPECT_EQ(sauce.substr(62, 20), "A Board Whose Name I");
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", today.year, today.month, today.day);
    EXPECT_EQ(sauce.substr(82, 8), date);
    // The record's numbers have their lowest byte first, so the loop runs from the last byte to
    // the first: 50 00 reads as 0x0050 = 80.
    auto le = [&](std::size_t at, int bytes) {
        uint32_t value = 0;
        for (int i = bytes; i-- > 0;)
            value = value << 8 | uint8_t(sauce[at + std::size_t(i)]);
        return value;
    };
    const uint32_t fileSize = le(90, 4);
    // The size recorded counts the bulletin alone, without the end-of-file byte and the record. It
    // is therefore also the index of that byte, as the next line uses it.
    EXPECT_EQ(fileSize, ans.size() - 129);
    EXPECT_EQ(ans[fileSize], '\x1a');
    EXPECT_EQ(ans.substr(fileSize - 4, 4), "\x1b[0m") << "the file ends in a reset";
    EXPECT_EQ(sauce[94], 1); // character
    EXPECT_EQ(sauce[95], 1); // ANSi
    EXPECT_EQ(le(96, 2), 80u);
    std::size_t lines = 0;
    // Also ends when nothing more is found, since npos is above the file size. A CR LF that
    // chanced to be in the record would not be counted.
    for (std::size_t at = ans.find("\r\n"); at < fileSize; at = ans.find("\r\n", at + 2))
        ++lines;
    EXPECT_EQ(le(98, 2), uint32_t(drawn.rows));
    EXPECT_EQ(lines, std::size_t(drawn.rows));
    // Every line ends in CR LF, none in blanks on black.
    const std::string body = ans.substr(0, fileSize - 4);
    // The four bytes of the closing reset are cut off first, so that the body's last two bytes are
    // the last line's CR LF.
    EXPECT_EQ(body.find(" \r\n"), std::string::npos);
    EXPECT_EQ(body.substr(body.size() - 2), "\r\n");
}

TEST_F(Bulletins, HiddenAndExcludedCallersAndNodesAreLeftOut) {
    WriteDays({Today(3)});
    fixtures::Call hidden = CallAt(2, "Hidden Hank", today.start + 120);
    hidden.hidden = true;
    WriteCalls({CallAt(1, "Shown Sam", today.start + 60), hidden,
                CallAt(3, "Excluded Ed", today.start + 180)});
    fixtures::Node quiet;
    quiet.status = 3;
    quiet.handle = "Hidden Node Nora";
    // Flag 1 is what hides this node; the second node differs from it only in its handle and this
    // flag.
    quiet.flags = 1;
    fixtures::Node open;
    open.status = 3;
    open.handle = "Open Node Olga";
    fixtures::WriteNodes(board, {quiet, open});
    std::vector<fixtures::User> users(6);
    const char* handles[] = {
        "", "Shown Sam", "Locked Larry", "Deleted Dora", "Unlisted Ulla", "Excluded Ed"};
    for (std::size_t i = 1; i < users.size(); ++i) {
        users[i].handle = handles[i];
        users[i].calls = uint16_t(10 + i);
        users[i].uploadKb = int32_t(10 + i);
        users[i].downloadKb = int32_t(10 + i);
        users[i].publicPosts = uint16_t(10 + i);
    }
    // By index: the user at 2 is locked, 3 is deleted and 4 is unlisted. Each has more calls,
    // kilobytes and posts than user 1, who is shown, so it is not rank that keeps them out of the
    // top lists.
    users[2].status = 1;
    users[3].status = 2;
    users[4].flags |= 0x80;
    fixtures::WriteUsers(board, users);
    ReportOptions options;
    // Written in small letters while the caller is "Excluded Ed", so the match has to ignore case.
    options.excludes = {"excluded ed"};
    for (const Bulletin bulletin : EveryBulletin) {
        SCOPED_TRACE(BulletinName(bulletin));
        const Drawn drawn = Draw(bulletin, options);
        // The search goes through the raw bytes and not the decoded screen, so a name in the SAUCE
        // record or after the end-of-file byte would be found too.
        for (const std::string& file : {drawn.ans, drawn.msg}) {
            if (bulletin == Bulletin::Today || bulletin == Bulletin::Callers ||
                bulletin == Bulletin::Top) {
                EXPECT_NE(file.find("Shown Sam"), std::string::npos);
            }
            for (const char* left : {"Locked Larry", "Deleted Dora", "Unlisted Ulla", "Pat Example",
                                     "Harbour Town", "swordfish"})
                EXPECT_EQ(file.find(left), std::string::npos) << left;
            EXPECT_EQ(file.find("Hidden Hank"), std::string::npos);
            EXPECT_EQ(file.find("Excluded Ed"), std::string::npos);
            EXPECT_EQ(file.find("Hidden Node Nora"), std::string::npos);
            EXPECT_EQ(file.find("Anytown"), std::string::npos) << "no location ever";
        }
    }
    // The counterpart to the hidden node: one that is open does appear, so the other's absence
    // does not come from a bulletin that lists no nodes.
    EXPECT_NE(Draw(Bulletin::Today, options).msg.find("Open Node Olga"), std::string::npos);
}

TEST_F(Bulletins, ColoursAreTheSysopsOrTheEditorsDefaults) {
    WriteDays({Today(1)});
    WriteCalls({CallAt(1, "Night Owl", today.start + 60)});
    // The sysop's: the board's name yellow, the separator '=' in red.
    std::string config = fixtures::DefaultConfig();
    // The colour's two digits start one byte into the field. They are decimal, so "14" gives the
    // attribute 0x0E expected below.
    config.replace(fixtures::config::BbsNameColor + 1, 2, "14");
    config.replace(fixtures::config::SeparatorColor + 1, 2, "04");
    config[fixtures::config::SeparatorChar] = '=';
    fixtures::WriteFile(board.Path("vantoriq.cfg"), config);
    TextScreen model = Draw(Bulletin::Today).model;
    // Byte 1 is the attribute of the top left cell, where the board's name begins. 2 * 80 * 2 =
    // 320 is the character of the third row's first cell, the separator, and the byte after it its
    // colour.
    EXPECT_EQ(model.memory[1], 0x0E);
    EXPECT_EQ(model.memory[2 * 80 * 2], '=');
    EXPECT_EQ(model.memory[2 * 80 * 2 + 1], 0x04);
    // None beside CONFIG.TG: the editor's defaults, white and the line glyph.
    ASSERT_EQ(std::remove(board.Path("vantoriq.cfg").c_str()), 0);
    model = Draw(Bulletin::Today).model;
    EXPECT_EQ(model.memory[1], 0x0F);
    EXPECT_EQ(model.memory[2 * 80 * 2], 0xC4);
    EXPECT_EQ(model.memory[2 * 80 * 2 + 1], 0x09);
}

TEST_F(Bulletins, UsageBarsFollowTheCallsAndTheHeatMapTheTimeLog) {
    std::vector<fixtures::HistoryDay> days(3);
    const uint16_t calls[] = {0, 5, 10};
    for (int i = 0; i < 3; ++i) {
        days[std::size_t(i)].date = fixtures::DateDaysBefore(today, 2 - i);
        days[std::size_t(i)].calls = calls[i];
    }
    WriteDays(days);
    WriteCalls({});
    fixtures::TimeLog log;
    // A day has three slots of 20 minutes to the hour, so 14 * 3 = 42 starts at 14:00 and 15 * 3 +
    // 1 = 46 at 15:20. The first index counts the weekdays from Sunday as 0.
    log.slots[3][14 * 3] = 40;     // Wednesday 14:00-14:20, the busiest
    log.slots[3][15 * 3 + 1] = 10; // a quarter of it at 15:20
    fixtures::WriteFile(board.Data("TIMELOG.DAT"), fixtures::TimeLogRecord(log));
    const Drawn drawn = Draw(Bulletin::Usage, OverDays(3));
    ExpectBothShowTheModel(drawn);
    const Grid shown = DecodeAnsThroughTerminal(drawn.ans);
    // A bar's height in full blocks, half blocks as halves, over rows 5-10.
    auto height = [&](int column) {
        double cells = 0;
        for (int row = 5; row <= 10; ++row) {
            const uint8_t ch = shown[std::size_t(row - 1)][std::size_t(column - 1)].ch;
            cells += ch == 0xDB ? 1 : ch == 0xDC ? 0.5 : 0;
        }
        return cells;
    };
    // Each of the three days takes three columns, starting at 1, 4 and 7. The day with the most
    // calls, 10, fills the six rows; 5 calls fill three and none leaves the column empty.
    EXPECT_EQ(height(1), 0);
    EXPECT_EQ(height(4), 3);
    EXPECT_EQ(height(7), 6);
    EXPECT_EQ(RowBytes(shown, 4).find("(most: 10)") != std::string::npos, true)
        << RowBytes(shown, 4);
    // Wednesday's row: the busiest hour full, a quarter of it lightest, none dotted.
    const std::string wednesday = RowBytes(shown, 15 + 3);
    EXPECT_EQ(wednesday.substr(0, 4), "Wed ");
    // Four cells of label come first, then three for each hour, so 14:00 begins at 4 + 42 = 46. An
    // hour with 40 against a most of 40 is the full block, 10 of 40 the lightest shade, and an
    // hour without use the dot.
    EXPECT_EQ(wednesday.substr(4 + 14 * 3, 3), "\xdb\xdb\xdb");
    EXPECT_EQ(wednesday.substr(4 + 15 * 3, 3), "\xb0\xb0\xb0");
    EXPECT_EQ(wednesday.substr(4 + 13 * 3, 3), "\xfa\xfa\xfa");
    EXPECT_NE(GridText(shown).find("Busiest: Wednesday 14:00"), std::string::npos);
}

// The newest posts of every public area merged, newest first, each field
// under its column's title; the new files of --days the same way, the
// uploader only where the area shows it.
TEST_F(Bulletins, NewPostsAndFilesAreListedNewestFirstUnderTheirTitles) {
    WriteDays({Today(1)});
    WriteCalls({});
    const int32_t t = today.start;
    fixtures::MessageArea lounge = MessageAreaNamed("Lunch Lounge");
    lounge.status = 0x0003; // real names, visible
    fixtures::MessageArea echo = MessageAreaNamed("Echo Deck");
    echo.format = 2;
    echo.type = 3;
    fixtures::MessageArea hidden = MessageAreaNamed("Hidden Hold");
    hidden.status = 0x0000;
    // At 07:00 the latest post of all, and the hidden area's post at 06:00 the next. If either
    // were let through, it would stand in the first row.
    fixtures::Message secret = Post(t + 7 * 3600, "Sly Sid", "Sue", "Psst");
    secret.isPrivate = true;
    fixtures::FileArea quiet = FileAreaNamed("Quiet Uploads");
    quiet.nameAcs = "s100";
    WriteAreas(board,
               {{MessageAreaNamed("Harbour Talk"),
                 {Post(t + 3600, "Deck Hand", "All", "Knots"), secret,
                  Post(t + 5 * 3600, "Old Timer", "Deck Hand", "Re: Knots")}},
                {lounge, {Post(t + 3 * 3600, "Real Rita", "Real Ray", "Lunch on Sunday")}},
                {echo, {Post(t - 86400 + 600, "Far Node", "All", "Links up")}},
                {hidden, {Post(t + 6 * 3600, "Hid Hal", "All", "In the hold")}}},
               {{FileAreaNamed("Open Uploads"),
                 {Listed("CHART.ZIP", "Harbour chart", 9000, t - 20 * 86400, 30, "Open Olga"),
                  Listed("KNOTS.ZIP", "Knots to know", 2048, t - 2 * 86400, 5, "Open Olga"),
                  Listed("ROPES.ZIP", "Ropes and lines", 1536, t + 3600, 3, "Open Olga")}},
                {quiet, {Listed("SAILS.ZIP", "Sail plans", 700, t + 2 * 3600, 0, "Quiet Quinn")}}});
    // Broken down as UTC on purpose: the board's seconds are already its local time, and localtime
    // would shift the expected texts by the time zone of the machine that runs the test.
    auto stamp = [](int32_t seconds, bool clock) {
        const time_t at = time_t(seconds);
        std::tm fields{};
        gmtime_r(&at, &fields);
        char text[24];
        std::snprintf(text, sizeof text, clock ? "%02d/%02d %02d:%02d" : "%02d/%02d",
                      fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min);
        return std::string(text);
    };
    {
        SCOPED_TRACE("newposts");
        const Drawn drawn = Draw(Bulletin::NewPosts);
        ExpectBothShowTheModel(drawn);
        const Grid shown = DecodeMsg(drawn.msg);
        // Three areas because the hidden one is left out. The five messages are three in Harbour
        // Talk, the private one among them, and one each in the other two. Today's three leave out
        // the private post and the one from yesterday.
        EXPECT_EQ(Trimmed(RowBytes(shown, 4)), "Public areas: 3  Messages: 5  Posts today: 3");
        const std::string header = RowBytes(shown, 5);
        const std::size_t at[] = {0,
                                  header.find("Area"),
                                  header.find("From"),
                                  header.find("To "),
                                  header.find("Subject"),
                                  ScreenColumns};
        // Columns are taken from the titles, so they must be there and in order. A title not found
        // gives npos, which cannot be below the entry after it and ends the test here.
        for (std::size_t i = 1; i < std::size(at); ++i)
            ASSERT_LT(at[i - 1], at[i]) << header;
        // Lunch Lounge uses real names, so both its name columns are expected blank while the rest
        // of the post is shown.
        const std::vector<std::vector<std::string>> rows = {
            {stamp(t + 5 * 3600, true), "Harbour Talk", "Old Timer", "Deck Hand", "Re: Knots"},
            {stamp(t + 3 * 3600, true), "Lunch Lounge", "", "", "Lunch on Sunday"},
            {stamp(t + 3600, true), "Harbour Talk", "Deck Hand", "All", "Knots"},
            {stamp(t - 86400 + 600, true), "Echo Deck", "Far Node", "All", "Links up"},
        };
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const std::string row = RowBytes(shown, 7 + int(r));
            for (std::size_t field = 0; field < rows[r].size(); ++field)
                EXPECT_EQ(Cells(row, at[field], at[field + 1]), rows[r][field]) << row;
        }
        // The list starts at row 7 and ends the bulletin, so four posts make 7 + 4 - 1 = 10 rows.
        // A fifth entry or a line after the list would make more.
        EXPECT_EQ(drawn.rows, 7 + int(rows.size()) - 1);
        // The sum of the two finds wraps around and equals 2 * npos, itself wrapped, when both
        // files lack the text. A text found at position p in one of them gives p - 1 instead, so
        // the check fails.
        for (const char* never : {"Real Rita", "Real Ray", "Sly Sid", "Psst", "Hidden Hold",
                                  "Hid Hal", "TEXTOFTHEPOST"})
            EXPECT_EQ(drawn.ans.find(never) + drawn.msg.find(never), 2 * std::string::npos)
                << never;
    }
    {
        SCOPED_TRACE("newfiles");
        const Drawn drawn = Draw(Bulletin::NewFiles, OverDays(3));
        ExpectBothShowTheModel(drawn);
        const Grid shown = DecodeMsg(drawn.msg);
        EXPECT_NE(RowBytes(shown, 2).find("New files of the last 3 days"), std::string::npos);
        // All four files count, CHART.ZIP too, though it is too old for the list. The area that
        // hides its uploaders is still public, so SAILS.ZIP is one of today's two uploads.
        EXPECT_EQ(Trimmed(RowBytes(shown, 4)), "Public areas: 2  Files: 4  Uploads today: 2");
        const std::string header = RowBytes(shown, 5);
        const std::size_t name = header.find("Name");
        // Sizes and downloads are set to the right, so their columns are measured by where the
        // titles end. A name takes at most 12 cells, eight, a dot and three.
        const std::size_t sizeEnd = header.find("Size") + 4;
        const std::size_t dlsEnd = header.find("DLs") + 3;
        const std::size_t description = header.find("Description");
        const std::size_t uploader = header.find("Uploader");
        ASSERT_NE(uploader, std::string::npos) << header;
        // KNOTS.ZIP dates from the first second of the earliest of the three days and is still in.
        // ROPES.ZIP has 1536 bytes, which round up to 2K, beside the 2048 of KNOTS.ZIP, which are
        // exactly 2K.
        const std::vector<std::vector<std::string>> rows = {
            {stamp(t + 2 * 3600, false), "SAILS.ZIP", "700B", "0", "Sail plans", ""},
            {stamp(t + 3600, false), "ROPES.ZIP", "2K", "3", "Ropes and lines", "Open Olga"},
            {stamp(t - 2 * 86400, false), "KNOTS.ZIP", "2K", "5", "Knots to know", "Open Olga"},
        };
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const std::string row = RowBytes(shown, 7 + int(r));
            const std::string fields[] = {Cells(row, 0, name),
                                          Cells(row, name, name + 12),
                                          Cells(row, name + 12, sizeEnd),
                                          Cells(row, sizeEnd, dlsEnd),
                                          Cells(row, description, uploader),
                                          Cells(row, uploader, ScreenColumns)};
            for (std::size_t field = 0; field < rows[r].size(); ++field)
                EXPECT_EQ(fields[field], rows[r][field]) << row;
            // Sizes and downloads stand right under their titles' ends.
            EXPECT_NE(row[sizeEnd - 1], ' ') << row;
            EXPECT_NE(row[dlsEnd - 1], ' ') << row;
        }
        EXPECT_EQ(drawn.rows, 7 + int(rows.size()) - 1) << "CHART.ZIP is older than --days";
        EXPECT_EQ(drawn.msg.find("Quiet Quinn"), std::string::npos);
        EXPECT_EQ(drawn.ans.find("Quiet Quinn"), std::string::npos);
    }
}

// A size in the five cells of its column, from bytes to gigabytes.
TEST_F(Bulletins, NewFileSizesFitTheirColumn) {
    WriteDays({Today(1)});
    WriteCalls({});
    // The cases sit on both sides of each change of unit. Kilobytes round up, so 1025 bytes are 2K
    // and 1048575 are 1024K. Mega- and gigabytes below ten have one decimal; from ten on there is
    // none, and 1073741823 is cut to 1023M instead of rounding to a figure the next unit should
    // show.
    const struct {
        int32_t bytes; // as the listing keeps them: -1 is 4,294,967,295
        const char* shown;
    } cases[] = {
        {0, "0B"},
        {1023, "1023B"},
        {1024, "1K"},
        {1025, "2K"},
        {1048575, "1024K"},
        {1048576, "1.0M"},
        {9961472, "9.5M"},
        {10485760, "10M"},
        {1073741823, "1023M"},
        {1073741824, "1.0G"},
        {-1, "4.0G"},
    };
    std::vector<fixtures::ListedFile> files;
    // A minute between uploads settles their order. With eleven cases, the first stands in row 7 +
    // 10 = 17 and the last in row 7.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        files.push_back(Listed("FILE" + std::to_string(i) + ".ZIP", "A file", cases[i].bytes,
                               today.start + 60 * int32_t(i), 0, ""));
    WriteAreas(board, {}, {{FileAreaNamed("Sizes"), files}});
    const Drawn drawn = Draw(Bulletin::NewFiles);
    const Grid shown = DecodeMsg(drawn.msg);
    const std::string header = RowBytes(shown, 5);
    const std::size_t name = header.find("Name");
    const std::size_t sizeEnd = header.find("Size") + 4;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].shown);
        // Newest first: the last case on the first row.
        const std::string row = RowBytes(shown, 7 + int(std::size(cases) - 1 - i));
        EXPECT_EQ(Cells(row, name, name + 12), "FILE" + std::to_string(i) + ".ZIP") << row;
        EXPECT_EQ(Cells(row, name + 12, sizeEnd), cases[i].shown) << row;
    }
}

// The longest texts an area, a post or a listing holds are cut to their
// columns, never wrapped; more posts and files than rows fill 23 rows
// with the newest (the files whatever --top, which bounds only each
// area's own list), and column 80 stays blank.
TEST_F(Bulletins, NewPostsAndFilesCutLongFieldsAndFit79By23) {
    WriteDays({Today(1)});
    WriteCalls({});
    std::vector<PostedArea> posted;
    for (int a = 0; a < 3; ++a) {
        PostedArea area{MessageAreaNamed(std::string(40, char('A' + a))), {}};
        for (int p = 0; p < 10; ++p) {
            // The age runs on across the areas: 0 to 9 in the first, 10 to 19 in the second, 20 to
            // 29 in the third. It also starts the sender's name and the subject, so a cut field
            // still tells which post it came from.
            const int age = a * 10 + p; // minutes before 12:00; 0 the newest
            area.posts.push_back(
                Post(today.start + 12 * 3600 - age * 60, std::to_string(age) + std::string(36, 'F'),
                     std::string(36, 'T'), std::to_string(age) + std::string(71, 'S')));
        }
        posted.push_back(area);
    }
    // Uploaded one minute after another, so number 24 is the newest. The list has 17 rows, 7 to
    // 23, and ends with number 8.
    std::vector<fixtures::ListedFile> files;
    for (int f = 0; f < 25; ++f) {
        char name[16];
        std::snprintf(name, sizeof name, "LONGNM%02d.ZIP", f);
        files.push_back(Listed(name, std::to_string(f) + std::string(45, 'D'), 2000000000,
                               today.start + f * 60, 65535, std::string(36, 'U')));
    }
    WriteAreas(board, posted, {{FileAreaNamed(std::string(40, 'L')), files}});
    ReportOptions options;
    options.top = 5;
    for (const Bulletin bulletin : areaBulletins) {
        SCOPED_TRACE(BulletinName(bulletin));
        const Drawn drawn = Draw(bulletin, options);
        ASSERT_EQ(snapshot.fileAreas.size(), 1u);
        // --top bounds this list at 5, yet the bulletin below is expected to show 17 files, so it
        // cannot be drawn from this list alone.
        EXPECT_EQ(snapshot.fileAreas[0].newUploads.size(), 5u);
        ExpectBothShowTheModel(drawn);
        EXPECT_EQ(drawn.rows, BulletinRows);
        const Grid shown = DecodeAnsThroughTerminal(drawn.ans);
        for (int row = 1; row <= ScreenRows; ++row)
            EXPECT_EQ(RowBytes(shown, row).substr(79), " ") << "column 80 of row " << row;
        const std::string header = RowBytes(shown, 5);
        for (int r = 7; r <= BulletinRows; ++r) {
            const std::string row = RowBytes(shown, r);
            // Row 7 holds the newest entry, 0. For posts this is the age itself: row 17 holds age
            // 10, the first post of the second area, whose name consists of B.
            const std::size_t newest = std::size_t(r - 7);
            if (bulletin == Bulletin::NewPosts) {
                // The newest 17 posts, taken across the areas, each cut.
                const std::size_t area = header.find("Area");
                const std::size_t from = header.find("From");
                const std::size_t to = header.find("To ");
                const std::size_t subject = header.find("Subject");
                const std::string age = std::to_string(newest);
                // The two taken off are the blanks between the columns. Dividing the age by the
                // ten posts of an area gives the area's letter.
                EXPECT_EQ(Cells(row, area, from),
                          std::string(from - area - 2, char('A' + newest / 10)))
                    << row;
                EXPECT_EQ(Cells(row, from, to),
                          (age + std::string(36, 'F')).substr(0, to - from - 2))
                    << row;
                EXPECT_EQ(Cells(row, to, subject), std::string(subject - to - 2, 'T')) << row;
                EXPECT_EQ(Cells(row, subject, 79),
                          (age + std::string(71, 'S')).substr(0, 79 - subject))
                    << row;
                EXPECT_GE(79 - subject, 18u) << "the subject keeps room";
                // Fields cut to their columns still stand two blanks apart.
                for (const std::size_t next : {from, to, subject})
                    EXPECT_EQ(row.substr(next - 2, 2), "  ") << row;
            } else {
                const std::size_t description = header.find("Description");
                const std::size_t uploader = header.find("Uploader");
                ASSERT_NE(uploader, std::string::npos) << header;
                char name[16];
                std::snprintf(name, sizeof name, "LONGNM%02d.ZIP", int(24 - newest));
                EXPECT_NE(row.find(name), std::string::npos) << row;
                // 2000000000 bytes are 1.86 gigabytes of 1024 * 1024 * 1024, shown as 1.9G, and
                // 65535 is the largest count the downloads' field can hold.
                EXPECT_NE(row.find(" 1.9G  65535  "), std::string::npos) << row;
                EXPECT_EQ(Cells(row, description, uploader),
                          (std::to_string(24 - newest) + std::string(45, 'D'))
                              .substr(0, uploader - description - 2))
                    << row;
                EXPECT_EQ(Cells(row, uploader, 79), std::string(79 - uploader, 'U')) << row;
                EXPECT_EQ(row.substr(uploader - 2, 2), "  ") << row;
            }
        }
    }
}

// No area, no area callers may see, or nothing in them: one line that
// says so under the heading, no empty table.
TEST_F(Bulletins, NothingNewIsOneLine) {
    WriteDays({Today(1)});
    WriteCalls({});
    const int32_t t = today.start;
    fixtures::MessageArea hidden = MessageAreaNamed("Hidden Hold");
    hidden.status = 0x0000;
    fixtures::FileArea hiddenFiles = FileAreaNamed("Hidden Files");
    hiddenFiles.status = 0x00;
    fixtures::Message privateOne = Post(t + 60, "Sly Sid", "Sue", "Psst");
    privateOne.isPrivate = true;
    const struct Case {
        const char* what;
        bool areas; // MAREAS.DAT and FAREAS.DAT there
        std::vector<PostedArea> posted;
        std::vector<ListedArea> listed;
        int days;
        const char* posts; // row 4 of newposts
        const char* files; // row 4 of newfiles
    } cases[] = {
        {"no areas files",
         false,
         {},
         {},
         14,
         "Nothing new: this board has no public message areas.",
         "Nothing new: this board has no public file areas."},
        {"only hidden areas",
         true,
         {{hidden, {Post(t + 60, "Hid Hal", "All", "In the hold")}}},
         {{hiddenFiles, {Listed("HID.ZIP", "Hid", 10, t + 60, 0, "Hid Hal")}}},
         14,
         "Nothing new: this board has no public message areas.",
         "Nothing new: this board has no public file areas."},
        {"empty bases, a private post, old files",
         true,
         {{MessageAreaNamed("Quiet Talk"), {privateOne}}, {MessageAreaNamed("Empty Talk"), {}}},
         {{FileAreaNamed("Old Files"), {Listed("OLD.ZIP", "Old", 10, t - 3 * 86400, 0, "")}}},
         3,
         "Nothing new: no posts yet in the public message areas.",
         "Nothing new: no uploads in the last 3 days."},
        {"a file of yesterday, --days 1",
         true,
         {},
         {{FileAreaNamed("Old Files"), {Listed("OLD.ZIP", "Old", 10, t - 60, 0, "")}}},
         1,
         "Nothing new: this board has no public message areas.",
         "Nothing new: no uploads today."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one board, so the files of the case before must go, or "no areas files"
        // would find them on a later run over the same board. Removing a file that is not there
        // fails without harm.
        std::remove(board.Data("MAREAS.DAT").c_str());
        std::remove(board.Data("FAREAS.DAT").c_str());
        if (c.areas) WriteAreas(board, c.posted, c.listed);
        for (const Bulletin bulletin : areaBulletins) {
            SCOPED_TRACE(BulletinName(bulletin));
            const Drawn drawn = Draw(bulletin, OverDays(c.days));
            ExpectBothShowTheModel(drawn);
            // The line that says so is row 4 and the last one: neither titles nor an empty table
            // may follow it.
            EXPECT_EQ(drawn.rows, 4);
            const Grid shown = DecodeMsg(drawn.msg);
            EXPECT_EQ(Trimmed(RowBytes(shown, 4)),
                      bulletin == Bulletin::NewPosts ? c.posts : c.files);
            for (const char* never : {"Sly Sid", "Psst", "Hid Hal", "Hidden"})
                EXPECT_EQ(drawn.msg.find(never), std::string::npos) << never;
        }
    }
}

TEST(BulletinOptions, CommandLinesAndDosNames) {
    // The 8.3 rule applies to --output for the two bulletin formats only, and only to the name
    // after the last slash, backslash or drive colon, so "C:BULLET" passes and a long html name
    // does too. Bulletin names are matched by case: "newfiles" is known, "NewFiles" is not.
    const struct {
        std::vector<const char*> args;
        int code;
        Bulletin bulletin;
    } cases[] = {
        {{"--format", "ans"}, ReportOk, Bulletin::Today},
        {{"--format", "msg", "--bulletin", "callers"}, ReportOk, Bulletin::Callers},
        {{"--format", "ans", "--bulletin", "top"}, ReportOk, Bulletin::Top},
        {{"--format", "ans", "--bulletin", "usage", "--days", "30"}, ReportOk, Bulletin::Usage},
        {{"--format", "msg", "--bulletin", "newposts"}, ReportOk, Bulletin::NewPosts},
        {{"--format", "ans", "--bulletin", "newfiles", "--days", "7"},
         ReportOk,
         Bulletin::NewFiles},
        {{"--format", "ans", "--bulletin", "NewFiles"}, ReportUsage, Bulletin::Today},
        {{"--format", "ans", "--output", "C:\\TG\\TEXT\\BULLET1.ANS"}, ReportOk, Bulletin::Today},
        {{"--format", "msg", "--output", "/srv/tg/text/bullet1.msg"}, ReportOk, Bulletin::Today},
        {{"--format", "ans", "--output", "C:BULLET"}, ReportOk, Bulletin::Today},
        {{"--bulletin", "today"}, ReportUsage, Bulletin::Today},
        {{"--format", "ans", "--bulletin", "weather"}, ReportUsage, Bulletin::Today},
        {{"--format", "ans", "--output", "C:\\TG\\TEXT\\BULLETIN1.ANS"},
         ReportUsage,
         Bulletin::Today},
        {{"--format", "ans", "--output", "text/bullet1.ansi"}, ReportUsage, Bulletin::Today},
        {{"--format", "msg", "--output", "text/bul let.msg"}, ReportUsage, Bulletin::Today},
        {{"--format", "msg", "--output", "text/.msg"}, ReportUsage, Bulletin::Today},
        {{"--format", "msg", "--output", "C:\\TG\\TEXT\\"}, ReportUsage, Bulletin::Today},
        {{"--format", "html", "--output", "a-long-page-name.html"}, ReportOk, Bulletin::Today},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv = {const_cast<char*>("vqreport")};
        std::string line;
        for (const char* arg : c.args) {
            argv.push_back(const_cast<char*>(arg));
            line += std::string(" ") + arg;
        }
        // The closing null pointer, as main's argv has it. It is not an argument, so the count
        // passed below is one less than the vector's size.
        argv.push_back(nullptr);
        SCOPED_TRACE(line);
        // New for each case, so an option set by one command line cannot carry over into the next.
        ReportOptions options;
        ParsedCommand command;
        ReportError error;
        EXPECT_EQ(ParseReportOptions(int(argv.size() - 1), argv.data(), options, command, error),
                  c.code)
            << error.message;
        // After a refused command line the bulletin's value means nothing, so the table's entry
        // for it is only a filler there.
        if (c.code == ReportOk) {
            EXPECT_EQ(options.bulletin, c.bulletin);
        }
    }
    for (const char* name : {"BULLET1.ANS", "b.m", "BULLET10", "A-B_C~1.TXT", "bullet1.msg"})
        EXPECT_TRUE(IsDosShortName(name)) << name;
    // In order: no name at all, four letters of extension, nine of name, two dots, a dot with
    // nothing after it, nothing before the dot, a blank, a wildcard, and a byte beyond ASCII.
    for (const char* name : {"", "BULLET1.ANSI", "BULLETIN1.ANS", "A.B.C", "NAME.", ".ANS",
                             "bul let.msg", "a*b.ans", "caf\x82.ans"})
        EXPECT_FALSE(IsDosShortName(name)) << name;
}

} // namespace
