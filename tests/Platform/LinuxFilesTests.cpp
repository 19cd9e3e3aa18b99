/*
 * Exercises the file layer on a real file system: where the configuration folder lies, atomic and
 * exclusive writes, bounded reads, and the removal of temporary files left behind. Most tests work
 * in a temporary folder of their own and check what is on disk afterwards, including file modes
 * and the number of entries, so that a forgotten temporary file is noticed. The last two tests
 * find the bundle around an executable and read the entitlements stored in a bundle.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Platform/Linux/Files/BundleLayout.h"
#include "Platform/Linux/Files/BundleSignature.h"
#include "Platform/Linux/Files/XdgFiles.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/ScopedVariable.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

TEST(XdgFiles, TheGroupContainerIsAFolderOfTheConfigurationFolder) {
    lnx::XdgFiles files;
    test::ScopedVariable home("HOME", "/home/u");
    {
        test::ScopedVariable xdg("XDG_CONFIG_HOME", "/var/cfg");
        EXPECT_EQ(files.containerPathForGroup("G.group"), "/var/cfg/G.group");
    }
    // An unset, empty or relative variable is passed over in favour of .config in the home folder.
    // The cast gives the null pointer the same type as the other entries, without which the list's
    // type could not be deduced.
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/cfg"}) {
        test::ScopedVariable xdg("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(files.containerPathForGroup("G.group"), "/home/u/.config/G.group");
    }
    // The group name becomes one folder name below the configuration folder. Names that are empty,
    // point to the folder itself or its parent, or contain a slash give an empty path.
    for (const char* unsafe : {"", ".", "..", "../x", "a/b"}) {
        EXPECT_EQ(files.containerPathForGroup(unsafe), "") << unsafe;
    }
}

TEST(XdgFiles, AtomicWritesReplaceTheFileReadableByTheUserOnly) {
    test::TemporaryFolder folder;
    lnx::XdgFiles files;
    const std::string dir = folder.path() + "/a/b c/d";
    // Creates the missing parents as well: neither "a" nor "b c" exists yet.
    ASSERT_TRUE(files.createDirectory(dir));
    EXPECT_TRUE(files.createDirectory(dir)) << "an existing folder is fine";
    const std::string path = dir + "/Config.plist";
    EXPECT_FALSE(files.fileExists(path));
    EXPECT_EQ(files.readFile(path).error, "The file does not exist.");

    ASSERT_TRUE(files.writeAtomically(path, "first"));
    // The explicit length of 7 keeps the zero byte and what follows it. It also shows that the
    // second write replaces the first text completely.
    ASSERT_TRUE(files.writeAtomically(path, std::string("sec\0ond", 7)));
    EXPECT_EQ(files.readFile(path).bytes, std::string("sec\0ond", 7));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // One entry in the folder means that neither of the two writes left its temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);

    // A write does not create missing folders, so createDirectory() has to come first.
    EXPECT_FALSE(files.writeAtomically(folder.path() + "/missing/Config.plist", "x"));
    std::ofstream(folder.path() + "/file") << "x";
    EXPECT_FALSE(files.createDirectory(folder.path() + "/file")) << "a file is no folder";
}

// The user may have made the file readable by others (or by the user alone, or read-only): a
// write keeps what the user chose, through a symbolic link too; only a new file gets 0600.
TEST(XdgFiles, AtomicWritesKeepTheModeOfTheFileTheyReplace) {
    test::TemporaryFolder folder;
    lnx::XdgFiles files;
    const std::string path = folder.path() + "/Config.plist";
    // The mask keeps the set-ID and sticky bits besides the permissions, so a write that added one
    // of them would fail the comparison.
    const auto modeOf = [](const std::string& file) {
        struct stat info {};
        EXPECT_EQ(::stat(file.c_str(), &info), 0);
        return info.st_mode & 07777;
    };
    ASSERT_TRUE(files.createExclusively(path, "new"));
    EXPECT_EQ(modeOf(path), 0600u);
    // 0400 is the telling case. An ordinary user cannot open such a file for writing, but
    // replacing it needs write permission on the folder alone, and the new file must then be
    // read-only as well.
    for (const mode_t mode : {0644u, 0640u, 0400u, 0600u}) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(files.writeAtomically(path, "again"));
        EXPECT_EQ(modeOf(path), mode);
    }
    const std::string link = folder.path() + "/link.plist";
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    // The mode has to come from the file behind the link. A symbolic link has a mode of its own,
    // 0777 on Linux, and taking that would open the file to everyone.
    ASSERT_TRUE(files.writeAtomically(link, "through the link"));
    EXPECT_EQ(modeOf(path), 0644u);
    EXPECT_EQ(files.readFile(path).bytes, "through the link");
}

// Counts one level, without "." and "..". A symbolic link counts as an entry even if its target
// does not exist.
std::size_t entriesIn(const std::string& dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
}

// Any process of the user can put anything at the settings file's path: only a regular file of
// a bounded size is read, and nothing else blocks the reader or fills its memory.
TEST(XdgFiles, ReadsOnlyARegularFileOfBoundedSizeWithoutWaiting) {
    test::TemporaryFolder folder;
    lnx::XdgFiles files;
    // Nobody has this pipe open for writing, so an ordinary blocking open for reading would hang
    // the test here.
    const std::string fifo = folder.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string sparse = folder.path() + "/sparse";
    std::ofstream(sparse).close();
    // Gives the file a size of 1 GiB without writing any data, so it costs almost no disk space
    // but would fill a gigabyte of memory if it were read.
    std::filesystem::resize_file(sparse, 1ull << 30);
    const std::string atLimit = folder.path() + "/at-limit";
    // The limit itself is still allowed: 4194304 bytes are read, and one byte more is refused.
    std::ofstream(atLimit) << std::string(Files::kMaxFileSize, 'x');
    const std::string overLimit = folder.path() + "/over-limit";
    std::ofstream(overLimit) << std::string(Files::kMaxFileSize + 1, 'x');

    const std::string notRegular = "The path names no regular file but a folder, a named pipe or a device.";
    const std::string tooLarge = "The file is larger than 4194304 bytes.";
    const struct {
        std::string path;
        std::string error;
    } refused[] = {{fifo, notRegular}, {"/dev/zero", notRegular}, {folder.path(), notRegular}, {sparse, tooLarge}, {overLimit, tooLarge}};
    for (const auto& c : refused) {
        const FileRead read = files.readFile(c.path);
        EXPECT_EQ(read.bytes, std::nullopt) << c.path;
        EXPECT_EQ(read.error, c.error) << c.path;
    }
    EXPECT_EQ(files.readFile(atLimit).bytes->size(), Files::kMaxFileSize);
}

// Two programs that start together each create the settings file; the first one's stays.
TEST(XdgFiles, CreatingExclusivelyNeverReplacesWhatIsThere) {
    test::TemporaryFolder folder;
    lnx::XdgFiles files;
    const std::string path = folder.path() + "/Config.plist";
    EXPECT_TRUE(files.createExclusively(path, "first"));
    EXPECT_FALSE(files.createExclusively(path, "second"));
    EXPECT_EQ(files.readFile(path).bytes, "first");
    const std::string link = folder.path() + "/dangling";
    // A check that follows links would report that nothing is there, and a plain create would make
    // the file "nowhere". The count of two entries below, Config.plist and the link, rules that
    // out too.
    ASSERT_EQ(::symlink("nowhere", link.c_str()), 0);
    EXPECT_FALSE(files.createExclusively(link, "x")) << "a dangling link is something too";
    EXPECT_EQ(entriesIn(folder.path()), 2u) << "no temporary file is left";
}

// A settings file that is a link to one kept elsewhere (in a dotfiles folder, say) stays a link:
// the file it names is replaced, in its own folder.
TEST(XdgFiles, AnAtomicWriteGoesThroughASymbolicLinkToItsFile) {
    test::TemporaryFolder folder;
    lnx::XdgFiles files;
    ASSERT_TRUE(files.createDirectory(folder.path() + "/dotfiles") && files.createDirectory(folder.path() + "/config"));
    const std::string target = folder.path() + "/dotfiles/morvala.plist";
    ASSERT_TRUE(files.writeAtomically(target, "old"));
    const std::string link = folder.path() + "/config/Config.plist";
    // The target is relative and so counts from the link's own folder, config. Resolving it
    // against the current directory of the process would miss the file.
    ASSERT_EQ(::symlink("../dotfiles/morvala.plist", link.c_str()), 0);

    ASSERT_TRUE(files.writeAtomically(link, "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(files.readFile(target).bytes, "new");
    // One entry in each folder: no temporary file stayed beside the target, and none was put
    // beside the link.
    EXPECT_EQ(entriesIn(folder.path() + "/dotfiles"), 1u);
    EXPECT_EQ(entriesIn(folder.path() + "/config"), 1u);
}

// A process killed in the middle of a write leaves its temporary file; the next set-up removes
// those of processes that no longer run, and nothing else.
TEST(XdgFiles, StaleTemporaryFilesOfEndedProcessesAreRemoved) {
    test::TemporaryFolder folder;
    lnx::XdgFiles files;
    // Gets the ID of a process that has certainly ended. The child leaves through _exit() so that
    // it runs none of the test program's exit handlers, and waitpid() is needed because an ended
    // child keeps its ID until it is collected.
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const std::string path = folder.path() + "/Config.plist";
    // The names follow the pattern of path, process ID and six characters. The three files differ
    // in their process: one has ended, one is the parent, which still runs, and one is this test
    // itself.
    const std::string stale = path + "." + std::to_string(ended) + ".a1B2c3";
    const std::string running = path + "." + std::to_string(getppid()) + ".d4E5f6";
    const std::string own = path + "." + std::to_string(getpid()) + ".g7H8i9";
    // Each of these misses the pattern in one respect: no suffix, a suffix without a process ID,
    // seven characters at the end instead of six, and the name of a different file. The last two
    // carry the ended process's ID and must stay all the same.
    const std::string others[] = {path, path + ".backup", path + "." + std::to_string(ended) + ".toolong", folder.path() + "/Other.plist." + std::to_string(ended) + ".a1B2c3"};
    for (const auto& name : {stale, running, own}) std::ofstream(name) << "partial";
    for (const auto& name : others) std::ofstream(name) << "x";

    files.removeStaleTemporaryFiles(path);
    EXPECT_FALSE(std::filesystem::exists(stale));
    for (const auto& kept : {running, own}) EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
    for (const auto& kept : others) EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
}

TEST(BundleLayout, FindsTheBundleAroundAnExecutable) {
    // The bundle is what precedes Contents/MacOS and the program's name. Without those two
    // folders, or with nothing in front of them, the result is empty.
    EXPECT_EQ(lnx::BundleLayout::bundleOfExecutable("/opt/A.app/Contents/MacOS/a"), "/opt/A.app");
    EXPECT_EQ(lnx::BundleLayout::bundleOfExecutable("/opt/bin/a"), "");
    EXPECT_EQ(lnx::BundleLayout::bundleOfExecutable("/Contents/MacOS/a"), "");
}

TEST(BundleSignature, ReadsTheEntitlementsThatTheBuildPutIntoTheBundle) {
    test::TemporaryFolder folder;
    const std::string bundle = folder.path() + "/P.app";
    std::filesystem::create_directories(bundle + "/Contents");
    EXPECT_TRUE(lnx::BundleSignature(bundle).entitlements().isNil());

    std::ofstream(bundle + "/Contents/Entitlements.plist") << "garbage";
    // A file that cannot be parsed gives the same nil as a missing one. Each check creates a new
    // BundleSignature, so it does not depend on what an earlier one has read.
    EXPECT_TRUE(lnx::BundleSignature(bundle).entitlements().isNil());

    // The path is a macro supplied by the build. Overwriting has to be allowed because the
    // unreadable file from the previous step is still there, and copy_file() would otherwise
    // throw.
    std::filesystem::copy_file(MORVALA_ENTITLEMENTS, bundle + "/Contents/Entitlements.plist",
                               std::filesystem::copy_options::overwrite_existing);
    Value groups = Value::array();
    groups.append("Q5ZK2RW8XM.com.vostra.mvk.site");
    EXPECT_EQ(lnx::BundleSignature(bundle).entitlements()["com.apple.security.application-groups"], groups);
    EXPECT_TRUE(lnx::BundleSignature().entitlements().isNil()) << "a test program lies in no bundle";
}

}  // namespace
}  // namespace morvala
