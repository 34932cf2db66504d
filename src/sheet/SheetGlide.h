#pragma once
// One glide of the sheet's top from a sheet y to another on the media clock. A glide from
// rest eases in and out over half a second. A glide that takes over from one under way and
// goes on the same way (a second key before the first has landed, a held key's repeats)
// carries on at the speed the sheet already has, never so fast that it would run past its
// target, and lasts one and a half times the time since that one began, between a twentieth
// and half a second: it is still moving when the next of a steady run of keys comes, and
// moves that come quickly land quickly, so a held key pages at its own rate and the view
// never falls ever further behind where the keys are taking it. One that turns back starts
// from rest, as a glide of its own.

namespace nolby {

struct SheetGlide {
    static constexpr double kSeconds = 0.5;   // a glide from rest, and the longest
    static constexpr double kShortest = 0.05;  // a glide taking over from one just begun
    static constexpr double kPaced = 1.5;      // a glide taking over: times the one before's age

    double from = 0, to = 0;  // sheet y
    double start = 0;         // media time
    double duration = kSeconds;
    double speed = 0;  // points a second at the start, the same way as to − from; 0: from rest

    // Where the sheet's top is at `now` (`to` from the end on) and how fast it moves there
    // (points a second, signed).
    double at(double now) const;
    double velocity(double now) const;
    bool landed(double now) const { return now - start >= duration; }
    // The glide from `here` to `target` that takes over from this one at `now`.
    SheetGlide takenOver(double now, double here, double target) const;

private:
    double progress(double now) const;
};

}  // namespace nolby
