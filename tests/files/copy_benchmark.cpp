// How fast a driver file copy runs: copies a 64 MiB file of every byte value
// from A:\ to C:\ZUZ on a test machine, checks that the copy is the same,
// and prints the time and the rate. Not part of the test run:
//
//   build/test/tests/files/zuz_copy_benchmark [MiB]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/drive_check.h"
#include "files/driver_copy.h"
#include "support/test_session.h"

int main(int argc, char** argv)
{
    const std::size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    std::string bytes(mebibytes << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i ^ (i >> 8) ^ (i >> 16)) & 0xFF);

    zuz::testing::TestSession t;
    zuz::install_critical_error_handler(t.session);
    t.mount_diskette('A');
    t.make_host_directory('C', "ZUZ");
    t.write_host_file('A', "ZOZUZE.SYS", bytes);
    t.console.type("x");

    const auto start = std::chrono::steady_clock::now();
    const int copied = zuz::copy_driver_file(t.session, "C:\\ZUZ\\ZOZUZE.SYS", "A:\\ZOZUZE.SYS");
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    const bool same = t.read_host_file('C', "ZUZ/ZOZUZE.SYS") == bytes;
    std::printf("%zu MiB copied in %.3f s (%.0f MiB/s)%s\n", mebibytes, elapsed.count(),
                static_cast<double>(mebibytes) / elapsed.count(), copied == 1 && same ? "" : ", BUT NOT THE SAME");
    return copied == 1 && same ? 0 : 1;
}
