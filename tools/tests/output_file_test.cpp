// Writing outputs and reading inputs against real files, links, devices and FIFOs in a
// temporary folder: a failure must leave what was there before, and the tool must never remove
// or truncate what it did not create.
#include "output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "input_file.h"
#include "test_directory.h"

namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::span<const uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The names in `folder`, so that a test can see that no temporary file was left behind.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class OutputFile : public testing::Test {
protected:
    void SetUp() override { directory_ = FreshTestDirectory(); }
    void TearDown() override {
        if (!HasFailure()) {
            fs::remove_all(directory_);
        }
    }

    // A copy of /dev/full (character device 1, 7: every write fails with ENOSPC) in the test
    // folder; skips the test where the process may not create device nodes.
    fs::path MakeFullDevice() {
        const fs::path device = directory_ / "full";
        if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
            return {};
        }
        return device;
    }

    fs::path directory_;
};

TEST_F(OutputFile, NewFileIsCreatedWithTheUsualPermissions) {
    const fs::path target = directory_ / "new.jpg";
    std::string error;
    ASSERT_TRUE(WriteOutputFile(target.string(), nullptr, AsBytes("stream"), error)) << error;
    EXPECT_EQ(FileText(target), "stream");
    struct stat status {};
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
    EXPECT_EQ(Names(directory_), std::vector<std::string>{"new.jpg"});
}

TEST_F(OutputFile, ReplacedFileKeepsItsPermissionBits) {
    const fs::path target = directory_ / "old.jpg";
    std::ofstream(target) << "old contents, longer than the new";
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    std::string error;
    ASSERT_TRUE(WriteOutputFile(target.string(), nullptr, AsBytes("new"), error)) << error;
    EXPECT_EQ(FileText(target), "new");
    struct stat status {};
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(directory_), std::vector<std::string>{"old.jpg"});
}

TEST_F(OutputFile, SymbolicLinkStaysALinkAndItsTargetIsReplaced) {
    fs::create_directory(directory_ / "real");
    std::ofstream(directory_ / "real" / "photo.jpg") << "old";
    // A chain of two links, the first one relative to its own folder.
    fs::create_symlink("real/photo.jpg", directory_ / "first-link.jpg");
    fs::create_symlink(directory_ / "first-link.jpg", directory_ / "second-link.jpg");
    std::string error;
    ASSERT_TRUE(WriteOutputFile((directory_ / "second-link.jpg").string(), nullptr,
                                AsBytes("new"), error))
        << error;
    EXPECT_TRUE(fs::is_symlink(directory_ / "first-link.jpg"));
    EXPECT_TRUE(fs::is_symlink(directory_ / "second-link.jpg"));
    EXPECT_EQ(FileText(directory_ / "real" / "photo.jpg"), "new");
    EXPECT_EQ(Names(directory_ / "real"), std::vector<std::string>{"photo.jpg"});
}

// Run as root, the tool once removed /dev/full after its write failed.
TEST_F(OutputFile, FullDeviceIsNeitherRemovedNorReplaced) {
    const fs::path device = MakeFullDevice();
    if (device.empty()) {
        GTEST_SKIP() << "cannot create a device node here: " << std::strerror(errno);
    }
    fs::create_symlink(device, directory_ / "link-to-full");
    for (const fs::path& target : {device, directory_ / "link-to-full"}) {
        SCOPED_TRACE(target.string());
        std::string error;
        EXPECT_FALSE(WriteOutputFile(target.string(), nullptr, AsBytes("stream"), error));
        EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
        EXPECT_NE(error.find(target.string()), std::string::npos) << error;
        struct stat status {};
        ASSERT_EQ(stat(device.c_str(), &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode));
        EXPECT_EQ(status.st_rdev, makedev(1, 7));
    }
    EXPECT_TRUE(fs::is_symlink(directory_ / "link-to-full"));
    EXPECT_EQ(Names(directory_), (std::vector<std::string>{"full", "link-to-full"}));
}

// Also through a link, as /dev/stdout is a link to the process's descriptor.
TEST_F(OutputFile, FifoIsWrittenInPlaceAndKept) {
    const fs::path fifo = directory_ / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    fs::create_symlink(fifo, directory_ / "link-to-pipe");
    for (const fs::path& target : {fifo, directory_ / "link-to-pipe"}) {
        SCOPED_TRACE(target.string());
        std::string received;
        std::thread reader([&] { received = FileText(fifo); });
        std::string error;
        const bool written = WriteOutputFile(target.string(), nullptr, AsBytes("through"), error);
        reader.join();
        EXPECT_TRUE(written) << error;
        EXPECT_EQ(received, "through");
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(directory_ / "link-to-pipe"));
    EXPECT_EQ(Names(directory_), (std::vector<std::string>{"link-to-pipe", "pipe"}));
}

TEST_F(OutputFile, FolderIsRefusedAndLeftAlone) {
    fs::create_directory(directory_ / "folder.jpg");
    std::string error;
    EXPECT_FALSE(
        WriteOutputFile((directory_ / "folder.jpg").string(), nullptr, AsBytes("x"), error));
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(directory_ / "folder.jpg"));
}

// A write that fails part-way (here: past the file size limit, with SIGXFSZ ignored so that
// write() reports EFBIG) must leave the old file whole and no partial file beside it. The limit
// applies to the whole process, so the write runs in a child.
TEST_F(OutputFile, WriteFailingMidwayLeavesTheOldFileIntact) {
    const fs::path target = directory_ / "photo.jpg";
    const std::string old(3000, 'o');
    std::ofstream(target) << old;
    const std::string stream(64 * 1024, 's');
    const pid_t child = fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16 * 1024, 16 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        const bool written = WriteOutputFile(target.string(), nullptr, AsBytes(stream), error);
        const bool named = error.find(std::strerror(EFBIG)) != std::string::npos;
        _exit(!written && named ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should fail with EFBIG";
    EXPECT_EQ(FileText(target), old);
    EXPECT_EQ(Names(directory_), std::vector<std::string>{"photo.jpg"});
}

TEST_F(OutputFile, InputsThatAreNotImagesAreNamedAndRefused) {
    std::ofstream(directory_ / "empty.ppm").close();
    struct Case {
        fs::path path;
        const char* expectedWords;
    };
    const Case cases[] = {
        {directory_ / "empty.ppm", "is empty"},
        {directory_, "is a folder"},
        {directory_ / "missing.ppm", "cannot open"},
    };
    for (const Case& testCase : cases) {
        InputFile input;
        std::string error;
        EXPECT_FALSE(input.Open(testCase.path.string(), nullptr, error));
        EXPECT_NE(error.find(testCase.expectedWords), std::string::npos) << error;
        EXPECT_NE(error.find(testCase.path.string()), std::string::npos) << error;
    }
}

// Standard input may be a pipe (read to its end, past the first block) or a file, which is then
// read from where its reader stands.
TEST_F(OutputFile, StandardInputIsReadWholeFromAPipeOrAFile) {
    std::vector<uint8_t> large(3 * 1024 * 1024 + 17);
    for (size_t index = 0; index < large.size(); ++index) {
        large[index] = static_cast<uint8_t>(index * 7 + index / 4096);
    }
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer([&] {
        const bool ok = write(ends[1], large.data(), large.size()) == ssize_t(large.size());
        EXPECT_TRUE(ok);
        close(ends[1]);
    });
    std::FILE* piped = fdopen(ends[0], "rb");
    InputFile fromPipe;
    std::string error;
    const bool read = fromPipe.Open("-", piped, error);
    writer.join();
    std::fclose(piped);
    ASSERT_TRUE(read) << error;
    EXPECT_TRUE(std::equal(fromPipe.Bytes().begin(), fromPipe.Bytes().end(), large.begin(),
                           large.end()));

    std::FILE* file = std::tmpfile();
    std::fwrite(large.data(), 1, large.size(), file);
    std::fseek(file, 5000, SEEK_SET);
    InputFile fromFile;
    ASSERT_TRUE(fromFile.Open("-", file, error)) << error;
    EXPECT_TRUE(std::equal(fromFile.Bytes().begin(), fromFile.Bytes().end(), large.begin() + 5000,
                           large.end()));
    std::fclose(file);
}

}  // namespace
