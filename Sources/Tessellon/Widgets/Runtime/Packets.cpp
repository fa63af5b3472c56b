// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Runtime/Packets.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace tessellon::widgets::packets {

void Received::closeDescriptors()
{
    for (std::size_t i = 0; i < count; ++i)
        ::close(descriptors[i]);
    count = 0;
    descriptors.fill(-1);
}

Received receive(int socket, void* buffer, std::size_t size)
{
    Received received;
    iovec data{buffer, size};
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(sizeof(int) * maxDescriptors)] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = space;
    message.msg_controllen = sizeof space;
    do {
        received.size = ::recvmsg(socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    } while (received.size < 0 && errno == EINTR);
    if (received.size < 0)
        return received;
    received.truncated = (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET)
            continue;
        if (header->cmsg_type == SCM_CREDENTIALS && header->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            ucred credentials{};
            std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
            received.sender = credentials.pid;
        } else if (header->cmsg_type == SCM_RIGHTS) {
            const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int given = -1;
                std::memcpy(&given, CMSG_DATA(header) + i * sizeof(int), sizeof given);
                if (received.count < maxDescriptors) {
                    received.descriptors[received.count++] = given;
                } else {
                    ::close(given);
                    received.extra = true;
                }
            }
        }
    }
    return received;
}

} // namespace tessellon::widgets::packets
