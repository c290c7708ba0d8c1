// The planted areas: every secret a word of its own, so a test finds it
// in any output whatever the format does around it.
#include "areasboard.h"

#include "areafiles.h"

#include <sys/stat.h>

namespace {

// Plants message bases, file listings and the two area tables on a fixture board, so that text a
// report may show stands beside marker words it must not. The small helpers build one message or
// listed file and write one base or listing. WriteMarkedAreas calls them for the files under MSGS/
// and FILES/, then builds MAREAS.DAT and FAREAS.DAT as strings of records whose fileName fields
// point back to those files. The base names in the two halves must therefore agree. It returns the
// markers and the public texts for a test to search for.
fixtures::Message Post(int32_t written, const std::string& from, const std::string& to,
                       const std::string& subject, const std::string& text) {
    fixtures::Message m;
    m.written = written;
    m.from = from;
    m.to = to;
    m.subject = subject;
    m.text = text + "\r";
    return m;
}

// The three files come out of a single JamBase call and share one base name. An area record must
// carry that same name in its fileName field.
void WriteJam(const fixtures::Board& board, const std::string& name,
              const std::vector<fixtures::Message>& messages) {
    const fixtures::JamFiles jam = fixtures::JamBase(messages);
    fixtures::WriteFile(board.Path("MSGS/" + name + ".JHR"), jam.jhr);
    fixtures::WriteFile(board.Path("MSGS/" + name + ".JDX"), jam.jdx);
    fixtures::WriteFile(board.Path("MSGS/" + name + ".JDT"), jam.jdt);
}

void WriteSquish(const fixtures::Board& board, const std::string& name,
                 const std::vector<fixtures::Message>& messages) {
    const fixtures::SquishFiles squish = fixtures::SquishBase(messages);
    fixtures::WriteFile(board.Path("MSGS/" + name + ".SQD"), squish.sqd);
    fixtures::WriteFile(board.Path("MSGS/" + name + ".SQI"), squish.sqi);
}

// Writes the .FB file every time, but the .FBE file only when FileListing returned something for
// it. An empty result leaves no .FBE file behind, not one of zero length.
void WriteListing(const fixtures::Board& board, const std::string& name,
                  const std::vector<fixtures::ListedFile>& files) {
    const fixtures::ListingFiles listing = fixtures::FileListing(files);
    fixtures::WriteFile(board.Path("FILES/" + name + ".FB"), listing.fb);
    if (!listing.fbe.empty())
        fixtures::WriteFile(board.Path("FILES/" + name + ".FBE"), listing.fbe);
}

fixtures::ListedFile Listed(const std::string& name, const std::string& description,
                            int32_t uploaded, uint16_t downloads, const std::string& uploader) {
    fixtures::ListedFile f;
    f.name = name;
    f.description = description;
    // The size follows from the length of the name, so it is the same on every run: "ROPES.ZIP"
    // has 9 characters and gets 1000 + 900 = 1900 bytes.
    f.size = 1000 + int32_t(name.size()) * 100;
    f.uploaded = uploaded;
    f.downloads = downloads;
    f.uploader = uploader;
    return f;
}

} // namespace

MarkedAreas WriteMarkedAreas(const fixtures::Board& board, const fixtures::Day& today) {
    MarkedAreas marked;
    // A new marker must be added here as well as planted below, or no test will look for it.
    // ACSUPLOADERMARK is also the tail of LISTACSUPLOADERMARK, so a plain search for the shorter
    // word finds the longer one too.
    marked.secrets = {
        "JDTTEXTMARK",        "SQUISHTEXTMARK",     "PRIVATESUBJECTMARK", "PRIVATEFROMMARK",
        "PRIVATETOMARK",      "DELETEDSUBJECTMARK", "PRIVATEAREAMARK",    "PRIVATEAREAPOSTMARK",
        "HIDDENAREAMARK",     "HIDDENAREAPOSTMARK", "REALFROMMARK",       "REALTOMARK",
        "SQUISHPRIVATEMARK",  "ACSUPLOADERMARK",    "HIDDENFILEAREAMARK", "HIDDENFILEMARK",
        "HIDDENUPLOADERMARK", "READACSAREAMARK",    "READACSPOSTMARK",    "LISTACSAREAMARK",
        "LISTACSFILEMARK",    "LISTACSUPLOADERMARK"};
    marked.shown = {"Harbour Talk", "Re: Weather at sea", "Deck Hand",     "Old Timer",
                    "Lunch Lounge", "Lunch on Sunday",    "Echo Deck",     "Open Uploads",
                    "ROPES.ZIP",    "Open Uploader",      "Quiet Uploads", "SAILS.ZIP"};
    ::mkdir(board.Path("MSGS").c_str(), 0755);
    ::mkdir(board.Path("FILES").c_str(), 0755);
    // All times below are offsets in seconds from the start of today: t + 9 * 3600 is nine hours
    // into the day, and t - 2 * 86400 is two days before its start.
    const int32_t t = today.start;

    fixtures::Message privateOne = Post(t + 10 * 3600, "PRIVATEFROMMARK", "PRIVATETOMARK",
                                        "PRIVATESUBJECTMARK", "JDTTEXTMARK");
    privateOne.isPrivate = true;
    fixtures::Message deleted =
        Post(t + 11 * 3600, "Gone Gary", "All", "DELETEDSUBJECTMARK", "JDTTEXTMARK");
    deleted.deleted = true;
    // Of these five, the one from two days back is public but old, and the private and deleted
    // ones fall between today's two public posts. That leaves 2 public messages for today, with
    // the 12:00 one the newest.
    WriteJam(board, "HARBOUR",
             {Post(t - 2 * 86400, "Old Timer", "All", "Weather at sea", "JDTTEXTMARK"),
              Post(t + 9 * 3600, "Deck Hand", "All", "Knots", "JDTTEXTMARK"), privateOne, deleted,
              Post(t + 12 * 3600, "Deck Hand", "Old Timer", "Re: Weather at sea", "JDTTEXTMARK")});
    WriteJam(board, "PRIVATE",
             {Post(t + 3600, "Sue", "Sam", "PRIVATEAREAPOSTMARK", "JDTTEXTMARK")});
    WriteSquish(board, "HIDDEN",
                {Post(t + 3600, "Sue", "Sam", "HIDDENAREAPOSTMARK", "SQUISHTEXTMARK")});
    WriteJam(board, "LOUNGE",
             {Post(t + 8 * 3600, "REALFROMMARK", "REALTOMARK", "Lunch on Sunday", "JDTTEXTMARK")});
    fixtures::Message squishPrivate =
        Post(t + 7 * 3600, "Sue", "Sam", "SQUISHPRIVATEMARK", "SQUISHTEXTMARK");
    squishPrivate.isPrivate = true;
    // The private message is the newest in this base, at 7 hours against 6 for the public one.
    // Code that took the last message without looking at its flag would bring out
    // SQUISHPRIVATEMARK.
    WriteSquish(board, "ECHODECK",
                {Post(t - 86400, "Far Node", "All", "Links up", "SQUISHTEXTMARK"),
                 Post(t + 6 * 3600, "Far Node", "All", "Links down", "SQUISHTEXTMARK"),
                 squishPrivate});
    WriteJam(board, "MEMBERS",
             {Post(t + 5 * 3600, "Sue", "All", "READACSPOSTMARK", "JDTTEXTMARK")});

    std::string areas;
    // One record is reused for all six areas, so a field keeps its value until it is set again.
    // Moving or inserting an area changes what the later ones inherit, and also their area
    // numbers, which follow the order of the records.
    fixtures::MessageArea area;
    area.msgPath = "C:\\MSGS\\";
    area.name = "Harbour Talk";
    area.fileName = "HARBOUR";
    areas += fixtures::MessageAreaRecord(area);
    area.name = "PRIVATEAREAMARK";
    area.fileName = "PRIVATE";
    // Apart from its name and file, this is the only field that differs from the first area. It is
    // set back to 1 for the next one.
    area.post = 2;
    areas += fixtures::MessageAreaRecord(area);
    area.name = "HIDDENAREAMARK";
    area.fileName = "HIDDEN";
    // Format 2 goes with the bases written by WriteSquish and format 1 with those from WriteJam.
    // The two must be changed together.
    area.format = 2;
    area.post = 1;
    area.status = 0x0000;
    areas += fixtures::MessageAreaRecord(area);
    area.name = "Lunch Lounge";
    area.fileName = "LOUNGE";
    area.format = 1;
    area.status = 0x0003;
    areas += fixtures::MessageAreaRecord(area);
    area.name = "Echo Deck";
    area.fileName = "ECHODECK";
    area.format = 2;
    area.type = 3;
    area.status = 0x0002;
    areas += fixtures::MessageAreaRecord(area);
    area.name = "READACSAREAMARK";
    area.fileName = "MEMBERS";
    area.format = 1;
    area.type = 1;
    area.readAcs = "s20";
    areas += fixtures::MessageAreaRecord(area);
    fixtures::WriteFile(board.Data("MAREAS.DAT"), areas);

    WriteListing(board, "OPEN",
                 {Listed("CHART.ZIP", "Harbour chart", t - 20 * 86400, 30, "Open Uploader"),
                  Listed("KNOTS.ZIP", "Knots to know", t - 2 * 86400 + 3600, 5, "Open Uploader"),
                  Listed("ROPES.ZIP", "Ropes and lines", t + 3600, 0, "Open Uploader")});
    WriteListing(board, "QUIET",
                 {Listed("SAILS.ZIP", "Sail plans", t + 2 * 3600, 7, "ACSUPLOADERMARK")});
    WriteListing(board, "HIDDEN",
                 {Listed("HIDDENFL.ZIP", "HIDDENFILEMARK", t + 3600, 3, "HIDDENUPLOADERMARK")});
    WriteListing(board, "MEMBERS",
                 {Listed("MEMBERS.ZIP", "LISTACSFILEMARK", t + 3600, 3, "LISTACSUPLOADERMARK")});
    std::string fileAreas;
    fixtures::FileArea fileArea;
    // The path is set once and kept by all four file areas. As above, the record is reused, so
    // each area resets what it must not inherit.
    fileArea.path = fileArea.filePath = "C:\\FILES\\";
    fileArea.description = "Open Uploads";
    fileArea.fileName = "OPEN";
    fileAreas += fixtures::FileAreaRecord(fileArea);
    fileArea.description = "Quiet Uploads";
    fileArea.fileName = "QUIET";
    fileArea.nameAcs = "s100";
    fileAreas += fixtures::FileAreaRecord(fileArea);
    fileArea.description = "HIDDENFILEAREAMARK";
    fileArea.fileName = "HIDDEN";
    // Clears the nameacs of the area before, so this area differs from the open one by its status
    // alone.
    fileArea.nameAcs = "";
    fileArea.status = 0x00;
    fileAreas += fixtures::FileAreaRecord(fileArea);
    fileArea.description = "LISTACSAREAMARK";
    fileArea.fileName = "MEMBERS";
    fileArea.status = 0x02;
    fileArea.listAcs = "s20";
    fileAreas += fixtures::FileAreaRecord(fileArea);
    fixtures::WriteFile(board.Data("FAREAS.DAT"), fileAreas);
    return marked;
}
