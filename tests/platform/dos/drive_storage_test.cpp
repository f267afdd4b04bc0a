// The drive storage's promise to the DOS layer, kept alike by every kind: a
// staged file is reached by no name until its commit, the commit puts it
// under its name in one step even where the name was taken since the file
// was staged, and a discarded file leaves nothing behind. Run over a host
// folder (with and without unnamed files) and a FAT12 image, the files
// read back by the host or mtools and the image checked by fsck.fat.
#include <gtest/gtest.h>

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
                ImageStorage::open(host, place, 0, nullptr, HostFileSystem::FinalLink::follow, storage, reason), 0)
                << reason;
        } else {
            std::filesystem::create_directory(place);
            ASSERT_EQ(FolderStorage::open(host, hidden_names, place, HostFileSystem::FinalLink::follow, storage), 0);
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

}  // namespace
}  // namespace zuz::platform
