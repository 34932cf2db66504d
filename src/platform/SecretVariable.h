#pragma once
// A secret handed to this process in its environment (the model's API key), taken out of it:
// the variable is removed, so that no process started later inherits it, and its bytes are
// wiped where the process was started with them, which is the copy the kernel shows in
// /proc/PID/environ (removing a variable alone leaves that copy as it was).

#include <optional>
#include <string>

namespace nolby::Platform {

// The variable's value (empty when it is set empty), or none when it is not set. Call before
// any thread starts and before anything copies the environment.
std::optional<std::string> takeSecretVariable(const char* name);

}  // namespace nolby::Platform
