// vqreport --listen scraped by a live Prometheus server: its HTTP API
// shows the target up and the board's series with their values, as a
// sysop's dashboard would read them.
#include "publishboard.h"
#include "publishrun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

namespace {

const std::string vqreport = VQREPORT_PATH;
constexpr const char* prometheus = "/usr/bin/prometheus";
constexpr const char* boardId = "the_rusty_anchor_bbs";
using Clock = std::chrono::steady_clock;

// The instant vector of an API query as metric labels and value; empty
// while the server has nothing (or is not up yet).
struct Sample {
    nlohmann::json labels;
    std::string value;
};
std::vector<Sample> Query(int port, const std::string& expression) {
    const std::string body = HttpGet(port, "/api/v1/query?query=" + expression);
    std::vector<Sample> samples;
    const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    if (!answer.is_object() || answer.value("status", "") != "success") return samples;
    for (const nlohmann::json& item : answer["data"]["result"])
        samples.push_back({item["metric"], item["value"][1].get<std::string>()});
    return samples;
}

TEST(Scraped, ALivePrometheusScrapesTheBoardFromTheServer) {
    REQUIRE_TOOL(prometheus);
    PublishBoard board = MakePublishBoard();
    const std::string logs = MakeTempFolder();
    const std::string scratch = MakeTempFolder();
    ASSERT_FALSE(logs.empty());
    ASSERT_FALSE(scratch.empty());
    const int served = FreeLocalPort();
    const int api = FreeLocalPort();
    ASSERT_GT(served, 0);
    ASSERT_GT(api, 0);
    ASSERT_NE(served, api);

    RunningProcess server =
        StartCommand({vqreport, "--board", board.board.root, "--listen", std::to_string(served)},
                     board.board.root, logs);
    {
        std::ofstream config(scratch + "/prometheus.yml");
        config << "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
                  "scrape_configs:\n  - job_name: vqreport\n    static_configs:\n"
                  "      - targets: ['127.0.0.1:"
               << served << "']\n";
    }
    RunningProcess scraper =
        StartCommand({prometheus, "--config.file=" + scratch + "/prometheus.yml",
                      "--storage.tsdb.path=" + scratch + "/data",
                      "--web.listen-address=127.0.0.1:" + std::to_string(api)},
                     scratch, scratch);

    // Prometheus takes a few seconds to start and then scrapes each second.
    std::vector<Sample> up, boardUp;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < end && ProcessRunning(scraper) && ProcessRunning(server)) {
        up = Query(api, "up");
        boardUp = Query(api, "telegard_up");
        if (!up.empty() && up[0].value == "1" && !boardUp.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    const std::vector<Sample> calls = Query(api, "telegard_calls_total");
    const std::vector<Sample> online = Query(api, "telegard_node_status");
    const std::string targets = HttpGet(api, "/api/v1/targets");
    StopProcess(scraper, SIGTERM);
    const std::string scraperLog = ReadWholeFile(scratch + "/stderr");
    EXPECT_EQ(StopProcess(server, SIGTERM).exitCode, 0) << ReadWholeFile(logs + "/stderr");
    fixtures::RemoveBoard(board.board);
    RemoveFolder(logs);
    RemoveFolder(scratch);

    ASSERT_EQ(up.size(), 1u) << scraperLog;
    EXPECT_EQ(up[0].labels.value("instance", ""), "127.0.0.1:" + std::to_string(served));
    EXPECT_EQ(up[0].value, "1") << targets;
    ASSERT_EQ(boardUp.size(), 1u) << targets;
    EXPECT_EQ(boardUp[0].labels.value("board", ""), boardId);
    EXPECT_EQ(boardUp[0].value, "1");
    ASSERT_EQ(calls.size(), 1u) << targets;
    EXPECT_EQ(calls[0].value, "15003");
    // Every node's status reached it as its own series, the board's label on each.
    bool nodeOneOnline = false;
    for (const Sample& node : online) {
        EXPECT_EQ(node.labels.value("board", ""), boardId);
        if (node.labels.value("node", "") == "1" && node.labels.value("status", "") == "online")
            nodeOneOnline = node.value == "1";
    }
    EXPECT_TRUE(nodeOneOnline) << targets;
    // No scrape error: the exposition parsed whole.
    const nlohmann::json active = nlohmann::json::parse(targets, nullptr, false);
    ASSERT_TRUE(active.is_object()) << targets;
    const nlohmann::json& list = active["data"]["activeTargets"];
    ASSERT_EQ(list.size(), 1u) << targets;
    EXPECT_EQ(list[0].value("lastError", "?"), "") << targets;
    EXPECT_EQ(list[0].value("health", ""), "up") << targets;
}

} // namespace
