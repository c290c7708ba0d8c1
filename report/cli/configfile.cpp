// --config FILE: the boards and outputs of one process from a TOML file.
// Every key stands for an option and goes through the option's own entry
// and the command line's settling, so a value or a combination the command
// line refuses is refused here too, only with the file's line and column.
// Nothing is written until the whole file and every board it names pass.
#define TOML_HEADER_ONLY 1
// Without exceptions toml::parse returns a result that must be tested before its table is used;
// ReadReportConfig does so. Both switches have to stand before the include to take effect.
#define TOML_EXCEPTIONS 0
// TOML is only read here, never written back, so the library's output code is left out.
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include "bulletin.h"
#include "cli.h"
#include "configfile.h"
#include "folderaccess.h"
#include "formats.h"
#include "gather.h"
#include "optiontable.h"
#include "outputfile.h"
#include "publish.h"
#include "reportconfig.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "reporttext.h"
#include "snapshot.h"
#include "stderrlines.h"

#include "dospath.h"
#include "filesystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace report {

namespace {

// No sysop's file comes near it; a larger one is a mistake (a log named).
constexpr std::size_t MostConfigBytes = 1024 * 1024;

// Strings and Integers are arrays whose elements go to the option one at a time; Tables is the
// [[name]] form and Table the [name] form.
enum class KeyType : uint8_t { String, Integer, Boolean, Strings, Integers, Tables, Table };

// Where a key goes: the board's settings (shared by all it writes), the
// stream's command, or nowhere of its own (a table read apart).
enum class KeyPart : uint8_t { Board, Exec, Apart };

// One row of the tables below. CheckKeys uses the key and its type, GiveKeys the option and the
// part; a row without an option is only checked there, and its reader picks the value up itself.
struct ConfigKey {
    const char* key;
    KeyType type;
    const char* option = nullptr; // the option's name in the table; nullptr: read apart
    KeyPart part = KeyPart::Board;
};

// No row here has an option: ReadReportConfig takes each of these values from the table itself.
constexpr ConfigKey TopKeys[] = {
    {"watch", KeyType::Boolean, nullptr, KeyPart::Apart},
    {"board", KeyType::Tables, nullptr, KeyPart::Apart},
    {"mqtt", KeyType::Table, nullptr, KeyPart::Apart},
    {"http", KeyType::Table, nullptr, KeyPart::Apart},
};
// exec and exec_type have a part of their own so that they go only into the stream's copy of the
// board's line. As Board keys they would be copied into the line of every output, the broker and
// the server.
constexpr ConfigKey BoardKeys[] = {
    {"id", KeyType::String, "board-id"},
    {"path", KeyType::String, "board"},
    {"public", KeyType::Boolean, "public"},
    {"exclude", KeyType::Strings, "exclude"},
    {"top", KeyType::Integer, "top"},
    {"days", KeyType::Integer, "days"},
    {"poll", KeyType::Integer, "poll"},
    {"feed_areas", KeyType::Integers, "feed-area"},
    {"exec", KeyType::String, "exec", KeyPart::Exec},
    {"exec_type", KeyType::Strings, "exec-type", KeyPart::Exec},
    {"output", KeyType::Tables, nullptr, KeyPart::Apart},
    {"mqtt", KeyType::Table, nullptr, KeyPart::Apart},
};
// The key file stands for the option output, so a refusal that speaks of --output is told as file.
constexpr ConfigKey OutputKeys[] = {
    {"format", KeyType::String, "format"},     {"file", KeyType::String, "output"},
    {"bulletin", KeyType::String, "bulletin"}, {"public", KeyType::Boolean, "public"},
    {"refresh", KeyType::Integer, "refresh"},
};
constexpr ConfigKey MqttKeys[] = {
    {"url", KeyType::String, "mqtt"},
    {"cafile", KeyType::String, "mqtt-cafile"},
    {"auth", KeyType::String, "mqtt-auth"},
};

// [http]: the address through --listen's entry; the bounds are the
// server's own, each a whole number within its range.
constexpr ConfigKey HttpKeys[] = {
    {"listen", KeyType::String, "listen"},
    {"max_connections", KeyType::Integer, nullptr, KeyPart::Apart},
    {"max_connections_per_address", KeyType::Integer, nullptr, KeyPart::Apart},
    {"request_timeout", KeyType::Integer, nullptr, KeyPart::Apart},
    {"idle_timeout", KeyType::Integer, nullptr, KeyPart::Apart},
    {"max_header_bytes", KeyType::Integer, nullptr, KeyPart::Apart},
    {"max_streams", KeyType::Integer, nullptr, KeyPart::Apart},
};

// Completes "KEY takes ..." in a refusal, so each text carries its own article.
const char* TypeName(KeyType type) {
    switch (type) {
    case KeyType::String:
        return "a string";
    case KeyType::Integer:
        return "an integer";
    case KeyType::Boolean:
        return "true or false";
    case KeyType::Strings:
        return "an array of strings";
    case KeyType::Integers:
        return "an array of integers";
    case KeyType::Tables:
        return "an array of tables";
    case KeyType::Table:
        return "a table";
    }
    return "a value";
}

// Names what the file really holds, after "not" in the same refusal. The default stands for TOML's
// date, time and date-time values.
const char* NodeTypeName(const toml::node& node) {
    switch (node.type()) {
    case toml::node_type::string:
        return "a string";
    case toml::node_type::integer:
        return "an integer";
    case toml::node_type::floating_point:
        return "a number with a fraction";
    case toml::node_type::boolean:
        return "a boolean";
    case toml::node_type::array:
        return "an array";
    case toml::node_type::table:
        return "a table";
    default:
        return "a date or time";
    }
}

// The library calls an empty array not homogeneous, so [] fails the three array types as well.
// CheckKeys therefore looks for an empty list of areas before it asks here, to give that case its
// own reason.
bool HasType(const toml::node& node, KeyType type) {
    switch (type) {
    case KeyType::String:
        return node.is_string();
    case KeyType::Integer:
        return node.is_integer();
    case KeyType::Boolean:
        return node.is_boolean();
    case KeyType::Strings:
        return node.is_array() && node.as_array()->is_homogeneous(toml::node_type::string);
    case KeyType::Integers:
        return node.is_array() && node.as_array()->is_homogeneous(toml::node_type::integer);
    case KeyType::Tables:
        return node.is_array_of_tables();
    case KeyType::Table:
        return node.is_table();
    }
    return false;
}

// The library counts lines and columns in an unsigned type; a number beyond int is held at INT_MAX
// rather than turning negative.
ConfigPlace PlaceOf(const toml::source_region& region) {
    return ConfigPlace{int(std::min<toml::source_index>(region.begin.line, INT_MAX)),
                       int(std::min<toml::source_index>(region.begin.column, INT_MAX))};
}

// What the reading functions share while one file is read or checked. error refers to the caller's
// object, so a refusal at any depth is already in place when the code has been passed back up.
struct Reader {
    std::string shown; // the file as messages name it
    ReportError& error;
    // Every option name of the keys above, longest first, with its key.
    std::vector<std::pair<std::string, std::string>> spellings;
};

int Refuse(Reader& reader, ConfigPlace at, const std::string& reason) {
    // Starts from an empty error so nothing of an earlier one is left in the other fields.
    reader.error = ReportError{};
    reader.error.exitCode = ReportConfigError;
    reader.error.message = "vqreport: " + reader.shown;
    if (at.line > 0)
        reader.error.message += ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
    reader.error.message += ": " + reason;
    return ReportConfigError;
}

// An option's refusal in the file's words: "--top takes ..." becomes
// "top takes ...", so the sysop reads the key to change.
std::string InFileWords(const Reader& reader, std::string message) {
    // The prefix is 10 characters long; Refuse puts it in front again, together with the file's
    // name.
    if (message.rfind("vqreport: ", 0) == 0) message.erase(0, 10);
    std::string out;
    for (std::size_t at = 0; at < message.size();) {
        bool replaced = false;
        if (message.compare(at, 2, "--") == 0) {
            for (const auto& [option, key] : reader.spellings) {
                // The name has to end here: not in front of a letter, a digit or a hyphen.
                // Otherwise an option missing from the list, such as --format-x, would be told as
                // "format-x" through the entry for format.
                const std::size_t end = at + 2 + option.size();
                const bool whole = end >= message.size() ||
                                   !(std::isalnum(uint8_t(message[end])) || message[end] == '-');
                if (message.compare(at + 2, option.size(), option) == 0 && whole) {
                    out += key;
                    at = end;
                    replaced = true;
                    break;
                }
            }
        }
        // Anything that is not a known option is copied byte by byte, so at moves forward in every
        // round and the loop ends.
        if (!replaced) out += message[at++];
    }
    return out;
}

// Pairs such as ("output", "file") and ("board-id", "id"). TopKeys is left out because none of its
// rows has an option; a new table with options has to be added here or its refusals keep the
// dashes.
std::vector<std::pair<std::string, std::string>> Spellings() {
    std::vector<std::pair<std::string, std::string>> all;
    for (const auto keys :
         {std::span<const ConfigKey>(BoardKeys), std::span<const ConfigKey>(OutputKeys),
          std::span<const ConfigKey>(MqttKeys), std::span<const ConfigKey>(HttpKeys)}) {
        for (const ConfigKey& key : keys) {
            if (key.option != nullptr) all.emplace_back(key.option, key.key);
        }
    }
    // Longest first puts mqtt-cafile before mqtt, so the longer name is tried before one that is
    // its beginning. The stable sort keeps the order of the tables among names of equal length.
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    return all;
}

// The known keys joined by ", " in table order, for the refusal of an unknown key.
std::string KeyList(std::span<const ConfigKey> keys) {
    std::string list;
    for (const ConfigKey& key : keys)
        list += std::string(list.empty() ? "" : ", ") + key.key;
    return list;
}

// The comparison is exact, as TOML's keys are case-sensitive: Path is not path. nullptr when no
// row matches.
const ConfigKey* KeyNamed(std::span<const ConfigKey> keys, std::string_view name) {
    for (const ConfigKey& key : keys) {
        if (name == key.key) return &key;
    }
    return nullptr;
}

// Every key of table known and of its type; a typo never passes silently.
int CheckKeys(Reader& reader, const toml::table& table, std::span<const ConfigKey> keys,
              const char* where) {
    // Goes through what the file holds, so a missing key is not noticed here; NeedKey does that.
    // Once this passes, the readers rely on it and use as_table(), as_integer() and as_boolean()
    // without testing for nullptr.
    for (const auto& [name, node] : table) {
        const ConfigKey* key = KeyNamed(keys, name.str());
        if (key == nullptr)
            return Refuse(reader, PlaceOf(name.source()),
                          "unknown key \"" + PrintableAscii(std::string(name.str())) + "\" in " +
                              where + "; the keys are " + KeyList(keys));
        // The only list of numbers names areas, and none would empty the feed.
        if (key->type == KeyType::Integers && node.is_array() && node.as_array()->empty())
            return Refuse(reader, PlaceOf(node.source()),
                          std::string(key->key) +
                              " = [] names no area; leave it out for every area callers may read");
        if (!HasType(node, key->type))
            return Refuse(reader, PlaceOf(node.source()),
                          std::string(key->key) + " takes " + TypeName(key->type) + ", not " +
                              NodeTypeName(node));
    }
    return ReportOk;
}

// One value into line through its option's entry.
int Give(Reader& reader, const ConfigKey& key, const toml::node& value, CommandLine& line) {
    // The entry is used untested, so every option named in the key tables must exist in the option
    // table.
    const OptionEntry* entry = OptionNamed(key.option);
    ConfigPlace at = PlaceOf(value.source());
    std::string text;
    // The entry takes a C string, which would end at a NUL and silently drop the rest of the
    // value, hence the refusal below.
    if (const auto* string = value.as_string()) {
        text = string->get();
        if (text.find('\0') != std::string::npos)
            return Refuse(reader, at, std::string(key.key) + " holds a NUL character");
    } else if (const auto* integer = value.as_integer()) {
        text = std::to_string(integer->get());
    } else if (const auto* boolean = value.as_boolean()) {
        // Returning here skips both the entry and the given list. A false therefore does not take
        // back a true that the line already holds from the board.
        if (!boolean->get()) return ReportOk; // false: as if the option were not given
    }
    ReportError refused;
    // An option without an argument gets nullptr, as a bare flag does on the command line; for one
    // with an argument the number or string is passed as text.
    if (entry->set(entry->argument != nullptr ? text.c_str() : nullptr, line, refused) != ReportOk)
        return Refuse(reader, at, InFileWords(reader, refused.message));
    // The name is noted only after the entry accepted the value, so given never lists a refused
    // option.
    line.given.push_back(entry->name);
    return ReportOk;
}

// The keys of table that belong to part, each through its option.
int GiveKeys(Reader& reader, const toml::table& table, std::span<const ConfigKey> keys,
             KeyPart part, CommandLine& line) {
    // Walks the key table and not the file, so the options are applied in the same order however
    // the sysop arranged the keys.
    for (const ConfigKey& key : keys) {
        if (key.option == nullptr || key.part != part) continue;
        const toml::node* node = table.get(key.key);
        if (node == nullptr) continue;
        if (const toml::array* array = node->as_array()) {
            // Each element is given as if the option were repeated: exclude = ["A", "B"] acts as
            // --exclude A --exclude B. The first refused element ends the reading and is the place
            // that is told.
            for (const toml::node& each : *array) {
                if (const int code = Give(reader, key, each, line); code != ReportOk) return code;
            }
        } else if (const int code = Give(reader, key, *node, line); code != ReportOk) {
            return code;
        }
    }
    return ReportOk;
}

// Runs the command line's own check of the combination. No single value is to blame for a bad
// combination, so the caller chooses the place to name.
int Settle(Reader& reader, ConfigPlace at, CommandLine& line) {
    ReportError refused;
    if (SettleCommandLine(line, refused) != ReportOk)
        return Refuse(reader, at, InFileWords(reader, refused.message));
    return ReportOk;
}

// A missing key has no place of its own, so the refusal points at the table that should hold it.
int NeedKey(Reader& reader, const toml::table& table, const char* key, const char* where) {
    if (table.contains(key)) return ReportOk;
    return Refuse(reader, PlaceOf(table.source()), std::string(where) + " needs " + key);
}

// The files the broker is given are looked at now, as the command line's
// are, so a missing one or a FIFO in its place is told here with its line.
int CheckBrokerFiles(Reader& reader, const toml::table& table, const ReportOptions& options) {
    ReportError refused;
    // The only file this checks is the one of --mqtt-cafile, so a refusal means cafile was given
    // and its node exists. If CheckGivenFiles learns to check another file, the place told here
    // has to follow.
    if (CheckGivenFiles(options, refused) != ReportOk)
        return Refuse(reader, PlaceOf(table["cafile"].node()->source()),
                      InFileWords(reader, refused.message));
    // The broker's line starts from the board's, which has no broker keys, so a name here can only
    // come from auth and table["auth"] exists below.
    if (options.mqttAuth.empty()) return ReportOk;
    const ConfigPlace at = PlaceOf(table["auth"].node()->source());
    int fd = -1;
    const int cause = OpenPlainFileToRead(options.mqttAuth.c_str(), false, fd);
    if (cause != 0)
        return Refuse(reader, at,
                      "auth " + PrintableAscii(options.mqttAuth) + ": " +
                          (cause == EISDIR || cause == ENOTSUP ? "not a regular file"
                                                               : std::strerror(cause)));
    // The mode is asked of the open descriptor, so it belongs to the file that was opened even if
    // the path is replaced meanwhile. 077 covers the bits of group and others: 0600 leaves 0 and
    // passes, 0640 leaves 040 and is refused. A failed fstat counts as not private.
    struct stat st {};
    const bool ownersOnly = ::fstat(fd, &st) == 0 && (st.st_mode & 077) == 0;
    ::close(fd);
    if (!ownersOnly)
        return Refuse(reader, at,
                      "auth " + PrintableAscii(options.mqttAuth) +
                          ": not private to its owner (chmod 600 it)");
    return ReportOk;
}

// The broker's part of a board: `vqreport --board PATH --mqtt URL ...`.
int ReadMqtt(Reader& reader, const toml::table& table, const CommandLine& boardLine,
             ReportOptions& mqtt) {
    if (const int code = CheckKeys(reader, table, MqttKeys, "[mqtt]"); code != ReportOk)
        return code;
    if (const int code = NeedKey(reader, table, "url", "[mqtt]"); code != ReportOk) return code;
    // Works on a copy: the broker's options must not reach the board's other passes, which start
    // from the same line.
    CommandLine line = boardLine;
    if (const int code = GiveKeys(reader, table, MqttKeys, KeyPart::Board, line); code != ReportOk)
        return code;
    if (const int code = Settle(reader, PlaceOf(table.source()), line); code != ReportOk)
        return code;
    // Needs the settled options, and runs before mqtt is assigned, so a refused broker leaves the
    // caller's options untouched.
    if (const int code = CheckBrokerFiles(reader, table, line.options); code != ReportOk)
        return code;
    SettleOutputOptions(line.options);
    mqtt = line.options;
    return ReportOk;
}

// One bound of [http] into value when the key is given: ReportOk, or its
// refusal when it is out of range.
int ReadBound(Reader& reader, const toml::table& table, const char* key, int64_t least,
              int64_t most, int64_t& value) {
    // A key that is not given leaves value alone, which then still holds the server's default put
    // there by ReadHttp.
    const toml::node* node = table.get(key);
    if (node == nullptr) return ReportOk;
    // CheckKeys has already made sure this is an integer. The range is tested in 64 bits, before
    // ReadHttp narrows the number, so a huge value cannot wrap into the range.
    const int64_t given = node->as_integer()->get();
    if (given < least || given > most)
        return Refuse(reader, PlaceOf(node->source()),
                      std::string(key) + " takes a whole number from " + std::to_string(least) +
                          " to " + std::to_string(most));
    value = given;
    return ReportOk;
}

// [http]: the server of every board, its address settled as --listen's.
int ReadHttp(Reader& reader, const toml::table& table, ConfigHttp& http) {
    if (const int code = CheckKeys(reader, table, HttpKeys, "[http]"); code != ReportOk)
        return code;
    if (const int code = NeedKey(reader, table, "listen", "[http]"); code != ReportOk) return code;
    http.given = true;
    http.place = PlaceOf(table.source());
    // A line with nothing but the address, read before any board, so a bad address is told once
    // and at its own place. ReadBoard gives the address again to a line of each board.
    CommandLine line;
    if (const int code = GiveKeys(reader, table, HttpKeys, KeyPart::Board, line); code != ReportOk)
        return code;
    if (const int code = Settle(reader, PlaceOf(table["listen"].node()->source()), line);
        code != ReportOk)
        return code;
    // Only the address is taken from this line; its other options are dropped.
    http.listen = line.options.listen;
    http.listenHost = line.options.listenHost;
    http.listenPort = line.options.listenPort;
    // The defaults are copied into 64-bit locals, the bounds are read over them, and limits is
    // written only after all of them passed. The request time is kept in milliseconds but given in
    // seconds, so request_timeout = 30 is stored as 30000.
    HttpLimits& limits = http.limits;
    int64_t connections = limits.connections, perAddress = limits.perAddress;
    int64_t requestSeconds = limits.requestMs / 1000, idleSeconds = limits.idleSeconds;
    int64_t headerBytes = int64_t(limits.headerBytes), streams = int64_t(limits.streams);
    // value is a reference to one of the locals above, so ReadBound changes that local although
    // the table itself is const.
    const struct {
        const char* key;
        int64_t least, most;
        int64_t& value;
    } bounds[] = {
        {"max_connections", 1, 65536, connections},
        {"max_connections_per_address", 1, 65536, perAddress},
        {"request_timeout", 1, 3600, requestSeconds},
        {"idle_timeout", 1, 3600, idleSeconds},
        {"max_header_bytes", 4096, 1048576, headerBytes},
        {"max_streams", 0, 65536, streams},
    };
    for (const auto& bound : bounds) {
        if (const int code =
                ReadBound(reader, table, bound.key, bound.least, bound.most, bound.value);
            code != ReportOk)
            return code;
    }
    if (perAddress > connections)
        return Refuse(reader, PlaceOf(table["max_connections_per_address"].node()->source()),
                      "max_connections_per_address is more than max_connections (" +
                          std::to_string(connections) + "); one address cannot have more");
    // The ranges above make these casts lossless: the largest number is 1048576, and none is
    // negative.
    limits.connections = unsigned(connections);
    limits.perAddress = unsigned(perAddress);
    limits.requestMs = requestSeconds * 1000;
    limits.idleSeconds = unsigned(idleSeconds);
    limits.headerBytes = std::size_t(headerBytes);
    limits.streams = std::size_t(streams);
    return ReportOk;
}

// One output: `vqreport --board PATH ... --format F --output FILE --watch`.
int ReadOutput(Reader& reader, const toml::table& table, const CommandLine& boardLine,
               ConfigOutput& output) {
    if (const int code = CheckKeys(reader, table, OutputKeys, "[[board.output]]"); code != ReportOk)
        return code;
    // Both keys must be known to exist before table["file"] is followed to its place further down.
    for (const char* key : {"format", "file"}) {
        if (const int code = NeedKey(reader, table, key, "[[board.output]]"); code != ReportOk)
            return code;
    }
    // The board's options come first and the output's own on top; the copy keeps one output's
    // format or file out of the next.
    CommandLine line = boardLine;
    if (const int code = GiveKeys(reader, table, OutputKeys, KeyPart::Board, line);
        code != ReportOk)
        return code;
    // Every output is kept fresh once the watch serves the file; the
    // board's poll is one of the watch's.
    line.options.watch = true;
    // Both places are kept for refusals that come later: filePlace lets CheckReportConfig point at
    // the file's name when two outputs collide.
    output.place = PlaceOf(table.source());
    output.filePlace = PlaceOf(table["file"].node()->source());
    if (const int code = Settle(reader, output.place, line); code != ReportOk) return code;
    SettleOutputOptions(line.options);
    output.options = std::move(line.options);
    return ReportOk;
}

// Reads one [[board]]. The keys shared by all its passes go into boardLine first; every output,
// the stream's command, the broker and the server then start from a copy of it, add their own keys
// and are settled separately. One pass can thus be refused for a combination that is fine in
// another.
int ReadBoard(Reader& reader, const toml::table& table, const toml::table* sharedMqtt,
              const toml::table* http, ConfigBoard& board) {
    if (const int code = CheckKeys(reader, table, BoardKeys, "[[board]]"); code != ReportOk)
        return code;
    if (const int code = NeedKey(reader, table, "path", "[[board]]"); code != ReportOk) return code;
    board.place = PlaceOf(table.source());
    board.pathPlace = PlaceOf(table["path"].node()->source());
    // Without an id key one is still worked out later from the board, so a clash of ids needs a
    // place to point at: the [[board]] table itself.
    board.idPlace = table.contains("id") ? PlaceOf(table["id"].node()->source()) : board.place;
    CommandLine boardLine;
    if (const int code = GiveKeys(reader, table, BoardKeys, KeyPart::Board, boardLine);
        code != ReportOk)
        return code;
    // The board's feed areas are for whichever of its outputs is a feed.
    boardLine.feedAreaGiven = false;
    // These options have not been through Settle: they serve CheckReportConfig to gather the
    // board, while the passes below settle copies of their own.
    board.options = boardLine.options;
    // Without any [[board.output]] the pointer is nullptr and the board may still be of use
    // through exec, a broker or the server.
    if (const toml::array* outputs = table["output"].as_array()) {
        for (const toml::node& each : *outputs) {
            ConfigOutput output;
            if (const int code = ReadOutput(reader, *each.as_table(), boardLine, output);
                code != ReportOk)
                return code;
            board.outputs.push_back(std::move(output));
        }
    }
    // The stream's keys are read only when exec is there, so a lone exec_type would otherwise be
    // ignored without a word.
    if (table.contains("exec_type") && !table.contains("exec"))
        return Refuse(reader, PlaceOf(table["exec_type"].node()->source()),
                      "exec_type needs exec, the program to run");
    if (table.contains("exec")) {
        CommandLine line = boardLine;
        // Set before Settle, so the combination is judged as one with --follow.
        line.options.follow = true;
        if (const int code = GiveKeys(reader, table, BoardKeys, KeyPart::Exec, line);
            code != ReportOk)
            return code;
        if (const int code = Settle(reader, PlaceOf(table["exec"].node()->source()), line);
            code != ReportOk)
            return code;
        SettleOutputOptions(line.options);
        board.hasExec = true;
        board.exec = std::move(line.options);
    }
    const toml::table* mqtt = table["mqtt"].as_table();
    // mqtt is still the board's own table here; the shared one is put in its place only after this
    // check.
    if (mqtt != nullptr && sharedMqtt != nullptr)
        return Refuse(reader, PlaceOf(mqtt->source()),
                      "a board's own [board.mqtt] and the [mqtt] of every board go apart; keep "
                      "one");
    if (mqtt == nullptr) mqtt = sharedMqtt;
    if (mqtt != nullptr) {
        if (const int code = ReadMqtt(reader, *mqtt, boardLine, board.mqtt); code != ReportOk)
            return code;
        // Must follow ReadMqtt, which overwrites all of board.mqtt. The pointers are equal exactly
        // when the board fell back to the file's [mqtt].
        board.mqtt.mqttShared = mqtt == sharedMqtt;
        board.hasMqtt = true;
    }
    if (http != nullptr) {
        // The server's pass of the board: `vqreport --board PATH --listen ADDRESS`.
        CommandLine line = boardLine;
        // Only listen has an option, so the server's bounds are skipped here; ReadHttp has read
        // them once for all boards.
        if (const int code = GiveKeys(reader, *http, HttpKeys, KeyPart::Board, line);
            code != ReportOk)
            return code;
        if (const int code = Settle(reader, PlaceOf((*http)["listen"].node()->source()), line);
            code != ReportOk)
            return code;
        SettleOutputOptions(line.options);
        board.served = true;
        board.server = std::move(line.options);
    }
    // Comes last because each of the ways to write has to be read before it is known that there is
    // none.
    if (board.outputs.empty() && !board.hasExec && !board.hasMqtt && !board.served)
        return Refuse(reader, board.place,
                      "this board writes nothing: give it a [[board.output]], an exec, an "
                      "MQTT broker or the [http] server");
    return ReportOk;
}

// Reads the whole file into text. Its refusals carry no line, as nothing has been parsed yet.
int ReadText(Reader& reader, const std::string& path, std::string& text) {
    int fd = -1;
    const int cause = OpenPlainFileToRead(path.c_str(), true, fd);
    if (cause != 0)
        return Refuse(reader, {},
                      cause == EISDIR || cause == ENOTSUP ? "not a regular file"
                                                          : std::strerror(cause));
    char buffer[64 * 1024];
    ssize_t n = 0;
    // The size is tested before each block is added, so text ends at most one block over the
    // limit, at 1048576 + 65536 = 1114112 bytes, however long the file is. Going over is what the
    // check below detects; exactly 1048576 bytes still pass.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() <= MostConfigBytes)
        text.append(buffer, std::size_t(n));
    // errno is saved now because close may change it.
    const int failed = n < 0 ? errno : 0;
    ::close(fd);
    if (failed != 0) return Refuse(reader, {}, std::strerror(failed));
    if (text.size() > MostConfigBytes)
        return Refuse(reader, {},
                      "longer than " + std::to_string(MostConfigBytes) +
                          " bytes; is it the configuration?");
    return ReportOk;
}

// --- The check against the boards ---

// A file as told apart before it need exist: its folder as the system
// resolves it, its last name, and which file it is where it exists.
struct KnownFile {
    // The resolved folder when the system can resolve it, else the best absolute path that can be
    // made.
    std::string folder;
    std::string name;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// Resolves the folder and not the whole path, since realpath fails for an output that is yet to be
// written. Links and ".." in the folder thus no longer hide that two paths meet.
KnownFile Known(const std::string& path) {
    KnownFile file;
    file.folder = FolderOf(path);
    file.name = PathName(path);
    char resolved[PATH_MAX];
    if (::realpath(file.folder.c_str(), resolved) != nullptr) {
        file.folder = resolved;
    } else if (file.folder.empty() || file.folder.front() != '/') {
        // The folder does not exist or cannot be resolved. A relative one is put below the working
        // directory, so that "reports" seen from /srv/bbs equals a given /srv/bbs/reports.
        char current[PATH_MAX];
        if (::getcwd(current, sizeof current) != nullptr)
            file.folder = std::string(current) + "/" + file.folder;
    }
    struct stat st {};
    // stat follows links, so a symbolic link gets the device and inode of its target. When it
    // fails, exists stays false and the name alone decides.
    if (::stat(path.c_str(), &st) == 0) {
        file.exists = true;
        file.device = st.st_dev;
        file.inode = st.st_ino;
    }
    return file;
}

// Without the test of exists, two missing files would match, as both have device 0 and inode 0.
bool SameInode(const KnownFile& a, const KnownFile& b) {
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

// Two outputs: the same name in the same folder, or one file.
bool SameOutput(const KnownFile& a, const KnownFile& b) {
    // The name is compared with its case, unlike in ReadByPass; the inode catches links to one
    // file under different names.
    return (a.folder == b.folder && a.name == b.name) || SameInode(a, b);
}

// An output and a file a pass reads: the pass finds a board's file by its
// name in any case, so USERS.DAT that is missing now is read once written.
bool ReadByPass(const KnownFile& input, const KnownFile& output) {
    // Only the last name is compared without case; the folders have been resolved already and must
    // be equal. An output users.dat beside a board's USERS.DAT is caught here even while neither
    // exists.
    return (input.folder == output.folder &&
            ::strcasecmp(input.name.c_str(), output.name.c_str()) == 0) ||
           SameInode(input, output);
}

// One file that must not be written to; what completes "file X is ..." in the refusal.
struct ReadFile {
    KnownFile file;
    std::string what; // "CONFIG.TG of board x", "the configuration file"
};

// One output with the name the sysop gave it, made printable, and the place of its file key.
struct WrittenFile {
    KnownFile file;
    std::string shown;
    ConfigPlace place;
};

} // namespace

// Reads and judges the file alone, without opening a board. It stops at the first refusal, and
// config then holds only the boards that were complete before it.
int ReadReportConfig(const std::string& path, ReportConfig& config, ReportError& error) {
    error = ReportError{};
    config = ReportConfig{};
    config.file = path;
    Reader reader{PrintableAscii(path), error, Spellings()};
    std::string text;
    if (const int code = ReadText(reader, path, text); code != ReportOk) return code;
    toml::parse_result parsed = toml::parse(text, path);
    if (!parsed) {
        const toml::parse_error& failed = parsed.error();
        return Refuse(reader, PlaceOf(failed.source()),
                      PrintableAscii(std::string(failed.description())) +
                          " (TOML: key = value, [[board]] and [[board.output]] tables)");
    }
    // parsed owns every node; top, boards, sharedMqtt and http all point into it, so it has to
    // live until the last board is read. What config keeps is copied out.
    const toml::table& top = parsed.table();
    // Has to come before the lookups below, which take the types of the top keys for granted.
    if (const int code = CheckKeys(reader, top, TopKeys, "the file"); code != ReportOk) return code;
    const toml::array* boards = top["board"].as_array();
    if (boards == nullptr || boards->empty())
        return Refuse(reader, {}, "no [[board]]: name at least one board with its path");
    const toml::table* sharedMqtt = top["mqtt"].as_table();
    // Without the key the default in ReportConfig stands.
    if (const toml::node* watch = top.get("watch")) config.watch = watch->as_boolean()->get();
    const toml::table* http = top["http"].as_table();
    if (http != nullptr) {
        // Read ahead of the boards, so a mistake in [http] is told with its own line and not as a
        // board's.
        if (const int code = ReadHttp(reader, *http, config.http); code != ReportOk) return code;
        if (!config.watch)
            return Refuse(reader, config.http.place,
                          "the [http] server is served by the watch; leave out watch = false");
    }
    for (const toml::node& each : *boards) {
        ConfigBoard board;
        if (const int code = ReadBoard(reader, *each.as_table(), sharedMqtt, http, board);
            code != ReportOk)
            return code;
        // Written once, the stream's command and the broker would have
        // nothing to tell: a file that asks for them asks for the watch.
        if (!config.watch && (board.hasExec || board.hasMqtt))
            return Refuse(reader, board.place,
                          "exec and MQTT are served by the watch; leave out watch = false");
        config.boards.push_back(std::move(board));
    }
    return ReportOk;
}

// Takes a config that ReadReportConfig accepted and tries it against the real boards. The first
// loop gathers each board, fills in its id, files and folders, and collects every path read or
// written. The paths are compared only after that loop, since one board's output may be a file
// another board reads, in either order.
int CheckReportConfig(ReportConfig& config, std::vector<std::string>& notes, ReportError& error) {
    error = ReportError{};
    Reader reader{PrintableAscii(config.file), error, Spellings()};
    std::vector<ReadFile> read;
    read.push_back({Known(config.file), "the configuration file itself"});
    std::vector<WrittenFile> written;
    for (std::size_t b = 0; b < config.boards.size(); ++b) {
        ConfigBoard& board = config.boards[b];
        // The gathering settles a copy, so board.options stays as the file gave it.
        ReportOptions options = board.options;
        SettleOutputOptions(options);
        BoardSnapshot snapshot;
        ReportError failed;
        const int gathered = GatherSnapshot(options, snapshot, failed);
        // Stored before the result is looked at: after a refusal RunConfigFile still needs the
        // folders to tell what access is lacking.
        board.readFiles = snapshot.files;
        board.areaFiles = snapshot.areaFiles;
        for (const ReportFile& file : snapshot.files) {
            // A file with no path on the host has no folder to add.
            if (file.hostPath.empty()) continue;
            const std::string folder = FolderOf(file.hostPath);
            if (std::find(board.readFolders.begin(), board.readFolders.end(), folder) ==
                board.readFolders.end())
                board.readFolders.push_back(folder);
        }
        if (gathered != ReportOk) {
            // When CONFIG.TG fails, or not a single file was found, path itself must be wrong and
            // the configuration is refused. Trouble with another file may pass, so it becomes a
            // note and the checks go on with what was gathered.
            if (failed.file == "CONFIG.TG" || snapshot.files.empty())
                return Refuse(reader, board.pathPlace,
                              InFileWords(reader, failed.message) +
                                  "; path names CONFIG.TG or its folder, a host or a DOS path");
            notes.push_back(failed.message + " (the board is read again at each run)");
        }
        // The areas change with the board, so a number not among them now
        // is told, not refused.
        AddFeedAreaWarnings(snapshot, options, notes);
        board.id = BoardIdOf(snapshot.boardName, options);
        // Compares with earlier boards only, so the later of two is refused and the message names
        // the line of the earlier one.
        for (std::size_t other = 0; other < b; ++other) {
            if (config.boards[other].id == board.id)
                return Refuse(reader, board.idPlace,
                              "board id \"" + board.id + "\" is also the board's at line " +
                                  std::to_string(config.boards[other].place.line) +
                                  "; give each [[board]] an id of its own");
        }
        for (const ReportFile& file : BoardFilesOf(snapshot, options))
            read.push_back({Known(file.hostPath), file.name + " of board \"" + board.id + "\""});
        for (ConfigOutput& output : board.outputs) {
            // Needs the snapshot to turn the output's name into a path on the host; the result is
            // kept for TellConfigFolderAccess.
            const std::string host = OutputHostPath(snapshot, output.options);
            output.hostPath = host;
            written.push_back(
                {Known(host), PrintableAscii(output.options.output), output.filePlace});
        }
    }
    // Each output meets every earlier one, so each pair is compared once: with three outputs, the
    // second with the first, then the third with both.
    for (std::size_t w = 0; w < written.size(); ++w) {
        const WrittenFile& output = written[w];
        for (std::size_t other = 0; other < w; ++other) {
            if (SameOutput(written[other].file, output.file))
                return Refuse(reader, output.place,
                              "file " + output.shown + " is also the output's at line " +
                                  std::to_string(written[other].place.line) +
                                  "; give each output a file of its own");
        }
        // The list holds the files of all boards and the configuration file, so no output can
        // overwrite what any board's pass reads.
        for (const ReadFile& input : read) {
            if (ReadByPass(input.file, output.file))
                return Refuse(reader, output.place,
                              "file " + output.shown + " is " + input.what +
                                  ", which is read, never written; write the report elsewhere");
        }
    }
    return ReportOk;
}

// The boards are touched only when the file itself passed, so notes gets nothing from a file
// refused in the first step.
int LoadReportConfig(const std::string& path, ReportConfig& config, std::vector<std::string>& notes,
                     ReportError& error) {
    if (const int code = ReadReportConfig(path, config, error); code != ReportOk) return code;
    return CheckReportConfig(config, notes, error);
}

// Also works on a config whose check stopped midway: boards not reached have no read folders yet,
// and outputs without a host path are left out.
void TellConfigFolderAccess(FolderAccessTold& told, const ReportConfig& config) {
    std::vector<std::string> read, written;
    for (const ConfigBoard& board : config.boards) {
        read.insert(read.end(), board.readFolders.begin(), board.readFolders.end());
        for (const ConfigOutput& output : board.outputs) {
            if (!output.hostPath.empty()) written.push_back(FolderOf(output.hostPath));
        }
    }
    TellFolderAccess(told, read, written);
}

// Loads the file and then either checks, writes once or hands over to the watch. With watch true
// and ReportOk nothing has been written and the caller goes on with config; in every other case
// the returned code is the final one.
int RunConfigFile(const ReportOptions& options, ReportConfig& config, bool& watch,
                  FolderAccessTold& told) {
    watch = false;
    ReportError error;
    std::vector<std::string> notes;
    if (LoadReportConfig(options.configFile, config, notes, error) != ReportOk) {
        // A board folder the sandbox hides fails the check: what opens it
        // comes first.
        TellConfigFolderAccess(told, config);
        TellLines(LinePriority::Failure, error.message);
        return error.exitCode;
    }
    // The access lines come before the run; for a check they follow the notes further down.
    if (!options.checkOnly) TellConfigFolderAccess(told, config);
    // The run tells a board it cannot read itself, once.
    if (!options.checkOnly && config.watch) {
        watch = true;
        return ReportOk;
    }
    // With watch = false each output is written once here. Notes are not shown on this path; only
    // a check prints them.
    if (!options.checkOnly) return RunConfigOnce(config);
    for (const std::string& note : notes)
        TellLines(LinePriority::Warning, note);
    TellConfigFolderAccess(told, config);
    std::size_t outputs = 0;
    // Counts the [[board.output]] tables only; a stream's command, a broker or the server adds
    // nothing. Two boards with 2 and 1 of them give "2 boards, 3 outputs".
    for (const ConfigBoard& board : config.boards)
        outputs += board.outputs.size();
    // The good result goes to standard output, while refusals and notes go through TellLines.
    std::printf("vqreport: %s: good: %zu %s, %zu %s\n", PrintableAscii(config.file).c_str(),
                config.boards.size(), config.boards.size() == 1 ? "board" : "boards", outputs,
                outputs == 1 ? "output" : "outputs");
    return ReportOk;
}

} // namespace report
