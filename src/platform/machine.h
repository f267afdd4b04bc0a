// The emulated PC as one object: screen, keyboard, clock with speaker, and
// DOS. A front end builds it around its ConsoleClient and hands it to the
// installer; the installer reaches the outside world only through it.
#pragma once

#include "platform/pc/console.h"
#include "platform/pc/console_client.h"
#include "platform/dos/dos.h"
#include "platform/pc/screen.h"

namespace zuz::platform {

struct Machine {
    Machine(ConsoleClient& client, HostFileSystem& host)
        : keyboard(screen, client), clock(screen, client), dos(screen, host)
    {
    }

    Screen screen;
    Keyboard keyboard;
    Clock clock;
    Dos dos;
};

}  // namespace zuz::platform
