// One copy of the program per run folder: a second start on a folder where the program already
// runs hands over to the running copy, which brings its window to the front, and ends. The claim
// is kept outside the file system, so a folder where nothing can be written is guarded as well,
// and it goes with the process that holds it, so a copy that was killed leaves nothing behind
// that could refuse the next start.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace instance {

// Claims folder for this process, for the user running it. Call it on the GUI thread, before
// anything is read or written there.
// - True: no other copy of the program runs on folder for this user. The claim holds until
//   release() or the end of the process; whenever a later start finds it, onAsked is called
//   (on a thread of the guard's own, or on the GUI thread while it dispatches its events): it
//   should only hand the work of coming to the front on, and return.
// - False: a copy runs there already and has been asked to come to the front; this one should
//   end without showing anything. The running copy need not answer (it may be stopped): the
//   call never waits for it.
// Where no claim can be made (the folder cannot be identified, or its name is taken by a
// process of another user), true: the program runs unguarded rather than not at all.
bool claim(const std::filesystem::path& folder, std::function<void()> onAsked);

// Gives the claim up, if this process holds one; a later start runs on its own.
void release();

// The name under which the claim on folder is known to other processes (an abstract socket on
// Linux, a mutex on Windows): empty when the folder cannot be identified. For tests that take
// the name first, as another user could.
std::string claimName(const std::filesystem::path& folder);

} // namespace instance
