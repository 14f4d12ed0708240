// Failures while the script is written: a read-only folder, a full device, a full file system,
// a file-size limit and a kill in the middle of the write. Each leaves an earlier file of that
// name as it was, leaves no half file under the final name, and tells the user.
#include "clisupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace skyledger::test {
namespace {

// Known text written to out.sql before each run. Comparing against it afterwards shows the file
// was neither replaced nor truncated.
constexpr std::string_view Earlier = "-- an earlier script that must survive\r\n";

// A folder that holds an earlier out.sql and the input log.
class Outputfolder {
public:
    // Sets the folder mode to 0755 first, then writes in.txt and the earlier out.sql.
    explicit Outputfolder(const std::string& log)
    {
        std::filesystem::permissions(folder_.path(), std::filesystem::perms(0755));
        Writetext(input(), log);
        Writetext(output(), Earlier);
    }
    [[nodiscard]] std::filesystem::path input() const { return folder_ / "in.txt"; }
    [[nodiscard]] std::filesystem::path output() const { return folder_ / "out.sql"; }
    [[nodiscard]] std::filesystem::path errors() const { return folder_ / "errors.txt"; }
    [[nodiscard]] const Tempfolder& folder() const { return folder_; }
    // Builds a quiet run with this folder's errors.txt and input. The output is a parameter so
    // tests can point it at locked folders, devices, pipes or links.
    [[nodiscard]] std::vector<std::string> Args(const std::filesystem::path& output) const
    {
        return {Cli, "-q", "--errors", errors().string(), "-o", output.string(), input().string()};
    }

private:
    Tempfolder folder_;
};

// Hidden temporary files beside `output` that a write left behind.
std::size_t Leftovers(const std::filesystem::path& output)
{
    std::size_t count = 0;
    for (const auto& name : Names(output.parent_path())) {
        count += name.starts_with("." + output.filename().string() + ".") ? 1 : 0;
    }
    return count;
}

// Why another user cannot reach `file`: the first folder above it that others may not enter.
std::string Closedfolder(const std::filesystem::path& file)
{
    for (auto folder = file.parent_path(); !folder.empty() && folder != folder.root_path(); folder = folder.parent_path()) {
        const auto permissions = std::filesystem::status(folder).permissions();
        if ((permissions & std::filesystem::perms::others_exec) == std::filesystem::perms::none) {
            return ": the folder " + folder.string() + " is closed to other users (move the checkout to run this test)";
        }
    }
    return "";
}

// The program runs as nobody so that folder permissions apply to it. The test folder is opened to
// 0777 and the binary is copied into it so nobody can reach and run it.
TEST(Outputfailures, ReadOnlyFolderKeepsTheEarlierFiles)
{
    if (!Canswitchuser()) {
        GTEST_SKIP() << "needs root to run the program as another user";
    }
    Outputfolder files(Launchlog(3));
    const auto locked = files.folder() / "locked";
    std::filesystem::create_directory(locked);
    Writetext(locked / "out.sql", Earlier);
    Writetext(locked / "out.db", Earlier);
    // With mode 0555 the folder can be entered and read but not written, so no temporary file or
    // rename can be made in it.
    std::filesystem::permissions(locked, std::filesystem::perms(0555));
    std::filesystem::permissions(files.folder().path(), std::filesystem::perms(0777));
    // The user nobody runs a copy of the program in the test's folder: the build folder may lie
    // in a home that is closed to other users, as /root is.
    const auto cli = files.folder() / "skyledger2sql-cli";
    std::filesystem::copy_file(Cli, cli);
    std::filesystem::permissions(cli, std::filesystem::perms(0755));
    Childoptions asnobody;
    asnobody.asnobody = true;
    // A trial run with --version separates "nobody cannot run the binary" from the failures under
    // test, and skips with the reason.
    if (Runchild({cli.string(), "--version"}, asnobody).exitcode != 0) {
        GTEST_SKIP() << "the user nobody cannot run " << cli << Closedfolder(cli);
    }
    // The same arguments as Outputfolder::Args, except that they start with the copied binary.
    const auto Args = [&](const std::filesystem::path& output) {
        auto args = files.Args(output);
        args.front() = cli.string();
        return args;
    };

    const Childresult script = Runchild(Args(locked / "out.sql"), asnobody);
    EXPECT_EQ(script.exitcode, 3) << script.err;
    EXPECT_NE(script.err.find((locked / "out.sql").string()), std::string::npos) << script.err;
    EXPECT_NE(script.err.find("Permission denied"), std::string::npos) << script.err;

    // The script goes to new.sql in the writable folder, so only the database path in the locked
    // folder can fail.
    auto args = Args(files.folder() / "new.sql");
    args.insert(args.begin() + 1, {"--sqlite-db", (locked / "out.db").string()});
    const Childresult database = Runchild(args, asnobody);
    EXPECT_EQ(database.exitcode, 3) << database.err;
    EXPECT_NE(database.err.find((locked / "out.db").string()), std::string::npos) << database.err;

    EXPECT_EQ(Filetext(locked / "out.sql"), Earlier);
    EXPECT_EQ(Filetext(locked / "out.db"), Earlier);
    // No temporary file may remain in the locked folder.
    EXPECT_EQ(Names(locked), (std::set<std::string>{"out.db", "out.sql"}));
    // Restores write permission so the folder's files can be removed again.
    std::filesystem::permissions(locked, std::filesystem::perms(0755));
}

// With /dev/full as standard output every write fails with ENOSPC. Writing the script to standard
// output must then give status 3 and name standard output.
TEST(Outputfailures, FullStandardOutputIsAFailure)
{
    Outputfolder files(Launchlog(3));
    Childoptions full;
    full.output = "/dev/full";
    const Childresult result = Runchild({Cli, "-q", "--errors", files.errors().string(), files.input().string()}, full);
    EXPECT_EQ(result.exitcode, 3) << result.err;
    EXPECT_NE(result.err.find("standard output"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
}

// A small tmpfs mounted for the test's lifetime.
class Smallfilesystem {
public:
    // A failed mount is recorded rather than thrown, so the test can skip. 64k is far below the
    // script of Launchlog(1000).
    explicit Smallfilesystem(const std::filesystem::path& where) : where_(where)
    {
        std::filesystem::create_directory(where_);
        mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
    }
    // Copying is deleted so that only one object unmounts the file system.
    Smallfilesystem(const Smallfilesystem&) = delete;
    Smallfilesystem& operator=(const Smallfilesystem&) = delete;
    // MNT_DETACH detaches the mount even while a file on it is still open.
    ~Smallfilesystem()
    {
        if (mounted_) {
            ::umount2(where_.c_str(), MNT_DETACH);
        }
    }
    [[nodiscard]] bool mounted() const noexcept { return mounted_; }

private:
    std::filesystem::path where_;
    bool mounted_ = false;
};

// The script's temporary file sits beside out.sql on the small file system and fills it before any
// rename. The earlier out.sql must stay, and the temporary must be removed.
TEST(Outputfailures, FullFileSystemKeepsTheEarlierScript)
{
    Outputfolder files(Launchlog(1000));  // a script of several hundred kilobytes
    const auto small = files.folder() / "small";
    const Smallfilesystem filesystem(small);
    if (!filesystem.mounted()) {
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    }
    Writetext(small / "out.sql", Earlier);

    const Childresult result = Runchild(files.Args(small / "out.sql"));

    EXPECT_EQ(result.exitcode, 3) << result.err;
    EXPECT_NE(result.err.find((small / "out.sql").string()), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
    EXPECT_EQ(Filetext(small / "out.sql"), Earlier);
    EXPECT_EQ(Names(small), std::set<std::string>{"out.sql"}) << "the temporary file was left behind";
}

// The child's file size is capped at 64 KiB. In the first run the default action of SIGXFSZ ends
// the program. In the second run the signal is ignored, so the write fails with EFBIG and the
// program must report it.
TEST(Outputfailures, FileSizeLimitKeepsTheEarlierScript)
{
    Outputfolder files(Launchlog(1000));
    Childoptions limited;
    limited.filesizelimit = 64 * 1024;

    // The signal of the limit ends the program in the middle of the write.
    const Childresult killed = Runchild(files.Args(files.output()), limited);
    EXPECT_EQ(killed.signal, SIGXFSZ) << killed.err;
    EXPECT_EQ(Filetext(files.output()), Earlier);
    // Removes the killed run's temporary so the later Leftovers check sees only the second run.
    for (const auto& name : Names(files.folder().path())) {
        if (name.starts_with(".out.sql.")) {
            std::filesystem::remove(files.folder() / name);  // a killed program cannot clean up
        }
    }

    // With the signal ignored the write fails, and the program says so.
    limited.ignorefilesizesignal = true;
    const Childresult failed = Runchild(files.Args(files.output()), limited);
    EXPECT_EQ(failed.exitcode, 3) << failed.err;
    EXPECT_NE(failed.err.find(files.output().string()), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("File too large"), std::string::npos) << failed.err;
    EXPECT_EQ(Filetext(files.output()), Earlier);
    EXPECT_EQ(Leftovers(files.output()), 0U);
}

// Kills the program with SIGKILL once a non-empty temporary exists, so the kill lands during the
// write. out.sql must then hold either the earlier text or, if the rename already happened, the
// whole script.
TEST(Outputfailures, KillDuringTheWriteLeavesTheEarlierOrTheWholeScript)
{
    const std::string log = Launchlog(60000);  // about 20 MB of input, 25 MB of script
    Outputfolder files(log);
    const std::string whole = Referencescript(files.folder(), log);
    ASSERT_FALSE(whole.empty());

    bool caught = false;
    // Up to three attempts, stopping at the first one that catches the temporary in time.
    for (int attempt = 0; attempt < 3 && !caught; ++attempt) {
        Writetext(files.output(), Earlier);
        Child child(files.Args(files.output()), {});
        // Wait for the temporary file to appear and grow, then kill the program.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (child.running() && std::chrono::steady_clock::now() < deadline) {
            for (const auto& name : Names(files.folder().path())) {
                std::error_code error;
                // The error_code form of file_size does not throw if the temporary vanishes
                // between listing and query.
                if (name.starts_with(".out.sql.") && std::filesystem::file_size(files.folder() / name, error) > 0) {
                    caught = true;
                }
            }
            if (caught) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // If the program had already exited, the result's signal is not SIGKILL.
        const Childresult result = child.kill(SIGKILL);
        const std::string after = Filetext(files.output());
        EXPECT_TRUE(after == Earlier || after == whole)
            << "out.sql holds " << after.size() << " bytes: neither the earlier file nor the whole script";
        // Only when SIGKILL really ended the program must out.sql still be the earlier text.
        if (result.signal == SIGKILL) {
            EXPECT_EQ(after, Earlier);
        }
        // A killed program cannot remove its own temporary, so the test does.
        for (const auto& name : Names(files.folder().path())) {
            if (name.starts_with(".out.sql.")) {
                std::filesystem::remove(files.folder() / name);
            }
        }
    }
    if (!caught) {
        GTEST_SKIP() << "the program finished before it could be killed during the write";
    }
}

// Ctrl+C or SIGTERM while the script is written (the input is a pipe that has not ended): the
// program stops, removes its temporary file, keeps the earlier script and says so, with the exit
// status a shell gives a signal.
TEST(Outputfailures, ASignalDuringTheWriteKeepsTheEarlierScriptAndRemovesTheTemporary)
{
    // Each signal gets a fresh folder and a fresh pipe.
    for (const int signal : {SIGINT, SIGTERM}) {
        Outputfolder files(Launchlog(3));
        const auto pipe = files.folder() / "pipe";
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        Childoptions options;
        options.input = pipe;
        // The program reads the pipe as standard input. The write end below stays open, so input
        // never ends and the program is still running when the signal arrives.
        Child child({Cli, "--errors", files.errors().string(), "-o", files.output().string(), "-"}, options);
        // O_CLOEXEC keeps this write end out of programs started later, where it would also hold
        // the pipe open.
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        // More than the first piece of the script, so that its temporary file is written.
        const std::string log = Launchlog(20000);
        // Loops because a write to a pipe can take fewer bytes than asked for. Each write blocks
        // until the program reads.
        for (std::size_t done = 0; done < log.size();) {
            const ssize_t n = ::write(writer, log.data() + done, log.size() - done);
            ASSERT_GT(n, 0);
            done += static_cast<std::size_t>(n);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Polls every 5 ms, for at most 60 s, until the temporary file appears.
        while (Leftovers(files.output()) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(Leftovers(files.output()), 1U) << "the script's temporary file did not appear";
        ASSERT_EQ(::kill(child.pid(), signal), 0);
        const Childresult result = child.wait();
        ::close(writer);

        // The status is 128 plus the signal number, as a shell reports it: 130 for SIGINT and 143
        // for SIGTERM.
        EXPECT_EQ(result.exitcode, 128 + signal) << result.err;
        EXPECT_NE(result.err.find(signal == SIGINT ? "stopped by SIGINT" : "stopped by SIGTERM"), std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("no script was written"), std::string::npos) << result.err;
        EXPECT_EQ(Filetext(files.output()), Earlier);
        EXPECT_EQ(Leftovers(files.output()), 0U);
    }
}

// A character device given as output must be written in place, not replaced through a temporary
// file and a rename. The write must fail with "No space left on device".
TEST(Outputfailures, DeviceIsWrittenNotReplaced)
{
    Outputfolder files(Launchlog(3));
    const auto device = files.folder() / "full";
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        GTEST_SKIP() << "creating a device node is not permitted here";
    }

    const Childresult result = Runchild(files.Args(device));

    EXPECT_EQ(result.exitcode, 3) << result.err;
    EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
    EXPECT_TRUE(std::filesystem::is_character_file(device)) << "the device node was replaced by a file";
    EXPECT_EQ(Leftovers(device), 0U);
}

// When --sqlite-db names a character device, the program must refuse with "not a regular file" and
// leave the node in place.
TEST(Outputfailures, DatabaseNeverReplacesADevice)
{
    Outputfolder files(Launchlog(3));
    const auto device = files.folder() / "null";
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "creating a device node is not permitted here";
    }
    auto args = files.Args(files.output());
    args.insert(args.begin() + 1, {"--sqlite-db", device.string()});

    const Childresult result = Runchild(args);

    EXPECT_EQ(result.exitcode, 3) << result.err;
    EXPECT_NE(result.err.find(device.string() + ": not a regular file"), std::string::npos) << result.err;
    EXPECT_TRUE(std::filesystem::is_character_file(device)) << "the device node was replaced by a database";
    EXPECT_EQ(Leftovers(device), 0U);
}

// A FIFO given as output is written in place. The whole script must arrive through it, and the
// FIFO must still exist afterwards.
TEST(Outputfailures, PipeIsWrittenNotReplaced)
{
    const std::string log = Launchlog(3);
    Outputfolder files(log);
    const std::string whole = Referencescript(files.folder(), log);
    const auto pipe = files.folder() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    // Held open for reading and writing, the pipe never blocks the program and never ends.
    const int reader = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    const Childresult result = Runchild(files.Args(pipe));

    std::string received;
    char buffer[4096];
    // The program has finished, so the loop drains what it wrote. With O_NONBLOCK, an empty pipe
    // makes read return -1, which ends the loop.
    for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;) {
        received.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(reader);
    EXPECT_EQ(result.exitcode, 0) << result.err;
    EXPECT_EQ(received, whole);
    EXPECT_TRUE(std::filesystem::is_fifo(pipe)) << "the pipe was replaced by a file";
}

// With a symbolic link as output, the link stays and the file it points to receives the whole
// script. No temporary may be left beside that file.
TEST(Outputfailures, SymbolicLinkStaysAndItsFileIsReplaced)
{
    const std::string log = Launchlog(3);
    Outputfolder files(log);
    const std::string whole = Referencescript(files.folder(), log);
    std::filesystem::create_directory(files.folder() / "elsewhere");
    Writetext(files.folder() / "elsewhere" / "real.sql", Earlier);
    std::filesystem::remove(files.output());
    // The relative target resolves from the link's own folder, so it names elsewhere/real.sql in
    // the test folder.
    std::filesystem::create_symlink("elsewhere/real.sql", files.output());

    const Childresult result = Runchild(files.Args(files.output()));

    EXPECT_EQ(result.exitcode, 0) << result.err;
    EXPECT_TRUE(std::filesystem::is_symlink(files.output())) << "the link was replaced by a file";
    EXPECT_EQ(Filetext(files.folder() / "elsewhere" / "real.sql"), whole);
    EXPECT_EQ(Names(files.folder() / "elsewhere"), std::set<std::string>{"real.sql"});
}

} // namespace
} // namespace skyledger::test
