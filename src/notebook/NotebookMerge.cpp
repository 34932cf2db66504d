#include "notebook/NotebookMerge.h"

namespace nolby {

NotebookMerge NotebookMerge::of(const NotebookPrint&, const Notebook&, const Notebook& mine) {
    return {mine, {}};
}

}  // namespace nolby
