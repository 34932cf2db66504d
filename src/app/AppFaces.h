#pragma once
// The faces the app draws with: the handwriting faces of the ink and the print faces of the
// mastheads, headlines, outline and plan, loaded from the resource folder for this process.
// The app registers them at start-up, before anything is laid out; the app's tests make
// their windows with the same faces, so what they show is what the learner sees.

namespace nolby::AppFaces {

// Registers every face the app uses; later calls change nothing.
void registerAll();

}  // namespace nolby::AppFaces
