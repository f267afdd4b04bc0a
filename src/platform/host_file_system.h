// Every host call of the emulated DOS goes through this interface, so that
// tests can make chosen calls fail.
#pragma once

namespace zuz::platform {

class HostFileSystem {
public:
    virtual ~HostFileSystem() = default;
};


}  // namespace zuz::platform
