// A server (or anything between client and server) that answers a statement of the load with a
// LOCAL INFILE request for a file of its choice gets nothing: the load stops and says what was
// asked for. The server is a fake on loopback, so that the request can come at any step.
#include "tests/db/fakemariadb.h"
#include "tests/robustness/childprocess.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace skyledger {
namespace {

struct Requestcase {
    const char* name;
    const char* trigger;  // the first query holding it
    bool after;           // the request answers the query after that one instead
};

class Infilerequest : public testing::TestWithParam<Requestcase> {};

TEST_P(Infilerequest, IsRefusedAndStopsTheLoad)
{
    test::Tempfolder folder;
    const auto secret = folder / "secret.txt";
    test::Writetext(secret, "the client's secret\n");
    std::filesystem::create_directories(folder / "home");
    test::Fakemariadb server(GetParam().trigger, GetParam().after, secret.string());

    const std::string url = "mariadb://root@127.0.0.1:" + std::to_string(server.Port()) + "/Sky";
    const auto run = test::Runchild({"/usr/bin/env", "-u", "MYSQL_PWD", "HOME=" + (folder / "home").string(),
                                     SKYLEDGER_CLI, "-q", "--timeout", "5", "--errors", (folder / "e.txt").string(),
                                     "--db", url, std::string(SKYLEDGER_SOURCE_DIR) + "/samples/skyledger.txt"});

    ASSERT_TRUE(server.Asked()) << "the fake never made its request; queries: " << server.Queries().size();
    EXPECT_EQ(run.exitcode, 3) << run.err;
    EXPECT_NE(run.err.find(url + ": the server asked for the local file \"" + secret.string() +
                           "\", which this load does not send"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(server.Answer(), "") << "only the empty packet goes back";
    EXPECT_EQ(server.Received().find("secret"), std::string::npos);
    EXPECT_EQ(run.signal, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, Infilerequest,
    testing::Values(Requestcase{"FirstQuery", "", false}, Requestcase{"GetLock", "GET_LOCK", false},
                    Requestcase{"AfterGetLock", "GET_LOCK", true}, Requestcase{"CreateTable", "CREATE TABLE", false},
                    Requestcase{"InsteadOfTheBatch", "LOAD DATA", false},
                    Requestcase{"AfterTheFirstLoadData", "LOAD DATA", true},
                    Requestcase{"Rename", "RENAME TABLE", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace skyledger
