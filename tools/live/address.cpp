// Where the sync editor is (--sync HOST:PORT): looked up once, before the window opens.
#include <netdb.h>
#include <stdlib.h>
#include <string.h>

#include "editor.h"

bool live::EDITOR_Address(Editor* e, const std::string& hostPort, std::string* why)
{
    // The last colon is the split. With none, both halves stay empty and the check below refuses
    // the text.
    const size_t colon = hostPort.rfind(':');
    const std::string host = colon == std::string::npos ? "" : hostPort.substr(0, colon);
    const std::string port = colon == std::string::npos ? "" : hostPort.substr(colon + 1);
    char* end = nullptr;
    const long number = strtol(port.c_str(), &end, 10);
    // A port such as 80x stops strtol at the x, so *end is not zero and the text is refused.
    if (host.empty() || port.empty() || *end || number < 1 || number > 65535) {
        *why = "--sync: HOST:PORT, as in 127.0.0.1:1338, not '" + hostPort + "'";
        return false;
    }
    addrinfo hints{}, *found = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
        *why = "--sync: no such host: " + host;
        return false;
    }
    // The first address found is the one used, copied out before freeaddrinfo releases the list.
    // Both failures above return with e untouched.
    memcpy(&e->address, found->ai_addr, found->ai_addrlen);
    e->addressLength = found->ai_addrlen;
    freeaddrinfo(found);
    return true;
}
