// The app registers its handwriting and print faces once at start-up, before any layout;
// its tests do the same, so every window they make (and every screenshot of one) is drawn
// in the faces the learner sees, whichever test runs first.
#include "app/AppFaces.h"

#include <gtest/gtest.h>

namespace {

class RegisterAppFaces : public ::testing::Environment {
public:
    void SetUp() override { nolby::AppFaces::registerAll(); }
};

[[maybe_unused]] ::testing::Environment* const appFacesRegistered =
    ::testing::AddGlobalTestEnvironment(new RegisterAppFaces);

}  // namespace
