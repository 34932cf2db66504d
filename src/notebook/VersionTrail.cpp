#include "notebook/VersionTrail.h"

namespace nolby {

void VersionTrail::add(NotebookPrint print) {
    if (!prints_.empty() && prints_.back() == print) return;
    prints_.push_back(std::move(print));
    while (prints_.size() > kept_) prints_.pop_front();
}

const NotebookPrint* VersionTrail::latest() const { return prints_.empty() ? nullptr : &prints_.back(); }

VersionTrail::Arrival VersionTrail::arrival(const Notebook&) const {
    return {Arrival::Kind::unrelated, nullptr};
}

}  // namespace nolby
