// The other program in the message-port tests:
//   interop_peer request NAME COMMAND [ADDRESS]  prints "result N" and the dictionary afterwards
//   interop_peer serve NAME                       prints "setup N", then serves until stdin closes
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "Common/Interop.h"
#include "Foundation/PropertyList.h"
#include "Platform/Linux/Sockets/SocketMessagePorts.h"
#include "Platform/Linux/Process/ThreadDispatch.h"

using namespace morvala;

namespace {

int request(Interop& interop, const std::string& command, const char* address) {
    Value dict = Value::dictionary();
    if (address) dict.set("device", address);
    const std::int32_t result = interop_request(interop, command.c_str(), &dict);
    std::cout << "result " << result << "\n" << PropertyList::encodeXML(dict).bytes << std::flush;
    return 0;
}

int serve(lnx::ThreadDispatch& dispatch, Interop& interop) {
    const int setup = interop_setup(interop, [](const Value&) {});
    std::cout << "setup " << setup << std::endl;
    if (setup != 0) return 1;
    std::thread watcher([&dispatch] {
        while (std::cin.get() != EOF) {
        }
        dispatch.stop();
    });
    dispatch.run();
    watcher.join();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    lnx::ThreadDispatch dispatch;
    lnx::SocketMessagePorts ports(dispatch);
    Interop interop(ports, argv[2]);
    if (mode == "request" && argc >= 4) return request(interop, argv[3], argc >= 5 ? argv[4] : nullptr);
    if (mode == "serve") return serve(dispatch, interop);
    return 2;
}
