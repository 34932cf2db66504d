/*
 * Copies an environment variable's value out, overwrites the original bytes in place, then removes
 * the variable.
 */
#include "platform/SecretVariable.h"

#include <cstdlib>
#include <cstring>

namespace nolby::Platform {

std::optional<std::string> takeSecretVariable(const char* name) {
    char* value = std::getenv(name);
    if (!value) return std::nullopt;
    // The copy comes first because the pointer from getenv refers to the very bytes wiped next.
    std::string secret(value);
    ::explicit_bzero(value, secret.size());
    ::unsetenv(name);
    return secret;
}

}  // namespace nolby::Platform
