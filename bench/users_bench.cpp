// The cost of the users' figures over a large USERS.DAT: a board of 65,535
// users, read once for the count, the new users and the four top-ten lists.
// It measures nothing itself: users_bench.sh times whole runs beside cat.
//
//   users_bench make USERS    makes the board, prints its folder
//   users_bench scan FOLDER   reads the board's USERS.DAT once, prints a line
#include "boardusers.h"
#include "hostfiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace board;

namespace {

// The figures' own sequence, the same on every run.
struct Draw {
    uint32_t state;
    uint32_t operator()(uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    }
};

int Make(long count) {
    const fixtures::Board board = fixtures::MakeBoard("Benchmark BBS");
    const std::string path = board.Data("USERS.DAT");
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return 1;
    Draw draw{12345};
    std::string block;
    for (long i = 0; i < count; ++i) {
        fixtures::User user;
        user.handle = "Caller " + std::to_string(i);
        user.firstOn =
            fixtures::DateText(2020 + int(draw(7)), 1 + int(draw(12)), 1 + int(draw(28)));
        user.calls = uint16_t(draw(5000));
        user.uploads = uint16_t(draw(50));
        user.uploadKb = int32_t(user.uploads * draw(1000));
        user.downloads = uint16_t(draw(500));
        user.downloadKb = int32_t(user.downloads * draw(1000));
        user.publicPosts = uint16_t(draw(300));
        user.privatePosts = uint16_t(draw(100));
        user.netmailPosts = uint16_t(draw(20));
        if (draw(50) == 0) user.status = UserStatusDeleted;
        if (draw(200) == 0) user.flags |= UserFlagHiddenList;
        block += fixtures::UserRecord(user);
        if (block.size() >= 1 << 20 || i + 1 == count) {
            if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) return 1;
            block.clear();
        }
    }
    if (std::fclose(out) != 0) return 1;
    std::printf("%s\n", board.root.c_str());
    return 0;
}

int Scan(const char* folder) {
    const std::string configTg = std::string(folder) + "/CONFIG.TG";
    const std::string bytes = fixtures::ReadFile(configTg);
    TgConfig tgConfig{};
    if (bytes.size() != sizeof tgConfig) return 1;
    std::memcpy(&tgConfig, bytes.data(), sizeof tgConfig);
    HostPath tgConfigPath{};
    std::snprintf(tgConfigPath.text, sizeof tgConfigPath.text, "%s", configTg.c_str());
    UserListRules rules;
    rules.today = CalendarDate{2026, 12, 22};
    UsersSummary summary;
    const DataFileOutcome outcome = ReadUsersFile(tgConfig, tgConfigPath, rules, summary);
    if (outcome.state != DataFileState::Read) return 1;
    std::printf("users %u new_30_days %u", summary.users, summary.newLast30Days);
    for (int l = 0; l < TopListCount; ++l) {
        const auto& list = summary.top[l];
        std::printf(" top_%s %lld", TopListName(TopList(l)),
                    list.empty() ? 0LL : (long long)list.front().count);
    }
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "make") == 0) return Make(std::atol(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "scan") == 0) return Scan(argv[2]);
    std::fprintf(stderr, "usage: users_bench make USERS | scan FOLDER\n");
    return 2;
}
