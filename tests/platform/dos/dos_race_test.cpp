// Entries swapped under the installer's feet, as a hostile user racing it
// would: a drive file replaced by a FIFO, a link out of the drive or a
// directory just before each open, and a drive's folder replaced by a link
// between two requests. No request may hang, and nothing outside the drive
// may be read or changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos.h"
#include "support/test_machine.h"

namespace zuz::platform {
namespace {

namespace fs = std::filesystem;
using testing::Disk;
using testing::TestMachine;
using Names = std::vector<std::string>;

const std::string secret = "outside the drive";

enum class Swap { fifo, link_out, directory };

std::string name_of(Swap swap)
{
    switch (swap) {
    case Swap::fifo: return "a FIFO";
    case Swap::link_out: return "a link out of the drive";
    case Swap::directory: return "a directory";
    }
    return {};
}

struct Outside {
    explicit Outside(const TestMachine& t) : folder(t.temp_root + "/outside")
    {
        fs::create_directory(folder);
        std::ofstream(folder + "/secret") << secret;
    }

    void expect_untouched() const
    {
        Names names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, Names{"secret"});
        std::ifstream in(folder + "/secret");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), secret);
    }

    std::string folder;
};

// Replaces the entry `name` of the folder, and notes where a FIFO was put,
// so that a request stuck on it can be set free.
struct Swapper {
    void swap(int directory_fd, const std::string& name)
    {
        if (::unlinkat(directory_fd, name.c_str(), 0) != 0)
            ::unlinkat(directory_fd, name.c_str(), AT_REMOVEDIR);
        switch (kind) {
        case Swap::fifo:
            ::mkfifoat(directory_fd, name.c_str(), 0666);
            fifo = fs::read_symlink("/proc/self/fd/" + std::to_string(directory_fd)).string() + "/" + name;
            break;
        case Swap::link_out: ::symlinkat(outside_file.c_str(), directory_fd, name.c_str()); break;
        case Swap::directory: ::mkdirat(directory_fd, name.c_str(), 0777); break;
        }
    }

    // A request blocked in opening the FIFO returns once its other end is
    // open, and this open itself never blocks.
    void set_free() const
    {
        if (fifo.empty())
            return;
        const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }

    Swap kind = Swap::fifo;
    std::string outside_file;
    std::string fifo;
};

// Runs the request on a thread of its own; true when it returned in time.
bool finishes(const std::function<void()>& request, const Swapper& swapper)
{
    std::packaged_task<void()> task(request);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    const bool in_time = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        swapper.set_free();
    runner.join();
    return in_time;
}

struct Request {
    std::string_view name;
    std::function<void(TestMachine&)> arrange;
    // Returns what the request read, if anything.
    std::function<std::string(TestMachine&)> run;
};

std::string read_all(Dos& dos, std::string_view path)
{
    OpenResult opened = dos.open(path, FileMode::read_binary);
    std::string bytes;
    if (!opened.ok())
        return bytes;
    for (int byte = opened.file.read_byte(); byte >= 0; byte = opened.file.read_byte())
        bytes += static_cast<char>(byte);
    opened.file.close();
    return bytes;
}

const Request requests[] = {
    {"read a file", [](TestMachine& t) { t.write_host_file('C', "DATA.TXT", "data"); },
     [](TestMachine& t) { return read_all(t.machine.dos, "C:\\DATA.TXT"); }},
    {"rewrite a file", [](TestMachine& t) { t.write_host_file('C', "DATA.TXT", "data"); },
     [](TestMachine& t) {
         OpenResult opened = t.machine.dos.open("C:\\DATA.TXT", FileMode::write_binary);
         if (opened.ok()) {
             opened.file.write("new");
             opened.file.close();
         }
         return std::string();
     }},
    {"replace a file",
     [](TestMachine& t) {
         t.write_host_file('C', "DATA.TXT", "data");
         t.write_host_file('C', "NEW.TMP", "new");
     },
     [](TestMachine& t) {
         t.machine.dos.replace_file("C:\\NEW.TMP", "C:\\DATA.TXT");
         return std::string();
     }},
    {"enter a directory", [](TestMachine& t) { t.make_host_directory('C', "SUB"); },
     [](TestMachine& t) {
         t.machine.dos.change_directory("C:\\SUB");
         return read_all(t.machine.dos, "C:\\SUB\\SECRET");
     }},
    {"sweep a drive with a stale hidden file",
     [](TestMachine& t) {
         t.make_host_directory('C', "SUB");
         t.write_host_file('C', ".zuz-install-aaaaaaaa-1.part", "old");
         t.write_host_file('C', "SUB/.zuz-install-aaaaaaaa-2.part", "old");
     },
     [](TestMachine& t) {
         t.machine.dos.make_directory("C:\\NEW");
         return std::string();
     }},
};

TEST(DosRaces, an_entry_swapped_just_before_any_open_never_hangs_a_request_or_leads_outside)
{
    for (const Request& request : requests) {
        for (Swap kind : {Swap::fifo, Swap::link_out, Swap::directory}) {
            for (int nth = 1;; ++nth) {
                SCOPED_TRACE(std::string(request.name) + ", open " + std::to_string(nth) + " meets " +
                             name_of(kind));
                TestMachine t;
                const Outside outside(t);
                request.arrange(t);
                Swapper swapper{kind, outside.folder + "/secret", {}};
                int opens = 0;
                t.host.before_open([&](int directory_fd, const std::string& name) {
                    if (++opens == nth)
                        swapper.swap(directory_fd, name);
                });
                std::string read;
                EXPECT_TRUE(finishes([&] { read = request.run(t); }, swapper));
                EXPECT_EQ(read.find(secret), std::string::npos);
                t.host.before_open({});
                outside.expect_untouched();
                if (opens < nth)
                    break;
            }
        }
    }
}

TEST(DosRaces, a_fixed_drive_keeps_the_folder_it_was_mounted_on)
{
    TestMachine t;
    const Outside outside(t);
    t.mount_fixed('D');
    ASSERT_EQ(t.machine.dos.make_directory("D:\\SUB"), DosError::none);
    // Between two requests the folder moves away and a link to a folder
    // outside the drive takes its place.
    fs::rename(t.host_path('D'), t.host_path('D') + ".moved");
    fs::create_directory_symlink(outside.folder, t.host_path('D'));

    OpenResult opened = t.machine.dos.open("D:\\SUB\\NEW.TXT", FileMode::write_text);
    ASSERT_TRUE(opened.ok());
    opened.file.write("new");
    EXPECT_EQ(opened.file.close(), DosError::none);
    EXPECT_EQ(t.machine.dos.make_directory("D:\\MORE"), DosError::none);
    EXPECT_EQ(t.machine.dos.remove_file("D:\\SECRET"), DosError::file_not_found);

    outside.expect_untouched();
    std::ifstream in(t.host_path('D') + ".moved/SUB/NEW.TXT");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
    EXPECT_TRUE(fs::is_directory(t.host_path('D') + ".moved/MORE"));
}

TEST(DosRaces, a_diskette_folder_swapped_for_a_link_is_no_disk)
{
    TestMachine t;
    const Outside outside(t);
    t.mount_diskette('A', Disk::in);
    std::vector<std::uint16_t> codes;
    t.machine.dos.set_critical_error_handler([&](std::uint16_t code, std::uint16_t, std::uint16_t, std::uint16_t) {
        codes.push_back(code);
        return CriticalAction::ignore;
    });
    ASSERT_EQ(t.machine.dos.make_directory("A:\\SUB"), DosError::none);
    ASSERT_EQ(t.machine.dos.change_directory("A:\\SUB"), DosError::none);
    fs::rename(t.host_path('A'), t.host_path('A') + ".moved");
    fs::create_directory_symlink(outside.folder, t.host_path('A'));

    EXPECT_EQ(t.machine.dos.open("A:\\NEW.TXT", FileMode::write_text).error, DosError::not_ready);
    EXPECT_EQ(t.machine.dos.make_directory("A:\\MORE"), DosError::not_ready);
    EXPECT_EQ(read_all(t.machine.dos, "A:\\SECRET"), "");
    EXPECT_EQ(codes, (std::vector<std::uint16_t>(3, critical_error::drive_not_ready)));
    outside.expect_untouched();

    // A folder in its place again is a disk put in, at its root.
    fs::remove(t.host_path('A'));
    fs::create_directory(t.host_path('A'));
    EXPECT_EQ(t.machine.dos.make_directory("A:MORE"), DosError::none);
    EXPECT_TRUE(fs::is_directory(t.host_path('A', "MORE")));
    EXPECT_EQ(t.machine.dos.current_directory(0), "A:\\");
}

}  // namespace
}  // namespace zuz::platform
