// --format atom: the board's newest public posts and new files as one Atom
// feed (RFC 4287) for feed readers. Each entry's id is a tag: URI (RFC 4151)
// made of the board id, the area and the message number or file name, so it
// stays the same from run to run; times are UTC; a post's subject is its
// title, and no message text is in the feed, only who wrote to whom where.
#include "formats.h"
#include "reportoptions.h"
#include "snapshot.h"

#include "programinfo.h"
#include "reporttext.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace report {

namespace {

// The tag's authority: the board id as a DNS label, letters and digits
// with '-' between them.
std::string TagAuthority(const std::string& boardId) {
    std::string name;
    for (const char ch : boardId) {
        const bool alphaNum =
            (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
        if (alphaNum)
            name += char(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        else if (!name.empty() && name.back() != '-')
            name += '-';
    }
    while (!name.empty() && name.back() == '-')
        name.pop_back();
    return name.empty() ? "board" : name;
}

// The tag's specific part may hold only unreserved characters and a few
// others: anything else of a file name goes as %XX.
void AppendTagPart(std::string& out, const std::string& cp437) {
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : cp437) {
        const uint8_t byte = uint8_t(ch);
        const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                           (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' || ch == '_' ||
                           ch == '~';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
}

// "2026-12-23T13:05:00Z" of board seconds, the board's clock being local.
std::string UtcText(int32_t boardSeconds) {
    const time_t board = time_t(boardSeconds);
    std::tm fields{};
    gmtime_r(&board, &fields);
    fields.tm_isdst = -1;
    const time_t unix = mktime(&fields);
    std::tm utc{};
    gmtime_r(&unix, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string UtcTextOfUnix(int64_t unixSeconds) {
    const time_t at = time_t(unixSeconds);
    std::tm utc{};
    gmtime_r(&at, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

struct FeedEntry {
    int32_t when = 0; // board seconds
    const ReportMessageArea* messageArea = nullptr;
    const ReportPost* post = nullptr;
    const ReportFileArea* fileArea = nullptr;
    const ReportUpload* upload = nullptr;
};

// --feed-area narrows the areas the pass gave; it can add none.
bool InFeed(const ReportMessageArea& area, const ReportOptions& options) {
    return options.feedAreas.empty() ||
           std::find(options.feedAreas.begin(), options.feedAreas.end(), area.number) !=
               options.feedAreas.end();
}

void AppendElement(std::string& out, const char* name, const std::string& cp437) {
    out += '<';
    out += name;
    out += '>';
    AppendMarkupText(out, cp437);
    out += "</";
    out += name;
    out += ">\n";
}

void AppendPost(std::string& out, const std::string& tag, const FeedEntry& e) {
    const ReportMessageArea& area = *e.messageArea;
    const ReportPost& post = *e.post;
    out += "<entry>\n<id>" + tag + "post/" + std::to_string(area.number) + "/" +
           std::to_string(post.number) + "</id>\n";
    AppendElement(out, "title", post.subject.empty() ? std::string("(no subject)") : post.subject);
    out += "<updated>" + UtcText(post.written) + "</updated>\n";
    // No name leaves an area of real names: the area stands as the author.
    out += "<author>";
    AppendElement(out, "name", area.realNames || post.from.empty() ? area.name : post.from);
    out += "</author>\n<category term=\"post\"/>\n<content type=\"text\">";
    std::string words = "A post in " + area.name;
    if (!area.realNames) words += " from " + post.from + " to " + post.to;
    AppendMarkupText(out, words + ".");
    out += "</content>\n</entry>\n";
}

void AppendUpload(std::string& out, const std::string& tag, const FeedEntry& e) {
    const ReportFileArea& area = *e.fileArea;
    const ReportUpload& upload = *e.upload;
    out += "<entry>\n<id>" + tag + "upload/" + std::to_string(area.number) + "/";
    AppendTagPart(out, upload.fileName);
    out += "/" + std::to_string(upload.uploaded) + "</id>\n";
    std::string title = upload.fileName;
    if (!upload.description.empty()) title += ": " + upload.description;
    AppendElement(out, "title", title);
    out += "<updated>" + UtcText(upload.uploaded) + "</updated>\n<author>";
    AppendElement(out, "name",
                  area.uploadersShown && !upload.uploader.empty() ? upload.uploader : area.name);
    out += "</author>\n<category term=\"upload\"/>\n<content type=\"text\">";
    AppendMarkupText(out,
                     "A new file in " + area.name + ", " + std::to_string(upload.size) + " bytes.");
    out += "</content>\n</entry>\n";
}

} // namespace

void WriteAtom(const BoardSnapshot& snapshot, const ReportOptions& options, std::string& out) {
    WriteAtomFeed(snapshot, options, AtomFeed::Both, out);
}

void WriteAtomFeed(const BoardSnapshot& snapshot, const ReportOptions& options, AtomFeed feed,
                   std::string& out) {
    std::vector<FeedEntry> entries;
    if (feed != AtomFeed::Uploads) {
        for (const ReportMessageArea& area : snapshot.messageAreas) {
            if (!InFeed(area, options)) continue;
            for (const ReportPost& post : area.newest)
                entries.push_back(FeedEntry{post.written, &area, &post, nullptr, nullptr});
        }
    }
    if (feed != AtomFeed::Posts) {
        for (const ReportFileArea& area : snapshot.fileAreas) {
            for (const ReportUpload& upload : area.newUploads)
                entries.push_back(FeedEntry{upload.uploaded, nullptr, nullptr, &area, &upload});
        }
    }
    // Newest first; the order of equal times is the areas' and the files'.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const FeedEntry& a, const FeedEntry& b) { return a.when > b.when; });
    if (entries.size() > AtomEntriesMost) entries.resize(AtomEntriesMost);

    const std::string tag =
        "tag:" + TagAuthority(BoardIdOf(snapshot.boardName, options)) + ",2026:";
    static const char* const ids[] = {"posts", "uploads", "feed"};
    static const char* const titles[] = {": new posts", ": new files", ": new posts and files"};
    out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n<id>" +
           tag + ids[int(feed)] + "</id>\n";
    AppendElement(out, "title", snapshot.boardName + titles[int(feed)]);
    out += "<updated>" +
           (entries.empty() ? UtcTextOfUnix(snapshot.generated) : UtcText(entries.front().when)) +
           "</updated>\n<author>";
    AppendElement(out, "name", snapshot.boardName);
    out += "</author>\n<generator version=\"";
    out += ProjectVersion;
    out += "\">vqreport</generator>\n";
    for (const FeedEntry& entry : entries) {
        if (entry.post != nullptr)
            AppendPost(out, tag, entry);
        else
            AppendUpload(out, tag, entry);
    }
    out += "</feed>\n";
}

} // namespace report
