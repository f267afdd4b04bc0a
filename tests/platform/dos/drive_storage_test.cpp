// The drive storage's promise to the DOS layer, kept alike by every kind: a
// staged file is reached by no name until its commit, the commit puts it
// under its name in one step even where the name was taken since the file
// was staged, and a discarded file leaves nothing behind. Run over a host
// folder (with and without unnamed files) and a FAT12 image, the files
// read back by the host or mtools and the image checked by fsck.fat. A
// write-protected storage of either kind changes nothing, whatever it is
// asked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/drive_storage.h"
#include "platform/dos/folder_storage.h"
#include "platform/dos/image_storage.h"
#include "support/fat_tools.h"
#include "support/faulty_file_system.h"
#include "support/temporary_folder.h"

namespace zuz::platform {
namespace {

enum class Kind { folder, folder_without_unnamed_files, image };

std::string kind_name(const ::testing::TestParamInfo<Kind>& info)
{
    switch (info.param) {
    case Kind::folder: return "Folder";
    case Kind::folder_without_unnamed_files: return "FolderWithoutUnnamedFiles";
    case Kind::image: return "Image";
    }
    return "Unknown";
}

class StagedFile : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        if (GetParam() == Kind::folder_without_unnamed_files)
            host.refuse_unnamed_files();
        std::string reason;
        if (image()) {
            testing::make_image(place, testing::FatSize::fat12);
            ASSERT_EQ(
                ImageStorage::open(host, place, 0, nullptr, HostFileSystem::FinalLink::follow, false, storage, reason),
                0)
                << reason;
        } else {
            std::filesystem::create_directory(place);
            ASSERT_EQ(FolderStorage::open(host, hidden_names, place, HostFileSystem::FinalLink::follow, false, storage),
                      0);
        }
        ASSERT_EQ(storage->open_root(root), 0);
    }

    bool image() const { return GetParam() == Kind::image; }

    // A file put on the drive by another hand than the storage's; the next
    // request reads the disk again.
    void put(const std::string& name, const std::string& bytes)
    {
        if (image())
            testing::put_file(place, "::" + name, bytes);
        else
            std::ofstream(place + "/" + name, std::ios::binary) << bytes;
        storage->begin_request();
    }

    // A file as the host or mtools reads it back.
    std::optional<std::string> read(const std::string& name) const
    {
        if (image()) {
            bool found = false;
            std::string bytes = testing::read_file(place, "::" + name, found);
            return found ? std::optional(bytes) : std::nullopt;
        }
        std::ifstream in(place + "/" + name, std::ios::binary);
        if (!in)
            return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Every entry of the root, as the host or the volume holds it: hidden
    // and unnamed files that are left would show here.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        if (image()) {
            std::vector<HostEntry> listed;
            EXPECT_EQ(storage->list(*root, listed), 0);
            for (const HostEntry& entry : listed)
                names.push_back(entry.name);
        } else {
            for (const auto& entry : std::filesystem::directory_iterator(place))
                names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<DriveStorage::File> staged(const std::string& bytes)
    {
        std::unique_ptr<DriveStorage::File> file;
        EXPECT_EQ(storage->stage(*root, file), 0);
        if (!file)
            return file;
        EXPECT_EQ(storage->write(*file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        EXPECT_EQ(storage->sync(*file), 0);
        return file;
    }

    // A volume that the storage left clean, with no cluster lost.
    void expect_clean() const
    {
        if (image()) {
            EXPECT_EQ(testing::check_volume(place), "");
        }
    }

    testing::TemporaryFolder temporary;
    std::string place = temporary.path() + (GetParam() == Kind::image ? "/drive.img" : "/drive");
    PosixFileSystem posix;
    testing::FaultyFileSystem host{posix};
    HiddenNames hidden_names;
    std::unique_ptr<DriveStorage> storage;
    std::unique_ptr<DriveStorage::Folder> root;
};

TEST_P(StagedFile, has_no_name_until_its_commit_and_then_only_its_own)
{
    put("OLD.TXT", "old");
    std::unique_ptr<DriveStorage::File> file = staged("new bytes");
    ASSERT_TRUE(file);
    EXPECT_EQ(read("NEW.TXT"), std::nullopt);
    ASSERT_EQ(storage->commit(file, *root, "NEW.TXT", true), 0);
    EXPECT_EQ(file, nullptr) << "a committed file is done with";
    ASSERT_EQ(storage->sync(*root), 0);
    EXPECT_EQ(read("NEW.TXT"), "new bytes");
    EXPECT_EQ(entries(), (std::vector<std::string>{"NEW.TXT", "OLD.TXT"}));
    expect_clean();
}

// The name was free when the file was staged, and another request of the
// run wrote a file under it before the commit: the staged file takes its
// place, the old one's clusters free again.
TEST_P(StagedFile, takes_the_place_of_a_file_that_took_its_name_meanwhile)
{
    std::unique_ptr<DriveStorage::File> file = staged("the staged file");
    ASSERT_TRUE(file);
    put("NEW.TXT", std::string(3000, 'o'));
    ASSERT_EQ(storage->commit(file, *root, "NEW.TXT", true), 0);
    EXPECT_EQ(read("NEW.TXT"), "the staged file");
    EXPECT_EQ(entries(), (std::vector<std::string>{"NEW.TXT"}));
    expect_clean();
}

TEST_P(StagedFile, replaces_a_file_in_one_step_and_keeps_its_name)
{
    put("CONFIG.SYS", "FILES=20\r\n");
    std::unique_ptr<DriveStorage::File> file = staged("FILES=30\r\n");
    ASSERT_TRUE(file);
    ASSERT_EQ(storage->commit(file, *root, "CONFIG.SYS", false), 0);
    EXPECT_EQ(read("CONFIG.SYS"), "FILES=30\r\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"CONFIG.SYS"}));
    expect_clean();
}

TEST_P(StagedFile, leaves_nothing_behind_when_discarded)
{
    put("OLD.TXT", "old");
    std::unique_ptr<DriveStorage::File> file = staged(std::string(5000, 'x'));
    ASSERT_TRUE(file);
    storage->discard(std::move(file), *root);
    EXPECT_EQ(entries(), (std::vector<std::string>{"OLD.TXT"}));
    EXPECT_EQ(read("OLD.TXT"), "old");
    expect_clean();
}

INSTANTIATE_TEST_SUITE_P(Kinds, StagedFile,
                         ::testing::Values(Kind::folder, Kind::folder_without_unnamed_files, Kind::image), kind_name);

// A write-protected storage, on a folder or an image the host would let us
// write: every request that would change the disk answers -EROFS, with no
// host call that could change anything (the image itself is opened for
// reading only), and what stands there is read as ever.
TEST(WriteProtectedStorage, answers_every_change_with_erofs_and_calls_the_host_for_none)
{
    for (const bool image : {false, true}) {
        SCOPED_TRACE(image ? "image" : "folder");
        testing::TemporaryFolder temporary;
        const std::string place = temporary.path() + (image ? "/drive.img" : "/drive");
        PosixFileSystem posix;
        testing::FaultyFileSystem host{posix};
        HiddenNames hidden_names;
        if (image) {
            testing::make_image(place, testing::FatSize::fat12);
            testing::put_file(place, "::OLD.TXT", "old");
            ASSERT_EQ(testing::run_tool({"mmd", "-i", place, "::SUB"}).status, 0);
        } else {
            std::filesystem::create_directories(place + "/SUB");
            std::ofstream(place + "/OLD.TXT") << "old";
        }
        const auto changing_calls = [&host] {
            std::vector<int> counts{host.opens_for_writing()};
            for (const HostCall call : {HostCall::open_unnamed, HostCall::make_directory, HostCall::unlink,
                                        HostCall::rename, HostCall::link, HostCall::write, HostCall::change_mode,
                                        HostCall::set_modified_time})
                counts.push_back(host.calls(call));
            return counts;
        };
        const std::vector<int> before = changing_calls();
        std::unique_ptr<DriveStorage> storage;
        std::string reason;
        if (image)
            ASSERT_EQ(ImageStorage::open(host, place, 0, nullptr, HostFileSystem::FinalLink::follow, true, storage,
                                         reason),
                      0)
                << reason;
        else
            ASSERT_EQ(FolderStorage::open(host, hidden_names, place, HostFileSystem::FinalLink::follow, true, storage),
                      0);
        std::unique_ptr<DriveStorage::Folder> root;
        ASSERT_EQ(storage->open_root(root), 0);

        std::unique_ptr<DriveStorage::File> file;
        EXPECT_EQ(storage->stage(*root, file), -EROFS);
        EXPECT_EQ(storage->open_file(*root, "OLD.TXT", true, file), -EROFS);
        EXPECT_EQ(storage->make_folder(*root, "NEW"), -EROFS);
        EXPECT_EQ(storage->remove_file(*root, "OLD.TXT"), -EROFS);
        EXPECT_EQ(storage->remove_folder(*root, "SUB"), -EROFS);
        EXPECT_EQ(storage->rename(*root, "OLD.TXT", *root, "NEW.TXT"), -EROFS);
        ASSERT_EQ(storage->open_file(*root, "OLD.TXT", false, file), 0);
        EXPECT_EQ(storage->set_modified_time(*file, timespec{1, 0}), -EROFS);
        char bytes[8] = {};
        EXPECT_EQ(storage->read(*file, bytes, sizeof bytes), 3);
        EXPECT_EQ(std::string(bytes), "old");
        EXPECT_EQ(storage->close(std::move(file)), 0);
        if (!image) {
            const int fd = ::open((place + "/OLD.TXT").c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(storage->commit_host_file(fd, std::nullopt, *root, "OLD.TXT", false), -EROFS);
            ::close(fd);
        }
        storage->remove_leftovers();
        EXPECT_EQ(changing_calls(), before);
    }
}

}  // namespace
}  // namespace zuz::platform
