#pragma once

#include <string>

namespace mozaru::platform {

// Whether this process, run as root, would make or replace something of
// root's in a place of another user's by writing `path`: what stands at the
// path (a link above all) is not root's, or the nearest folder on the way
// to it that exists is not. Whoever starts a program with sudo and keeps
// their HOME means their own files, which root must neither take over nor
// write through into files the user could not write. Always false for
// other users, whom the system's own permissions hold.
bool WritesForAnotherUser(const std::string& path);

}  // namespace mozaru::platform
