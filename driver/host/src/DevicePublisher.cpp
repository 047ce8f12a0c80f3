/*
 * Publishes a device to other processes as a folder under the runtime directory, holding one
 * listening SEQPACKET Unix socket per distinct interface reference string and a device-info file.
 * preparePublishRoot first makes the owner-only root and its devices folder. publish builds
 * everything in a staging folder named after this process id, then renames it into place, so
 * readers find either no folder or a finished one. A folder already at the final name is removed
 * unless one of its sockets still accepts a connection. unpublish removes the files and resets the
 * Publication, for a finished folder or a half-built staging one alike.
 */
#include "host/DevicePublisher.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "discovery/DeviceFolders.h"
#include "discovery/PublishedDevice.h"
#include "protocol/HostWire.h"

namespace headset::host {

namespace fs = std::filesystem;
namespace wire = headset::protocol::host;

namespace {

// A folder of ours: created 0700 if missing; refused when it is a link,
// not a folder, or belongs to someone else (a shared /tmp).
bool ownFolder(const std::string& path, std::string& error) {
    // EEXIST is accepted: a path that already exists goes through the same checks below as a new
    // one.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // lstat does not follow links, so a symbolic link at the path fails S_ISDIR; the owner must
    // also be the real user id.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        error = path + " is not a folder owned by this user";
        return false;
    }
    // An owned folder with any other permission bits is set to exactly 0700; if chmod fails the
    // folder is refused.
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0) {
        error = "cannot restrict " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool socketAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating NUL, so a path whose length equals the array
    // size is refused; the memcpy copies the NUL too.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

bool DevicePublisher::preparePublishRoot(const std::string& runtimeDir, std::string& publishRoot, std::string& error) {
    std::error_code ec;
    fs::create_directories(runtimeDir, ec);
    publishRoot = discovery::publishRoot(runtimeDir);
    return ownFolder(publishRoot, error) && ownFolder(publishRoot + "/" + wire::kDevicesFolder, error);
}

posix::UniqueFd DevicePublisher::listenAt(const std::string& path, std::string& error) {
    sockaddr_un address;
    if (!socketAddress(path, address)) {
        error = "socket path too long: " + path;
        return {};
    }
    // Non-blocking, so the accept4 loop in HostServer::accept stops when no connection is waiting
    // instead of blocking the event loop.
    posix::UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) {
        error = std::string("socket: ") + std::strerror(errno);
        return {};
    }
    ::unlink(path.c_str());
    // The stale socket file was unlinked just before, so bind can create it anew; chmod 0600
    // limits connect to the owner before listen starts taking connections.
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd.get(), 32) != 0) {
        error = "cannot listen at " + path + ": " + std::strerror(errno);
        return {};
    }
    return fd;
}

bool DevicePublisher::someoneListens(const std::string& path) {
    sockaddr_un address;
    if (!socketAddress(path, address)) return false;
    // connect succeeds only while a process listens at the path; a socket file left by a dead
    // process is refused and counts as nobody.
    const posix::UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    return fd && ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool DevicePublisher::publish(const std::string& publishRoot, const std::string& instanceId,
                              const std::vector<std::string>& interfacePaths, const std::string& displayName,
                              Publication& out, std::string& error) {
    const fs::path devices = fs::path(publishRoot) / wire::kDevicesFolder;
    const std::string name = discovery::folderName(instanceId);
    const fs::path folder = devices / name;
    std::error_code ec;
    if (fs::exists(folder, ec)) {
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            if (entry.path().extension() == wire::kSocketSuffix && someoneListens(entry.path().string())) {
                error = "another host serves " + folder.string();
                return false;
            }
        }
        fs::remove_all(folder, ec); // left by a host that died
    }
    // The staging name is the device's folder name between a leading dot and this process id, so
    // two hosts staging the same device never share a folder; remove_all clears one left by an
    // earlier process that had the same id.
    const fs::path staging = devices / ("." + name + "." + std::to_string(::getpid()));
    fs::remove_all(staging, ec);
    // No EEXIST tolerance here: the remove_all just before cleared the path.
    if (::mkdir(staging.c_str(), 0700) != 0) {
        error = "cannot create " + staging.string() + ": " + std::strerror(errno);
        return false;
    }

    Publication p;
    // The info text lists every interface path, including those whose reference strings get no
    // socket below.
    const std::string info = discovery::formatDeviceInfo(wire::kServiceName, instanceId, interfacePaths, displayName);
    for (const std::string& path : interfacePaths) {
        const std::string reference = discovery::referenceString(path);
        bool known = false;
        // Several interface paths can give the same reference string; only the first gets a
        // socket.
        for (const auto& s : p.sockets) known = known || s.referenceString == reference;
        // Empty names, names starting with a dot and names holding a slash are skipped, since they
        // would make a hidden file or a path outside the staging folder.
        if (known || reference.empty() || reference.front() == '.' || reference.find('/') != std::string::npos)
            continue;
        // Bound in the staging folder: the rename below carries the socket
        // files along, and clients connect by path.
        posix::UniqueFd fd = listenAt((staging / (reference + wire::kSocketSuffix)).string(), error);
        // listenAt has already set error; unpublish removes the staging folder with the sockets
        // bound so far and resets the Publication, dropping the descriptors it held.
        if (!fd) {
            p.folder = staging.string();
            unpublish(p);
            return false;
        }
        p.sockets.push_back({reference, std::move(fd)});
    }
    {
        std::ofstream file(staging / wire::kDeviceInfoFile);
        file << info;
        // flush reports whether the text reached the file without a stream error; the file closes
        // at the brace, before the rename.
        if (!file.flush()) {
            error = "cannot write " + (staging / wire::kDeviceInfoFile).string();
            p.folder = staging.string();
            unpublish(p);
            return false;
        }
    }
    // The rename moves the whole staging folder, bound socket files included, to the final name in
    // one step.
    if (::rename(staging.c_str(), folder.c_str()) != 0) {
        error = "cannot publish " + folder.string() + ": " + std::strerror(errno);
        p.folder = staging.string();
        unpublish(p);
        return false;
    }
    // out is written only on success; on every failure path it is left as it was.
    p.folder = folder.string();
    out = std::move(p);
    return true;
}

// An empty folder means nothing is published, so a second call does nothing; errors land in ec and
// are ignored, so removal goes as far as it can.
void DevicePublisher::unpublish(Publication& publication) {
    if (publication.folder.empty()) return;
    std::error_code ec;
    fs::remove(fs::path(publication.folder) / wire::kDeviceInfoFile, ec);
    for (const auto& s : publication.sockets)
        fs::remove(fs::path(publication.folder) / (s.referenceString + wire::kSocketSuffix), ec);
    fs::remove_all(publication.folder, ec);
    publication = {};
}

} // namespace headset::host
