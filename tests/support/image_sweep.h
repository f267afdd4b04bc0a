// Fault sweeps of installer operations on image drives: the modes a disk
// image meets, every read, write, seek and sync of it failing in turn.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/fault_sweep.h"

namespace zuz::testing {

// Sweeps input/output errors once and from then on, a full disk, a short
// write, a crash and a power cut, expects every host call to have been a fault point in
// each, and prints the points per mode under the operation's name. A short
// write is followed by another of the rest: a host that then wrote nothing
// more would tear a directory entry, which a disk writes whole (one sector)
// or not at all, and no file system keeps its entries whole on such a host.
void sweep_image_faults(const FaultScenario& scenario, std::string_view operation);

// A file on an image as mtools reads it; nothing when it cannot.
std::optional<std::string> image_file(const std::string& image, std::string_view dos_path);

// Everything on an image as mdir -/ -b lists it, sorted: "::/PLOTS/" for a
// directory, "::/PLOTS/OUT.PLT" for a file; none for an empty volume.
std::vector<std::string> image_entries(const std::string& image);

// The drive that a sweep of an operation runs on, for operations swept on
// folder and image drives alike: C:, a folder, swept in every mode of
// expect_every_call_covered; or D:, a FAT12 image file, swept by
// sweep_image_faults and checked by fsck.fat -n after each run. Its
// diskette is A: of the same kind. Paths are relative to the drive's root,
// with '/' ("PLOTS/OUT.PLT").
class SweptDrive {
public:
    enum class Kind { folder, image };
    explicit constexpr SweptDrive(Kind kind) : m_kind(kind), m_letter(kind == Kind::folder ? 'C' : 'D') {}

    // The diskette drive A: of the same kind, a folder or a FAT12 image.
    constexpr SweptDrive diskette() const
    {
        SweptDrive drive{m_kind};
        drive.m_letter = 'A';
        return drive;
    }

    constexpr Kind kind() const { return m_kind; }
    constexpr char letter() const { return m_letter; }
    // The full DOS path of a file on the drive ("D:\PLOTS\OUT.PLT"); the
    // root for none.
    std::string dos_path(std::string_view relative = {}) const;

    // Puts the drive in place (a diskette's disk in; the image made and
    // mounted), a fixed drive current at its root; then files and
    // directories on it, as the host or mtools puts them, before the
    // operation.
    void prepare(TestSession& t) const;
    void put_file(const TestSession& t, std::string_view relative, std::string_view bytes) const;
    void make_directory(const TestSession& t, std::string_view relative) const;

    // A file as the host or mtools reads it; nothing when it is not there.
    std::optional<std::string> read(const TestSession& t, std::string_view relative) const;
    // Every visible entry on the drive, sorted: "PLOTS/" for a directory,
    // "PLOTS/OUT.PLT" for a file.
    std::vector<std::string> entries(const TestSession& t) const;
    // An image is clean, or after a fault at most lost clusters; a folder
    // has nothing to check.
    void expect_volume_sound(const TestSession& t, const FaultPoint& point) const;
    // An image that the operation only reads is clean after every run.
    void expect_volume_clean(const TestSession& t) const;

    // Sweeps the operation in the modes of the drive's kind.
    void sweep(const FaultScenario& scenario, std::string_view operation) const;

private:
    std::string image(const TestSession& t) const;

    Kind m_kind;
    char m_letter;
};

// The kinds of drive a table of sweeps runs over, one test of the table on
// each, named "Folder" and "Image":
//
//     class SavingFaults : public testing::SweptDriveTest {};
//     INSTANTIATE_TEST_SUITE_P(Drives, SavingFaults, testing::every_swept_drive(), testing::swept_drive_name);
//     TEST_P(SavingFaults, TheFileIsTheOldOneOrTheNewOneWhole) { sweep(drive(), ...); }
inline constexpr SweptDrive::Kind swept_drive_kinds[] = {SweptDrive::Kind::folder, SweptDrive::Kind::image};

inline auto every_swept_drive() { return ::testing::ValuesIn(swept_drive_kinds); }

std::string swept_drive_name(const ::testing::TestParamInfo<SweptDrive::Kind>& info);

class SweptDriveTest : public ::testing::TestWithParam<SweptDrive::Kind> {
protected:
    SweptDrive drive() const { return SweptDrive{GetParam()}; }
};

}  // namespace zuz::testing
