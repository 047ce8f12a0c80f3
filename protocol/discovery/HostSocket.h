#pragma once
// The client end of the host's sockets: one SOCK_SEQPACKET connection per
// handle, one datagram per request (the request header, then the input
// bytes), optionally with a descriptor passed along (a stream's shared
// memory). velorctl, the ALSA plug-in and the application's platform layer
// all connect and send through these two functions; neither allocates, so
// a stream's exchange may use them.
#include <cstddef>
#include <string>

#include "posix/UniqueFd.h"
#include "protocol/HostWire.h"

namespace headset::discovery {

// A connected SOCK_SEQPACKET socket (close-on-exec) on socketPath, or none
// with `error` set to the errno value: ENAMETOOLONG for a path that does
// not fit a socket address, ENOENT for an empty one, else what socket() or
// connect() reported (ECONNREFUSED: a socket left behind by a host that
// exited).
posix::UniqueFd connectToHost(const std::string& socketPath, int& error);

// Sends one request datagram: `header` with its inputLength set to the two
// pieces' total, then `first` and `second` (either may be empty), and
// passedDescriptor (when >= 0) as SCM_RIGHTS. Retries after a signal. True
// when the whole datagram went out.
bool sendRequestDatagram(int fd, protocol::host::RequestHeader header, const void* first, std::size_t firstBytes,
                         const void* second = nullptr, std::size_t secondBytes = 0, int passedDescriptor = -1);

} // namespace headset::discovery
