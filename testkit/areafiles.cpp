// Area file images, field by field at the published offsets; bases written
// as their writers leave them: JAM headers with their subfields and the
// texts apart, Squish frames chained from the first to the last.
#include "areafiles.h"

#include "hostfiles.h"

#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fixtures {

// The record starts as 380 zero bytes and each field is put at its fixed offset, so whatever is
// not set here stays zero. Text offsets step by capacity plus one: a 40-character field at 0 is
// followed by one at 41, so changing a capacity would shift every field behind it.
std::string MessageAreaRecord(const MessageArea& a) {
    std::string r(380, '\0');
    PutString(r, 0, 40, a.name);
    PutString(r, 41, 40, a.msgPath);
    PutString(r, 82, 8, a.fileName);
    PutString(r, 91, 8, a.infoFile);
    PutString(r, 100, 40, a.readAcs);
    PutString(r, 141, 40, a.postAcs);
    PutString(r, 182, 40, a.sysopAcs);
    PutString(r, 223, 40, a.netAcs);
    PutWord(r, 264, a.maxMsgs);
    PutWord(r, 266, a.maxDays);
    PutWord(r, 268, a.status);
    r[270] = char(a.format);
    r[271] = char(a.type);
    r[272] = char(a.anonymous);
    r[273] = char(a.post);
    PutString(r, 274, 50, a.origin);
    r[325] = 0x0F; // colours
    r[326] = 0x07;
    PutLong(r, 331, a.createDate);
    PutLong(r, 335, 0);
    r[339] = 0x07;
    return r;
}

// Built like the message area record, but 411 bytes long. The offsets are absolute, so the order
// of the calls does not matter; only the offsets and capacities must agree.
std::string FileAreaRecord(const FileArea& a) {
    std::string r(411, '\0');
    PutString(r, 0, 40, a.description);
    PutString(r, 41, 8, a.fileName);
    PutString(r, 50, 8, a.infoFile);
    PutString(r, 59, 40, a.path);
    PutString(r, 100, 3, a.archiveType);
    r[105] = char(a.status);
    PutString(r, 106, 40, a.sysopAcs);
    PutString(r, 147, 40, a.listAcs);
    PutString(r, 188, 40, a.nameAcs);
    PutString(r, 229, 40, a.ulAcs);
    PutString(r, 270, 40, a.dlAcs);
    r[311] = 1;
    PutString(r, 312, 11, a.cdLabel);
    PutLong(r, 324, a.createDate);
    PutString(r, 328, 40, a.filePath);
    return r;
}

namespace {

// The data length goes into the 8-byte head at offset 4, and the data follows without terminator
// or filling. "Ann" therefore adds 11 bytes, and a reader reaches the next subfield only through
// that length.
void AppendSubfield(std::string& to, uint16_t id, const std::string& data) {
    std::string field(8, '\0');
    PutWord(field, 0, id);
    PutLong(field, 4, int32_t(data.size()));
    to += field;
    to += data;
}

// A DOS date and time of board seconds: date word, then time word.
std::string DosStamp(int32_t seconds) {
    // Broken down as UTC, so the same seconds give the same stamp whatever time zone the host runs
    // in.
    const time_t at = time_t(seconds);
    struct tm t {};
    gmtime_r(&at, &t);
    std::string stamp(4, '\0');
    // Years count from 1980 in the bits above 9, the month from 1 in bits 5 to 8, the day below. 1
    // January 1997 gives 17 << 9 | 1 << 5 | 1 = 8737.
    PutWord(stamp, 0, uint16_t((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday));
    // Seconds are kept in steps of two, so an odd second is lost: 12:34:57 stores 28 in the low
    // five bits and reads back as 12:34:56.
    PutWord(stamp, 2, uint16_t(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2));
    return stamp;
}

// Fills the whole field: shorter text is followed by zeros, longer text is cut at capacity. Text
// that fills the field exactly has no zero behind it. The record must already reach offset +
// capacity, as nothing here makes it grow.
void PutPadded(std::string& record, std::size_t offset, std::size_t capacity,
               const std::string& text) {
    for (std::size_t i = 0; i < capacity; ++i)
        record[offset + i] = i < text.size() ? text[i] : '\0';
}

// One JAM message: its header with the subfields, and its index entry.
struct JamMessage {
    // The header is the fixed 76 bytes with the subfields directly behind; the entry is the 8
    // bytes that go into the index.
    std::string header, entry;
};
// Only builds bytes. Both offsets are the places where the caller is about to put the text and the
// header, so they must be the ends of those files before this message is added.
JamMessage JamMessageOf(const Message& m, uint32_t number, std::size_t textOffset,
                        std::size_t headerOffset) {
    std::string subfields;
    AppendSubfield(subfields, 0, "1:234/5");
    AppendSubfield(subfields, 2, m.from);
    AppendSubfield(subfields, 3, m.to);
    AppendSubfield(subfields, 4, "1:234/5 " + std::to_string(0x1000 + number));
    AppendSubfield(subfields, 6, m.subject);
    std::string h(76, '\0');
    h.replace(0, 4, std::string("JAM\0", 4));
    PutWord(h, 4, 1);
    // Counts the subfields alone, without the 76 fixed bytes, so the header's full extent is 76
    // plus this value.
    PutLong(h, 8, int32_t(subfields.size()));
    PutLong(h, 16, int32_t(0x5EED0000 + number));
    PutLong(h, 36, m.written);
    PutLong(h, 40, m.written + 60);
    // A number set in the message wins over its place in the base; 0 means that the running number
    // is used.
    PutLong(h, 48, int32_t(m.number != 0 ? m.number : number));
    uint32_t attribute = 0x00000001; // local
    if (m.isPrivate) attribute |= 0x00000004;
    if (m.deleted) attribute |= 0x80000000;
    PutLong(h, 52, int32_t(attribute));
    PutLong(h, 60, int32_t(textOffset));
    PutLong(h, 64, int32_t(m.text.size()));
    JamMessage message;
    message.header = h + subfields;
    message.entry.assign(8, '\0');
    PutLong(message.entry, 0, int32_t(0x0C0FFEE0 + number));
    // A deleted message keeps its index slot, so later messages keep their positions, but the slot
    // holds -1 instead of an offset unless the message is to stay indexed.
    PutLong(message.entry, 4, m.deleted && !m.deletedStillIndexed ? -1 : int32_t(headerOffset));
    return message;
}

// One Squish frame: its frame header (unlinked), message header, control
// and text.
std::string SquishFrameOf(const Message& m, uint32_t uid) {
    // The closing zero byte is part of the string, so it is counted in control.size() below. For
    // uid 1 the line ends in 8193, which is 0x2001 in decimal.
    const std::string control = "\x01MSGID: 1:234/5 " + std::to_string(0x2000 + uid) + '\0';
    std::string x(238, '\0');
    PutLong(x, 0, m.isPrivate ? 0x0001 | 0x0100 : 0x0100); // private, local
    PutPadded(x, 4, 36, m.from);
    PutPadded(x, 40, 36, m.to);
    PutPadded(x, 76, 72, m.subject);
    PutWord(x, 148, 1); // zone 1, net 234, node 5
    PutWord(x, 150, 234);
    PutWord(x, 152, 5);
    x.replace(164, 4, DosStamp(m.written));
    x.replace(168, 4, DosStamp(m.written + 60));
    PutLong(x, 214, int32_t(uid));
    PutPadded(x, 218, 20, "01 Jan 97  00:00:00");
    // Covers message header, control and text but not the 28-byte frame header in front: 20 bytes
    // of control and 100 of text give 358.
    const int32_t length = int32_t(238 + control.size() + m.text.size());
    std::string frame(28, '\0');
    PutLong(frame, 0, int32_t(0xAFAE4453));
    PutLong(frame, 12, length);
    PutLong(frame, 16, length);
    PutLong(frame, 20, int32_t(control.size()));
    PutWord(frame, 24, m.deleted ? 1 : 0);
    return frame + x + control + m.text;
}

// The frame argument is the offset of the frame header in the data file, not of the message behind
// it.
std::string SquishEntryOf(std::size_t frame, uint32_t uid) {
    std::string entry(12, '\0');
    PutLong(entry, 0, int32_t(frame));
    PutLong(entry, 4, int32_t(uid));
    PutLong(entry, 8, int32_t(0x4A5A0000 + uid));
    return entry;
}

// Changes only the listed fields and leaves the other bytes of b alone, so it serves both a whole
// new data file and a 256-byte header read back from disk. An empty base passes 0 for both frames.
void SetSquishBaseHeader(std::string& b, std::size_t messages, uint32_t nextUid,
                         std::size_t firstFrame, std::size_t lastFrame, std::size_t end) {
    PutWord(b, 0, 256);
    PutLong(b, 4, int32_t(messages));
    PutLong(b, 8, int32_t(messages));
    PutLong(b, 20, int32_t(nextUid));
    PutPadded(b, 24, 80, "MSGS\\BASE");
    PutLong(b, 104, int32_t(firstFrame));
    PutLong(b, 108, int32_t(lastFrame));
    PutLong(b, 120, int32_t(end));
    PutLong(b, 124, 500);
    PutWord(b, 128, 90);
    PutWord(b, 130, 28);
}

int32_t LongOf(const std::string& bytes, std::size_t at) {
    // Each byte goes through uint8_t first: where char is signed, a byte of 0x80 or more would
    // otherwise spread ones over the higher bytes. Low byte first, so 00 01 00 00 reads as 256.
    return int32_t(uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
                   uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24);
}

// bytes written at offset of the file, which must be there.
void PutAt(const std::string& path, std::size_t offset, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    // A short write counts as a failure too. Writing at the file's present end makes it longer,
    // which is how the append functions add their data.
    const bool written =
        ::pwrite(fd, bytes.data(), bytes.size(), off_t(offset)) == ssize_t(bytes.size());
    ::close(fd);
    if (!written) throw std::runtime_error("cannot write " + path);
}

std::string BytesAt(const std::string& path, std::size_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    // Fewer bytes than asked for is an error, so a file that ends before offset + count throws
    // instead of returning zeros.
    const bool read = ::pread(fd, bytes.data(), count, off_t(offset)) == ssize_t(count);
    ::close(fd);
    if (!read) throw std::runtime_error("cannot read " + path);
    return bytes;
}

std::size_t SizeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
    return std::size_t(st.st_size);
}

} // namespace

JamFiles JamBase(const std::vector<Message>& messages, uint32_t baseNumber) {
    JamFiles files;
    files.jhr.assign(1024, '\0');
    files.jhr.replace(0, 4, std::string("JAM\0", 4));
    PutLong(files.jhr, 4, 852076800);
    int32_t active = 0;
    uint32_t number = baseNumber;
    for (const Message& m : messages) {
        // The sizes are read before anything is appended, so they are exactly where this message's
        // text and header will begin. The first header lands at 1024, behind the base header.
        const JamMessage message = JamMessageOf(m, number, files.jdt.size(), files.jhr.size());
        files.jhr += message.header;
        files.jdt += m.text;
        files.jdx += message.entry;
        if (!m.deleted) ++active;
        // Advances for deleted messages as well, so number stays baseNumber plus the index slot.
        ++number;
    }
    PutLong(files.jhr, 8, int32_t(messages.size()));
    PutLong(files.jhr, 12, active);
    PutLong(files.jhr, 20, int32_t(baseNumber));
    return files;
}

SquishFiles SquishBase(const std::vector<Message>& messages) {
    SquishFiles files;
    // The header's room is taken first, so frame offsets count from the start of the file and no
    // frame can lie at 0, which leaves 0 free to mean no frame.
    files.sqd.assign(256, '\0');
    std::vector<std::size_t> frames;
    uint32_t uid = 1;
    for (const Message& m : messages) {
        // Such a message leaves no trace, not even a used uid; one deleted but still indexed gets
        // a frame and an entry.
        if (m.deleted && !m.deletedStillIndexed) continue;
        frames.push_back(files.sqd.size());
        files.sqd += SquishFrameOf(m, uid);
        files.sqi += SquishEntryOf(frames.back(), uid);
        ++uid;
    }
    // Links need a second pass, since a frame's successor has no offset until it is placed. With
    // frames at 256 and 700, the first gets next 700 and previous 0, the second next 0 and
    // previous 256.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        PutLong(files.sqd, frames[i] + 4, i + 1 < frames.size() ? int32_t(frames[i + 1]) : 0);
        PutLong(files.sqd, frames[i] + 8, i > 0 ? int32_t(frames[i - 1]) : 0);
    }
    SetSquishBaseHeader(files.sqd, frames.size(), uid, frames.empty() ? 0 : frames.front(),
                        frames.empty() ? 0 : frames.back(), files.sqd.size());
    return files;
}

void AppendJamMessage(const std::string& base, const Message& m) {
    const std::string jhr = base + ".JHR", jdx = base + ".JDX", jdt = base + ".JDT";
    std::string header = BytesAt(jhr, 0, 1024);
    // Each index entry is 8 bytes, so base number 1 and a 24-byte index give number 4, the same
    // numbering JamBase uses.
    const uint32_t number = uint32_t(LongOf(header, 20)) + uint32_t(SizeOf(jdx) / 8);
    const std::size_t headerOffset = SizeOf(jhr), textOffset = SizeOf(jdt);
    const JamMessage message = JamMessageOf(m, number, textOffset, headerOffset);
    // Text, header and index entry go out before the counts, so each write refers only to bytes
    // already in place.
    PutAt(jdt, textOffset, m.text);
    PutAt(jhr, headerOffset, message.header);
    PutAt(jdx, SizeOf(jdx), message.entry);
    PutLong(header, 8, LongOf(header, 8) + 1);
    if (!m.deleted) PutLong(header, 12, LongOf(header, 12) + 1);
    // Only the first 24 bytes go back, enough for both counts; the rest of the 1024-byte header is
    // not rewritten.
    PutAt(jhr, 0, header.substr(0, 24));
}

void AppendSquishMessage(const std::string& base, const Message& m) {
    const std::string sqd = base + ".SQD", sqi = base + ".SQI";
    std::string header = BytesAt(sqd, 0, 256);
    const uint32_t uid = uint32_t(LongOf(header, 20));
    const std::size_t last = std::size_t(uint32_t(LongOf(header, 108)));
    const std::size_t at = SizeOf(sqd);
    std::string frame = SquishFrameOf(m, uid);
    // The new frame points back to the old last one, and its next link stays 0 because it is now
    // the end of the chain.
    PutLong(frame, 8, int32_t(last));
    PutAt(sqd, at, frame);
    std::string link(4, '\0');
    PutLong(link, 0, int32_t(at));
    // Offset 4 in a frame is its next link, so this hooks the old last frame to the new one. In an
    // empty base last is 0, and the write would land in the base header.
    if (last != 0) PutAt(sqd, last + 4, link);
    PutAt(sqi, SizeOf(sqi), SquishEntryOf(at, uid));
    const std::size_t messages = std::size_t(LongOf(header, 4)) + 1;
    // The first frame stays as it was unless the base was empty, when the new frame is both first
    // and last.
    SetSquishBaseHeader(header, messages, uid + 1,
                        last != 0 ? std::size_t(LongOf(header, 104)) : at, at, at + frame.size());
    PutAt(sqd, 0, header);
}

ListingFiles FileListing(const std::vector<ListedFile>& files) {
    ListingFiles listing;
    for (const ListedFile& f : files) {
        std::string r(145, '\0');
        PutString(r, 0, 12, f.name);
        PutString(r, 13, 45, f.description);
        int32_t extended = -1;
        if (!f.moreLines.empty()) {
            // Links between extended records are record numbers, not byte offsets: the size before
            // appending, divided by 257, is the number of the record about to be added. Files
            // without more lines keep -1.
            extended = int32_t(listing.fbe.size() / 257);
            // Five lines go into each record, so seven lines make two: the first holds five and
            // links to the next record, the second holds two and ends the chain with -1.
            for (std::size_t line = 0; line < f.moreLines.size(); line += 5) {
                std::string e(257, '\0');
                PutString(e, 0, 12, f.name);
                for (std::size_t i = 0; i < 5 && line + i < f.moreLines.size(); ++i)
                    PutString(e, 13 + 46 * i, 45, f.moreLines[line + i]);
                const bool last = line + 5 >= f.moreLines.size();
                PutLong(e, 243, last ? -1 : int32_t(listing.fbe.size() / 257 + 1));
                listing.fbe += e;
            }
        }
        PutLong(r, 59, extended);
        PutLong(r, 63, f.size);
        PutLong(r, 67, f.uploaded);
        PutLong(r, 71, f.fileDate);
        PutLong(r, 75, f.downloaded);
        r[79] = char(f.status);
        PutWord(r, 80, f.points);
        PutWord(r, 82, f.downloads);
        PutString(r, 84, 36, f.uploader);
        PutLong(r, 121, f.passwordCrc);
        listing.fb += r;
    }
    return listing;
}

} // namespace fixtures
