// Writing outputs and reading inputs against real files, links, devices and FIFOs in a
// temporary folder: a failure must leave what was there before, and the tool must never remove
// or truncate what it did not create.
#include "output/output_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "file_sync_shim.h"
#include "input/input_file.h"
#include "output/signal_cleanup.h"
#include "output/temporary_file.h"
#include "test_directory.h"

namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A producer that hands `text` on in pieces of at most 64 KiB, as the encoder hands on its
// output buffer. `text` must outlive it.
StreamProducer AsBytes(const std::string& text) {
    return [&text](const StreamWriter& write, std::string& error) {
        constexpr size_t kPiece = size_t{64} << 10;
        for (size_t at = 0; at < text.size(); at += kPiece) {
            const size_t size = std::min(kPiece, text.size() - at);
            if (!write({reinterpret_cast<const uint8_t*>(text.data()) + at, size}, error)) {
                return false;
            }
        }
        return true;
    };
}

// Reads all of `input` with its plain reads.
std::vector<uint8_t> ReadAll(InputFile& input) {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> block(100000);
    size_t got = 0;
    std::string error;
    do {
        EXPECT_TRUE(input.Read(block, got, error)) << error;
        bytes.insert(bytes.end(), block.begin(), block.begin() + ptrdiff_t(got));
    } while (got == block.size());
    return bytes;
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

// Runs `work` in a child process and returns its wait status. The child's exit code is 0 when
// `work` returned true.
int InChild(const std::function<bool()>& work) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(work() ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return status;
}

bool ExitedWithZero(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
    ASSERT_TRUE(
        WriteOutputFile((directory_ / "second-link.jpg").string(), nullptr, AsBytes("new"), error))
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

// /dev/stdout on a pipe leads to /proc/self/fd/1, whose link text ("pipe:[N]") names no file:
// only the kernel can follow it, and the pipe is written.
TEST_F(OutputFile, PipeReachedThroughProcIsWritten) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string path = "/dev/fd/" + std::to_string(ends[1]);
    std::string error;
    const bool written = WriteOutputFile(path, nullptr, AsBytes("through"), error);
    close(ends[1]);
    char received[16] = {};
    EXPECT_EQ(read(ends[0], received, sizeof received), 7);
    close(ends[0]);
    EXPECT_TRUE(written) << error;
    EXPECT_STREQ(received, "through");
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
// write() reports EFBIG) must leave the old file whole and no partial file beside it, whether
// the new file was to be renamed into place or, for a file with a second hard link, written in
// place (its old contents then come back from the backup). The limit applies to the whole
// process, so the write runs in a child.
TEST_F(OutputFile, WriteFailingMidwayLeavesTheOldFileIntact) {
    const fs::path target = directory_ / "photo.jpg";
    const std::string old(3000, 'o');
    const std::string stream(64 * 1024, 's');
    for (const bool hardLinked : {false, true}) {
        SCOPED_TRACE(hardLinked ? "rewritten in place" : "renamed into place");
        std::ofstream(target) << old;
        if (hardLinked) {
            fs::create_hard_link(target, directory_ / "second-name.jpg");
        }
        const int status = InChild([&] {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{16 * 1024, 16 * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            std::string error;
            const bool written = WriteOutputFile(target.string(), nullptr, AsBytes(stream), error);
            return !written && error.find(std::strerror(EFBIG)) != std::string::npos;
        });
        EXPECT_TRUE(ExitedWithZero(status)) << "the write should fail with EFBIG";
        EXPECT_EQ(FileText(target), old);
        if (hardLinked) {
            EXPECT_EQ(FileText(directory_ / "second-name.jpg"), old);
            fs::remove(directory_ / "second-name.jpg");
        }
        EXPECT_EQ(Names(directory_), std::vector<std::string>{"photo.jpg"});
    }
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
TEST_F(OutputFile, StandardInputIsReadFromAPipeOrFromWhereAFileStands) {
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
    {
        InputFile fromPipe;
        std::string error;
        ASSERT_TRUE(fromPipe.Open("-", piped, error)) << error;
        EXPECT_FALSE(fromPipe.Length()) << "a pipe's length is not known";
        EXPECT_TRUE(fromPipe.Mapping().empty()) << "a pipe cannot be mapped";
        EXPECT_TRUE(ReadAll(fromPipe) == large);
    }
    writer.join();
    std::fclose(piped);

    std::FILE* file = std::tmpfile();
    std::fwrite(large.data(), 1, large.size(), file);
    std::fseek(file, 5000, SEEK_SET);
    const std::vector<uint8_t> rest(large.begin() + 5000, large.end());
    InputFile fromFile;
    std::string error;
    ASSERT_TRUE(fromFile.Open("-", file, error)) << error;
    EXPECT_EQ(fromFile.Length(), rest.size());
    const std::span<const uint8_t> mapping = fromFile.Mapping();
    EXPECT_TRUE(std::equal(mapping.begin(), mapping.end(), rest.begin(), rest.end()));
    EXPECT_TRUE(ReadAll(fromFile) == rest);
    std::fclose(file);
}

struct stat StatusOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

constexpr uid_t kOtherUser = 65534;     // nobody
constexpr uid_t kStrangerUser = 65533;  // no account at all: only its number matters
constexpr gid_t kOtherGroup = 1;        // daemon

// The file receiving an output is private from the moment it exists, whatever the umask, and
// its name fits beside any name the file system takes, long or not, without splitting a UTF-8
// character.
TEST_F(OutputFile, TemporaryFileIsPrivateFromItsCreationAndItsNameFits) {
    const int folder = open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    std::string accented;
    for (int character = 0; character < 120; ++character) {
        accented += "\xC3\xA9";  // U+00E9, two bytes
    }
    const mode_t mask = umask(0);
    for (const std::string& target :
         {std::string("secret.jpg"), std::string(250, 'n') + ".jpg", accented + ".jpg"}) {
        SCOPED_TRACE(target.size());
        TemporaryFile temporary;
        ASSERT_TRUE(temporary.Create(folder, target)) << std::strerror(errno);
        struct stat status {};
        ASSERT_EQ(fstat(temporary.Descriptor(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        EXPECT_LE(temporary.Name().size(), 255u);
        const std::string& name = temporary.Name();
        EXPECT_EQ(std::count(name.begin(), name.end(), '\xC3'),
                  std::count(name.begin(), name.end(), '\xA9'))
            << name;
    }
    umask(mask);
    close(folder);
    EXPECT_TRUE(Names(directory_).empty());
}

// What the user gave an existing output stays: its owner and group, its links and attributes
// and its permission bits, except setuid and setgid, which never end up on a JPEG.
TEST_F(OutputFile, ReplacingKeepsWhatTheUserHad) {
    const bool root = geteuid() == 0;
    // One case writes as another user, who must be able to reach the folder.
    fs::remove_all(directory_);
    directory_ = FreshSharedTestDirectory();
    struct Case {
        const char* name;
        bool needsRoot;
        std::function<void(const fs::path&)> prepare;  // given the output, which holds "old"
        std::function<void(const fs::path&, const struct stat& before)> check;
        bool runAsOtherUser = false;  // write as kOtherUser, who owns the output
    };
    const auto modeIs = [](mode_t expected) {
        return [expected](const fs::path& target, const struct stat&) {
            EXPECT_EQ(StatusOf(target).st_mode & 07777, expected);
        };
    };
    const Case cases[] = {
        {"private file", false, [](const fs::path& target) { chmod(target.c_str(), 0600); },
         modeIs(0600)},
        {"setuid program", false, [](const fs::path& target) { chmod(target.c_str(), 04755); },
         modeIs(0755)},
        {"setgid file", false, [](const fs::path& target) { chmod(target.c_str(), 02750); },
         modeIs(0750)},
        {"second hard link", false,
         [](const fs::path& target) { fs::create_hard_link(target, target.string() + ".link"); },
         [](const fs::path& target, const struct stat& before) {
             EXPECT_EQ(StatusOf(target).st_ino, before.st_ino);
             EXPECT_EQ(FileText(target.string() + ".link"), "new");
             fs::remove(target.string() + ".link");
         }},
        {"extended attribute", false,
         [](const fs::path& target) {
             ASSERT_EQ(setxattr(target.c_str(), "user.origin", "scanner", 7, 0), 0)
                 << std::strerror(errno);
         },
         [](const fs::path& target, const struct stat&) {
             char value[16] = {};
             EXPECT_EQ(getxattr(target.c_str(), "user.origin", value, sizeof value), 7);
             EXPECT_STREQ(value, "scanner");
         }},
        {"another owner and group", true,
         [](const fs::path& target) {
             ASSERT_EQ(chown(target.c_str(), kOtherUser, kOtherGroup), 0);
         },
         [](const fs::path& target, const struct stat&) {
             EXPECT_EQ(StatusOf(target).st_uid, kOtherUser);
             EXPECT_EQ(StatusOf(target).st_gid, kOtherGroup);
         }},
        // The user owns the file but is not in its group, so a new file could not have that
        // group: the file is rewritten in place.
        {"a group the user is not in", true,
         [](const fs::path& target) {
             ASSERT_EQ(chown(target.c_str(), kOtherUser, kOtherGroup), 0);
         },
         [](const fs::path& target, const struct stat& before) {
             EXPECT_EQ(StatusOf(target).st_ino, before.st_ino);
             EXPECT_EQ(StatusOf(target).st_gid, kOtherGroup);
         },
         true},
    };
    ASSERT_EQ(chmod(directory_.c_str(), 0777), 0);
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        if (testCase.needsRoot && !root) {
            continue;  // only root can give a file away
        }
        const fs::path target = directory_ / "photo.jpg";
        std::ofstream(target) << "old";
        testCase.prepare(target);
        const struct stat before = StatusOf(target);
        const auto write = [&] {
            std::string error;
            const bool written = WriteOutputFile(target.string(), nullptr, AsBytes("new"), error);
            EXPECT_TRUE(written) << error;
            return written;
        };
        if (testCase.runAsOtherUser) {
            EXPECT_TRUE(ExitedWithZero(InChild([&] {
                return setgroups(0, nullptr) == 0 && setgid(kOtherUser) == 0 &&
                       setuid(kOtherUser) == 0 && write();
            })));
        } else {
            write();
        }
        EXPECT_EQ(FileText(target), "new");
        testCase.check(target, before);
        EXPECT_EQ(Names(directory_), std::vector<std::string>{"photo.jpg"});
        fs::remove(target);
    }
}

// A file without write permission is not replaced, for root neither, unless forced; and never
// with --no-clobber.
TEST_F(OutputFile, ReadOnlyOrKeptOutputIsReplacedOnlyWhenForced) {
    struct Case {
        mode_t mode;
        ExistingOutput rule;
        bool replaced;
        const char* words;  // of the message when not replaced
    };
    const Case cases[] = {
        {0444, ExistingOutput::kReplaceIfWritable, false, "is read-only"},
        {0444, ExistingOutput::kReplace, true, ""},
        {0644, ExistingOutput::kReplaceIfWritable, true, ""},
        {0644, ExistingOutput::kKeep, false, "exists and is not replaced"},
        {0444, ExistingOutput::kKeep, false, "exists and is not replaced"},
    };
    const fs::path target = directory_ / "photo.jpg";
    for (const Case& testCase : cases) {
        SCOPED_TRACE(std::to_string(testCase.mode) + " rule " +
                     std::to_string(static_cast<int>(testCase.rule)));
        fs::remove(target);
        std::ofstream(target) << "old";
        ASSERT_EQ(chmod(target.c_str(), testCase.mode), 0);
        std::string error;
        EXPECT_EQ(WriteOutputFile(target.string(), nullptr, AsBytes("new"), error, testCase.rule),
                  testCase.replaced);
        EXPECT_EQ(FileText(target), testCase.replaced ? "new" : "old");
        EXPECT_EQ(StatusOf(target).st_mode & 07777, testCase.mode);
        if (!testCase.replaced) {
            EXPECT_NE(error.find(testCase.words), std::string::npos) << error;
            EXPECT_NE(error.find(target.string()), std::string::npos) << error;
        }
        EXPECT_EQ(Names(directory_), std::vector<std::string>{"photo.jpg"});
    }
}

// In a world-writable sticky folder a link is followed only when it belongs to the folder's
// owner or to the user writing: another user's planted link must not redirect root's output.
TEST_F(OutputFile, LinksInASharedStickyFolderAreFollowedOnlyFromTrustedOwners) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving links to other users needs root";
    }
    const fs::path shared = directory_ / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(chown(shared.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const fs::path victim = directory_ / "victim.conf";
    struct Case {
        const char* name;
        uid_t linkOwner;
        bool followed;
        bool dangling;
    };
    const Case cases[] = {
        {"the folder owner's link", kOtherUser, true, false},
        {"the user's own link", 0, true, false},
        {"a stranger's link", kStrangerUser, false, false},
        {"a stranger's link pointing nowhere", kStrangerUser, false, true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        fs::remove(victim);
        if (!testCase.dangling) {
            std::ofstream(victim) << "settings";
        }
        const fs::path link = shared / "photo.jpg";
        fs::remove(link);
        fs::create_symlink(victim, link);
        ASSERT_EQ(lchown(link.c_str(), testCase.linkOwner, testCase.linkOwner), 0);
        std::string error;
        EXPECT_EQ(WriteOutputFile(link.string(), nullptr, AsBytes("jpeg"), error),
                  testCase.followed)
            << error;
        EXPECT_TRUE(fs::is_symlink(link));
        if (testCase.followed) {
            EXPECT_EQ(FileText(victim), "jpeg");
        } else {
            EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
            if (testCase.dangling) {
                EXPECT_FALSE(fs::exists(victim));
            } else {
                EXPECT_EQ(FileText(victim), "settings");
            }
        }
        EXPECT_EQ(Names(shared), std::vector<std::string>{"photo.jpg"});
    }
}

// In a world-writable sticky folder another user may have made the entry a hard link to any
// file of the user's (where the kernel's protected_hardlinks is off), and no owner shows who
// did: a multiply-linked file there is not rewritten through the link, whoever owns it.
TEST_F(OutputFile, HardLinkInASharedStickyFolderIsNotWrittenThrough) {
    const fs::path shared = directory_ / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const fs::path victim = directory_ / "victim.conf";
    std::ofstream(victim) << "settings";
    const fs::path link = shared / "photo.jpg";
    fs::create_hard_link(victim, link);
    std::string error;
    EXPECT_FALSE(WriteOutputFile(link.string(), nullptr, AsBytes("jpeg"), error));
    EXPECT_NE(error.find("it is not rewritten through the link"), std::string::npos) << error;
    EXPECT_EQ(FileText(victim), "settings");
    EXPECT_EQ(Names(shared), std::vector<std::string>{"photo.jpg"});
    // The same file outside such a folder is rewritten in place, as the user asked.
    fs::remove(link);
    const fs::path own = directory_ / "photo.jpg";
    fs::create_hard_link(victim, own);
    EXPECT_TRUE(WriteOutputFile(own.string(), nullptr, AsBytes("jpeg"), error)) << error;
    EXPECT_EQ(FileText(victim), "jpeg");
}

// Two runs rewriting the same multiply-linked file at once: each holds a lock on it for its
// whole rewrite, so the file ends with one run's stream whole, never a mixture of both.
TEST_F(OutputFile, ConcurrentRewritesInPlaceNeverMix) {
    const fs::path target = directory_ / "photo.jpg";
    const std::string first(size_t{4} << 20, 'a');
    const std::string second(size_t{4} << 20, 'b');
    std::ofstream(target) << "old";
    fs::create_hard_link(target, directory_ / "second-name.jpg");
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        pid_t children[2];
        for (int run = 0; run < 2; ++run) {
            children[run] = fork();
            ASSERT_GE(children[run], 0);
            if (children[run] == 0) {
                std::string error;
                _exit(WriteOutputFile(target.string(), nullptr,
                                      AsBytes(run == 0 ? first : second), error)
                          ? 0
                          : 1);
            }
        }
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(ExitedWithZero(status));
        }
        const std::string result = FileText(target);
        EXPECT_TRUE(result == first || result == second)
            << "a mixture: " << std::count(result.begin(), result.end(), 'a') << " of 'a', "
            << std::count(result.begin(), result.end(), 'b') << " of 'b'";
        ASSERT_EQ(Names(directory_), (std::vector<std::string>{"photo.jpg", "second-name.jpg"}));
    }
}

// The backup of an in-place rewrite is NAME.quarnel-backup, which a person recognises. One left
// by a rewrite that was killed is reported to the next run that touches the output, and is
// never overwritten: that file is not rewritten in place until the backup is dealt with.
TEST_F(OutputFile, BackupOfARewriteIsNamedAndALeftoverOneIsReported) {
    const fs::path target = directory_ / "photo.jpg";
    const fs::path backup = directory_ / "photo.jpg.quarnel-backup";
    std::ofstream(target) << "old";
    fs::create_hard_link(target, directory_ / "second-name.jpg");
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, directory_.c_str(), IN_CREATE), 0);
    std::string error;
    ASSERT_TRUE(WriteOutputFile(target.string(), nullptr, AsBytes("new"), error)) << error;
    std::vector<std::string> created;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;) {
        for (char* at = events; at < events + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0) {
                created.emplace_back(event->name);
            }
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    EXPECT_NE(std::find(created.begin(), created.end(), "photo.jpg.quarnel-backup"),
              created.end());
    EXPECT_EQ(InterruptedRewriteNotice(target.string()), "");

    std::ofstream(backup) << "old";  // as a killed rewrite leaves it
    const std::string notice = InterruptedRewriteNotice(target.string());
    EXPECT_NE(notice.find("'photo.jpg.quarnel-backup'"), std::string::npos) << notice;
    EXPECT_NE(notice.find("interrupted"), std::string::npos) << notice;
    EXPECT_FALSE(WriteOutputFile(target.string(), nullptr, AsBytes("newer"), error));
    EXPECT_NE(error.find("is not rewritten until it is gone"), std::string::npos) << error;
    EXPECT_EQ(FileText(target), "new");
    EXPECT_EQ(FileText(backup), "old");
    EXPECT_EQ(Names(directory_), (std::vector<std::string>{"photo.jpg", "photo.jpg.quarnel-backup",
                                                          "second-name.jpg"}));
}

// A new output and a replaced one reach the disk before their name does: the temporary file is
// flushed (fsync) before it is renamed into place, and a flush that fails fails the file, the
// old contents kept and no temporary file left.
TEST_F(OutputFile, TemporaryFileIsFlushedBeforeItsRenameAndAFailedFlushFailsTheFile) {
    const fs::path target = directory_ / "photo.jpg";
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing" : "new");
        fs::remove(target);
        if (replacing) {
            std::ofstream(target) << "old";
        }
        std::string error;
        StartFileSyncRecording(false);
        const bool written = WriteOutputFile(target.string(), nullptr, AsBytes("new"), error);
        const std::vector<FileSyncCall> calls = StopFileSyncRecording();
        ASSERT_TRUE(written) << error;
        const auto rename = std::find_if(calls.begin(), calls.end(), [](const FileSyncCall& c) {
            return c.kind == FileSyncCall::kRename;
        });
        ASSERT_NE(rename, calls.end());
        EXPECT_EQ(rename->file, StatusOf(target).st_ino);
        EXPECT_TRUE(std::any_of(calls.begin(), rename, [&](const FileSyncCall& c) {
            return c.kind == FileSyncCall::kSync && c.file == rename->file;
        })) << "the file was renamed into place before it was flushed";

        if (replacing) {
            std::ofstream(target) << "old";
        } else {
            fs::remove(target);
        }
        StartFileSyncRecording(true);
        const bool failed = !WriteOutputFile(target.string(), nullptr, AsBytes("newer"), error);
        StopFileSyncRecording();
        EXPECT_TRUE(failed);
        EXPECT_NE(error.find(std::strerror(EIO)), std::string::npos) << error;
        if (replacing) {
            EXPECT_EQ(FileText(target), "old");
            EXPECT_EQ(Names(directory_), std::vector<std::string>{"photo.jpg"});
        } else {
            EXPECT_EQ(Names(directory_), std::vector<std::string>{});
        }
    }
}

// An output that another program creates while the input is still being read is the user's
// file: the new JPEG does not replace it, and the run says so.
TEST_F(OutputFile, OutputThatAppearsWhileTheStreamIsMadeIsLeftAsItIs) {
    const fs::path target = directory_ / "photo.jpg";
    const StreamProducer produce = [&](const StreamWriter& write, std::string& error) {
        const std::string stream = "jpeg";
        if (!write({reinterpret_cast<const uint8_t*>(stream.data()), 2}, error)) {
            return false;
        }
        std::ofstream(target) << "the user's own";
        return write({reinterpret_cast<const uint8_t*>(stream.data()) + 2, 2}, error);
    };
    std::string error;
    EXPECT_FALSE(WriteOutputFile(target.string(), nullptr, produce, error));
    EXPECT_NE(error.find("appeared while it was written"), std::string::npos) << error;
    EXPECT_EQ(FileText(target), "the user's own");
    EXPECT_EQ(Names(directory_), std::vector<std::string>{"photo.jpg"});
}

// Every signal the tool handles, arriving while the output is being written, removes its
// temporary file, then ends the process by that signal; the old file stays as it was.
TEST_F(OutputFile, SignalDuringTheWriteLeavesNoTemporaryFile) {
    const fs::path target = directory_ / "photo.jpg";
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGXCPU}) {
        SCOPED_TRACE(strsignal(signalNumber));
        std::ofstream(target) << "old";
        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, directory_.c_str(), IN_CREATE), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            InstallSignalCleanup();
            // Large enough that writing it takes far longer than the parent needs to react.
            const std::string stream(size_t{256} << 20, 's');
            std::string error;
            WriteOutputFile(target.string(), nullptr, AsBytes(stream), error);
            _exit(0);
        }
        alignas(inotify_event) char events[4096];
        const ssize_t got = read(watch, events, sizeof events);
        kill(child, signalNumber);
        close(watch);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_GT(got, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        EXPECT_EQ(FileText(target), "old");
        EXPECT_EQ(Names(directory_), std::vector<std::string>{"photo.jpg"});
    }
}

// Under a file-size limit (ulimit -f) a stream that passes it fails that file with "File too
// large", its temporary file removed; the process is not ended by SIGXFSZ and goes on to write
// a stream that fits.
TEST_F(OutputFile, FileSizeLimitFailsTheFileInsteadOfEndingTheProcess) {
    const fs::path target = directory_ / "photo.jpg";
    const fs::path small = directory_ / "small.jpg";
    std::ofstream(target) << "old";
    const int status = InChild([&] {
        InstallSignalCleanup();
        const rlimit limit{64 * 1024, 64 * 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return false;
        }
        std::string error;
        const std::string stream(256 * 1024, 's');
        if (WriteOutputFile(target.string(), nullptr, AsBytes(stream), error) ||
            error.find("File too large") == std::string::npos) {
            return false;
        }
        return WriteOutputFile(small.string(), nullptr, AsBytes("jpeg"), error);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(FileText(target), "old");
    EXPECT_EQ(FileText(small), "jpeg");
    EXPECT_EQ(Names(directory_), (std::vector<std::string>{"photo.jpg", "small.jpg"}));
}

// While a file is rewritten in place a signal waits until the file is whole again; then the
// process ends by it, its temporary files removed.
TEST_F(OutputFile, SignalWaitsForARewriteInPlaceToFinish) {
    const fs::path marker = directory_ / "finished";
    const int status = InChild([&] {
        InstallSignalCleanup();
        const int folder = open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        TemporaryFile backup;
        if (folder < 0 || !backup.Create(folder, "photo.jpg")) {
            return false;
        }
        {
            const DeferredSignals holdSignals;
            raise(SIGINT);
            std::ofstream(marker) << "the section ran to its end";
        }
        return false;  // not reached: the signal ends the process
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(Names(directory_), std::vector<std::string>{"finished"});
}

// Another process cutting an input short while it is mapped would raise SIGBUS on the vanished
// pages; the reader sees zeros there instead and the file is reported as changed.
TEST_F(OutputFile, InputShortenedWhileMappedIsReportedInsteadOfCrashing) {
    const fs::path path = directory_ / "big.bmp";
    const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::ofstream(path, std::ios::binary) << std::string(64 * pageSize, 'x');
    for (const bool shorten : {false, true}) {
        SCOPED_TRACE(shorten ? "shortened" : "whole");
        InputFile input;
        std::string error;
        ASSERT_TRUE(input.Open(path.string(), nullptr, error)) << error;
        const std::span<const uint8_t> mapping = input.Mapping();
        ASSERT_EQ(mapping.size(), 64 * pageSize);
        if (shorten) {
            ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(pageSize)), 0);
        }
        // Walked from the end in windows, as a bottom-up BMP is.
        size_t marks = 0;
        for (size_t end = mapping.size(); end > 0; end -= 8 * pageSize) {
            input.UseWindow(end - 8 * pageSize, end);
            for (size_t at = end - 8 * pageSize; at < end; ++at) {
                marks += mapping[at] == 'x';
            }
        }
        EXPECT_EQ(marks, shorten ? pageSize : 64 * pageSize);
        EXPECT_EQ(input.ShrankWhileRead(), shorten);
    }
}

// What a reader keeps of a pipe goes to an unnamed file in TMPDIR: read back whole and in
// order, leaving no name behind; a TMPDIR that cannot take it is named as the reason.
TEST_F(OutputFile, SpoolKeepsAPipesBytesInAnUnnamedTemporaryFile) {
    const char* const previous = std::getenv("TMPDIR");
    const std::string saved = previous != nullptr ? previous : "";
    const fs::path spoolFolder = directory_ / "tmp";
    fs::create_directory(spoolFolder);
    setenv("TMPDIR", spoolFolder.c_str(), 1);
    InputFile input;
    std::string error;
    std::unique_ptr<Spool> spool = input.CreateSpool(error);
    ASSERT_TRUE(spool) << error;
    std::vector<uint8_t> expected;
    for (size_t piece = 0; piece < 40; ++piece) {
        const std::vector<uint8_t> bytes(piece * 997, static_cast<uint8_t>(piece));
        ASSERT_TRUE(spool->Append(bytes, error)) << error;
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    const std::span<const uint8_t> kept = spool->Bytes(error);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), expected.begin(), expected.end()));
    EXPECT_TRUE(Names(spoolFolder).empty()) << "the spool has no name";

    setenv("TMPDIR", (directory_ / "missing").c_str(), 1);
    EXPECT_FALSE(input.CreateSpool(error));
    EXPECT_NE(error.find("cannot create a temporary file to hold standard input"),
              std::string::npos)
        << error;
    if (previous != nullptr) {
        setenv("TMPDIR", saved.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

// A stream whose making fails part-way (an input that turns out bad) leaves no file behind, nor
// a temporary one, and an existing file as it was.
TEST_F(OutputFile, FailingProducerLeavesTheOldFileAndNoTemporaryFile) {
    const std::string text(size_t{300} << 10, 'n');
    const StreamProducer failing = [&text](const StreamWriter& write, std::string& error) {
        if (!AsBytes(text)(write, error)) {
            return false;
        }
        error = "PNM sample data is truncated";
        return false;
    };
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "replacing a file" : "a new file");
        const fs::path target = directory_ / "photo.jpg";
        if (existing) {
            std::ofstream(target) << "old";
        }
        std::string error;
        EXPECT_FALSE(WriteOutputFile(target.string(), nullptr, failing, error));
        EXPECT_EQ(error, "PNM sample data is truncated");
        if (existing) {
            EXPECT_EQ(FileText(target), "old");
            EXPECT_EQ(Names(directory_), std::vector<std::string>{"photo.jpg"});
        } else {
            EXPECT_TRUE(Names(directory_).empty());
        }
    }
}

}  // namespace
