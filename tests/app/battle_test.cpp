// `tankgame battle` through the built runner: one battle per seed is repeatable, and shards merged
// give the same report as one batch of all the seeds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The status is the exit code of the shell that ran the command, or -1 if it did not exit
// normally.
struct Result {
    int status;
    std::string out;
};

// The shell splits args at spaces, and stderr is dropped so that only standard output is captured.
// The pipe is read to its end before pclose, which waits for the process and returns its wait
// status.
Result tankgame(const std::string& args) {
    const std::string command = std::string(TG_TANKGAME_EXE) + " " + args + " 2>/dev/null";
    FILE* p = ::popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    const int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

json read_json(const fs::path& p) {
    std::ifstream in(p);
    // With exceptions off, a missing or malformed file gives a discarded value instead of a throw
    // from the parser.
    return json::parse(in, nullptr, false);
}

fs::path temp(const std::string& name) {
    // The process id keeps test processes running at the same time from sharing a file.
    return fs::temp_directory_path() / ("tg_battle_test_" + std::to_string(::getpid()) + "_" + name);
}

TEST(BattleCommand, TheSameSeedGivesTheSameBattle) {
    const Result a = tankgame("battle Battle --one --seed 3 --seconds 12");
    const Result b = tankgame("battle Battle --one --seed 3 --seconds 12");
    ASSERT_EQ(a.status, 0);
    const json r = json::parse(a.out, nullptr, false);
    // Output that did not parse is not an object, so the test stops here and prints it before any
    // field is looked up.
    ASSERT_TRUE(r.is_object()) << a.out;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(r["seed"], 3);
    EXPECT_TRUE(r["winner"] == "none" || r["winner"] == "friendly" || r["winner"] == "hostile");
    EXPECT_GE(r["vehicles"]["friendly"].get<int>(), 4);
    EXPECT_GE(r["vehicles"]["hostile"].get<int>(), 4);
    EXPECT_GT(r["distance"]["hostile"].get<double>(), 100);
    EXPECT_EQ(r["warnings"], 0);
    EXPECT_EQ(r["errors"], 0);
}

TEST(BattleCommand, ShardsMergeIntoTheReportOfOneBatch) {
    const fs::path all = temp("all.json"), s0 = temp("s0.json"), s1 = temp("s1.json"), merged = temp("merged.json");
    ASSERT_EQ(tankgame("battle Battle --runs 3 --seconds 6 --jobs 3 --seed 5 --json " + all.string()).status, 0);
    // Shards are numbered from zero and take the runs in turn, so shard 0 of 2 gets the first and
    // third. The job count differs from the full batch as well, so the equality below also covers
    // that.
    ASSERT_EQ(tankgame("battle Battle --runs 3 --seconds 6 --jobs 2 --seed 5 --shard 0/2 --json " + s0.string()).status,
              0);
    ASSERT_EQ(tankgame("battle Battle --runs 3 --seconds 6 --jobs 2 --seed 5 --shard 1/2 --json " + s1.string()).status,
              0);
    EXPECT_EQ(read_json(s0)["runs"].size(), 2u);  // seeds 5 and 7
    EXPECT_EQ(read_json(s1)["runs"].size(), 1u);  // seed 6
    const Result m = tankgame("battle --merge " + s0.string() + " " + s1.string() + " --json " + merged.string());
    ASSERT_EQ(m.status, 0);
    EXPECT_NE(m.out.find("3 run(s)"), std::string::npos) << m.out;
    // Key order does not matter in this comparison but array order does, so merging must restore
    // the single batch's order of runs instead of appending shard after shard.
    EXPECT_EQ(read_json(merged), read_json(all));
    // The merged total of hits is the sum over the runs of every shard, side by side.
    const json m_all = read_json(merged);
    int sum[2] = {0, 0};
    for (const json& run : m_all["runs"]) {
        sum[0] += run["hits"]["friendly"].get<int>();
        sum[1] += run["hits"]["hostile"].get<int>();
    }
    // Two equal reports could share a wrong total, so it is added up again from the runs.
    EXPECT_EQ(m_all["total"]["hits"]["friendly"], sum[0]);
    EXPECT_EQ(m_all["total"]["hits"]["hostile"], sum[1]);
    for (const fs::path& p : {all, s0, s1, merged}) fs::remove(p);
}

// What a designer's regression run asks of the AI: a kill in every battle, nobody stuck for long.
TEST(BattleCommand, EveryBattleHasAKillAndNobodyStaysStuck) {
    const fs::path report = temp("regression.json");
    ASSERT_EQ(tankgame("battle Battle --runs 4 --seconds 120 --jobs 4 --seed 11 --json " + report.string()).status, 0);
    const json r = read_json(report);
    ASSERT_EQ(r["runs"].size(), 4u);
    for (const json& run : r["runs"]) {
        // A null first_kill marks a battle without a kill; the printed seed tells which battle to
        // repeat.
        EXPECT_FALSE(run["first_kill"].is_null()) << "seed " << run["seed"];
        EXPECT_LT(run["longest_stuck"].get<double>(), 30) << "seed " << run["seed"];
        EXPECT_GT(run["shots"].get<int>(), 0);
        // A kill takes a shell that struck a vehicle; no side hits more often than shells were fired.
        const int hits = run["hits"]["friendly"].get<int>() + run["hits"]["hostile"].get<int>();
        EXPECT_GT(hits, 0) << "seed " << run["seed"];
        // Both sides' hits are summed first: 3 friendly and 4 hostile hits need at least 7 shots.
        EXPECT_LE(hits, run["shots"].get<int>());
        EXPECT_EQ(run["warnings"], 0);
        EXPECT_EQ(run["errors"], 0);
    }
    EXPECT_EQ(r["total"]["runs_with_a_kill"], 4);
    // Checked on the batch total only, as one side may go without a hit in a single battle.
    EXPECT_GT(r["total"]["hits"]["friendly"].get<int>(), 0);
    EXPECT_GT(r["total"]["hits"]["hostile"].get<int>(), 0);
    fs::remove(report);
}

// Bad options, an unreadable report and an unknown scene must all exit with 2. Shard 2/2 is out of
// range because indexes start at zero, which leaves 0/2 and 1/2.
TEST(BattleCommand, BadArgumentsFail) {
    EXPECT_EQ(tankgame("battle").status, 2);
    EXPECT_EQ(tankgame("battle Battle --runs 0").status, 2);
    EXPECT_EQ(tankgame("battle Battle --shard 2/2").status, 2);
    EXPECT_EQ(tankgame("battle Battle --frobnicate").status, 2);
    EXPECT_EQ(tankgame("battle --merge /nonexistent.json").status, 2);
    EXPECT_EQ(tankgame("battle No_Such_Scene --one").status, 2);
}

}  // namespace
