// The input going away or changing while it is read: a pipe that ends early, a file removed
// just as the program starts, a file truncated and rewritten during the read.
#include "clisupport.h"

#include "common/textfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace skyledger::test {
namespace {

// Writes `text` into the pipe in small pieces, then closes it.
void Feedpipe(const std::filesystem::path& pipe, std::string_view text)
{
    const int fd = ::open(pipe.c_str(), O_WRONLY);
    if (fd < 0) {
        return;
    }
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), std::min<std::size_t>(text.size(), 1000));
        if (written <= 0) {
            break;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ::close(fd);
}

TEST(Inputfailures, PipeIsReadToItsEnd)
{
    Tempfolder folder;
    const std::string log = Launchlog(200);
    const std::string whole = Referencescript(folder, log);
    const auto pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);

    std::thread feeder(Feedpipe, pipe, std::string_view(log));
    const Childresult result = Runchild({Cli, "-q", "--errors", (folder / "errors.txt").string(), pipe.string()});
    feeder.join();

    EXPECT_EQ(result.exitcode, 0) << result.err;
    EXPECT_EQ(result.out, whole);
}

TEST(Inputfailures, PipeThatEndsInTheMiddleOfALine)
{
    Tempfolder folder;
    const std::string log = Launchlog(20);
    const std::string cut = log.substr(0, log.size() / 2 + 17);
    const auto pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);

    std::thread feeder(Feedpipe, pipe, std::string_view(cut));
    const Childresult result = Runchild({Cli, "--errors", (folder / "errors.txt").string(), pipe.string()});
    feeder.join();

    // What arrived is a shorter launch log: converted as it is, its last line cut short.
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitcode, 0) << result.err;
    EXPECT_EQ(result.out, Referencescript(folder, cut));
}

TEST(Inputfailures, LineEndsOfEveryKindGiveTheSameScript)
{
    // Splitting once searched the whole rest of the file for an LF at every line: a file with CR
    // line ends alone took time that grew with the square of its size.
    Tempfolder folder;
    const std::string crlf = Launchlog(5000);
    std::string cr, lf;
    for (std::size_t at = 0; at < crlf.size(); ++at) {
        if (crlf.compare(at, 2, "\r\n") == 0) {
            cr += '\r';
            lf += '\n';
            ++at;
        } else {
            cr += crlf[at];
            lf += crlf[at];
        }
    }
    const std::string expected = Referencescript(folder, crlf);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Referencescript(folder, cr), expected);
    EXPECT_EQ(Referencescript(folder, lf), expected);
}

TEST(Inputfailures, FileRemovedAsTheProgramStarts)
{
    Tempfolder folder;
    const std::string log = Launchlog(20000);
    const std::string whole = Referencescript(folder, log);
    const auto input = folder / "in.txt";
    const auto output = folder / "out.sql";
    for (int attempt = 0; attempt < 5; ++attempt) {
        Writetext(input, log);
        std::filesystem::remove(output);
        Child child({Cli, "-q", "--errors", (folder / "errors.txt").string(), "-o", output.string(), input.string()}, {});
        std::this_thread::sleep_for(std::chrono::milliseconds(attempt * 3));
        std::filesystem::remove(input);
        const Childresult result = child.wait();
        // Either the program opened the file before it went, and converts all of it, or it
        // finds no file and says so; never a part of the file.
        if (result.exitcode == 0) {
            EXPECT_EQ(Filetext(output), whole);
        } else {
            EXPECT_EQ(result.exitcode, 3) << result.err;
            EXPECT_NE(result.err.find(input.string()), std::string::npos) << result.err;
            EXPECT_FALSE(std::filesystem::exists(output));
        }
    }
}

TEST(Inputfailures, FileTruncatedAndRewrittenWhileRead)
{
    Tempfolder folder;
    const std::string log = Launchlog(3000);
    const auto input = folder / "in.txt";
    Writetext(input, log);
    std::atomic<bool> stop = false;
    std::thread changer([&] {
        while (!stop) {
            const int fd = ::open(input.c_str(), O_WRONLY);
            ::ftruncate(fd, static_cast<off_t>(log.size() / 3));
            ::ftruncate(fd, 0);
            (void)::write(fd, log.data(), log.size());
            ::close(fd);
        }
    });
    for (int i = 0; i < 300; ++i) {
        const std::string text = Readtextfile(input);
        // Every state of the file is a beginning of the log, so every read must be one too.
        ASSERT_LE(text.size(), log.size());
        ASSERT_TRUE(log.starts_with(text)) << "a read holds bytes that were never in the file";
    }
    stop = true;
    changer.join();
}

} // namespace
} // namespace skyledger::test
