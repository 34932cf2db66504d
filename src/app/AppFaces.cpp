/*
 * Registers the Faces faces, then the Mag faces, in that order.
 */
#include "app/AppFaces.h"

#include "ink/Faces.h"
#include "ink/Mag.h"

namespace nolby::AppFaces {

void registerAll() {
    Faces::registerFrom();
    Mag::registerFrom();
}

}  // namespace nolby::AppFaces
