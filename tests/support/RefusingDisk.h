#pragma once
// A file system that lacks what some have not (FUSE exFAT, bindfs, fusefat): renameat2's
// exchange and its rename that refuses to replace, hard links, or setting a file's permission
// bits, refused as those drivers refuse them, through the writer's fault hook. Removed when it
// goes.

#include "platform/AtomicFile.h"

#include <cerrno>
#include <filesystem>
#include <string>

namespace nolby::test {

struct RefusingDisk {
    bool exchange = false;  // refuses the exchange (EINVAL)
    bool links = false;     // refuses hard links (EPERM)
    int modes = 0;          // refuses a change of permission bits with this errno (ENOSYS, EPERM)

    std::string what() const {
        std::string out;
        if (exchange) out += "no exchange, ";
        if (links) out += "no hard links, ";
        if (modes) out += "no chmod (" + std::to_string(modes) + "), ";
        return out.empty() ? "every call" : out.substr(0, out.size() - 2);
    }

    // Refuses what it lacks until it goes.
    struct On {
        explicit On(RefusingDisk disk) {
            AtomicFile::setFaultHook([disk](AtomicFile::Step step, const std::filesystem::path&) {
                using Step = AtomicFile::Step;
                if (step == Step::exchanged && disk.exchange) return EINVAL;
                if (step == Step::linked && disk.links) return EPERM;
                if (step == Step::moded) return disk.modes;
                return 0;
            });
        }
        ~On() { AtomicFile::setFaultHook(nullptr); }
        On(const On&) = delete;
        On& operator=(const On&) = delete;
    };
};

}  // namespace nolby::test
