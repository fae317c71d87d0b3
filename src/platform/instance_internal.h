// Shared between the layer's modules: the single-instance lock and the raise socket.
#pragma once

#include <string>

namespace kirto::platform::internal {

// The per-user folder of locks and sockets (mode 0700, owned by the user).
std::string InstanceFolder();
// flock on "<folder>/<name>.lock" (the name's last component); -1 when it cannot be
// created; *already is set when another process holds it.
int AcquireInstanceLock(const char* name, bool* already);
void ReleaseInstanceLock(int fd);

// Listens on "<folder>/<class>.sock" for "raise" requests from later instances.
void StartRaiseListener(const std::string& class_name);
void StopRaiseListener(const std::string& class_name);
// Accepts and reads pending requests; returns the number of "raise" requests received.
int PollRaiseRequests();
// Connects to the first instance's socket of the class; -1 when there is none.
int ConnectRaiseSocket(const std::string& class_name);
// Sends "raise" on a connected socket and closes it.
bool SendRaise(int fd);

}  // namespace kirto::platform::internal
